/*
 * Turns a console font file into a Font. load_console_font tries the known paths in order and
 * stops at the first that load_psf accepts. load_psf reads the whole file into memory, tells the
 * two PSF versions apart by their magic number, copies the glyph rows and then builds the map from
 * code points to glyphs. It works on a local Font and moves it out only on success, so a rejected
 * file leaves the caller's font empty.
 */
#include "platform/bgi/console_font.h"

#include <zlib.h>

#include <array>

namespace bgi {

namespace {

// Where Debian (console-setup-linux) and other distributions (kbd) keep the console fonts.
constexpr std::array font_files = {
    "/usr/share/consolefonts/Lat15-VGA8.psf.gz",
    "/usr/share/consolefonts/Uni1-VGA8.psf.gz",
    "/usr/share/consolefonts/Lat2-VGA8.psf.gz",
    "/usr/share/kbd/consolefonts/default8x9.psfu.gz",
    "/usr/lib/kbd/consolefonts/default8x9.psfu.gz",
    "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
    "/usr/share/consolefonts/Uni1-VGA16.psf.gz",
    "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
    "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
};

constexpr std::uint32_t psf1_magic = 0x0436;  // bytes 36 04
constexpr std::uint8_t psf1_mode_512 = 0x01;
constexpr std::uint8_t psf1_mode_has_table = 0x02;
constexpr std::uint8_t psf1_mode_seq = 0x04;
constexpr std::uint32_t psf2_magic = 0x864AB572;  // bytes 72 B5 4A 86
constexpr std::uint32_t psf2_has_table = 0x01;

// A file that cannot be opened gives an empty vector, which then fails both size checks in
// load_psf.
std::vector<std::uint8_t> read_all(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as they are
    if (file == nullptr) return bytes;
    std::array<std::uint8_t, 16384> chunk{};
    for (;;) {
        const int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
        if (bytes.size() > (1u << 22)) break;  // no console font is this large
    }
    gzclose(file);
    return bytes;
}

// The caller must have checked that four bytes exist at this offset. The top byte is widened to
// unsigned first, so that a value of 0x80 or more is not shifted into the sign bit of an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Decodes one UTF-8 character at b[at], advancing at; 0xFFFD for a malformed one.
std::uint32_t next_utf8(const std::vector<std::uint8_t>& b, std::size_t& at) {
    const std::uint8_t lead = b[at++];
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The mask keeps the lead byte's payload bits. E2 94 80 has two extra bytes: E2 & 0x0F is 2,
    // then 94 gives 0x94 and 80 gives 0x2500.
    std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    while (extra-- > 0) {
        // The offending byte is not consumed, so a 0xFF that ends the glyph's entry is still seen
        // by the caller.
        if (at >= b.size() || (b[at] & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b[at++] & 0x3F);
    }
    return cp;
}

void map_identity(Font& font, int glyphs) {
    for (int g = 0; g < glyphs && g < 256; ++g)
        font.glyph_of.emplace(static_cast<std::uint32_t>(g), g);
}

}  // namespace

bool load_psf(const std::string& path, Font& font) {
    font = Font{};
    const std::vector<std::uint8_t> b = read_all(path);
    Font f;
    std::size_t table = 0;  // offset of the Unicode table, 0 for none
    bool psf2 = false;
    int glyphs = 0;
    if (b.size() >= 4 && (b[0] | (b[1] << 8)) == psf1_magic) {
        const std::uint8_t mode = b[2];
        f.height = b[3];
        glyphs = (mode & psf1_mode_512) ? 512 : 256;
        // With 256 glyphs of 8 rows, end is 4 + 2048 = 2052.
        const std::size_t end = 4 + static_cast<std::size_t>(glyphs) * f.height;
        if (f.height == 0 || b.size() < end) return false;
        f.bitmaps.assign(b.begin() + 4, b.begin() + static_cast<std::ptrdiff_t>(end));
        if (mode & (psf1_mode_has_table | psf1_mode_seq)) table = end;
    } else if (b.size() >= 32 && le32(b, 0) == psf2_magic) {
        psf2 = true;
        const std::uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16);
        const std::uint32_t bytes_per_glyph = le32(b, 20), rows = le32(b, 24), width = le32(b, 28);
        // At 8 pixels wide a row is one byte, so a glyph takes exactly as many bytes as it has
        // rows. Font::glyph relies on this.
        if (width != 8 || rows == 0 || rows > 64 || bytes_per_glyph != rows || count == 0 ||
            count > 65536)
            return false;
        const std::size_t end = header + static_cast<std::size_t>(count) * bytes_per_glyph;
        if (b.size() < end || header < 32) return false;
        f.height = static_cast<int>(rows);
        glyphs = static_cast<int>(count);
        f.bitmaps.assign(b.begin() + header, b.begin() + static_cast<std::ptrdiff_t>(end));
        if (flags & psf2_has_table) table = end;
    } else {
        return false;
    }

    if (table == 0) {
        map_identity(f, glyphs);
    } else if (!psf2) {
        // Per glyph: 16-bit code points, 0xFFFE before sequences, 0xFFFF at the end.
        std::size_t at = table;
        for (int g = 0; g < glyphs && at + 1 < b.size(); ++g) {
            bool in_sequence = false;
            while (at + 1 < b.size()) {
                const std::uint32_t u = b[at] | (b[at + 1] << 8);
                at += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) in_sequence = true;
                // emplace keeps the first entry, so a code point listed for several glyphs stays
                // with the lowest one. After 0xFFFE everything up to 0xFFFF belongs to sequences,
                // which a map of single code points cannot hold.
                if (!in_sequence) f.glyph_of.emplace(u, g);
            }
        }
    } else {
        // Per glyph: UTF-8 code points, 0xFE before sequences, 0xFF at the end.
        std::size_t at = table;
        for (int g = 0; g < glyphs && at < b.size(); ++g) {
            bool in_sequence = false;
            while (at < b.size()) {
                // Both markers must be tested before decoding, because next_utf8 would take them
                // for the lead of a four-byte character.
                if (b[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (b[at] == 0xFE) {
                    in_sequence = true;
                    ++at;
                    continue;
                }
                const std::uint32_t u = next_utf8(b, at);
                if (!in_sequence) f.glyph_of.emplace(u, g);
            }
        }
    }
    // A table that gave no single code point would leave every character without a glyph, so glyph
    // numbers serve as codes instead.
    if (f.glyph_of.empty()) map_identity(f, glyphs);
    f.source = path;
    font = std::move(f);
    return true;
}

bool load_console_font(Font& font) {
    for (const char* path : font_files)
        if (load_psf(path, font)) return true;
    return false;
}

}  // namespace bgi
