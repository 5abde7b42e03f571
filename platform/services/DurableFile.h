// Whole-file writes that survive a crash at any moment: the bytes go to a
// temporary file in the same folder, are synced, renamed over the target, and
// the folder is synced. With a backup name, the previous file is kept under
// it (a hard link, so the target never disappears).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileReader.h"

namespace cb {

// Infix of the temporary files: `<name>.tmp.` and the six letters or digits
// mkostemp picks, and a backup's second link `<backup>.tmp.link`.
inline constexpr const char* kDurableTemporaryInfix = ".tmp.";

bool writeFileDurably(const std::string& path, const uint8_t* bytes, size_t length,
                      const std::string& backupPath = {}, std::string* error = nullptr);

// A killed write leaves its temporary behind. These remove the temporaries
// of `path`, or of every file in `folder` whose name `isKept` accepts, and
// no other name. Call them before the first write of the process to those
// files: a write in flight would lose its temporary.
void removeStaleTemporaries(const std::string& path);
void removeStaleTemporariesIn(const std::string& folder, const std::function<bool(std::string_view kept)>& isKept);

// A damaged file is moved aside, never replaced, under the first free name
// of path + kDamagedSuffix, path + ".1" + kDamagedSuffix, ... (at most
// kMaxDamagedCopies of them). False, with errno set and the file still in
// place, when it cannot be moved; `kept` receives the name tried last.
inline constexpr const char* kDamagedSuffix = ".bad";
inline constexpr int kMaxDamagedCopies = 100;
bool keepDamagedFile(const std::string& path, std::string* kept);

// Reads a kept file and hands its bytes to `decode`, which says whether they
// are what the file should hold (false, with the reason, when damaged). A
// damaged or oversized file is kept aside (and named on stderr) and reads as
// Missing, with *keptAs its new name and *why what was wrong; one that cannot be moved
// aside is left as it is and reads as Unreadable, as does a file that cannot
// be read (*why: the reason).
using KeptDecoder = std::function<bool(const std::vector<uint8_t>& bytes, std::string* error)>;
KeptRead readKeptFileAs(const std::string& path, size_t maxBytes, const KeptDecoder& decode, std::string* why,
                        std::string* keptAs = nullptr);

class Dictionary;
// The same for a property list whose root is a dictionary (*out, held by
// the current autorelease pool, when Read).
KeptRead readKeptDictionary(const std::string& path, size_t maxBytes, Dictionary** out, std::string* why);

}  // namespace cb
