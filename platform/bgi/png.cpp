#include "platform/bgi/png.h"

#include <png.h>

#include <algorithm>
#include <iterator>

#include "platform/files/replace_file.h"

namespace bgi {

bool write_png(std::FILE* file, const PNG_PICTURE& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A PNG palette holds at most 256 colours; filled before the jump point, so that nothing
    // needs unwinding after libpng's longjmp.
    png_color colors[PNG_MAX_PALETTE_LENGTH];
    const int count =
        static_cast<int>(std::min<std::size_t>(picture.palette.size(), std::size(colors)));
    for (int i = 0; i < count; ++i) {
        colors[i].red = static_cast<png_byte>(picture.palette[i] >> 16);
        colors[i].green = static_cast<png_byte>(picture.palette[i] >> 8);
        colors[i].blue = static_cast<png_byte>(picture.palette[i]);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8,
                 count == 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (count > 0) png_set_PLTE(png, info, colors, count);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool save_png(const Framebuffer& screen, const std::string& path) {
    const PNG_PICTURE picture{screen_width, screen_height, palette,
                              [&screen](int y) { return screen.data() + y * screen_width; }};
    std::string error;
    return platform::replace_file(
        path, [&picture](std::FILE* file) { return write_png(file, picture); }, error);
}

}  // namespace bgi
