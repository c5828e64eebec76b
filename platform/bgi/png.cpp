#include "platform/bgi/png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/files/replace_file.h"

namespace bgi {
namespace {

// libpng's faults are kept for the caller's one line, not printed by libpng itself; its
// warnings are not said at all.
void keep_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void no_png_warning(png_structp, png_const_charp) {}

constexpr int png_compression_level = 2;

}  // namespace

bool write_png(std::FILE* file, const PNG_PICTURE& picture, std::string* why) {
    std::string message = "libpng failed";
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, keep_png_error, no_png_warning);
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
    // The text chunks, as many as fit, likewise.
    png_text texts[8] = {};
    volatile const int text_count =
        static_cast<int>(std::min<std::size_t>(picture.text.size(), std::size(texts)));
    for (int i = 0; i < text_count; ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(picture.text[i].first.c_str());
        texts[i].text = const_cast<char*>(picture.text[i].second.c_str());
        texts[i].text_length = picture.text[i].second.size();
    }
    if (setjmp(png_jmpbuf(png))) {
        const int code = errno;  // the stream's fault, for the caller
        png_destroy_write_struct(&png, &info);
        errno = code;
        if (why != nullptr && std::ferror(file) == 0) *why = "libpng: " + message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8,
                 count == 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pictures are flat colours, text and lines: each row less its left neighbour and a
    // quick deflate make them about a quarter larger than libpng's adaptive filters and its
    // default level do, in a third of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, png_compression_level);
    if (count > 0) png_set_PLTE(png, info, colors, count);
    if (text_count > 0) png_set_text(png, info, texts, text_count);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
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
