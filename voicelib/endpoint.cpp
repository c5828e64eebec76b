#include "voicelib/endpoint.h"

#include <algorithm>
#include <cstdlib>

namespace endpoint {

std::uint16_t block_energy(const std::int8_t* block) {
    std::uint16_t eng = 0;
    for (std::uint16_t i = 0; i < block_size; ++i) {
        eng = static_cast<std::uint16_t>(eng + std::abs(static_cast<int>(block[i])));
    }
    return eng;
}

Verdict Rule::judge(std::uint16_t energy) {
    if (energy > loud_threshold) {
        quiet_run = 0;
        ++blocks;
        return Verdict::go_on;
    }
    ++quiet_run;
    if (blocks < speech_minimum) {
        blocks = 0;
        quiet_run = 0;
        return Verdict::restart;
    }
    if (quiet_run > end_run) return Verdict::end;
    ++blocks;
    return Verdict::go_on;
}

Cut cut(const std::int8_t* samples, std::size_t count, std::size_t max_samples) {
    Cut result;
    for (std::size_t b = 0; (b + 1) * block_size <= count; ++b) {
        result.energies.push_back(block_energy(samples + b * block_size));
    }
    Rule rule;
    std::size_t start = 0;
    // Block rule.blocks is judged once a sample of the block after it is in, and only while
    // the recording has room for it: a full recording waits for a key.
    for (;;) {
        const std::size_t next_end = std::size_t{rule.blocks + 1u} * block_size;
        if (start + next_end >= count || next_end >= max_samples) break;
        const std::size_t b = start / block_size + rule.blocks;
        const Verdict v = rule.judge(result.energies[b]);
        if (v == Verdict::restart) {
            start += next_end + block_size;  // the judged block and the one that had arrived
            result.decisions.push_back({v, b, start});
        } else if (v == Verdict::end) {
            result.ended = true;
            result.start = start;
            result.length = std::min({next_end + block_size, count - start, max_samples});
            result.decisions.push_back({v, b, start + result.length});
            return result;
        }
    }
    result.start = std::min(start, count);
    result.length = std::min(count - result.start, max_samples);
    return result;
}

}  // namespace endpoint
