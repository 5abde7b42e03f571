// The save tool and the data-file tool, run as programs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "game/foundation/TrovDataManager.h"
#include "platform/services/Crypto.h"
#include "tests/game/foundation/SaveDataFixture.h"

namespace cb::test {
namespace {

// Holds the exit code when the command exits normally, or -1 when it could not be started or was
// ended by a signal; out holds its stdout and stderr interleaved.
struct ProgramRun {
  int status;
  std::string out;
};

ProgramRun run(const std::string& command) {
  ProgramRun r{-1, {}};
  // Appending 2>&1 merges the tool's error output into the same pipe, so the tests can search one
  // string for messages from either stream.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the child and returns a raw wait status, which WIFEXITED and WEXITSTATUS turn
  // into the exit code.
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep a path that contains spaces as one shell argument.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

class SaveTool : public SaveDataTest {
 protected:
  // The tool reads DIR/Library, as the game does with --data-dir DIR.
  std::string library() const { return dir_.file("Library"); }
  // Builds the CB_SAVETOOL command: the subcommand and its arguments, then the fixture's folder as
  // --data-dir and the settings file from SetUp as --config.
  std::string tool(const std::string& args) const {
    return std::string(CB_SAVETOOL) + " " + args + " --data-dir " + shellQuoted(dir_.path()) + " --config " +
           shellQuoted(config_);
  }
  void SetUp() override {
    SaveDataTest::SetUp();
    // Each test starts with a minimal config whose only setting is app.short_version; config_
    // keeps its path for tool().
    config_ = dir_.write("settings.toml", "[app]\nshort_version = \"1.5\"\n");
  }
  std::string config_;
};

TEST_F(SaveTool, DumpShowsDefaultsThenWhatWasSaved) {
  // Runs before any save exists, so the dump must show defaults: a null InstallID, starting gold
  // and level, and values from the bundled story, ingredient and bead tables.
  ProgramRun fresh = run(tool("dump"));
  ASSERT_EQ(fresh.status, 0) << fresh.out;
  auto j = nlohmann::json::parse(fresh.out);
  EXPECT_TRUE(j["InstallID"].is_null());
  EXPECT_EQ(j["GameData"]["Gold"], 1000);
  EXPECT_EQ(j["GameData"]["Level"], 1);
  EXPECT_EQ(j["StoryData"]["Story"][7]["Title"], "Glaring Cave");
  EXPECT_EQ(j["StoryData"]["Story"][1]["ExStory"][5]["StarMax"], 70);
  EXPECT_EQ(j["IngredientData"]["Ingredient"][8]["Price"], 180000);
  EXPECT_EQ(j["BeadData"]["Bead"][7]["Bead_Signal"], 2);

  TrovDataManager* m = TrovDataManager::managerWithFolder(library());
  // 4000000000 does not fit a signed 32-bit integer, so this checks that the dump keeps the full
  // unsigned value.
  m->gameData()->gold = 4000000000u;
  m->gameData()->skewer.height = 77;
  // The embedded quotes check that the tool escapes strings when it writes JSON.
  m->storyData()->story[2].title = "Renamed \"cave\"";
  m->beadData()->selectedIndex = 5;
  ASSERT_TRUE(m->save());
  ProgramRun saved = run(tool("dump"));
  ASSERT_EQ(saved.status, 0) << saved.out;
  j = nlohmann::json::parse(saved.out);
  EXPECT_EQ(j["InstallID"], m->tempData()->installID);
  EXPECT_EQ(j["GameData"]["Gold"], 4000000000u);
  EXPECT_EQ(j["GameData"]["SkewerHeight"], 77);
  EXPECT_EQ(j["StoryData"]["Story"][2]["Title"], "Renamed \"cave\"");
  EXPECT_EQ(j["BeadData"]["Bead_SelectedIndex"], 5);
  EXPECT_EQ(run(tool("verify")).status, 0);
}

TEST_F(SaveTool, VerifyNamesTheFileThatCannotBeRead) {
  ProgramRun missing = run(tool("verify"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("security.dat is missing"), std::string::npos) << missing.out;

  // Once a manager has been opened on the folder, verify must pass; the 16 bytes written next make
  // user.dat a file that does not decrypt.
  TrovDataManager::managerWithFolder(library());
  ASSERT_EQ(run(tool("verify")).status, 0);
  ASSERT_TRUE(Data::dataWithBytes("0123456789abcdef", 16)->writeToFile(library() + "/user.dat", true));
  ProgramRun damaged = run(tool("verify"));
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("user.dat cannot be decrypted"), std::string::npos) << damaged.out;
  // Inspecting changes nothing: the damaged file is still there.
  EXPECT_EQ(fileSize("Library/user.dat"), 16u);

  // A five-byte security.dat must also be reported by name, and not just fail the run.
  ASSERT_TRUE(Data::dataWithBytes("short", 5)->writeToFile(library() + "/security.dat", true));
  ProgramRun badSecurity = run(tool("verify"));
  EXPECT_EQ(badSecurity.status, 1);
  EXPECT_NE(badSecurity.out.find("security.dat cannot be decrypted"), std::string::npos) << badSecurity.out;
  // An unknown subcommand exits 2, which keeps usage errors apart from failed checks (1).
  EXPECT_EQ(run(tool("bogus")).status, 2);
}

TEST_F(SaveTool, DataFilesRoundTrip) {
  const std::string json =
      R"({"Meta": [["{10, 20}", "{30.5, -40}"], []], "Count": 3, "Big": 4294967296, "Ratio": 0.25, "On": true,)"
      R"( "Table": {"k": "v"}})";
  std::string in = dir_.write("in.json", json);
  std::string dat = dir_.file("out.dat");
  std::string datafile = CB_DATAFILE;
  ProgramRun packed = run(datafile + " pack " + shellQuoted(in) + " " + shellQuoted(dat));
  ASSERT_EQ(packed.status, 0) << packed.out;
  ProgramRun unpacked = run(datafile + " unpack " + shellQuoted(dat));
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  // Compares parsed values, so key order and whitespace in the unpacked output do not matter.
  EXPECT_EQ(nlohmann::json::parse(unpacked.out), nlohmann::json::parse(json));

  // Encrypted with the data-file password: the game's own decryption opens it.
  Data* plain = crypto::AES256DecryptWithKey(Data::dataWithContentsOfFile(dat), "PlumWickerHatch");
  ASSERT_TRUE(plain);
  // The decrypted payload must begin with the eight-byte binary property list header.
  EXPECT_EQ(std::memcmp(plain->bytes(), "bplist00", 8), 0);

  // Unpacking with any other password must fail, although the exact exit code is left open.
  ProgramRun wrong = run(datafile + " unpack " + shellQuoted(dat) + " --password other");
  EXPECT_NE(wrong.status, 0);
  std::string nulls = dir_.write("null.json", R"({"Meta": [null]})");
  // A null inside an array is refused with exit code 1, and the message names the key that holds
  // it.
  ProgramRun refused = run(datafile + " pack " + shellQuoted(nulls) + " " + shellQuoted(dir_.file("null.dat")));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("\"Meta\""), std::string::npos) << refused.out;
  // Truncated JSON is a pack failure with exit code 1.
  std::string notJson = dir_.write("bad.json", "[1, 2");
  EXPECT_EQ(run(datafile + " pack " + shellQuoted(notJson) + " " + shellQuoted(dir_.file("bad.dat"))).status, 1);
  // A file that cannot be read (a folder reads with EISDIR) is an error, not an abort.
  ProgramRun unread = run(datafile + " pack " + shellQuoted(dir_.path()) + " " + shellQuoted(dir_.file("dir.dat")));
  EXPECT_EQ(unread.status, 1) << unread.out;
}

}  // namespace
}  // namespace cb::test
