// A small protected store of items keyed by service and account: one file
// per item in a folder only the user can read (0700 folder, 0600 files),
// written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cb {

class KeychainStore {
 public:
  // kUnreadable: the item is there but cannot be read. It is left as it is
  // and never written over: a caller must not take it for a missing one.
  enum class Status { kSuccess, kDuplicateItem, kNotFound, kFailed, kUnreadable };

  explicit KeychainStore(std::string folder);

  const std::string& folder() const { return folder_; }
  // kSuccess with the value, kNotFound or kUnreadable.
  Status find(const std::string& service, const std::string& account, std::vector<uint8_t>* value) const;
  // The value, or nullopt when it is not found or cannot be read.
  std::optional<std::vector<uint8_t>> find(const std::string& service, const std::string& account) const;
  // kDuplicateItem when the item exists already (it is left alone).
  Status add(const std::string& service, const std::string& account, const std::vector<uint8_t>& value);
  // kNotFound when there is no such item, kUnreadable (nothing written) when
  // it cannot be read.
  Status update(const std::string& service, const std::string& account, const std::vector<uint8_t>& value);
  Status remove(const std::string& service, const std::string& account);
  // An item that reads but does not decode is moved aside (never over an
  // earlier kept copy) and is then missing: kSuccess, or kUnreadable when it
  // cannot be moved and must be left as it is.
  Status keepDamaged(const std::string& service, const std::string& account);

  std::string itemPath(const std::string& service, const std::string& account) const;

 private:
  bool ensureFolder() const;
  bool write(const std::string& path, const std::vector<uint8_t>& value) const;
  std::string folder_;
};

// Writes bytes to `path` through a 0600 temporary file, fsync and a rename.
bool writeFilePrivately(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace cb
