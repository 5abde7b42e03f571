#include "platform/services/KeychainStore.h"

#include "platform/services/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace cb {

bool writeFilePrivately(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());  // created 0600
  if (fd < 0) return false;
  fchmod(fd, 0600);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(name.data());
  return ok;
}

KeychainStore::KeychainStore(std::string folder) : folder_(std::move(folder)) {}

std::string KeychainStore::itemPath(const std::string& service, const std::string& account) const {
  // The names are hashed so that any service or account text makes a plain file name.
  std::string key = service + '\0' + account;
  return folder_ + "/" + crypto::hex(crypto::sha1(key.data(), key.size())) + ".item";
}

bool KeychainStore::ensureFolder() const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (!std::filesystem::is_directory(folder_)) return false;
  return ::chmod(folder_.c_str(), 0700) == 0;
}

bool KeychainStore::write(const std::string& path, const std::vector<uint8_t>& value) const {
  return ensureFolder() && writeFilePrivately(path, value);
}

std::optional<std::vector<uint8_t>> KeychainStore::find(const std::string& service, const std::string& account) const {
  std::ifstream in(itemPath(service, account), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

KeychainStore::Status KeychainStore::add(const std::string& service, const std::string& account,
                                         const std::vector<uint8_t>& value) {
  std::string path = itemPath(service, account);
  if (std::filesystem::exists(path)) return Status::kDuplicateItem;
  return write(path, value) ? Status::kSuccess : Status::kFailed;
}

KeychainStore::Status KeychainStore::update(const std::string& service, const std::string& account,
                                            const std::vector<uint8_t>& value) {
  std::string path = itemPath(service, account);
  if (!std::filesystem::exists(path)) return Status::kNotFound;
  return write(path, value) ? Status::kSuccess : Status::kFailed;
}

KeychainStore::Status KeychainStore::remove(const std::string& service, const std::string& account) {
  return ::unlink(itemPath(service, account).c_str()) == 0 ? Status::kSuccess : Status::kNotFound;
}

}  // namespace cb
