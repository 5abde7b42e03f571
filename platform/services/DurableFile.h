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

}  // namespace cb
