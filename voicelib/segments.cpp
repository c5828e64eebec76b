/*
 * Repeats cut() over a recording, each time from the end of the piece before, and shifts its
 * offsets to positions in the whole recording.
 */
#include "voicelib/segments.h"

namespace endpoint {

std::vector<Piece> cut_all(const std::int8_t* samples, std::size_t count, std::size_t max_samples,
                           Mark mark) {
    std::vector<Piece> pieces;
    std::size_t at = 0;
    while (at < count) {
        const Cut c = cut(samples + at, count - at, max_samples, mark);
        const Piece piece{at + c.start, c.length, c.ended};
        if (c.ended || c.length >= max_samples) {
            pieces.push_back(piece);
            at = piece.start + piece.length;
            continue;
        }
        // The samples ran out: a recording still waiting for speech holds no loud block.
        bool loud = false;
        // Energies and marks are indexed by block, so the scan starts at the block holding c.start
        // and stops at the piece's end.
        for (std::size_t b = c.start / block_size;
             b < c.energies.size() && b * block_size < c.start + c.length; ++b)
            loud = loud || c.energies[b] > c.marks[b];
        if (loud) pieces.push_back(piece);
        break;
    }
    return pieces;
}

}  // namespace endpoint
