#include "platform/services/DataFolderLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/services/Folders.h"

namespace cb {

namespace {

// The lock files this process holds, by identity: the same folder may be
// asked for under another name, and a second flock of it from this process
// would wait on its own lock.
struct HeldLocks {
  std::mutex mutex;
  std::vector<std::pair<dev_t, ino_t>> files;
};

HeldLocks& heldLocks() {
  static HeldLocks* held = new HeldLocks();  // the locks outlive every static
  return *held;
}

DataFolderLock unavailable(const std::string& folder, const std::string& why) {
  return {DataFolderLock::State::Unavailable, folder, why};
}

}  // namespace

DataFolderLock lockFolder(const std::string& folder) {
  std::string error;
  if (!Folders::makeDirectories(folder, &error)) return unavailable(folder, error);
  const std::string path = folder + "/" + kDataFolderLockName;
  // Opened for reading: a lock file that is already there is locked even in
  // a folder that became read-only, and opening it changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return unavailable(folder, "cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return unavailable(folder, "cannot look at " + path + ": " + std::strerror(e));
  }
  HeldLocks& held = heldLocks();
  std::lock_guard<std::mutex> lock(held.mutex);
  for (const auto& [dev, ino] : held.files) {
    if (dev == st.st_dev && ino == st.st_ino) {
      ::close(fd);
      return {DataFolderLock::State::Held, folder, {}};
    }
  }
  int r;
  do r = ::flock(fd, LOCK_EX | LOCK_NB);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return {DataFolderLock::State::InUse, folder, {}};
    return unavailable(folder, "cannot lock " + path + ": " + std::strerror(e));
  }
  // The descriptor stays open until the process ends: closing it would let go.
  held.files.emplace_back(st.st_dev, st.st_ino);
  return {DataFolderLock::State::Held, folder, {}};
}

bool claimDataFolder(const char* program, std::string* inUse) {
  const DataFolderLock lock = lockFolder(Folders::dataFolder());
  switch (lock.state) {
    case DataFolderLock::State::Held: return true;
    case DataFolderLock::State::Unavailable:
      std::fprintf(stderr, "%s: the data folder %s cannot be locked (%s); nothing stops another game from using it\n",
                   program, lock.folder.c_str(), lock.why.c_str());
      return true;
    case DataFolderLock::State::InUse: break;
  }
  const std::string message = "another game is using the data folder " + lock.folder +
                              "; close it first, or start this one with --data-dir and a folder of its own";
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  if (inUse) *inUse = message;
  return false;
}

}  // namespace cb
