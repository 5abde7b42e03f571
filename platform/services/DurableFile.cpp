#include "platform/services/DurableFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"

namespace cb {

namespace {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool failWith(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// rename() that fails with EEXIST instead of replacing what has the new name.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a second link, then the old name goes.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    const int e = errno;
    ::unlink(to.c_str());
    errno = e;
    return false;
  }
  return true;
}

// What mkostemp replaces with letters and digits, and the fixed name of a
// backup's second link.
constexpr std::string_view kTemporaryTemplate = "XXXXXX";
constexpr std::string_view kBackupLinkName = "link";

bool isTemplateCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The name of the file whose temporary `name` is, or empty when `name` is
// not one of writeFileDurably's temporaries.
std::string_view keptNameOfTemporary(std::string_view name) {
  const std::string_view infix = kDurableTemporaryInfix;
  const size_t at = name.rfind(infix);
  if (at == std::string_view::npos || at == 0) return {};
  const std::string_view suffix = name.substr(at + infix.size());
  const bool made = suffix.size() == kTemporaryTemplate.size() &&
                    std::all_of(suffix.begin(), suffix.end(), isTemplateCharacter);
  return made || suffix == kBackupLinkName ? name.substr(0, at) : std::string_view();
}

}  // namespace

bool writeFileDurably(const std::string& path, const uint8_t* bytes, size_t length, const std::string& backupPath,
                      std::string* error) {
  std::string pattern = path + kDurableTemporaryInfix + std::string(kTemporaryTemplate);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failWith(error, "cannot create a temporary file beside " + path);
  std::string temp = name.data();
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failWith(error, "cannot write " + temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    failWith(error, "cannot sync " + temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    failWith(error, "cannot close " + temp);
    ::unlink(temp.c_str());
    return false;
  }
  if (!backupPath.empty()) {
    // The current file becomes the backup without ever leaving its name: a
    // second link is made and renamed over the old backup.
    std::string link = backupPath + kDurableTemporaryInfix + std::string(kBackupLinkName);
    ::unlink(link.c_str());
    if (::link(path.c_str(), link.c_str()) == 0) {
      if (::rename(link.c_str(), backupPath.c_str()) != 0) ::unlink(link.c_str());
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    failWith(error, "cannot replace " + path);
    ::unlink(temp.c_str());
    return false;
  }
  if (!syncFolder(folderOf(path))) return failWith(error, "cannot sync the folder of " + path);
  return true;
}

void removeStaleTemporaries(const std::string& path) {
  size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  removeStaleTemporariesIn(folderOf(path), [&name](std::string_view kept) { return kept == name; });
}

void removeStaleTemporariesIn(const std::string& folder, const std::function<bool(std::string_view kept)>& isKept) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view kept = keptNameOfTemporary(e->d_name);
    if (!kept.empty() && isKept(kept)) stale.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

bool keepDamagedFile(const std::string& path, std::string* kept) {
  // The kernel refuses a taken name itself: a name whose stat fails for
  // another reason than being free is never taken for free.
  for (int i = 0; i < kMaxDamagedCopies; ++i) {
    *kept = i == 0 ? path + kDamagedSuffix : path + "." + std::to_string(i) + kDamagedSuffix;
    if (moveWithoutReplacing(path, *kept)) return true;
    if (errno != EEXIST) return false;
  }
  // Every name taken: an earlier kept copy is not replaced either.
  errno = EEXIST;
  return false;
}

KeptRead readKeptFileAs(const std::string& path, size_t maxBytes, const KeptDecoder& decode, std::string* why,
                        std::string* keptAs) {
  std::string aside;
  if (!keptAs) keptAs = &aside;
  keptAs->clear();
  std::vector<uint8_t> bytes;
  std::string error;
  KeptRead read = readKeptFile(path, &bytes, maxBytes, &error);
  if (read == KeptRead::Read && decode(bytes, &error)) return KeptRead::Read;
  if (read == KeptRead::Oversized) error = "too large";
  if (read == KeptRead::Unreadable) *why = path + " cannot be read: " + readFailureReason(error);
  if (read == KeptRead::Missing || read == KeptRead::Unreadable) return read;
  // It will never read: its bytes are kept for whoever can mend them.
  if (!keepDamagedFile(path, keptAs)) {
    *why = path + " is damaged (" + error + ") and cannot be moved aside: " + std::strerror(errno);
    keptAs->clear();
    return KeptRead::Unreadable;
  }
  std::fprintf(stderr, "cinderbramble: %s is damaged (%s); kept as %s\n", path.c_str(), error.c_str(), keptAs->c_str());
  *why = error;
  return KeptRead::Missing;
}

KeptRead readKeptDictionary(const std::string& path, size_t maxBytes, Dictionary** out, std::string* why) {
  *out = nullptr;
  return readKeptFileAs(
      path, maxBytes,
      [out](const std::vector<uint8_t>& bytes, std::string* error) {
        Object* root = PropertyList::read(bytes.data(), bytes.size(), error);
        *out = dynamic_cast<Dictionary*>(root);
        if (root && !*out) *error = "not a dictionary";
        return *out != nullptr;
      },
      why);
}

}  // namespace cb
