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
// Or the rename is refused (EIO), as a full or failing disk would:
//   CB_TEST_REFUSE_WRITING      the name of the file (no folder)
//   CB_TEST_REFUSE_TIMES        how many of its writes are refused (default: every one)
//
// Or every open of a file for reading fails (EIO), as a bad sector would:
//   CB_TEST_REFUSE_READING      the name of the file (no folder)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include <cstdarg>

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

bool shouldRefuse(const std::string& target) {
  const char* name = std::getenv("CB_TEST_REFUSE_WRITING");
  if (!name || nameOf(target) != name) return false;
  static std::atomic<long> refused{0};
  const char* times = std::getenv("CB_TEST_REFUSE_TIMES");
  return !times || refused.fetch_add(1) < std::atol(times);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (to && shouldRefuse(to)) {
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
  return name && path && (flags & O_ACCMODE) == O_RDONLY && nameOf(path) == name;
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
