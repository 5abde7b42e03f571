// The game service's file on a failing disk: one that is there but cannot be
// read is never written over, and once it reads what it holds is kept beside
// what the service was told meanwhile; a damaged one is kept aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileReader.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/GameService.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// Past the service's retry interval (a few seconds).
constexpr double kGameServiceRetryWait = 6;

std::string gameServicePlist(const std::string& scores, const std::string& achievements) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Scores</key><dict>" + scores +
         "</dict><key>Achievements</key><dict>" + achievements + "</dict></dict></plist>";
}

// What a fresh service over the file would read; nothing when it is not a
// readable file.
std::optional<GameService::Stored> gameServiceFileHolds(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (readKeptFile(path, &bytes) != KeptRead::Read) return std::nullopt;
  return GameService::readStored(bytes.data(), bytes.size());
}

size_t gameServiceMentions(const std::string& said, const std::string& what) {
  size_t n = 0;
  for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
  return n;
}

class GameServiceFileTest : public testing::Test {
 protected:
  void SetUp() override { openService(); }
  void TearDown() override { service().reset(); }
  static GameService& service() { return GameService::shared(); }
  // A signed-in service over the folder's file, as at a launch.
  void openService() {
    service().reset();
    service().setStorePath(path_);
    service().authenticate(nullptr);
  }
  // Runs what the service queued on the main loop.
  static void settle() {
    for (int i = 0; i < 3; ++i) RunLoop::main().runOnce(0);
  }

  test::TempDir dir_{"cb-gsfile"};
  std::string path_ = dir_.file("gameservice.plist");
};

// While the file cannot be read (a pipe or a folder in its place), reports
// go on in memory and are not taken as kept; the file is left as it is, and
// the player told once. Every few seconds it is tried again; once it reads,
// each board keeps its better score and each achievement its higher percent.
TEST_F(GameServiceFileTest, AnUnreadableFileIsNeverWrittenOverAndIsReadOnceItCanBe) {
  struct Row {
    const char* what;
    std::function<void(const std::string&)> block;
  };
  const Row rows[] = {
      {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p + "/taken"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::ScopedManualClock time(100.0);
    openService();
    service().setBoardOrder("Earliest", GameService::Order::LowestFirst);
    row.block(path_);
    testing::internal::CaptureStderr();
    std::vector<std::optional<std::string>> results;
    auto note = [&](const std::optional<std::string>& e) { results.push_back(e); };
    service().reportScore("Height", 5, note);
    service().reportScore("Earliest", 4, note);
    service().reportAchievement("Quest1", 100, false, note);
    settle();
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_TRUE(r.has_value()) << "taken as kept";
    EXPECT_EQ(service().bestScore("Height"), 5) << "the run goes on without the file";
    EXPECT_EQ(service().percentComplete("Quest1"), 100);
    time.clock.advance(kGameServiceRetryWait);
    settle();
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_FALSE(isRegularFile(path_)) << "written over";

    // The disk reads again: the next try keeps both.
    std::filesystem::remove_all(path_);
    dir_.write("gameservice.plist",
               gameServicePlist("<key>Height</key><integer>9</integer><key>Earliest</key><integer>10</integer>"
                                "<key>Other</key><integer>3</integer>",
                                "<key>Quest1</key><real>50</real><key>Quest2</key><real>100</real>"));
    time.clock.advance(kGameServiceRetryWait);
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gameServiceMentions(said, path_), 1u) << "told not once:\n" << said;
    auto kept = gameServiceFileHolds(path_);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->scores, (std::map<std::string, int64_t>{{"Height", 9}, {"Earliest", 4}, {"Other", 3}}));
    EXPECT_EQ(kept->achievements, (std::map<std::string, double>{{"Quest1", 100}, {"Quest2", 100}}));
    service().reset();
    std::filesystem::remove_all(path_);
  }
}

// A file that reads whole but is not the service's is kept aside, byte for
// byte, and the service starts anew.
TEST_F(GameServiceFileTest, ADamagedFileIsKeptAsideAndTheServiceStartsAnew) {
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"not a property list", "<?xml version=\"1.0\"?><plist><dict><key>Scores"},
      {"a list at its root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir("cb-gsfile");
    const std::string path = dir.file("gameservice.plist");
    dir.write("gameservice.plist", row.bytes);
    service().setStorePath(path);
    testing::internal::CaptureStderr();
    std::optional<std::string> result = "unset";
    service().reportScore("Height", 7, [&](const std::optional<std::string>& e) { result = e; });
    settle();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, std::nullopt);
    std::string aside;
    EXPECT_EQ(readKeptFile(path + ".bad", &aside), KeptRead::Read);
    EXPECT_EQ(aside, row.bytes);
    auto kept = gameServiceFileHolds(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->scores, (std::map<std::string, int64_t>{{"Height", 7}}));
  }
}

}  // namespace
}  // namespace cb
