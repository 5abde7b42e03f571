/*
 * Resolves where the program keeps its files: under a data directory set at run time, or else
 * under the XDG base folders named in the environment. library, documents and caches go through
 * ensure, which creates the folder and returns the path whether or not that worked. One mutex
 * guards the shared state: the set directory and the paths whose creation failure has already been
 * printed. Because of that record, each failing path is reported only once per process.
 */
#include "platform/services/Folders.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace cb {

namespace {

constexpr const char* kAppFolder = "cinderbramble";

std::mutex gMutex;
std::string gDataDirectory;
std::set<std::string> gReported;

// The variable is used only when it is an absolute path. Otherwise the folder goes under HOME, and
// without HOME under ".", for example "./.local/share".
std::string xdgBase(const char* variable, const char* fallbackBelowHome) {
  const char* v = std::getenv(variable);
  // Relative values are invalid in the XDG rules and ignored.
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/" + fallbackBelowHome;
}

std::string ensure(std::string path) {
  std::string error;
  if (!Folders::makeDirectories(path, &error)) {
    std::lock_guard<std::mutex> lock(gMutex);
    // insert().second is true only the first time a path is added, which limits the message to one
    // per failing path.
    if (gReported.insert(path).second) std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
  }
  return path;
}

}  // namespace

void Folders::setDataDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDataDirectory = dir;
  while (gDataDirectory.size() > 1 && gDataDirectory.back() == '/') gDataDirectory.pop_back();
}

std::string Folders::dataDirectory() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gDataDirectory;
}

std::string Folders::dataFolder() {
  std::string dir = dataDirectory();
  return dir.empty() ? xdgBase("XDG_DATA_HOME", ".local/share") + "/" + kAppFolder : dir;
}

std::string Folders::library() { return ensure(dataFolder() + "/Library"); }

std::string Folders::documents() { return ensure(dataFolder() + "/Documents"); }

std::string Folders::caches() {
  std::string dir = dataDirectory();
  // With a data directory set, caches go to DIR/Caches. Otherwise they go to
  // $XDG_CACHE_HOME/cinderbramble, with no Caches level.
  return ensure(dir.empty() ? xdgBase("XDG_CACHE_HOME", ".cache") + "/" + kAppFolder : dir + "/Caches");
}

bool Folders::makeDirectories(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "empty folder name";
    return false;
  }
  // Creates each prefix that ends before a '/', then the whole path, so "/a/b" tries "/a" and then
  // "/a/b". The search starts at 1 so that a leading '/' never asks for "". EEXIST is accepted for
  // parts that already exist.
  for (size_t pos = 1;; ++pos) {
    pos = path.find('/', pos);
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = "cannot create folder " + part + ": " + std::strerror(errno);
      return false;
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  // mkdir also reports EEXIST when a plain file holds the name, so a final stat checks that the
  // path is a directory.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = path + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace cb
