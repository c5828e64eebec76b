// The programs' rate and VOC load and save over voicelib::read_voc and write_voc: see
// program_sound.h.
#include "voicelib/program_sound.h"

#include <algorithm>

#include "platform/conio/conio.h"

std::uint16_t sample_rate = starting_rate;

void changerate(std::uint16_t sample_rate1) {
    sample_rate = sample_rate1;
}

std::uint16_t load_voc(const std::string& filename, std::int8_t* buffer, std::uint16_t* length,
                       std::string* why) {
    const voicelib::VocSound sound = voicelib::read_voc(filename);
    if (why != nullptr) *why = sound.why;
    // Printed through "%s" so that a percent sign in the lines is not taken as a format.
    if (!sound.lines.empty()) con_printf("%s", sound.lines.c_str());
    // Leaves before buffer, length or the rate is touched, though why and the console lines have
    // already been given.
    if (sound.samples.empty()) return 0;
    const auto count = static_cast<std::uint16_t>(sound.samples.size());
    std::copy(sound.samples.begin(), sound.samples.end(), buffer);
    *length = count;
    // A rate of 0 keeps the rate set before.
    if (sound.rate != 0) sample_rate = sound.rate;
    return count;
}

std::uint16_t load_voc(const char* filename, std::int8_t* buffer, std::uint16_t* length,
                       std::string* why) {
    // The explicit std::string selects the other overload; passing filename as it is would call
    // this function again without end.
    return load_voc(std::string(filename), buffer, length, why);
}

bool save_voc(const std::string& filename, const std::int8_t* buffer, std::uint16_t length) {
    // Uses the rate as it stands now, so an earlier load_voc or changerate decides it.
    if (voicelib::write_voc(filename, {buffer, length}, sample_rate)) return true;
    con_printf("%s\n", voicelib::voc_saving_error);
    return false;
}

bool save_voc(const char* filename, const std::int8_t* buffer, std::uint16_t length) {
    return save_voc(std::string(filename), buffer, length);
}
