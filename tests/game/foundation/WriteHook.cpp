// Preloaded into the game executable by the kill and disk-fault tests, never
// linked into it. It watches the renames that put a file in place (how the
// game writes its files), and the opens that read one.
//
// After such a rename the process stops itself (SIGSTOP) when the test's
// condition holds, so that the test can kill it at exactly that point:
//   CB_TEST_STOP_AFTER_WRITING  the name of the file written (no folder)
//   CB_TEST_STOP_IF_FILE        the file checked, in the same folder (default: that file)
//   CB_TEST_STOP_IF_HOLDS       text the checked file must hold
//   CB_TEST_STOP_IF_LACKS       text the checked file must not hold
//
// Or its writes fail, as a full or failing disk would:
//   CB_TEST_REFUSE_WRITING      the name of the file (no folder)
//   CB_TEST_REFUSE_TIMES        how many of its writes are refused (default: every one)
//   CB_TEST_REFUSE_UNTIL_FILE   a path: its writes are refused only while nothing is
//                               there (e.g. the screenshot, made as the frames end
//                               and before the quit)
//   CB_TEST_REFUSE_HOW          where a write fails: "rename" (EIO, the default),
//                               "write" (ENOSPC: a full disk) or "fsync" (EIO), on
//                               the file or its temporary copy (name.tmp.*)
//
// Or it cannot be read, as a bad sector would make it:
//   CB_TEST_REFUSE_READING      the name of the file (no folder)
//   CB_TEST_REFUSE_READING_HOW  "open" (every open for reading fails, the default)
//                               or "read" (it opens, then every read fails), EIO
//
// Or it cannot even be looked at, as an unreadable inode makes it:
//   CB_TEST_REFUSE_LOOKING      the name of the file (no folder): every stat of
//                               it fails with EIO
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool shouldStop(const std::string& written) {
  const char* name = std::getenv("CB_TEST_STOP_AFTER_WRITING");
  if (!name || nameOf(written) != name) return false;
  const size_t slash = written.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : written.substr(0, slash);
  const char* other = std::getenv("CB_TEST_STOP_IF_FILE");
  const std::string text = contents(other ? folder + "/" + other : written);
  const char* holds = std::getenv("CB_TEST_STOP_IF_HOLDS");
  const char* lacks = std::getenv("CB_TEST_STOP_IF_LACKS");
  return (!holds || text.find(holds) != std::string::npos) && (!lacks || text.find(lacks) == std::string::npos);
}

bool isHow(const char* variable, const char* how, const char* byDefault) {
  const char* value = std::getenv(variable);
  return std::string(value ? value : byDefault) == how;
}

// One failure counts once against CB_TEST_REFUSE_TIMES, wherever it is met.
bool shouldRefuse(const std::string& target, const char* how) {
  const char* name = std::getenv("CB_TEST_REFUSE_WRITING");
  if (!name || !isHow("CB_TEST_REFUSE_HOW", how, "rename")) return false;
  const std::string file = nameOf(target), temporary = std::string(name) + ".tmp.";
  if (file != name && file.compare(0, temporary.size(), temporary) != 0) return false;
  if (const char* until = std::getenv("CB_TEST_REFUSE_UNTIL_FILE"); until && access(until, F_OK) == 0) return false;
  static std::atomic<long> refused{0};
  const char* times = std::getenv("CB_TEST_REFUSE_TIMES");
  return !times || refused.fetch_add(1) < std::atol(times);
}

// The file an open descriptor is on.
std::string pathOf(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool writeRefused(int fd, const char* how) {
  return std::getenv("CB_TEST_REFUSE_WRITING") && shouldRefuse(pathOf(fd), how);
}

bool readFails(int fd) {
  const char* name = std::getenv("CB_TEST_REFUSE_READING");
  return name && isHow("CB_TEST_REFUSE_READING_HOW", "read", "open") && nameOf(pathOf(fd)) == name;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (to && shouldRefuse(to, "rename")) {
    errno = EIO;
    return -1;
  }
  const int result = real(from, to);
  if (result == 0 && to && shouldStop(to)) raise(SIGSTOP);
  return result;
}

namespace {

bool readRefused(const char* path, int flags) {
  const char* name = std::getenv("CB_TEST_REFUSE_READING");
  return name && path && (flags & O_ACCMODE) == O_RDONLY && isHow("CB_TEST_REFUSE_READING_HOW", "open", "open") &&
         nameOf(path) == name;
}

// The open functions' mode argument is only there when a file may be made.
mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

using Open = int (*)(const char*, int, ...);

int openOrRefuse(Open real, const char* path, int flags, mode_t mode) {
  if (readRefused(path, flags)) {
    errno = EIO;
    return -1;
  }
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openOrRefuse(real, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openOrRefuse(real, path, flags, mode);
}

// Each descriptor function fails as the environment says, or is the real one.
#define CB_FAILING(result, function, params, args, failsWhen, error)              \
  extern "C" result function params {                                             \
    using Real = result(*) params;                                                \
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, #function)); \
    if (failsWhen) {                                                              \
      errno = error;                                                              \
      return -1;                                                                  \
    }                                                                             \
    return real args;                                                             \
  }

CB_FAILING(ssize_t, read, (int fd, void* buf, size_t n), (fd, buf, n), readFails(fd), EIO)
CB_FAILING(ssize_t, pread, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at), readFails(fd), EIO)
CB_FAILING(ssize_t, pread64, (int fd, void* buf, size_t n, off_t at), (fd, buf, n, at), readFails(fd), EIO)
CB_FAILING(ssize_t, readv, (int fd, const iovec* v, int n), (fd, v, n), readFails(fd), EIO)
CB_FAILING(ssize_t, write, (int fd, const void* buf, size_t n), (fd, buf, n), writeRefused(fd, "write"), ENOSPC)
CB_FAILING(ssize_t, pwrite, (int fd, const void* buf, size_t n, off_t at), (fd, buf, n, at), writeRefused(fd, "write"),
           ENOSPC)
CB_FAILING(ssize_t, writev, (int fd, const iovec* v, int n), (fd, v, n), writeRefused(fd, "write"), ENOSPC)
CB_FAILING(int, fsync, (int fd), (fd), writeRefused(fd, "fsync"), EIO)
CB_FAILING(int, fdatasync, (int fd), (fd), writeRefused(fd, "fsync"), EIO)

namespace {
bool lookRefused(const char* path) {
  const char* name = std::getenv("CB_TEST_REFUSE_LOOKING");
  return name && path && nameOf(path) == name;
}
}  // namespace

CB_FAILING(int, stat, (const char* p, struct stat* st), (p, st), lookRefused(p), EIO)
CB_FAILING(int, lstat, (const char* p, struct stat* st), (p, st), lookRefused(p), EIO)
CB_FAILING(int, stat64, (const char* p, struct stat64* st), (p, st), lookRefused(p), EIO)
CB_FAILING(int, lstat64, (const char* p, struct stat64* st), (p, st), lookRefused(p), EIO)
CB_FAILING(int, fstatat, (int dir, const char* p, struct stat* st, int flags), (dir, p, st, flags), lookRefused(p),
           EIO)
CB_FAILING(int, fstatat64, (int dir, const char* p, struct stat64* st, int flags), (dir, p, st, flags),
           lookRefused(p), EIO)
CB_FAILING(int, statx, (int dir, const char* p, int flags, unsigned mask, struct statx* st),
           (dir, p, flags, mask, st), lookRefused(p), EIO)
