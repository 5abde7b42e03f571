// The one way the project reads files: only regular files, only up to a
// bounded size, and never an exception. A name that resolves to a directory,
// a device or a pipe is refused like a missing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

// No file the project reads is larger (a 4096 x 4096 RGBA texture is 64 MiB).
inline constexpr size_t kMaxReadFileSize = size_t{256} << 20;

// The whole file into *out. False (with *out empty and, when error is given, a
// message naming the path) for anything but a regular file of at most
// maxBytes that could be read completely.
bool readRegularFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes = kMaxReadFileSize,
                     std::string* error = nullptr);
bool readRegularFile(const std::string& path, std::string* out, size_t maxBytes = kMaxReadFileSize,
                     std::string* error = nullptr);

// A descriptor open for reading on a regular file of at most maxBytes, for
// readers that stream (the caller closes it); -1 otherwise. Opening never
// blocks on a pipe.
int openRegularFile(const std::string& path, size_t maxBytes = kMaxReadFileSize, std::string* error = nullptr);

// True when the path names a regular file (after symbolic links).
bool isRegularFile(const std::string& path);

// What reading a file the game keeps (a save, a queue, stored values) found.
// Only Missing may start from defaults. Unreadable is a file that is there
// but could not be read whole (any error of open, stat or read but a name
// that is not there, not a regular file, a file that changed while read): it
// must be left as it is, never written over nor moved aside. Oversized is a
// regular file larger than anything its reader writes: read it as damaged.
enum class KeptRead { Read, Missing, Unreadable, Oversized };
KeptRead readKeptFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes = kMaxReadFileSize,
                      std::string* error = nullptr);
KeptRead readKeptFile(const std::string& path, std::string* out, size_t maxBytes = kMaxReadFileSize,
                      std::string* error = nullptr);
// The system's reason in a message of these readers ("path: reason").
std::string readFailureReason(const std::string& error);

// Prints `line` on stderr once per path and process, unless the file is
// missing: for a resource that is there but cannot be read or decoded.
void sayUnreadableOnce(const std::string& path, const std::string& line);

// Whether a file is there, with the same rule: Missing only for ENOENT and
// ENOTDIR, Unreadable for any other failure of stat, Read when it exists.
KeptRead keptFileState(const std::string& path, std::string* error = nullptr);

}  // namespace cb
