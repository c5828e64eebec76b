// The terminal backend: the screen as a picture on the terminal's alternate screen, drawn by
// chafa (kitty or sixel graphics where the terminal has them, otherwise block and line
// characters in colour).
#include <chafa.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bgi/backend.h"
#include "platform/conio/conio.h"

extern char** environ;

namespace bgi {

namespace {

// Enter the alternate screen, hide the cursor, clear it.
constexpr std::string_view enter_sequence = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
// Leave it again: default colours, cursor shown, back to the text screen as it was.
constexpr const char* leave_sequence = "\x1b[0m\x1b[?25h\x1b[?1049l";

struct Size {
    int columns = 0, rows = 0, width_px = 0, height_px = 0;
    bool operator==(const Size&) const = default;
};

class Terminal final : public Backend {
  public:
    ~Terminal() override {
        if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
        if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
        if (own_fd_) ::close(fd_);
    }

    const char* name() const override { return "terminal"; }

    bool start() {
        if (isatty(STDOUT_FILENO)) {
            fd_ = STDOUT_FILENO;
        } else {
            fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) return false;
            own_fd_ = true;
        }
        term_info_ = chafa_term_db_detect(chafa_term_db_get_default(), environ);
        const char* term = std::getenv("TERM");
        const char* colorterm = std::getenv("COLORTERM");
        if (std::getenv("KITTY_WINDOW_ID") != nullptr ||
            (term != nullptr && std::strstr(term, "kitty") != nullptr))
            pixel_mode_ = CHAFA_PIXEL_MODE_KITTY;
        else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            pixel_mode_ = CHAFA_PIXEL_MODE_SIXELS;
        truecolor_ = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                              std::strcmp(colorterm, "24bit") == 0);
        rgba_.resize(static_cast<std::size_t>(screen_width) * screen_height * 4);
        return true;
    }

    bool open() override {
        std::fflush(stdout);
        write_all(enter_sequence);
        conio::set_restore_sequence(leave_sequence);
        size_ = Size{};
        return true;
    }

    void show(const Framebuffer& screen) override {
        const Size size = current_size();
        // Character pictures are too coarse for the 8-pixel text: in them the text written in
        // graphics mode is also printed as text, in rows of its own below the picture.
        std::vector<std::string> lines;
        if (pixel_mode_ == CHAFA_PIXEL_MODE_SYMBOLS) lines = text_lines(screen.text());
        const int most = std::max(size.rows / 4, 1);
        if (static_cast<int>(lines.size()) > most) lines.erase(lines.begin(), lines.end() - most);
        const int text_rows = static_cast<int>(lines.size());
        if (!(size == size_) || canvas_ == nullptr || text_rows != text_rows_) {
            text_rows_ = text_rows;
            make_canvas(size);
        }
        for (int i = 0; i < screen_width * screen_height; ++i) {
            const std::uint32_t rgb = palette[screen.data()[i]];
            rgba_[4 * i] = static_cast<std::uint8_t>(rgb >> 16);
            rgba_[4 * i + 1] = static_cast<std::uint8_t>(rgb >> 8);
            rgba_[4 * i + 2] = static_cast<std::uint8_t>(rgb);
            rgba_[4 * i + 3] = 255;
        }
        chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                     screen_width, screen_height, screen_width * 4);
        GString* printed = chafa_canvas_print(canvas_, term_info_);
        std::string out = "\x1b[H";
        out.reserve(printed->len + 256);
        // Each row of characters starts at the left edge, whatever the terminal's line mode.
        for (gsize i = 0; i < printed->len; ++i) {
            if (printed->str[i] == '\n') out += '\r';
            out += printed->str[i];
        }
        out += "\x1b[0m";
        g_string_free(printed, TRUE);
        const int first_text_row = size.rows - text_rows_;  // 1-based rows of the text
        for (int i = 0; i < text_rows_; ++i) {
            out += "\x1b[" + std::to_string(first_text_row + i) + ";1H\x1b[2K";
            out += lines[i].substr(0, static_cast<std::size_t>(size.columns));
        }
        write_all(out);
    }

    void resume(const Framebuffer& screen) override {
        open();
        show(screen);
    }

    void pump(const Framebuffer& screen) override {
        if (!(current_size() == size_)) show(screen);
    }

    void close() override {
        write_all(leave_sequence);
        conio::set_restore_sequence(nullptr);
    }

    bool text_to_stdout() const override { return fd_ != STDOUT_FILENO; }
    bool wants_pump() const override { return true; }

  private:
    Size current_size() const {
        winsize ws{};
        Size s{80, 24, 0, 0};
        if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
            s = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
        return s;
    }

    void make_canvas(const Size& size) {
        if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
        size_ = size;
        // The picture keeps its 4:3 shape inside the screen, less its last row, so that
        // drawing the bottom row never scrolls.
        gint columns = size.columns, rows = std::max(size.rows - 1 - text_rows_, 1);
        float cell_ratio = 0.5f;  // width / height of a character cell
        if (size.width_px > 0 && size.height_px > 0)
            cell_ratio = (static_cast<float>(size.width_px) / size.columns) /
                         (static_cast<float>(size.height_px) / size.rows);
        chafa_calc_canvas_geometry(screen_width, screen_height, &columns, &rows, cell_ratio, TRUE,
                                   FALSE);
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, columns, rows);
        chafa_canvas_config_set_pixel_mode(config, pixel_mode_);
        if (size.width_px > 0 && size.height_px > 0)
            chafa_canvas_config_set_cell_geometry(config, size.width_px / size.columns,
                                                  size.height_px / size.rows);
        chafa_canvas_config_set_canvas_mode(
            config, truecolor_ ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_256);
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                  CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_QUAD));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        canvas_ = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
        write_all("\x1b[H\x1b[2J");
    }

    void write_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The lines of text as a terminal would show them: "\r" back to the line's start, "\b" one
    // character back, other control characters left out; no empty line after a final "\n".
    static std::vector<std::string> text_lines(const std::string& text) {
        std::vector<std::string> lines(1);
        for (const char c : text) {
            if (c == '\n')
                lines.emplace_back();
            else if (c == '\r')
                lines.back().clear();
            else if (c == '\b') {
                if (!lines.back().empty()) lines.back().pop_back();
            } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                lines.back() += c;
            else if (c == '\t')
                lines.back().append(8 - lines.back().size() % 8, ' ');
        }
        if (lines.back().empty()) lines.pop_back();
        return lines;
    }

    int fd_ = -1;
    int text_rows_ = 0;
    bool own_fd_ = false;
    ChafaTermInfo* term_info_ = nullptr;
    ChafaPixelMode pixel_mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
    bool truecolor_ = false;
    ChafaCanvas* canvas_ = nullptr;
    Size size_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
    auto terminal = std::make_unique<Terminal>();
    if (!terminal->start()) return nullptr;
    return terminal;
}

}  // namespace bgi
