// The SDK's stored values and the device's identifiers on a failing disk: a
// file that is there but cannot be read is never written over (a new
// identifier serves this run only, the defaults' changes wait until the file
// reads), and a damaged one is kept aside before a new one is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/AdvertisingIdentity.h"
#include "platform/services/DurableFile.h"
#include "tests/ads/AdsFixture.h"
#include "tests/support/FileEvents.h"

namespace cb {
namespace {

const std::string kStoredIdentifier = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// A pipe in a stored file's place: there, but not a file that can be read.
// It is held open with a line waiting, so that a reader opening it as a
// stream gets that line instead of waiting for a writer.
class PipeInPlace {
 public:
  explicit PipeInPlace(const std::string& path) : path_(path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    struct stat st {};
    if (::mkfifo(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0) return;
    inode_ = st.st_ino;
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && ::write(fd_, "stored\n", 7) != 7) close();
  }
  ~PipeInPlace() { close(); }
  PipeInPlace(const PipeInPlace&) = delete;
  PipeInPlace& operator=(const PipeInPlace&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The very pipe put there: neither written over nor moved aside.
  bool untouched() const {
    struct stat st {};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == inode_;
  }
  void remove() {
    close();
    ::unlink(path_.c_str());
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string path_;
  ino_t inode_ = 0;
  int fd_ = -1;
};

void writeStoredDefaults(const std::string& path, Dictionary* values) {
  std::string error;
  ASSERT_TRUE(PropertyList::writeFile(values, PropertyList::Format::Binary, path, true, &error)) << error;
}

std::string storedFileText(const std::string& path) {
  std::string text;
  readRegularFile(path, &text);
  return text;
}

class StoredValuesTest : public test::AdsTest {
 protected:
  // A file in the test folder holding an identifier, and how the service
  // that keeps it answers (making one and storing it when it has none).
  struct Row {
    const char* file;
    std::function<std::string()> identifier;
    std::function<void(const std::string& file, const std::string& id)> store;
  };

  std::vector<Row> rows() {
    auto storeText = [this](const std::string& file, const std::string& id) { dir.write(file, id); };
    return {
        // Before 6.0 the SDK's identifier is kept in its defaults.
        {"defaults.plist",
         [this] {
           device.version = "5.1.1";
           return ADKGestureIdUtil::sharedInstance().deviceIdentifier();
         },
         [this](const std::string& file, const std::string& id) {
           Dictionary* values = Dictionary::dictionary();
           values->setObject(String::string(id), "adkAppId");
           writeStoredDefaults(dir.file(file), values);
         }},
        {"identity/advertising-id",
         [this] {
           device.version = "7.0";
           return ADKGestureIdUtil::sharedInstance().deviceIdentifier();
         },
         storeText},
        {"identity/vendor-id", [this] { return vendor->identifierForVendor(); }, storeText},
    };
  }

  // As if the process started again, with the vendor identifier's owner too.
  void restart() {
    simulateRestart();
    ADKSetIdentityFolder(dir.file("identity"));
    vendor = std::make_unique<AdvertisingIdentity>(dir.file("identity"));
  }

  std::unique_ptr<AdvertisingIdentity> vendor;
};

TEST_F(StoredValuesTest, AnIdentifierFileThatCannotBeReadIsNeverWrittenOver) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.file);
    const std::string path = dir.file(row.file);
    restart();
    PipeInPlace pipe(path);
    ASSERT_TRUE(pipe.ok());
    testing::internal::CaptureStderr();
    const std::string first = row.identifier();
    const std::string again = row.identifier();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.size(), 36u) << "an identifier for this run";
    EXPECT_EQ(again, first);
    EXPECT_TRUE(pipe.untouched());
    EXPECT_NE(said.find(path), std::string::npos) << said;

    // The file reads again: what it holds is the identifier, also after a
    // write of the defaults in the same run (which takes this run's changes).
    pipe.remove();
    row.store(row.file, kStoredIdentifier);
    ADKUserDefaults::standardUserDefaults()->synchronize();
    restart();
    EXPECT_EQ(row.identifier(), kStoredIdentifier);
  }
}

// A choice to limit tracking that cannot be read is kept: the advertising
// identifier is the zero one meanwhile, and nothing is written.
TEST_F(StoredValuesTest, ATrackingChoiceThatCannotBeReadLimitsTracking) {
  AdvertisingIdentity identity(dir.file("identity"));
  EXPECT_TRUE(identity.isAdvertisingTrackingEnabled()) << "none made";
  PipeInPlace pipe(dir.file("identity/advertising-tracking"));
  ASSERT_TRUE(pipe.ok());
  EXPECT_FALSE(identity.isAdvertisingTrackingEnabled());
  EXPECT_EQ(identity.advertisingIdentifier(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(pipe.untouched());
}

TEST_F(StoredValuesTest, ADamagedIdentifierFileIsKeptAsideBeforeANewOneIsWritten) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.file);
    const std::string path = dir.file(row.file);
    restart();
    dir.write(row.file, "damaged");
    testing::internal::CaptureStderr();
    const std::string made = row.identifier();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(storedFileText(path + kDamagedSuffix), "damaged");
    restart();
    EXPECT_EQ(row.identifier(), made) << "the new identifier was not kept";
  }
}

// While the defaults cannot be read nothing is written; the first write after
// they read again puts this run's changes over what the file holds.
TEST_F(StoredValuesTest, DefaultsThatCannotBeReadTakeThisRunsChangesOnceTheyRead) {
  const std::string path = dir.file("defaults.plist");
  PipeInPlace pipe(path);
  ASSERT_TRUE(pipe.ok());
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  testing::internal::CaptureStderr();
  defaults->setObject(String::string("this run"), "changed");
  defaults->removeObjectForKey("removed");
  EXPECT_FALSE(defaults->synchronize());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(pipe.untouched());
  EXPECT_NE(said.find(path), std::string::npos) << said;

  pipe.remove();
  Dictionary* stored = Dictionary::dictionary();
  for (const char* key : {"kept", "changed", "removed"}) stored->setObject(String::string("stored"), key);
  writeStoredDefaults(path, stored);
  defaults->setObject(String::string("later"), "added");
  EXPECT_TRUE(defaults->synchronize());

  auto* file = dynamic_cast<Dictionary*>(PropertyList::readFile(path));
  ASSERT_NE(file, nullptr);
  auto text = [&](const char* key) {
    auto* s = file->get<String>(key);
    return s ? s->str() : std::string("(none)");
  };
  EXPECT_EQ(text("kept"), "stored");
  EXPECT_EQ(text("changed"), "this run");
  EXPECT_EQ(text("removed"), "(none)");
  EXPECT_EQ(text("added"), "later");
  ASSERT_NE(defaults->stringForKey("kept"), nullptr);
  EXPECT_EQ(defaults->stringForKey("kept")->str(), "stored");
}

// A write of the defaults goes through a temporary that a kill before its
// rename leaves behind; the next load of the defaults, the SDK's start,
// removes it. A player's file of a like name stays.
TEST_F(StoredValuesTest, WhatAKilledWriteOfTheDefaultsLeftIsRemovedAtTheNextLoad) {
  test::MovedAwayNames moved(dir.path());
  ASSERT_TRUE(moved.ok());
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  defaults->setObject(String::string("stored"), "key");
  ASSERT_TRUE(defaults->synchronize());
  const std::vector<std::string> temporaries = moved.take();
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(storedFileText(dir.file("defaults.plist")).rfind("bplist", 0), 0u) << "not a binary property list";

  dir.write(temporaries[0], "half written");
  dir.write("defaults.plist.tmp.mine", "the player's");
  simulateRestart();
  ASSERT_NE(defaults->stringForKey("key"), nullptr);
  EXPECT_EQ(defaults->stringForKey("key")->str(), "stored");
  EXPECT_FALSE(std::filesystem::exists(dir.file(temporaries[0]))) << temporaries[0] << " was left";
  EXPECT_EQ(storedFileText(dir.file("defaults.plist.tmp.mine")), "the player's");
}

}  // namespace
}  // namespace cb
