// Files numbered in a folder (play-0001.wav, screen-0001.png): a run goes on after the highest
// number an earlier run left there, so it never replaces their files.
#pragma once

#include <string>

namespace platform {

// The highest N of the files named PREFIX N SUFFIX in dir (N in decimal digits); 0 when there is
// none, or no such folder.
unsigned highest_numbered(const std::string& dir, const std::string& prefix,
                          const std::string& suffix);

}  // namespace platform
