// What a folder holds as a change would show it: every name under it, with
// its kind and mode, size, and modification and change times. Two states
// are equal only if nothing there was made, removed, written or renamed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

namespace cb::test {

inline std::map<std::string, std::string> folderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) {
      state[it->path().string()] = "cannot be looked at";
      continue;
    }
    state[it->path().string()] = "mode " + std::to_string(st.st_mode) + ", " + std::to_string(st.st_size) +
                                 " bytes, modified " + std::to_string(st.st_mtim.tv_sec) + "." +
                                 std::to_string(st.st_mtim.tv_nsec) + ", changed " + std::to_string(st.st_ctim.tv_sec) +
                                 "." + std::to_string(st.st_ctim.tv_nsec);
  }
  if (ec) state[folder] = "cannot be listed: " + ec.message();
  return state;
}

}  // namespace cb::test
