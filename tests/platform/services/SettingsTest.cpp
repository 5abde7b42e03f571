/*
 * Tests how settings load and where folders go. A Settings object built from a file or a string
 * falls back to its defaults when the file is missing, unreadable or broken, and lists each
 * problem with its file and line. A process-wide current instance can be injected or loaded, and
 * is cleared with nullptr. Folders places Library, Documents and Caches under a chosen data
 * directory or the XDG variables and creates them with mode 0700. Tests that change the current
 * settings, the data directory or the environment put them back, so later tests start from
 * defaults.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// A missing file sets the flag but is not a problem. The random seed has no default, so findInt
// comes back empty.
TEST(Settings, MissingFileGivesEveryDefault) {
  test::TempDir dir;
  bool missing = false;
  auto s = Settings::fromFile(dir.file("nothing.toml"), &missing);
  EXPECT_TRUE(missing);
  EXPECT_EQ(s->get(settings::kDataFilePassword), "PlumWickerHatch");
  EXPECT_EQ(s->get(settings::kSystemVersion), "7.0");
  EXPECT_DOUBLE_EQ(s->get(settings::kScreenScale), 1.0);
  EXPECT_FALSE(s->findInt(settings::kRandomSeed));
  EXPECT_TRUE(s->problems().empty());
}

// A folder or a pipe where the file should be is neither missing nor read:
// it is named, every default holds, and the settings say they could not be
// read (the player's own password, say, is unknown).
TEST(Settings, AFileThatCannotBeReadIsNamedAndGivesEveryDefault) {
  test::TempDir dir;
  const std::string pipe = dir.file("settings.toml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The temp directory itself stands in for the folder case, and the FIFO for the pipe case.
  for (const std::string& path : {dir.path(), pipe}) {
    SCOPED_TRACE(path);
    bool missing = true;
    auto s = Settings::fromFile(path, &missing);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(s->unreadable());
    EXPECT_EQ(s->get(settings::kDataFilePassword), "PlumWickerHatch");
    auto p = s->problems();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0].find(path + " cannot be read (not a regular file)"), std::string::npos) << p[0];
    // Loading an unreadable file still counts as success and installs the defaults. Only a missing
    // file makes loadCurrentFromFile return false, as checked further down.
    EXPECT_TRUE(Settings::loadCurrentFromFile(path));
    EXPECT_TRUE(Settings::current()->unreadable());
    // Cleared so that the next loop pass and later tests start with no current instance.
    Settings::setCurrent(nullptr);
  }
  // Only something that exists but cannot be read is unreadable; absence is not.
  EXPECT_FALSE(Settings::fromFile(dir.file("nothing.toml"))->unreadable());
}

TEST(Settings, ReadsNestedTablesAsDottedKeys) {
  auto s = Settings::fromString(
      "top = true\n"
      "[data]\nfile_password = \"other\"\n"
      "[screen]\nscale = 2\n"
      "[random]\nseed = 1234\n"
      "[a.b]\nc = 1.5\n");
  EXPECT_EQ(s->get(settings::kDataFilePassword), "other");
  EXPECT_DOUBLE_EQ(s->get(settings::kScreenScale), 2.0);  // an integer where a number is wanted
  EXPECT_EQ(s->findInt(settings::kRandomSeed), 1234);
  EXPECT_DOUBLE_EQ(s->getReal("a.b.c", 0), 1.5);
  EXPECT_TRUE(s->getBool("top", false));
  EXPECT_TRUE(s->problems().empty());
}

TEST(Settings, BrokenLineIsNamedAndTheRestIsKept) {
  auto s = Settings::fromString(
      "[data]\n"
      "file_password = \"kept\"\n"
      "this is not toml\n"
      "[screen]\n"
      "scale = 2.0\n",
      "my.toml");
  ASSERT_EQ(s->problems().size(), 1u);
  EXPECT_NE(s->problems()[0].find("my.toml:3:"), std::string::npos) << s->problems()[0];
  EXPECT_EQ(s->get(settings::kDataFilePassword), "kept");
  EXPECT_DOUBLE_EQ(s->get(settings::kScreenScale), 2.0);
}

TEST(Settings, HopelessFileFallsBackToDefaultsWithOneMessage) {
  std::string text;
  // Two hundred broken lines still yield a single message, not one per line.
  for (int i = 0; i < 200; ++i) text += "= = =\n";
  auto s = Settings::fromString(text, "bad.toml");
  EXPECT_EQ(s->problems().size(), 1u);
  EXPECT_EQ(s->get(settings::kDataFilePassword), "PlumWickerHatch");
}

TEST(Settings, WrongTypeUsesTheDefaultAndSaysSoOnce) {
  auto s = Settings::fromString("[screen]\nscale = \"big\"\n[data]\nfile_password = 12\n", "t.toml");
  EXPECT_DOUBLE_EQ(s->get(settings::kScreenScale), 1.0);
  EXPECT_DOUBLE_EQ(s->get(settings::kScreenScale), 1.0);
  EXPECT_EQ(s->get(settings::kDataFilePassword), "PlumWickerHatch");
  auto p = s->problems();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NE(p[0].find("t.toml:2: 'screen.scale'"), std::string::npos) << p[0];
  EXPECT_NE(p[1].find("t.toml:4: 'data.file_password'"), std::string::npos) << p[1];
}

TEST(Settings, InjectedInstanceIsTheCurrentOne) {
  auto s = std::make_shared<Settings>();
  s->set(settings::kDataFilePassword.name, std::string("injected"));
  Settings::setCurrent(s);
  EXPECT_EQ(Settings::current()->get(settings::kDataFilePassword), "injected");
  // Removing the key from s is seen through current(), so current() hands back the injected object
  // itself.
  s->remove(settings::kDataFilePassword.name);
  EXPECT_EQ(Settings::current()->get(settings::kDataFilePassword), "PlumWickerHatch");

  test::TempDir dir;
  std::string path = dir.write("s.toml", "[system]\nversion = \"8.1\"\n");
  EXPECT_TRUE(Settings::loadCurrentFromFile(path));
  EXPECT_EQ(Settings::current()->get(settings::kSystemVersion), "8.1");
  // A failed load still replaces the current instance with defaults, so the version reads 7.0
  // again.
  EXPECT_FALSE(Settings::loadCurrentFromFile(dir.file("missing.toml")));
  EXPECT_EQ(Settings::current()->get(settings::kSystemVersion), "7.0");
  Settings::setCurrent(nullptr);
}

TEST(Settings, DefaultPathFollowsXDG) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  // The old value is saved first and put back afterward so other tests see the environment
  // unchanged.
  setenv("XDG_CONFIG_HOME", "/somewhere", 1);
  EXPECT_EQ(Settings::defaultPath(), "/somewhere/cinderbramble/settings.toml");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// Keeps only the permission bits, so a private directory compares equal to 0700.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(Folders, DataDirectoryMovesEveryFolderAndMakesThemPrivate) {
  test::TempDir dir;
  // The trailing slash does not produce a doubled slash in the paths below.
  Folders::setDataDirectory(dir.path() + "/profile/");
  EXPECT_EQ(Folders::library(), dir.path() + "/profile/Library");
  EXPECT_EQ(Folders::documents(), dir.path() + "/profile/Documents");
  EXPECT_EQ(Folders::caches(), dir.path() + "/profile/Caches");
  EXPECT_EQ(modeOf(dir.path() + "/profile/Library"), 0700u);
  EXPECT_EQ(modeOf(dir.path() + "/profile"), 0700u);
  EXPECT_EQ(Folders::inLibrary("user.dat"), dir.path() + "/profile/Library/user.dat");
  // An empty string returns to the XDG layout used by the next test.
  Folders::setDataDirectory("");
}

TEST(Folders, XDGFoldersByDefault) {
  test::TempDir dir;
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  std::string savedData = oldData ? oldData : "", savedCache = oldCache ? oldCache : "";
  setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir.path() + "/cache").c_str(), 1);
  EXPECT_EQ(Folders::library(), dir.path() + "/data/cinderbramble/Library");
  // Caches sit directly in the app folder, with no Library level.
  EXPECT_EQ(Folders::caches(), dir.path() + "/cache/cinderbramble");
  EXPECT_EQ(modeOf(Folders::library()), 0700u);
  oldData ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  oldCache ? setenv("XDG_CACHE_HOME", savedCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
}

TEST(Folders, AFileInTheWayIsAnError) {
  test::TempDir dir;
  std::string file = dir.write("plain", "x");
  std::string error;
  // A regular file used as a path component makes the call fail, and the error names that file.
  EXPECT_FALSE(Folders::makeDirectories(file + "/sub", &error));
  EXPECT_NE(error.find("plain"), std::string::npos);
}

}  // namespace
}  // namespace cb
