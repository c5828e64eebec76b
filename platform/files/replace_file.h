// Writing a file in one piece: the bytes go to a new temporary file beside the target, which is
// renamed over the target only once all of them are on the disk. A reader sees the old file or
// the new one, never half of either, and a failure leaves the old file as it was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Replaces target with what write puts in the stream it is given (opened for writing, binary,
// empty). The temporary file is created exclusively in target's folder with a hidden name
// (".NAME.PID-N"); write, the flush, the sync and the close are each checked, then the rename.
// On any failure the temporary file is removed, target is left as it was, false is returned and
// error holds the reason ("No space left on device"). When write returns false, error keeps
// what write put there, or else gets the stream's error or "the data could not be written".
bool replace_file(const std::string& target, const std::function<bool(std::FILE*)>& write,
                  std::string& error);

}  // namespace platform
