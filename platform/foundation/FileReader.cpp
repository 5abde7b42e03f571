/*
 * Reads a file only after openRegular has checked, on the open descriptor itself, that it is a
 * regular file within the size limit, so the check and the read concern the same file. readAll
 * reads exactly the size fstat reports and then probes for one more byte, so a file that grew or
 * shrank counts as a failure. readKept turns openRegular's failure kind into a KeptRead, and
 * keptFileState and sayUnreadableOnce apply the same missing-versus-unreadable rule through stat.
 */
#include "platform/foundation/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <new>

namespace cb {

namespace {

// Always returns false, so callers can write ok = fail(...) or return its result directly.
bool fail(std::string* error, const std::string& path, const char* why) {
  if (error) *error = path + ": " + why;
  return false;
}

// Only a name that is not there counts as missing; EACCES, EIO and every other errno mean a file
// that may well exist.
bool missingErrno(int e) { return e == ENOENT || e == ENOTDIR; }

enum class OpenFailure { None, Missing, Other, Oversized };

int openRegular(const std::string& path, size_t maxBytes, std::string* error, OpenFailure* failure);

// Reads exactly size bytes (a file that changes while read counts as unreadable).
template <class Buffer>
bool readAll(const std::string& path, Buffer* out, size_t maxBytes, std::string* error,
             OpenFailure* failure = nullptr) {
  out->clear();
  struct stat st {};
  OpenFailure openFailure = OpenFailure::None;
  const int fd = openRegular(path, maxBytes, error, &openFailure);
  // Once the open has succeeded, any later failure (stat, memory, read, size change) is reported
  // as Other, which readKept maps to Unreadable.
  if (failure) *failure = openFailure == OpenFailure::None ? OpenFailure::Other : openFailure;
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0;
  const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
  try {
    // resize can throw bad_alloc for a large size; it is caught so that the function never throws.
    if (ok) out->resize(size);
  } catch (const std::bad_alloc&) {
    ok = fail(error, path, "not enough memory to read it");
  }
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(out->data()) + done, size - done);
    // A read interrupted by a signal is retried rather than treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = fail(error, path, n < 0 ? std::strerror(errno) : "file shrank while read");
      break;
    }
    done += static_cast<size_t>(n);
  }
  // One more byte means the file grew while read.
  char extra;
  if (ok && ::read(fd, &extra, 1) != 0) ok = fail(error, path, "file changed while read");
  ::close(fd);
  if (!ok) {
    out->clear();
    // shrink_to_fit releases the storage of a large, partly filled buffer on failure, not just its
    // contents.
    out->shrink_to_fit();
  }
  return ok;
}

int openRegular(const std::string& path, size_t maxBytes, std::string* error, OpenFailure* failure) {
  *failure = OpenFailure::Other;
  // An empty path, or one with an embedded NUL, cannot name a file through c_str(), so it is
  // reported as missing.
  if (path.empty() || path.find('\0') != std::string::npos) {
    *failure = OpenFailure::Missing;
    fail(error, path, "no such file");
    return -1;
  }
  // Non-blocking open so that a pipe cannot hang the caller before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (missingErrno(e)) *failure = OpenFailure::Missing;
    fail(error, path, std::strerror(e));
    return -1;
  }
  struct stat st {};
  const char* why = nullptr;
  if (::fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) why = "not a regular file";
  else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    why = "file is too large";
    *failure = OpenFailure::Oversized;
  }
  if (why) {
    ::close(fd);
    fail(error, path, why);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Blocking mode is restored for the reads that follow; if fcntl fails, the descriptor stays
  // non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *failure = OpenFailure::None;
  return fd;
}

template <class Buffer>
KeptRead readKept(const std::string& path, Buffer* out, size_t maxBytes, std::string* error) {
  OpenFailure failure = OpenFailure::None;
  if (readAll(path, out, maxBytes, error, &failure)) return KeptRead::Read;
  if (failure == OpenFailure::Missing) return KeptRead::Missing;
  return failure == OpenFailure::Oversized ? KeptRead::Oversized : KeptRead::Unreadable;
}

}  // namespace

int openRegularFile(const std::string& path, size_t maxBytes, std::string* error) {
  OpenFailure failure = OpenFailure::None;
  return openRegular(path, maxBytes, error, &failure);
}

KeptRead readKeptFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes, std::string* error) {
  return readKept(path, out, maxBytes, error);
}

KeptRead readKeptFile(const std::string& path, std::string* out, size_t maxBytes, std::string* error) {
  return readKept(path, out, maxBytes, error);
}

std::string readFailureReason(const std::string& error) {
  const size_t colon = error.rfind(": ");
  // rfind takes the last ": ", so a path that itself contains ": " still yields the trailing
  // reason; without a separator the whole message is returned.
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

void sayUnreadableOnce(const std::string& path, const std::string& line) {
  static std::mutex mutex;
  static std::unordered_set<std::string> said;
  // Missing files stay silent; this stat runs before the lock is taken.
  if (keptFileState(path) == KeptRead::Missing) return;
  std::lock_guard<std::mutex> lock(mutex);
  // insert returns second == true only the first time a path is seen, so each path prints at most
  // once per process.
  if (said.insert(path).second) std::fprintf(stderr, "%s\n", line.c_str());
}

KeptRead keptFileState(const std::string& path, std::string* error) {
  struct stat st {};
  // Any successful stat counts as Read, whatever kind of file the path names.
  if (::stat(path.c_str(), &st) == 0) return KeptRead::Read;
  const int e = errno;
  if (error) *error = path + ": " + std::strerror(e);
  return missingErrno(e) ? KeptRead::Missing : KeptRead::Unreadable;
}

bool readRegularFile(const std::string& path, std::vector<uint8_t>* out, size_t maxBytes, std::string* error) {
  return readAll(path, out, maxBytes, error);
}

bool readRegularFile(const std::string& path, std::string* out, size_t maxBytes, std::string* error) {
  return readAll(path, out, maxBytes, error);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace cb
