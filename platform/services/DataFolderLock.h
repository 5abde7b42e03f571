// One game uses a data folder at a time. A game takes an exclusive kernel
// lock (flock) on a lock file in the folder before it reads, writes or sweeps
// anything there, and holds it until the process ends: a second game on the
// same folder would read the save before the first one's purchase is granted
// and write that older save back over it.
//
// The kernel drops the lock with its process, so a crash or a kill never
// leaves a folder locked; the lock file itself is never removed (a new file
// under the same name would be a second, unrelated lock).
#pragma once

#include <string>

namespace cb {

inline constexpr const char* kDataFolderLockName = "cinderbramble.lock";

struct DataFolderLock {
  enum class State {
    Held,         // this process holds it
    InUse,        // another process holds it; nothing in the folder was changed
    Unavailable,  // the lock file cannot be made or locked (read-only folder, failing disk)
  };
  State state = State::Unavailable;
  std::string folder;
  std::string why;  // Unavailable: the reason
};

// Takes the lock of `folder` (made with mode 0700 when missing) for the rest
// of the process, without waiting. Asked again for a folder whose lock the
// process holds (under any of its names), it is Held; the locks of several
// folders can be held at once, and none is let go before the process ends.
DataFolderLock lockFolder(const std::string& folder);

// A program's start: the lock of the current data folder
// (Folders::dataFolder()). False when another game is using the folder: that
// is said on stderr after `program`, and *inUse (when given) receives the
// words. A folder that cannot be locked is said once, and true: the program
// goes on as without the lock.
bool claimDataFolder(const char* program, std::string* inUse = nullptr);

}  // namespace cb
