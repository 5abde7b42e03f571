/*
 * Keeps each item as one file named by a hash of its service and account, read through
 * readKeptFile and written durably through a 0600 temporary file into a 0700 folder. Every
 * operation maps the file's state to a Status: a missing file reads as kNotFound, an oversized one
 * is moved aside and then reads as missing, and a file that is there but cannot be read yields
 * kUnreadable so that add and update never write over it.
 */
#include "platform/services/KeychainStore.h"

#include "platform/foundation/FileReader.h"
#include "platform/services/Crypto.h"
#include "platform/services/DurableFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace cb {

namespace {

// An item that is too large was not written by this store: it is kept aside
// as damaged and reads as missing.
KeychainStore::Status readItem(const std::string& path, std::vector<uint8_t>* value) {
  std::string error;
  // When moving an oversized file aside fails, it falls through to the same unreadable report as
  // Unreadable, with readKeptFile's reason.
  switch (readKeptFile(path, value, kMaxReadFileSize, &error)) {
    case KeptRead::Read: return KeychainStore::Status::kSuccess;
    case KeptRead::Missing: return KeychainStore::Status::kNotFound;
    case KeptRead::Oversized: {
      std::string kept;
      if (keepDamagedFile(path, &kept)) {
        std::fprintf(stderr, "cinderbramble: keychain item %s is damaged (too large); kept as %s\n", path.c_str(),
                     kept.c_str());
        return KeychainStore::Status::kNotFound;
      }
      break;
    }
    case KeptRead::Unreadable: break;
  }
  std::fprintf(stderr, "cinderbramble: keychain item cannot be read (%s); it is left as it is and not written over\n",
               error.c_str());
  return KeychainStore::Status::kUnreadable;
}

constexpr std::string_view kItemSuffix = ".item";

// An item's name as itemPath makes it: a SHA-1 in hex, then the suffix.
bool isItemName(std::string_view name) {
  constexpr size_t kDigestDigits = 40;
  // 40 lowercase hex digits then ".item", 45 characters in all; upper-case digits or any other
  // name are not treated as an item and are left alone.
  return name.size() == kDigestDigits + kItemSuffix.size() && name.ends_with(kItemSuffix) &&
         std::all_of(name.begin(), name.begin() + kDigestDigits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

bool writeFilePrivately(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file is made 0600, and the rename keeps its mode.
  return writeFileDurably(path, bytes.data(), bytes.size());
}

KeychainStore::KeychainStore(std::string folder) : folder_(std::move(folder)) {
  // Before the store's first write: what a killed write left goes.
  removeStaleTemporariesIn(folder_, isItemName);
}

std::string KeychainStore::itemPath(const std::string& service, const std::string& account) const {
  // The names are hashed so that any service or account text makes a plain file name.
  std::string key = service + '\0' + account;
  return folder_ + "/" + crypto::hex(crypto::sha1(key.data(), key.size())) + std::string(kItemSuffix);
}

bool KeychainStore::ensureFolder() const {
  std::error_code ec;
  // Errors from create_directories are ignored; is_directory then decides, and chmod narrows an
  // existing folder to 0700 as well.
  std::filesystem::create_directories(folder_, ec);
  if (!std::filesystem::is_directory(folder_, ec)) return false;
  return ::chmod(folder_.c_str(), 0700) == 0;
}

bool KeychainStore::write(const std::string& path, const std::vector<uint8_t>& value) const {
  return ensureFolder() && writeFilePrivately(path, value);
}

KeychainStore::Status KeychainStore::find(const std::string& service, const std::string& account,
                                          std::vector<uint8_t>* value) const {
  return readItem(itemPath(service, account), value);
}

std::optional<std::vector<uint8_t>> KeychainStore::find(const std::string& service, const std::string& account) const {
  std::vector<uint8_t> value;
  if (find(service, account, &value) != Status::kSuccess) return std::nullopt;
  return value;
}

KeychainStore::Status KeychainStore::add(const std::string& service, const std::string& account,
                                         const std::vector<uint8_t>& value) {
  std::string path = itemPath(service, account);
  std::vector<uint8_t> stored;
  // Any item that reads, even an empty one, is a duplicate; only a missing item is written.
  switch (readItem(path, &stored)) {
    case Status::kNotFound: return write(path, value) ? Status::kSuccess : Status::kFailed;
    case Status::kUnreadable: return Status::kUnreadable;
    default: return Status::kDuplicateItem;
  }
}

KeychainStore::Status KeychainStore::update(const std::string& service, const std::string& account,
                                            const std::vector<uint8_t>& value) {
  std::string path = itemPath(service, account);
  std::vector<uint8_t> stored;
  // kNotFound and kUnreadable are passed through, so only an item that reads is written over.
  Status found = readItem(path, &stored);
  if (found != Status::kSuccess) return found;
  return write(path, value) ? Status::kSuccess : Status::kFailed;
}

KeychainStore::Status KeychainStore::keepDamaged(const std::string& service, const std::string& account) {
  const std::string path = itemPath(service, account);
  std::string kept;
  // When the file cannot be moved it stays where it is and the caller gets kUnreadable.
  if (!keepDamagedFile(path, &kept)) return Status::kUnreadable;
  std::fprintf(stderr, "cinderbramble: keychain item %s is damaged; kept as %s\n", path.c_str(), kept.c_str());
  return Status::kSuccess;
}

KeychainStore::Status KeychainStore::remove(const std::string& service, const std::string& account) {
  // Any unlink failure, a permission error included, reads as kNotFound.
  return ::unlink(itemPath(service, account).c_str()) == 0 ? Status::kSuccess : Status::kNotFound;
}

}  // namespace cb
