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
  enum class Status { kSuccess, kDuplicateItem, kNotFound, kFailed };

  explicit KeychainStore(std::string folder);

  const std::string& folder() const { return folder_; }
  std::optional<std::vector<uint8_t>> find(const std::string& service, const std::string& account) const;
  // kDuplicateItem when the item exists already (it is left alone).
  Status add(const std::string& service, const std::string& account, const std::vector<uint8_t>& value);
  // kNotFound when there is no such item.
  Status update(const std::string& service, const std::string& account, const std::vector<uint8_t>& value);
  Status remove(const std::string& service, const std::string& account);

  std::string itemPath(const std::string& service, const std::string& account) const;

 private:
  bool ensureFolder() const;
  bool write(const std::string& path, const std::vector<uint8_t>& value) const;
  std::string folder_;
};

// Writes bytes to `path` through a 0600 temporary file and a rename.
bool writeFilePrivately(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace cb
