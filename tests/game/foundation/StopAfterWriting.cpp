// Preloaded into the game executable by the kill tests, never linked into
// it: after a rename that puts a file in place (how the game writes its
// files), the process stops itself (SIGSTOP) when the test's condition holds,
// so that the test can kill it at exactly that point.
//
//   CB_TEST_STOP_AFTER_WRITING  the name of the file written (no folder)
//   CB_TEST_STOP_IF_FILE        the file checked, in the same folder (default: that file)
//   CB_TEST_STOP_IF_HOLDS       text the checked file must hold
//   CB_TEST_STOP_IF_LACKS       text the checked file must not hold
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool shouldStop(const std::string& written) {
  const char* name = std::getenv("CB_TEST_STOP_AFTER_WRITING");
  if (!name) return false;
  const size_t slash = written.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : written.substr(0, slash);
  if (written.substr(slash == std::string::npos ? 0 : slash + 1) != name) return false;
  const char* other = std::getenv("CB_TEST_STOP_IF_FILE");
  const std::string text = contents(other ? folder + "/" + other : written);
  const char* holds = std::getenv("CB_TEST_STOP_IF_HOLDS");
  const char* lacks = std::getenv("CB_TEST_STOP_IF_LACKS");
  return (!holds || text.find(holds) != std::string::npos) && (!lacks || text.find(lacks) == std::string::npos);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const int result = real(from, to);
  if (result == 0 && to && shouldStop(to)) raise(SIGSTOP);
  return result;
}
