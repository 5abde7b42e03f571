// Whole-file writes that survive a crash at any moment: the bytes go to a
// temporary file in the same folder, are synced, renamed over the target, and
// the folder is synced. With a backup name, the previous file is kept under
// it (a hard link, so the target never disappears).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cb {

// Suffix of the temporary files; removeStaleTemporaries deletes leftovers of
// a write that was interrupted.
inline constexpr const char* kDurableTemporaryInfix = ".tmp.";

bool writeFileDurably(const std::string& path, const uint8_t* bytes, size_t length,
                      const std::string& backupPath = {}, std::string* error = nullptr);
void removeStaleTemporaries(const std::string& path);

// A damaged file is moved aside, never replaced, under the first free name
// of path + kDamagedSuffix, path + ".1" + kDamagedSuffix, ... (at most
// kMaxDamagedCopies of them). False, with errno set and the file still in
// place, when it cannot be moved; `kept` receives the name tried last.
inline constexpr const char* kDamagedSuffix = ".bad";
inline constexpr int kMaxDamagedCopies = 100;
bool keepDamagedFile(const std::string& path, std::string* kept);

}  // namespace cb
