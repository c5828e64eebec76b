// The version of the programs, as --version shows it after the program's name.
#pragma once

namespace platform {

// The project's version, with the git revision the programs were built from when they were
// built from a checkout: "0.1.0 (git 512b1d0)", or "0.1.0".
const char* version();

}  // namespace platform
