/*
 * Sends a sound to the WAV or the VOC code by its name alone. For a WAV file, load_sound sets
 * *length and the global sample_rate once samples have arrived, and save_sound later writes at
 * whatever sample_rate then holds.
 */
#include "takes/sound_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/audio/wav_files.h"
#include "platform/conio/conio.h"
#include "platform/report.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"
#include "voicelib/voice_state.h"

namespace {

// Two decimals, so 2.5 gives "2.50 s".
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

std::uint16_t load_sound(const std::string& name, std::int8_t* buffer, std::uint16_t* length,
                         std::string* why) {
    if (!audio::is_wav_name(name)) return load_voc(name, buffer, length, why);
    std::uint16_t rate = 0;
    audio::WavLoadNote note;
    const std::uint16_t count = audio::load_wav(name, buffer, sample_buffer_bytes, &rate, &note);
    // A count of 0 is the sign of failure, so the return comes before *length and sample_rate are
    // touched.
    if (count == 0) {
        if (why != nullptr) *why = note.error;
        return 0;
    }
    *length = count;
    sample_rate = rate;
    // A file of 12.5 s cut to 5 s reads "kept only the first 5.00 s of 12.50 s"; the second part
    // is left out when the file's length is not above zero.
    if (note.cut) {
        const std::string of_all =
            note.file_seconds > 0 ? " of " + seconds(note.file_seconds) : std::string();
        platform::report(
            "%s: kept only the first %s%s (the sound holds at most %u samples, %s "
            "at %u Hz)",
            name.c_str(), seconds(note.kept_seconds).c_str(), of_all.c_str(),
            static_cast<unsigned>(sample_buffer_bytes), seconds(note.kept_seconds).c_str(),
            static_cast<unsigned>(rate));
    }
    return count;
}

void report_load_failure(const std::string& name, const std::string& why) {
    if (!why.empty()) platform::report("cannot load %s: %s", name.c_str(), why.c_str());
}

void save_sound(const std::string& name, const std::int8_t* buffer, std::uint16_t length) {
    const bool wav = audio::is_wav_name(name);
    std::error_code ec;
    // Asked before the save, since afterwards the file would exist either way. With ec given, a
    // failed check does not throw and counts as not replacing.
    const bool replacing = std::filesystem::exists(name, ec);
    if (!wav) {
        if (!save_voc(name, buffer, length)) return;
    } else if (!audio::save_wav(name, buffer, length, sample_rate)) {
        con_printf("VOC file saving error.\n");
        return;
    }
    // Standard output stays the dialogue it always was; a person at the terminal is told where
    // the sound went, as the exports tell it.
    if (::isatty(STDERR_FILENO) != 1) return;
    // ec is used afresh here: if the full path cannot be worked out, the name is reported as it
    // was given.
    const std::filesystem::path where = std::filesystem::absolute(name, ec);
    platform::report("%u samples written to %s as a %s file at %u Hz%s",
                     static_cast<unsigned>(length), ec ? name.c_str() : where.c_str(),
                     wav ? "WAV" : "VOC", static_cast<unsigned>(sample_rate),
                     replacing ? ", replacing what was there" : "");
}
