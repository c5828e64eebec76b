/*
 * Opens the file just long enough to copy out the frame count and sample rate that libsndfile
 * fills in; on failure both outputs keep their old values.
 */
#include "platform/host/sound_file_length.h"

#include <sndfile.h>

namespace platform {

bool sound_file_length(const std::string& path, std::int64_t& frames, int& rate_hz,
                       std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // With no handle to ask, libsndfile reports why the last open failed.
        error = sf_strerror(nullptr);
        if (error.rfind("System error : ", 0) == 0) error.erase(0, 15);
        if (!error.empty() && error.back() == '.') error.pop_back();
        return false;
    }
    sf_close(file);
    frames = info.frames;
    rate_hz = info.samplerate;
    return true;
}

}  // namespace platform
