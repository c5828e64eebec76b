// chafa's functions that the terminal picture calls, and the one of GLib it needs.

#include <chafa.h>

#include "platform/host/host_library.h"

// Passes the steps of turning pixels into terminal text on to chafa, and the release of that text
// on to GLib, each through its own HostLibrary. The entries follow a picture from geometry,
// configuration and symbol map to the canvas, its pixels and the printed GString. The forwarders
// keep no reference counts of their own, so a caller owes the same unref calls as it would when
// calling chafa directly.
#define VOICE_CHAFA_FUNCTIONS(F)                                                                  \
    F(void, chafa_calc_canvas_geometry,                                                           \
      (gint a0, gint a1, gint * a2, gint * a3, gfloat a4, gboolean a5, gboolean a6),              \
      (a0, a1, a2, a3, a4, a5, a6))                                                               \
    F(ChafaCanvasConfig*, chafa_canvas_config_new, (), ())                                        \
    F(void, chafa_canvas_config_set_canvas_mode, (ChafaCanvasConfig * a0, ChafaCanvasMode a1),    \
      (a0, a1))                                                                                   \
    F(void, chafa_canvas_config_set_cell_geometry, (ChafaCanvasConfig * a0, gint a1, gint a2),    \
      (a0, a1, a2))                                                                               \
    F(void, chafa_canvas_config_set_geometry, (ChafaCanvasConfig * a0, gint a1, gint a2),         \
      (a0, a1, a2))                                                                               \
    F(void, chafa_canvas_config_set_pixel_mode, (ChafaCanvasConfig * a0, ChafaPixelMode a1),      \
      (a0, a1))                                                                                   \
    F(void, chafa_canvas_config_set_preprocessing_enabled, (ChafaCanvasConfig * a0, gboolean a1), \
      (a0, a1))                                                                                   \
    F(void, chafa_canvas_config_set_symbol_map,                                                   \
      (ChafaCanvasConfig * a0, const ChafaSymbolMap* a1), (a0, a1))                               \
    F(void, chafa_canvas_config_set_work_factor, (ChafaCanvasConfig * a0, gfloat a1), (a0, a1))   \
    F(void, chafa_canvas_config_unref, (ChafaCanvasConfig * a0), (a0))                            \
    F(void, chafa_canvas_draw_all_pixels,                                                         \
      (ChafaCanvas * a0, ChafaPixelType a1, const guint8* a2, gint a3, gint a4, gint a5),         \
      (a0, a1, a2, a3, a4, a5))                                                                   \
    F(ChafaCanvas*, chafa_canvas_new, (const ChafaCanvasConfig* a0), (a0))                        \
    F(GString*, chafa_canvas_print, (ChafaCanvas * a0, ChafaTermInfo * a1), (a0, a1))             \
    F(void, chafa_canvas_unref, (ChafaCanvas * a0), (a0))                                         \
    F(void, chafa_symbol_map_add_by_tags, (ChafaSymbolMap * a0, ChafaSymbolTags a1), (a0, a1))    \
    F(ChafaSymbolMap*, chafa_symbol_map_new, (), ())                                              \
    F(void, chafa_symbol_map_unref, (ChafaSymbolMap * a0), (a0))                                  \
    F(ChafaTermInfo*, chafa_term_db_detect, (ChafaTermDb * a0, gchar * *a1), (a0, a1))            \
    F(ChafaTermDb*, chafa_term_db_get_default, (), ())                                            \
    F(gboolean, chafa_term_info_have_seq, (const ChafaTermInfo* a0, ChafaTermSeq a1), (a0, a1))   \
    F(void, chafa_term_info_unref, (ChafaTermInfo * a0), (a0))

// The variable arguments hold an entry's result, name, parameters and arguments, and are split
// again when VOICE_FORWARD is expanded.
#define VOICE_FORWARD_CHAFA(...) VOICE_FORWARD(platform::chafa_library(), __VA_ARGS__)
// For chafa_symbol_map_new the entry's two empty pairs become a function with no parameters and
// the call real(). Entries with a void result work too, since C++ lets a void function return a
// void call.
VOICE_CHAFA_FUNCTIONS(VOICE_FORWARD_CHAFA)

// chafa hands its text over in a GString.
VOICE_FORWARD(platform::glib_library(), gchar*, g_string_free, (GString * a0, gboolean a1),
              (a0, a1))

namespace platform {

// Returns two groups, because a name has to be looked up in the library that its forwarder uses:
// g_string_free with glib_library(), the names from the list with chafa_library().
std::vector<FORWARDED> chafa_forwarded() {
    static const char* const names[] = {VOICE_CHAFA_FUNCTIONS(VOICE_FORWARD_NAME)};
    // Written by hand, as its forwarder is, outside the list above. A further GLib forwarder needs
    // its name added here as well, or this result does not tell of it.
    static const char* const glib_names[] = {"g_string_free"};
    return {{chafa_library(), names}, {glib_library(), glib_names}};
}

}  // namespace platform
