// Opening a file for reading only when it is a regular file, so that a load never waits on a
// FIFO or a device.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// A descriptor open for reading (and closed on exec) on the regular file path names, links
// followed; -1 otherwise, with the reason in error: the system's text ("No such file or
// directory") or "not a regular file". The name is looked at before it is opened, and the open
// never waits, so a FIFO, a device, a socket or a folder is refused at once; the opened file is
// looked at again, in case the name changed in between. Reads on it wait as usual.
int open_regular(const std::string& path, std::string& error);

// The same as a stream ("rb"), or nullptr with the reason in error.
std::FILE* open_regular_stream(const std::string& path, std::string& error);

}  // namespace platform
