#include "voicelib/exports.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/conio/conio.h"
#include "platform/files/replace_file.h"
#include "platform/report.h"

namespace {

void append_samples(std::string& text, const std::int8_t* buffer, std::uint16_t length) {
    char line[8];
    for (std::uint32_t k = 0; k < length; ++k) {
        const int n = std::snprintf(line, sizeof line, " %d\n", buffer[k]);
        text.append(line, static_cast<std::size_t>(n));
    }
}

// The whole file is formed first and then replaces the old one in one piece, so a failed write
// leaves no half-written export. On a terminal one line on standard error says what was written
// where, since both exports write the same file.
void write_export(const std::string& text, const char* what, std::uint16_t length) {
    std::error_code ec;
    const bool replacing = std::filesystem::exists(export_file_name, ec);
    if (!platform::replace_file(export_file_name, text.data(), text.size())) {
        con_printf("Cannot write %s.\n", export_file_name);
        return;
    }
    if (!conio::output_is_terminal()) return;
    const std::filesystem::path where = std::filesystem::absolute(export_file_name, ec);
    platform::report("%u samples written to %s as %s%s", static_cast<unsigned>(length),
                     ec ? export_file_name : where.c_str(), what,
                     replacing ? ", replacing what was there" : "");
}

}  // namespace

void export_matlab(const std::int8_t* buffer, std::uint16_t length) {
    std::string text = " voc= [ \n";
    append_samples(text, buffer, length);
    text +=
        "];\n"
        "plot(voc) \n"
        "sound(voc,8000) \n"
        "y=fft(voc);\n"
        "y=y.*conj(y);\n"
        "figure \n"
        "plot(y);\n";
    write_export(text, "a MATLAB script", length);
}

void export_text(const std::int8_t* buffer, std::uint16_t length) {
    std::string text;
    append_samples(text, buffer, length);
    write_export(text, "plain text", length);
}

std::int32_t count_zcr(const std::int8_t* buffer, std::uint16_t length) {
    std::int32_t crossings = 0;
    if (length == 0) return 0;
    int old = buffer[0] < 0 ? -1 : 1;
    for (std::uint32_t k = 0; k < length; ++k) {
        const int sign = buffer[k] < 0 ? -1 : 1;
        if (sign != old) ++crossings;
        old = sign;
    }
    return crossings;
}
