// One game per data folder: the kernel's lock on a file in the folder, held
// by the process that took it first.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/services/DataFolderLock.h"
#include "tests/support/FolderState.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// Whether another holder than this process's lock could take the lock of
// `folder` now: a second open of the file is a second holder to the kernel.
// It lets go again at once.
bool lockIsFree(const std::string& folder) {
  const int fd = ::open((folder + "/" + kDataFolderLockName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(DataFolderLockTest, TheFirstHolderKeepsItAndASecondChangesNothing) {
  test::TempDir dir("cb-folder-lock");
  const std::string folder = dir.file("profiles/one");

  // A folder that is not there yet is made, with its lock file.
  const DataFolderLock first = lockFolder(folder);
  ASSERT_EQ(first.state, DataFolderLock::State::Held) << first.why;
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/" + kDataFolderLockName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(lockIsFree(folder)) << "the lock was not held";
  // Asked again, under another name of the same folder: still this process's.
  EXPECT_EQ(lockFolder(folder + "/../one/").state, DataFolderLock::State::Held);
  EXPECT_FALSE(lockIsFree(folder));

  // Another holder has the second folder: it is in use, and left as it was.
  const std::string other = dir.file("other");
  std::filesystem::create_directories(other + "/Library");
  dir.write("other/Library/user.dat", "the other game's save");
  const int holder = ::open((other + "/" + kDataFolderLockName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const auto before = test::folderState(other);
  const DataFolderLock second = lockFolder(other);
  EXPECT_EQ(second.state, DataFolderLock::State::InUse);
  EXPECT_EQ(second.folder, other);
  EXPECT_EQ(test::folderState(other), before);
  // Its holder gone (as a process's locks go with it), the folder is free.
  ::close(holder);
  EXPECT_EQ(lockFolder(other).state, DataFolderLock::State::Held);
  // Both are held at once.
  EXPECT_FALSE(lockIsFree(folder));
  EXPECT_FALSE(lockIsFree(other));
}

TEST(DataFolderLockTest, AFolderThatCannotHoldALockFileIsNamedWithTheReason) {
  test::TempDir dir("cb-folder-lock");
  const struct {
    const char* name;
    std::string folder;
    const char* reason;
  } rows[] = {
      {"below a file", dir.write("file", "not a folder") + "/data", "cannot create folder"},
      {"a folder in place of the lock file", dir.file("taken"), "Is a directory"},
  };
  std::filesystem::create_directories(dir.file("taken") + "/" + kDataFolderLockName);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const DataFolderLock lock = lockFolder(row.folder);
    EXPECT_EQ(lock.state, DataFolderLock::State::Unavailable);
    EXPECT_NE(lock.why.find(row.reason), std::string::npos) << lock.why;
  }
}

}  // namespace
}  // namespace cb
