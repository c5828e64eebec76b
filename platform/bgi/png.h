// PNG pictures: the graphics screen (8-bit palette of the 16 PC colours), and any picture of
// 8-bit rows for the programs' own pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/bgi/framebuffer.h"

namespace bgi {

// A picture for write_png: height rows of width pixels, each row RGB triples, or indices into
// palette (colours as 0xRRGGBB) when the picture has one.
struct PNG_PICTURE {
    int width = 0;
    int height = 0;
    std::span<const std::uint32_t> palette;  // empty: the rows are RGB
    // The bytes of row y; called from several threads at once, more than once for a row.
    std::function<const std::uint8_t*(int y)> row;
    // Text chunks (tEXt, keywords such as "Title" or "Description"), in order; 8 at most.
    std::vector<std::pair<std::string, std::string>> text;
    // In place of row, for RGB: the words of row y, 0xXXRRGGBB (the high byte is not the
    // picture's); called as row is.
    std::function<const std::uint32_t*(int y)> row_words = {};
};

// Writes the picture to file; false when it cannot be written: the stream's fault (whose errno
// stays for the caller), or zlib's, which why then names.
bool write_png(std::FILE* file, const PNG_PICTURE& picture, std::string* why = nullptr);

// Writes the screen to path through a temporary file beside it, so that a failed write never
// leaves half a picture; false when it cannot be written.
bool save_png(const Framebuffer& screen, const std::string& path);

}  // namespace bgi
