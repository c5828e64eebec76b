// The length of a sound file as libsndfile reads it, without reading its sound.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The frames of the sound file path and their rate; false, with libsndfile's reason (without
// its "System error : " and its full stop), when it cannot be opened. The file is closed again
// before this returns.
bool sound_file_length(const std::string& path, std::int64_t& frames, int& rate_hz,
                       std::string& error);

}  // namespace platform
