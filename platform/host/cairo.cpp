// cairo's functions that the painter (platform/bgi/painter.h) draws with.

#include <cairo.h>

#include "platform/host/host_library.h"

// One list serves two expansions. With one macro for F each line becomes a C function that passes
// its call on to cairo, with another it becomes the same name as a string, so the two cannot drift
// apart. The parameters and the arguments each stand in parentheses, which keeps their commas
// inside one macro argument. Keep a0, a1 and so on in the same order in both: in cairo_rectangle,
// a1 and a2 are both double, so swapping them would compile and exchange the coordinates.
#define VOICE_CAIRO_FUNCTIONS(F)                                                                   \
    F(cairo_t*, cairo_create, (cairo_surface_t * a0), (a0))                                        \
    F(void, cairo_destroy, (cairo_t * a0), (a0))                                                   \
    F(void, cairo_fill, (cairo_t * a0), (a0))                                                      \
    F(cairo_surface_t*, cairo_image_surface_create, (cairo_format_t a0, int a1, int a2),           \
      (a0, a1, a2))                                                                                \
    F(unsigned char*, cairo_image_surface_get_data, (cairo_surface_t * a0), (a0))                  \
    F(int, cairo_image_surface_get_stride, (cairo_surface_t * a0), (a0))                           \
    F(void, cairo_line_to, (cairo_t * a0, double a1, double a2), (a0, a1, a2))                     \
    F(void, cairo_move_to, (cairo_t * a0, double a1, double a2), (a0, a1, a2))                     \
    F(void, cairo_new_path, (cairo_t * a0), (a0))                                                  \
    F(void, cairo_restore, (cairo_t * a0), (a0))                                                   \
    F(void, cairo_rotate, (cairo_t * a0, double a1), (a0, a1))                                     \
    F(void, cairo_save, (cairo_t * a0), (a0))                                                      \
    F(void, cairo_translate, (cairo_t * a0, double a1, double a2), (a0, a1, a2))                   \
    F(void, cairo_rectangle, (cairo_t * a0, double a1, double a2, double a3, double a4),           \
      (a0, a1, a2, a3, a4))                                                                        \
    F(void, cairo_select_font_face,                                                                \
      (cairo_t * a0, const char* a1, cairo_font_slant_t a2, cairo_font_weight_t a3),               \
      (a0, a1, a2, a3))                                                                            \
    F(void, cairo_set_antialias, (cairo_t * a0, cairo_antialias_t a1), (a0, a1))                   \
    F(void, cairo_set_dash, (cairo_t * a0, const double* a1, int a2, double a3), (a0, a1, a2, a3)) \
    F(void, cairo_font_extents, (cairo_t * a0, cairo_font_extents_t * a1), (a0, a1))               \
    F(void, cairo_set_font_size, (cairo_t * a0, double a1), (a0, a1))                              \
    F(void, cairo_set_line_width, (cairo_t * a0, double a1), (a0, a1))                             \
    F(void, cairo_set_source_rgb, (cairo_t * a0, double a1, double a2, double a3),                 \
      (a0, a1, a2, a3))                                                                            \
    F(void, cairo_show_text, (cairo_t * a0, const char* a1), (a0, a1))                             \
    F(void, cairo_stroke, (cairo_t * a0), (a0))                                                    \
    F(void, cairo_surface_destroy, (cairo_surface_t * a0), (a0))                                   \
    F(void, cairo_surface_flush, (cairo_surface_t * a0), (a0))                                     \
    F(void, cairo_surface_mark_dirty, (cairo_surface_t * a0), (a0))                                \
    F(void, cairo_text_extents, (cairo_t * a0, const char* a1, cairo_text_extents_t* a2),          \
      (a0, a1, a2))

// Takes a list line's four arguments whole and puts the library in front, which makes the five
// that VOICE_FORWARD expects. The library is written with platform:: because the forwarders are
// defined outside that namespace.
#define VOICE_FORWARD_CAIRO(...) VOICE_FORWARD(platform::cairo_library(), __VA_ARGS__)
// Each line expands to a complete function definition, so no semicolon follows. The first call of
// cairo_fill, for example, looks up "cairo_fill" and keeps the address in a static local; later
// calls use the kept address without another lookup.
VOICE_CAIRO_FUNCTIONS(VOICE_FORWARD_CAIRO)

namespace platform {

std::vector<FORWARDED> cairo_forwarded() {
    // Static because the span handed back only points at this array, which must outlive the call.
    // The comma after the last name is allowed in an initializer.
    static const char* const names[] = {VOICE_CAIRO_FUNCTIONS(VOICE_FORWARD_NAME)};
    return {{cairo_library(), names}};
}

}  // namespace platform
