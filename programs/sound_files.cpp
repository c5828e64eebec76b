/*
 * Loads and saves a sound in the format its name selects: names audio::is_wav_name accepts go to
 * the WAV routines, the others to the VOC ones. A WAV load sets the shared sample_rate, which a
 * later WAV save passes on.
 */
#include "programs/sound_files.h"

#include "platform/audio/wav_files.h"
#include "platform/conio/conio.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"
#include "voicelib/voice_state.h"

std::uint16_t load_sound(const std::string& name, std::int8_t* buffer, std::uint16_t* length) {
    if (!audio::is_wav_name(name)) return load_voc(name, buffer, length);
    std::uint16_t rate = 0;
    const std::uint16_t count = audio::load_wav(name, buffer, sample_buffer_bytes, &rate);
    // A count of 0 leaves length and sample_rate as they were.
    if (count != 0) {
        *length = count;
        sample_rate = rate;
    }
    return count;
}

void save_sound(const std::string& name, const std::int8_t* buffer, std::uint16_t length) {
    if (!audio::is_wav_name(name))
        save_voc(name, buffer, length);
    else if (!audio::save_wav(name, buffer, length, sample_rate))
        con_printf("VOC file saving error.\n");
}
