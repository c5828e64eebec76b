#include "voicelib/exports.h"

#include <cstdio>
#include <string>

#include "platform/conio/conio.h"
#include "platform/files/replace_file.h"

namespace {

void append_samples(std::string& text, const std::int8_t* buffer, std::uint16_t length) {
    char line[8];
    for (std::uint32_t k = 0; k < length; ++k) {
        const int n = std::snprintf(line, sizeof line, " %d\n", buffer[k]);
        text.append(line, static_cast<std::size_t>(n));
    }
}

// The whole file is formed first and then replaces the old one in one piece, so a failed write
// leaves no half-written export.
void write_export(const std::string& text) {
    if (!platform::replace_file(export_file_name, text.data(), text.size()))
        con_printf("Cannot write %s.\n", export_file_name);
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
    write_export(text);
}

void export_text(const std::int8_t* buffer, std::uint16_t length) {
    std::string text;
    append_samples(text, buffer, length);
    write_export(text);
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
