// Writing a file in one piece: the bytes go to a new temporary file beside the target, which is
// renamed over the target only once all of them are on the disk. A reader sees the old file or
// the new one, never half of either, and a failure leaves the old file as it was. Where the file
// system has unnamed files (O_TMPFILE), the temporary file gets a name only when it is whole, so
// a process killed while it writes leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Replaces target with what write puts in the stream it is given (opened for writing, binary,
// empty). Only a regular file is replaced: anything else of that name (a device, a FIFO, a
// socket) is refused with "not a regular file", a folder with "Is a directory", and neither is
// ever opened. A symbolic link is followed to the file it names, which is replaced while the link
// stays a link; a link that names nothing is refused. The path is walked one name at a time, and
// a link anywhere in it that lies in a sticky folder anyone may write is followed only when it
// is this process's (its effective user's) or the folder owner's, as the kernel's protected links
// rule has it whatever the machine's setting: another user's is refused with "another user's
// symbolic link in a shared folder is not followed". A file the mode bits do not let this
// process write (the owner's bits for its owner, the group's for its group, else the others') is
// refused with "Permission denied", for root too. The replacement keeps the old file's mode, and
// its owner and group as far as the process may set them; a new file gets the usual 0666 less
// the umask.
// The temporary file is made in the folder of the file being replaced, as it was reached by the
// walk: unnamed where the file system allows, else created exclusively, never through a link,
// under a hidden name (".NAME.PID-N"); write, the flush, the sync and the close are each checked,
// then an unnamed file is linked to such a name (a new file straight to its own) and renamed
// over the target. On any failure the temporary file is removed, target is left as it was, false
// is returned and error holds the reason ("No space left on device", "File too large": the
// programs ignore SIGXFSZ, so a file-size limit fails the write as a full disk does).
// When write returns false, error keeps what write put there, or else gets the stream's error
// or "the data could not be written".
bool replace_file(const std::string& target, const std::function<bool(std::FILE*)>& write,
                  std::string& error);

// Replaces target, as above, with size bytes from data. False on any failure.
bool replace_file(const std::string& target, const void* data, std::size_t size);

// Whether the bytes go to an unnamed temporary file where the file system has one (true, the
// default) or always to a named one, as where it has none: a test's way to reach the second.
// Returns the setting it replaces.
bool set_unnamed_temporary(bool use);

}  // namespace platform
