#include "platform/bgi/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/files/replace_file.h"

namespace bgi {
namespace {

// The pictures are flat colours, text and lines: each row less its left neighbour (the filter
// "sub") and a quick deflate make them about a quarter larger than the adaptive filters and the
// default level of the usual encoders do, in a fraction of the time. The rows are compressed in
// bands at once, each band a run of deflate blocks that ends on a byte (a sync flush) and starts
// with the band before it as its dictionary, so that the bands joined are one zlib stream.
constexpr int compression_level = 2;
constexpr std::uint8_t filter_sub = 1;
constexpr int most_bands = 8;
constexpr std::size_t least_band_bytes = 256 * 1024;
constexpr std::size_t dictionary_bytes = 32 * 1024;
// At most this many bytes of compressed data in one IDAT chunk.
constexpr std::size_t most_chunk_bytes = 1 << 20;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// One chunk: its length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
               std::size_t n) {
    put_u32(out, static_cast<std::uint32_t>(n));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    if (n > 0) out.insert(out.end(), data, data + n);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + from, static_cast<uInt>(n + 4));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Rows first to end (not included) filtered into out: each a filter byte and the row less its
// left neighbour, bytes_per_pixel before it.
void filter_rows(const PNG_PICTURE& picture, int first, int end, int bytes_per_pixel,
                 std::uint8_t* out) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * bytes_per_pixel;
    const std::size_t lead = std::min(static_cast<std::size_t>(bytes_per_pixel), row_bytes);
    for (int y = first; y < end; ++y) {
        std::uint8_t* __restrict to = out + static_cast<std::size_t>(y - first) * (row_bytes + 1);
        *to++ = filter_sub;
        if (picture.row_words) {
            const std::uint32_t* __restrict words = picture.row_words(y);
            std::uint32_t left = 0;
            for (int x = 0; x < picture.width; ++x, to += 3) {
                const std::uint32_t w = words[x];
                to[0] = static_cast<std::uint8_t>((w >> 16) - (left >> 16));
                to[1] = static_cast<std::uint8_t>((w >> 8) - (left >> 8));
                to[2] = static_cast<std::uint8_t>(w - left);
                left = w;
            }
            continue;
        }
        const std::uint8_t* __restrict row = picture.row(y);
        std::memcpy(to, row, lead);
        for (std::size_t i = lead; i < row_bytes; ++i)
            to[i] = static_cast<std::uint8_t>(row[i] - row[i - lead]);
    }
}

// A band's compressed bytes: room for the most it can take, of which size are used (not
// cleared first, so that only the pages written are touched), and the Adler-32 of its rows.
struct BAND {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t data_bytes = 0;
    uLong sum = 0;
    bool ok = false;
};

// Raw deflate of data, with dictionary (the 32 KiB before it, or less at the start) as its
// dictionary; the stream ends on a byte boundary (last: with the final block). False when zlib
// fails.
bool deflate_band(const std::vector<std::uint8_t>& dictionary,
                  const std::vector<std::uint8_t>& data, bool last, BAND& out) {
    z_stream z{};
    if (deflateInit2(&z, compression_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (!dictionary.empty()) {
        const std::size_t n = std::min(dictionary.size(), dictionary_bytes);
        ok = deflateSetDictionary(&z, dictionary.data() + dictionary.size() - n,
                                  static_cast<uInt>(n)) == Z_OK;
    }
    const std::size_t room = deflateBound(&z, static_cast<uLong>(data.size())) + 64;
    out.bytes.reset(new std::uint8_t[room]);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.bytes.get();
    z.avail_out = static_cast<uInt>(room);
    if (ok) {
        const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
    }
    out.size = room - z.avail_out;
    deflateEnd(&z);
    return ok;
}

// The zlib stream of the filtered rows: its header, the bands' deflate data, and the Adler-32
// of the rows. Each band of rows is filtered and compressed at once with the others, after the
// rows before it, filtered again, as its dictionary.
bool zlib_stream(const PNG_PICTURE& picture, int bytes_per_pixel, std::vector<std::uint8_t>& out) {
    const std::size_t line = static_cast<std::size_t>(picture.width) * bytes_per_pixel + 1;
    const std::size_t bands = std::clamp<std::size_t>(
        std::min<std::size_t>(line * static_cast<std::size_t>(picture.height) / least_band_bytes,
                              std::max(1u, std::thread::hardware_concurrency())),
        1, most_bands);
    const int dictionary_rows = static_cast<int>((dictionary_bytes + line - 1) / line);
    std::vector<BAND> parts(bands);
    const auto band = [&](std::size_t b) {
        const int first = static_cast<int>(static_cast<std::size_t>(picture.height) * b / bands);
        const int end =
            static_cast<int>(static_cast<std::size_t>(picture.height) * (b + 1) / bands);
        const int before = std::max(0, first - dictionary_rows);
        std::vector<std::uint8_t> dictionary(static_cast<std::size_t>(first - before) * line);
        filter_rows(picture, before, first, bytes_per_pixel, dictionary.data());
        std::vector<std::uint8_t> data(static_cast<std::size_t>(end - first) * line);
        filter_rows(picture, first, end, bytes_per_pixel, data.data());
        BAND& part = parts[b];
        part.ok = deflate_band(dictionary, data, b + 1 == bands, part);
        part.data_bytes = data.size();
        part.sum = adler32(adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
    };
    std::vector<std::thread> threads;
    for (std::size_t b = 1; b < bands; ++b) threads.emplace_back(band, b);
    band(0);
    for (std::thread& t : threads) t.join();
    if (!std::all_of(parts.begin(), parts.end(), [](const BAND& p) { return p.ok; })) return false;
    // Deflate with a 32 KiB window, a fast level, no preset dictionary.
    out = {0x78, 0x5E};
    for (const BAND& p : parts) out.insert(out.end(), p.bytes.get(), p.bytes.get() + p.size);
    uLong sum = parts[0].sum;
    for (std::size_t b = 1; b < bands; ++b)
        sum = adler32_combine(sum, parts[b].sum, static_cast<z_off_t>(parts[b].data_bytes));
    put_u32(out, static_cast<std::uint32_t>(sum));
    return true;
}

}  // namespace

bool write_png(std::FILE* file, const PNG_PICTURE& picture, std::string* why) {
    // A PNG palette holds at most 256 colours.
    const std::size_t colours = std::min<std::size_t>(picture.palette.size(), 256);
    const int bytes_per_pixel = colours == 0 ? 3 : 1;
    std::vector<std::uint8_t> stream;
    if (!zlib_stream(picture, bytes_per_pixel, stream)) {
        if (why != nullptr) *why = "zlib failed";
        return false;
    }
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(picture.width));
    put_u32(header, static_cast<std::uint32_t>(picture.height));
    // 8 bits, RGB (2) or a palette (3), deflate, adaptive filtering, not interlaced.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colours == 0 ? 2 : 3), 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());
    if (colours > 0) {
        std::vector<std::uint8_t> plte;
        for (std::size_t i = 0; i < colours; ++i) {
            const std::uint32_t c = picture.palette[i];
            plte.insert(plte.end(),
                        {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                         static_cast<std::uint8_t>(c)});
        }
        put_chunk(out, "PLTE", plte.data(), plte.size());
    }
    // The text chunks, 8 at most, each its keyword, a zero byte and its text.
    for (std::size_t i = 0; i < std::min<std::size_t>(picture.text.size(), 8); ++i) {
        const auto& [key, text] = picture.text[i];
        std::vector<std::uint8_t> chunk(key.begin(), key.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), text.begin(), text.end());
        put_chunk(out, "tEXt", chunk.data(), chunk.size());
    }
    for (std::size_t at = 0; at < stream.size(); at += most_chunk_bytes)
        put_chunk(out, "IDAT", stream.data() + at, std::min(most_chunk_bytes, stream.size() - at));
    put_chunk(out, "IEND", nullptr, 0);
    errno = 0;
    return std::fwrite(out.data(), 1, out.size(), file) == out.size() && std::fflush(file) == 0;
}

bool save_png(const Framebuffer& screen, const std::string& path) {
    const PNG_PICTURE picture{screen_width,
                              screen_height,
                              palette,
                              [&screen](int y) { return screen.data() + y * screen_width; },
                              {}};
    std::string error;
    return platform::replace_file(
        path, [&picture](std::FILE* file) { return write_png(file, picture); }, error);
}

}  // namespace bgi
