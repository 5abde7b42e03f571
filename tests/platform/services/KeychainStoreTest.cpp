// The protected item store on a failing disk: an item that is there but
// cannot be read is told apart from a missing one, left as it is and never
// written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/KeychainStore.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

TEST(KeychainStoreTest, AnItemThatCannotBeReadIsNeitherMissingNorWrittenOver) {
  namespace fs = std::filesystem;
  struct Row {
    const char* what;
    std::function<void(const std::string&)> put;
    fs::file_type type;
  };
  // A directory reads with EISDIR through a stream, which throws.
  const Row rows[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
  };
  for (const Row& row : rows) {
    test::TempDir dir("cb-keychain");
    KeychainStore store(dir.file("items"));
    fs::create_directories(dir.file("items"));
    const std::string path = store.itemPath("svc", "acct");
    row.put(path);
    std::vector<uint8_t> value;
    EXPECT_EQ(store.find("svc", "acct", &value), KeychainStore::Status::kUnreadable) << row.what;
    EXPECT_FALSE(store.find("svc", "acct").has_value()) << row.what;
    EXPECT_EQ(store.add("svc", "acct", {1}), KeychainStore::Status::kUnreadable) << row.what;
    EXPECT_EQ(store.update("svc", "acct", {1}), KeychainStore::Status::kUnreadable) << row.what;
    EXPECT_EQ(fs::symlink_status(path).type(), row.type) << row.what << " was not left as it was";
    EXPECT_EQ(store.find("svc", "other", &value), KeychainStore::Status::kNotFound) << row.what;
  }
}

}  // namespace
}  // namespace cb
