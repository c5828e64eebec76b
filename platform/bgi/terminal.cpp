// The terminal backend: the screen as a picture on the terminal's alternate screen, drawn by
// chafa (kitty or sixel graphics where the terminal has them, otherwise block and line
// characters in colour).
#include <chafa.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bgi/backend.h"
#include "platform/bgi/font.h"
#include "platform/conio/conio.h"
#include "platform/host/host_library.h"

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

// The time axis under a picture `columns` characters wide that shows the screen's 640 pixel
// columns: the sound's seconds at round steps (1, 2 or 5 times a power of ten), each label
// beginning in the character column of its time, at least three blanks apart, the
// unit after the last one ("0.0       0.1  ...  0.7 s"). Empty when the screen shows no sound.
std::string time_axis_text(const TimeAxis& axis, int columns) {
    if (axis.count == 0 || axis.rate_hz == 0 || axis.columns <= 0 || columns <= 0) return {};
    const double seconds = static_cast<double>(axis.count) / axis.rate_hz;
    // Character columns per second of the sound.
    const double per_second = static_cast<double>(axis.columns) / screen_width * columns / seconds;
    constexpr double steps[] = {1, 2, 5};
    double step = 0;
    int decimals = 0;
    char label[32];
    for (int power = -4; power <= 4 && step == 0; ++power) {
        for (const double m : steps) {
            const double s = m * std::pow(10.0, power);
            const int d = std::max(0, -power);
            const int widest = std::snprintf(label, sizeof label, "%.*f", d, seconds);
            if (s * per_second >= widest + 3) {
                step = s;
                decimals = d;
                break;
            }
        }
    }
    if (step == 0) return {};
    std::string row(static_cast<std::size_t>(columns), ' ');
    int last_end = -1;
    for (int k = 0;; ++k) {
        const double t = k * step;
        if (t > seconds + 1e-9) break;
        const int at = static_cast<int>(std::lround(t * per_second));
        const int n = std::snprintf(label, sizeof label, "%.*f", decimals, t);
        if (at + n > columns) break;
        row.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(n), label);
        last_end = at + n;
    }
    if (last_end < 0) return {};
    if (last_end + 2 <= columns) {
        row.replace(static_cast<std::size_t>(last_end), 2, " s");
        last_end += 2;
    }
    row.resize(static_cast<std::size_t>(last_end));
    return row;
}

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
        if (colorterm != nullptr &&
            (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
            canvas_mode_ = CHAFA_CANVAS_MODE_TRUECOLOR;
        else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
            canvas_mode_ = CHAFA_CANVAS_MODE_INDEXED_256;
        else if (chafa_term_info_have_seq(term_info_, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
            canvas_mode_ = CHAFA_CANVAS_MODE_INDEXED_16;
        else
            canvas_mode_ = CHAFA_CANVAS_MODE_FGBG;
        rgba_.resize(static_cast<std::size_t>(screen_width) * screen_height * 4);
        return true;
    }

    bool open() override {
        std::fflush(stdout);
        write_all(enter_sequence);
        conio::set_restore_sequence(leave_sequence);
        size_ = Size{};
        opened_at_ = conio::stop_count();
        return true;
    }

    void show(const Framebuffer& screen) override {
        const Size size = current_size();
        axis_ = screen.time_axis();
        if (pixel_mode_ == CHAFA_PIXEL_MODE_SYMBOLS)
            show_symbols(screen, size);
        else
            show_pixels(screen, size);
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
    // Sixel and kitty pictures: the whole screen, text included, in its 4:3 shape.
    void show_pixels(const Framebuffer& screen, const Size& size) {
        if (!(size == size_) || canvas_ == nullptr) make_canvas(size);
        for (int i = 0; i < screen_width * screen_height; ++i) put_rgba(i, screen.data()[i]);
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
        out += axis_line(picture_rows_ + 1, size);
        write_frame(out);
    }

    // Character pictures are too coarse for the font's text: the rows of the screen that hold
    // text written in graphics mode are printed as that text, at the top of the terminal, and
    // the rest of the screen fills the rows below as a picture, stretched to the terminal.
    void show_symbols(const Framebuffer& screen, const Size& size) {
        const int line_height = std::max(console_font().height, 1);
        const std::vector<std::string> lines = screen.text_lines();
        const int text_rows = std::min(static_cast<int>(lines.size()), size.rows / 2);
        const int axis_rows = axis_.count > 0 && size.rows - text_rows > 2 ? 1 : 0;
        if (!(size == size_) || canvas_ == nullptr || text_rows != text_rows_ ||
            axis_rows != axis_rows_) {
            text_rows_ = text_rows;
            axis_rows_ = axis_rows;
            make_canvas(size);
        }
        // Each character cell of the picture is four pixels, two by two, each the colour most
        // of its part of the screen has other than the background: a line one pixel wide keeps
        // its colour, and a quadrant character shows any cell exactly. To chafa a cell is
        // 8 x 8 pixels, so each of the four is drawn 4 x 4.
        const int width = picture_columns_ * 8, height = picture_rows_ * 8;
        const int across = picture_columns_ * 2, down = picture_rows_ * 2;
        const int top = std::min(text_rows_ * line_height, screen_height);
        const int source_height = screen_height - top;
        rgba_.resize(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < down; ++y) {
            const int y0 = top + y * source_height / down;
            const int y1 = std::max(top + (y + 1) * source_height / down, y0 + 1);
            for (int x = 0; x < across; ++x) {
                const int x0 = x * screen_width / across;
                const int x1 = std::max((x + 1) * screen_width / across, x0 + 1);
                std::array<int, 16> count{};
                for (int sy = y0; sy < y1 && sy < screen_height; ++sy)
                    for (int sx = x0; sx < x1; ++sx) ++count[screen.pixel(sx, sy) & 15];
                int colour = 0;
                for (int c = 1; c < 16; ++c)
                    if (count[c] > count[colour] || (colour == 0 && count[c] > 0)) colour = c;
                for (int py = 4 * y; py < 4 * y + 4; ++py)
                    for (int px = 4 * x; px < 4 * x + 4; ++px)
                        put_rgba(py * width + px, static_cast<std::uint8_t>(colour));
            }
        }
        std::string out;
        if (source_height > 0) {
            chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                         width, height, width * 4);
            GString* printed = chafa_canvas_print(canvas_, term_info_);
            out.reserve(printed->len + 256);
            // Each row of characters is placed where it belongs: no line feed, so that drawing
            // the bottom row never scrolls.
            int row = text_rows_ + 1;
            out += "\x1b[" + std::to_string(row) + ";1H";
            for (gsize i = 0; i < printed->len; ++i) {
                if (printed->str[i] == '\n') {
                    if (++row > size.rows - axis_rows_) break;
                    out += "\x1b[" + std::to_string(row) + ";1H";
                } else {
                    out += printed->str[i];
                }
            }
            g_string_free(printed, TRUE);
        }
        // The text as the screen shows it: the text colour on the background.
        const char* text_colours = canvas_mode_ == CHAFA_CANVAS_MODE_FGBG ? "\x1b[0m"
                                   : canvas_mode_ == CHAFA_CANVAS_MODE_TRUECOLOR
                                       ? "\x1b[0;38;2;255;255;255;48;2;0;0;0m"
                                       : "\x1b[0;97;40m";
        for (int i = 0; i < text_rows_; ++i) {
            out += "\x1b[" + std::to_string(i + 1) + ";1H";
            out += text_colours;
            out += "\x1b[2K";
            out += fit(lines[static_cast<std::size_t>(i)], size.columns);
        }
        if (axis_rows_ > 0) out += axis_line(size.rows, size);
        out += "\x1b[0m";
        write_frame(out);
    }

    // The time axis on terminal row `row` (from 1), under the picture's columns, in the text's
    // colours; nothing when the screen shows no sound or the row is off the terminal.
    std::string axis_line(int row, const Size& size) const {
        const std::string text = time_axis_text(axis_, std::min(picture_columns_, size.columns));
        if (text.empty() || row > size.rows) return {};
        return "\x1b[" + std::to_string(row) + ";1H\x1b[0m\x1b[2K" + text;
    }

    void put_rgba(int i, std::uint8_t colour) {
        const std::uint32_t rgb = palette[colour & 15];
        rgba_[4 * i] = static_cast<std::uint8_t>(rgb >> 16);
        rgba_[4 * i + 1] = static_cast<std::uint8_t>(rgb >> 8);
        rgba_[4 * i + 2] = static_cast<std::uint8_t>(rgb);
        rgba_[4 * i + 3] = 255;
    }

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
        gint columns = size.columns, rows = std::max(size.rows - text_rows_ - axis_rows_, 1);
        if (pixel_mode_ != CHAFA_PIXEL_MODE_SYMBOLS) {
            // The picture keeps its 4:3 shape inside the screen, less its last row, so that
            // drawing the bottom row never scrolls.
            rows = std::max(size.rows - 1, 1);
            float cell_ratio = 0.5f;  // width / height of a character cell
            if (size.width_px > 0 && size.height_px > 0)
                cell_ratio = (static_cast<float>(size.width_px) / size.columns) /
                             (static_cast<float>(size.height_px) / size.rows);
            chafa_calc_canvas_geometry(screen_width, screen_height, &columns, &rows, cell_ratio,
                                       TRUE, FALSE);
        }
        picture_columns_ = columns;
        picture_rows_ = rows;
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_geometry(config, columns, rows);
        chafa_canvas_config_set_pixel_mode(config, pixel_mode_);
        if (size.width_px > 0 && size.height_px > 0)
            chafa_canvas_config_set_cell_geometry(config, size.width_px / size.columns,
                                                  size.height_px / size.rows);
        chafa_canvas_config_set_canvas_mode(config, canvas_mode_);
        if (pixel_mode_ == CHAFA_PIXEL_MODE_SYMBOLS) {
            // The 16 colours as they are, with no contrast or saturation boost, and the best
            // character for each cell.
            chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
            chafa_canvas_config_set_work_factor(config, 1.0f);
        }
        ChafaSymbolMap* symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                  CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_QUAD));
        chafa_canvas_config_set_symbol_map(config, symbols);
        chafa_symbol_map_unref(symbols);
        canvas_ = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
        write_all("\x1b[0m\x1b[H\x1b[2J");
    }

    // A picture's bytes. A stop (Ctrl-Z) gives the terminal its text screen back: one that came
    // since the alternate screen was taken (while the picture was being made, say) has it taken
    // again first, and one that comes now waits until the bytes are out, so that no picture is
    // ever drawn on the text screen.
    void write_frame(std::string_view bytes) {
        sigset_t stops, before;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTSTP);
        ::pthread_sigmask(SIG_BLOCK, &stops, &before);
        if (opened_at_ != conio::stop_count()) {
            write_all(enter_sequence);
            opened_at_ = conio::stop_count();
        }
        write_all(bytes);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    void write_all(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The first `columns` characters of a line of UTF-8 text.
    static std::string fit(const std::string& line, int columns) {
        std::size_t end = 0;
        for (int n = 0; end < line.size(); ++n) {
            if (n == columns) break;
            ++end;
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
                ++end;
        }
        return line.substr(0, end);
    }

    int fd_ = -1;
    int text_rows_ = 0;
    int opened_at_ = 0;  // conio::stop_count() when the alternate screen was taken
    int axis_rows_ = 0;  // 1 when the last row holds the time axis (character pictures)
    TimeAxis axis_;
    int picture_columns_ = 0, picture_rows_ = 0;
    bool own_fd_ = false;
    ChafaTermInfo* term_info_ = nullptr;
    ChafaPixelMode pixel_mode_ = CHAFA_PIXEL_MODE_SYMBOLS;
    ChafaCanvasMode canvas_mode_ = CHAFA_CANVAS_MODE_INDEXED_256;
    ChafaCanvas* canvas_ = nullptr;
    Size size_;
    std::vector<std::uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<Backend> make_terminal_backend() {
    std::string reason;
    if (!platform::chafa_library().load(reason) || !platform::glib_library().load(reason))
        return nullptr;
    auto terminal = std::make_unique<Terminal>();
    if (!terminal->start()) return nullptr;
    return terminal;
}

}  // namespace bgi
