// The executable keeps the player's progress through a kill: the test pilot
// lands a level-1 arcade stage (or a click in a window buys gold in the
// store), the process is killed (SIGKILL) as soon as the save shows it, and
// the next launch still has it.
#include <gtest/gtest.h>
#include <link.h>
#include <sys/file.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/services/Folders.h"
#include "platform/services/GameService.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"
#include "tests/game/foundation/GameProcess.h"
#include "tests/support/FolderState.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// Every saved record in a data folder as it is on disk now.
struct SavedRecords {
  TrovGameData game;
  TrovStoryData story;
  TrovBeadData beads;
};
std::optional<SavedRecords> savedRecords(const std::string& library,
                                         const std::string& password = settings::kDataFilePassword.defaultValue) {
  AutoreleasePool pool;
  auto id = TrovDataManager::readSecurityFile(library + "/security.dat", password);
  if (!id) return std::nullopt;
  Data* plain = TrovDataManager::decryptUserFile(Data::dataWithContentsOfFile(library + "/user.dat"), *id);
  if (!plain) return std::nullopt;
  Ref<TrovDataManager> m = adopt(new TrovDataManager());
  if (!m->loadRecordsFromArchive(plain->bytes(), plain->length())) return std::nullopt;
  return SavedRecords{*m->gameData(), *m->storyData(), *m->beadData()};
}

// The game's record as it is on disk now, read without writing anything
// there (the game may be running).
std::optional<TrovGameData> savedGame(const std::string& library) {
  auto records = savedRecords(library);
  if (!records) return std::nullopt;
  return records->game;
}

// The next launch reads the save (and writes it back as it was).
void relaunch(const test::TempDir& dir, const std::string& data) {
  test::GameProcess again({"--headless", "--frames", "5", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                          dir.file("out2.txt"));
  const int status = again.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ProgressKeptTest, AKillRightAfterALandedRunKeepsItsBookings) {
  test::TempDir dir("cb-progress");
  const std::string data = dir.file("data"), library = data + "/Library";
  {
    test::GameProcess game({"--headless", "--fly", "0,1", "--frames", "100000000", "--data-dir", data, "--screenshot",
                            dir.file("shot.png")},
                           dir.file("out.txt"));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(test::waitFor([&] { return game.output().find("the test pilot") != std::string::npos; }, 120))
        << game.output();
    ASSERT_NE(game.output().find("landed on the skewer"), std::string::npos) << game.output();
    // Level 1 landed: level 2 is booked, with the stacked ingredient.
    EXPECT_TRUE(test::waitFor(
        [&] {
          auto g = savedGame(library);
          return g && g->level == 2;
        },
        30))
        << "the landed run never reached user.dat while the game ran";
    game.signal(SIGKILL);
    const int status = game.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  relaunch(dir, data);
  auto g = savedGame(library);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->level, 2u);
  EXPECT_GT(g->skewer.height, 0);
  EXPECT_EQ(g->skewer.stackedCount, 1);
  // The stage's score went through the local game service.
  AutoreleasePool pool;
  auto* service = dynamic_cast<Dictionary*>(PropertyList::readFile(library + "/gameservice.plist"));
  ASSERT_NE(service, nullptr);
  auto* scores = service->get<Dictionary>("Scores");
  ASSERT_NE(scores, nullptr);
  auto* height = scores->get<Number>("GC_Leader_Skewer_Height");
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(height->longLongValue(), g->skewer.height);
}

// The sanitizer runtime this test runs with, if any: a library preloaded
// into the executable must come after it.
std::string sanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libasan") == std::string::npos) return 0;
        *static_cast<std::string*>(out) = name;
        return 1;
      },
      &found);
  return found;
}

// While it lives, the executables started have the test-only library
// WriteHook.cpp preloaded, set up by the environment it is given.
class WriteHook {
 public:
  explicit WriteHook(const std::vector<std::pair<std::string, std::string>>& environment) {
    const std::string runtime = sanitizerRuntime();
    set("LD_PRELOAD", (runtime.empty() ? "" : runtime + " ") + CB_WRITE_HOOK);
    for (const auto& [name, value] : environment) set(name, value);
  }
  ~WriteHook() {
    for (const std::string& name : names_) unsetenv(name.c_str());
  }
  WriteHook(const WriteHook&) = delete;
  WriteHook& operator=(const WriteHook&) = delete;

 private:
  void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    names_.push_back(name);
  }
  std::vector<std::string> names_;
};

// The executables started stop themselves (SIGSTOP) right after writing
// `file` in their library folder, when the condition (a text that `checked`
// holds or lacks) is met.
class StopAfterWriting : public WriteHook {
 public:
  enum class When { Holds, Lacks };
  StopAfterWriting(const std::string& file, const std::string& checked, When when, const std::string& text)
      : WriteHook({{"CB_TEST_STOP_AFTER_WRITING", file},
                   {"CB_TEST_STOP_IF_FILE", checked},
                   {when == When::Holds ? "CB_TEST_STOP_IF_HOLDS" : "CB_TEST_STOP_IF_LACKS", text}}) {}
};

// What a failing disk does to one file in a launch: how many of its writes
// fail (-1: every one) and where ("rename", "write" or "fsync"), and whether
// it cannot be read (its opens fail, or with `readFails` its reads).
struct DiskFaults {
  int refusedWrites = 0;
  bool unreadable = false;
  const char* how = "rename";
  bool readFails = false;
};

// The executables started meet `faults` on `file` in their library folder.
class FailingDisk : public WriteHook {
 public:
  FailingDisk(const std::string& file, DiskFaults faults) : WriteHook(environment(file, faults)) {}

 private:
  static std::vector<std::pair<std::string, std::string>> environment(const std::string& file, DiskFaults faults) {
    std::vector<std::pair<std::string, std::string>> names;
    if (faults.refusedWrites != 0) {
      names.emplace_back("CB_TEST_REFUSE_WRITING", file);
      names.emplace_back("CB_TEST_REFUSE_HOW", faults.how);
    }
    if (faults.refusedWrites > 0) names.emplace_back("CB_TEST_REFUSE_TIMES", std::to_string(faults.refusedWrites));
    if (faults.unreadable || faults.readFails) {
      names.emplace_back("CB_TEST_REFUSE_READING", file);
      names.emplace_back("CB_TEST_REFUSE_READING_HOW", faults.readFails ? "read" : "open");
    }
    return names;
  }
};

// The kill points of a paid purchase, as the hook's conditions.
struct KillPoint {
  const char* name;
  const char* file;     // written just before the kill
  const char* checked;  // the file the condition reads
  StopAfterWriting::When when;
  const char* text;
};
// The goods are in user.dat, the payment still waits in payments.plist: the
// next launch must only finish it.
const KillPoint kAfterTheGoodsAreSaved{"after the goods are saved", "user.dat", "payments.plist",
                                       StopAfterWriting::When::Holds, "<string>purchased</string>"};
// The payment (the test's T1) has left payments.plist.
const KillPoint kAfterThePaymentIsFinished{"after the payment is finished", "payments.plist", "payments.plist",
                                           StopAfterWriting::When::Lacks, "<string>T1</string>"};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the process has stopped itself (the test hook's SIGSTOP);
// false when it ended or did not stop in time.
bool waitUntilStopped(test::GameProcess& game, double seconds) {
  bool stopped = false, gone = false;
  test::waitFor(
      [&] {
        int status = 0;
        const pid_t r = waitpid(game.pid(), &status, WNOHANG | WUNTRACED);
        if (r == game.pid()) (WIFSTOPPED(status) ? stopped : gone) = true;
        return stopped || gone;
      },
      seconds);
  return stopped;
}

// The saved game before the first launch: the tutorial seen, so the game
// opens on the main menu; returns the gold it holds.
uint32_t prepareSave(const std::string& data) {
  AutoreleasePool pool;
  Folders::setDataDirectory(data);
  TrovDataManager* dm = TrovDataManager::managerWithFolder(Folders::library());
  EXPECT_NE(dm, nullptr);
  if (!dm) return 0;
  dm->gameData()->didSeenTutorial = true;
  const uint32_t gold = dm->gameData()->gold;
  EXPECT_TRUE(dm->save());
  Folders::setDataDirectory("");
  return gold;
}

// The payment file of a launch that left the purchase T1 of the 60,000 pack
// paid but unfinished.
void writePendingPurchase(const std::string& library) {
  AutoreleasePool pool;
  Dictionary* t = Dictionary::dictionary();
  t->setObject(String::string("T1"), "identifier");
  t->setObject(String::string("IP_CON_GOLDS_1_99"), "product");
  t->setObject(String::string("purchased"), "state");
  Array* pending = Array::array();
  pending->addObject(t);
  Dictionary* root = Dictionary::dictionary();
  root->setObject(pending, "transactions");
  root->setObject(Array::array(), "restorable");
  root->setObject(Number::numberWithUnsigned(1), "counter");
  ASSERT_TRUE(PropertyList::writeFile(root, PropertyList::Format::XML, library + "/payments.plist", true, nullptr));
}

// Starts the executable on a save with the pending purchase T1 and kills it
// at `at`.
void killWhileGranted(const test::TempDir& dir, const std::string& data, const KillPoint& at) {
  const std::string library = data + "/Library";
  const uint32_t goldBefore = savedGame(library).value_or(TrovGameData{}).gold;
  ASSERT_NO_FATAL_FAILURE(writePendingPurchase(library));
  std::optional<test::GameProcess> game;
  {
    StopAfterWriting hook(at.file, at.checked, at.when, at.text);
    game.emplace(std::vector<std::string>{"--headless", "--frames", "100000000", "--data-dir", data, "--screenshot",
                                          dir.file("shot.png")},
                 dir.file("out.txt"));
  }
  ASSERT_TRUE(game->started());
  ASSERT_TRUE(waitUntilStopped(*game, 60)) << "the game never stopped " << at.name << "\n" << game->output();
  // Stopped where the test meant: the goods are saved.
  EXPECT_EQ(savedGame(library).value_or(TrovGameData{}).gold, goldBefore + 65000) << "stopped elsewhere";
  game->signal(SIGKILL);
  game->signal(SIGCONT);
  const int status = game->wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

// A paid purchase that an earlier launch never finished is granted at the
// next start and then finished. The process is killed the moment its goods
// are saved, or the moment the payment has left payments.plist: either way
// the next launch has the goods, once.
TEST(ProgressKeptTest, AKillWhileAKeptPaymentIsGrantedKeepsItsGoodsOnce) {
  for (const KillPoint& at : {kAfterTheGoodsAreSaved, kAfterThePaymentIsFinished}) {
    SCOPED_TRACE(at.name);
    test::TempDir dir("cb-payment");
    const std::string data = dir.file("data"), library = data + "/Library";
    const uint32_t goldBefore = prepareSave(data);
    ASSERT_NO_FATAL_FAILURE(killWhileGranted(dir, data, at));
    relaunch(dir, data);
    auto g = savedGame(library);
    ASSERT_TRUE(g);
    // 60,000 gold and the first purchase's 5,000, once.
    EXPECT_EQ(g->gold, goldBefore + 65000);
    EXPECT_TRUE(g->purchasedInApp[0]);
    EXPECT_EQ(fileText(library + "/payments.plist").find("<string>T1</string>"), std::string::npos)
        << "the payment was not finished";
  }
}

// Launches the executable for 600 frames once for each launch's faults on
// payments.plist; after each, the saved game must hold `gold`.
void launchOnAFailingDisk(const test::TempDir& dir, const std::string& data, const std::vector<DiskFaults>& launches,
                          uint32_t gold) {
  for (size_t launch = 0; launch < launches.size(); ++launch) {
    SCOPED_TRACE("launch " + std::to_string(launch + 1));
    std::optional<FailingDisk> disk(std::in_place, "payments.plist", launches[launch]);
    test::GameProcess game({"--headless", "--frames", "600", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                           dir.file("out.txt"));
    disk.reset();
    const int status = game.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << fileText(dir.file("out.txt"));
    auto g = savedGame(data + "/Library");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->gold, gold);
  }
}

// The same purchase granted while the payment file cannot be written: once
// (a full disk for a moment), or on every write of two launches before one
// is allowed; or on every write of a launch, and the next launch cannot read
// the file that was left. Whatever launch writes or reads the file, the
// goods come once, and the payment is finished in the end.
TEST(ProgressKeptTest, APaymentWhoseFileCannotBeWrittenIsGrantedOnce) {
  struct Row {
    const char* name;
    std::vector<DiskFaults> launches;
  } rows[] = {
      {"refused once", {{1}, {}, {}}},
      {"refused for two launches", {{-1}, {-1}, {}}},
      {"refused, then unreadable for a launch", {{-1}, {0, true}, {}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir("cb-payment-refused");
    const std::string data = dir.file("data"), library = data + "/Library";
    const uint32_t goldBefore = prepareSave(data);
    ASSERT_NO_FATAL_FAILURE(writePendingPurchase(library));
    // 60,000 gold and the first purchase's 5,000, once.
    ASSERT_NO_FATAL_FAILURE(launchOnAFailingDisk(dir, data, row.launches, goldBefore + 65000));
    EXPECT_EQ(fileText(library + "/payments.plist").find("<string>T1</string>"), std::string::npos)
        << "the payment was not finished";
  }
}

// A kill between the goods' save and the payment's finish, then a launch
// that cannot read the payment file: the goods still come once.
TEST(ProgressKeptTest, AKilledGrantThenAnUnreadablePaymentFileKeepTheGoodsOnce) {
  test::TempDir dir("cb-payment-unread");
  const std::string data = dir.file("data"), library = data + "/Library";
  const uint32_t goldBefore = prepareSave(data);
  ASSERT_NO_FATAL_FAILURE(killWhileGranted(dir, data, kAfterTheGoodsAreSaved));
  ASSERT_NO_FATAL_FAILURE(launchOnAFailingDisk(dir, data, {{0, true}, {}, {}}, goldBefore + 65000));
  EXPECT_EQ(fileText(library + "/payments.plist").find("<string>T1</string>"), std::string::npos)
      << "the payment was not finished";
}

// Writes `text` to `path` as a new file; the path.
std::string putFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A write killed before its rename leaves its temporary beside the kept
// file, named by the kernel from `<name>.tmp.XXXXXX`; the path it made.
std::string plantKilledWriteOf(const std::string& folder, const std::string& kept) {
  std::filesystem::create_directories(folder);
  std::string name = folder + "/" + kept + ".tmp.XXXXXX";
  const int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
  if (fd >= 0) close(fd);
  return name;
}

// What killed writes of the kept files left is removed by the next start,
// whichever part of the game keeps the file (the save, the payments, the
// game service and its client, the identifiers, the keychain, the analytics
// agent's files and defaults, and the ad SDK's defaults, though no ad is
// asked for), on the way to the menu or on a first start (the trailer,
// which the game service's client never sees); a player's files in the same
// folders stay, and so do names that merely look alike.
TEST(ProgressKeptTest, AStartRemovesWhatKilledWritesOfKeptFilesLeft) {
  for (const bool firstStart : {false, true}) {
    SCOPED_TRACE(firstStart ? "a first start" : "a start into the menu");
    test::TempDir dir("cb-stale-temporaries");
    const std::string data = dir.file("data"), library = data + "/Library";
    // The tutorial seen: the launch opens the menu, whose game-service client starts.
    if (!firstStart) prepareSave(data);
    const std::string identity = library + "/identity", keychain = library + "/keychain",
                      agent = library + "/Application Support/TallyFiles";
    const struct {
      std::string folder;
      const char* kept;
    } keptFiles[] = {
        {library, "user.dat"},
        {library, "security.dat"},
        {library, "payments.plist"},
        {library, "gameservice.plist"},
        {library, "gamecenter.dat"},
        {library, "TallyDefaults.plist"},
        {library, "ADKUserDefaults.plist"},
        {identity, "advertising-id"},
        {identity, "vendor-id"},
        {identity, "advertising-tracking"},
        {keychain, "b26ecdcaf0c600e80f0a7e93ac590d7fea9bb4a2.item"},
        {agent, ".tallyStored-455287667_121.archive"},
        {agent, ".tallyCurrent-455287667_121.archive"},
        {agent, ".initialTimestamp-455287667.archive"},
        {agent, "tallyCache_sessions_455287667_121.archive"},
        {agent, "TallySenderIndex.info"},
        {agent, "5D1C7A0E-3B8F-4C2A-9E61-0F4B8D2C7A13"},
    };
    std::vector<std::string> temporaries;
    for (const auto& file : keptFiles) temporaries.push_back(plantKilledWriteOf(file.folder, file.kept));
    // The save's backup is made through a second link of a fixed name.
    temporaries.push_back(putFile(library + "/user.dat.bak.tmp.link", "an earlier save"));
    std::vector<std::string> players;
    for (const std::string& folder : {library, identity, keychain, agent})
      for (const char* name : {"notes.txt", "notes.txt.tmp.Ab12Cd"})
        players.push_back(putFile(folder + "/" + name, "the player's"));
    players.push_back(putFile(library + "/payments.plist.tmp.mine", "the player's"));
    players.push_back(putFile(library + "/payments.plist.tmp.ABCDEFG", "the player's"));

    test::GameProcess game({"--headless", "--frames", "150", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                           dir.file("out.txt"));
    const int status = game.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << game.output();
    for (const std::string& path : temporaries) EXPECT_FALSE(std::filesystem::exists(path)) << path << " was left";
    for (const std::string& path : players) EXPECT_EQ(fileText(path), "the player's") << path;
    EXPECT_TRUE(savedGame(library)) << "the save did not read after the launch";
  }
}

// A game holds its data folder until it ends. The first game is stopped
// right after it granted a paid purchase left pending; meanwhile a second
// launch on the same folder says that another game is using it, exits
// non-zero and changes nothing there, and a game on a folder of its own runs
// whole. The first then goes on to its end, or is killed: either way the
// next launch on the folder starts and has the purchase once.
TEST(OneGamePerFolderTest, ASecondGameOnAFolderInUseTouchesNothing) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the first game is killed" : "the first game goes on to its end");
    test::TempDir dir("cb-one-game");
    const std::string data = dir.file("data"), library = data + "/Library";
    const uint32_t goldBefore = prepareSave(data);
    ASSERT_NO_FATAL_FAILURE(writePendingPurchase(library));
    std::optional<test::GameProcess> first;
    {
      const KillPoint& at = kAfterThePaymentIsFinished;
      StopAfterWriting hook(at.file, at.checked, at.when, at.text);
      first.emplace(std::vector<std::string>{"--headless", "--frames", "240", "--data-dir", data, "--screenshot",
                                             dir.file("first.png")},
                    dir.file("first.txt"), true);
    }
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(waitUntilStopped(*first, 60)) << "the purchase was never finished\n" << first->output();

    const auto before = test::folderState(data);
    test::GameProcess second(
        {"--headless", "--frames", "5", "--data-dir", data, "--screenshot", dir.file("second.png")},
        dir.file("second.txt"), true);
    int status = second.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status << "\n" << second.output();
    EXPECT_NE(second.output().find("cinderbramble: another game is using the data folder " + data), std::string::npos)
        << second.output();
    EXPECT_EQ(test::folderState(data), before);

    test::GameProcess elsewhere(
        {"--headless", "--frames", "5", "--data-dir", dir.file("elsewhere"), "--screenshot", dir.file("elsewhere.png")},
        dir.file("elsewhere.txt"), true);
    status = elsewhere.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << elsewhere.output();

    if (killed) first->signal(SIGKILL);
    first->signal(SIGCONT);
    status = first->wait();
    if (killed) EXPECT_TRUE(WIFSIGNALED(status)) << status;
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << first->output();

    relaunch(dir, data);
    auto g = savedGame(library);
    ASSERT_TRUE(g);
    // 60,000 gold and the first purchase's 5,000, once.
    EXPECT_EQ(g->gold, goldBefore + 65000);
    EXPECT_TRUE(g->purchasedInApp[0]);
    EXPECT_EQ(fileText(library + "/payments.plist").find("<string>T1</string>"), std::string::npos);
  }
}

// A data folder whose lock file cannot be made (here a folder has its name)
// is used as before, and the launch says why once.
TEST(OneGamePerFolderTest, AFolderThatCannotBeLockedIsUsedAsBefore) {
  test::TempDir dir("cb-one-game-unlocked");
  const std::string data = dir.file("data");
  prepareSave(data);
  std::filesystem::create_directories(data + "/cinderbramble.lock");
  test::GameProcess game({"--headless", "--frames", "150", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                         dir.file("out.txt"), true);
  const int status = game.wait();
  const std::string out = game.output();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;
  const std::string said = "cinderbramble: the data folder " + data + " cannot be locked (";
  const size_t at = out.find(said);
  EXPECT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(said, at + 1), std::string::npos) << "said more than once\n" << out;
  EXPECT_TRUE(savedGame(data + "/Library")) << "the save did not read after the launch";
}

// While it lives, the executables started (and this process, when it first
// reads its settings) take their settings from `folder`.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& folder) {
    if (const char* old = std::getenv(kName)) old_ = old;
    setenv(kName, folder.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_) setenv(kName, old_->c_str(), 1);
    else unsetenv(kName);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

 private:
  static constexpr const char* kName = "XDG_CONFIG_HOME";
  std::optional<std::string> old_;
};

// What the player has in a saved game, in words, for a readable failure.
std::string progressOf(const std::optional<SavedRecords>& r) {
  if (!r) return "no saved game";
  return "gold " + std::to_string(r->game.gold) + ", level " + std::to_string(r->game.level) +
         (r->game.didSeenTutorial ? ", tutorial seen" : "") + (r->game.purchasedInApp[0] ? ", first pack bought" : "") +
         (r->story.story[0].rewardSend ? ", quest 0 rewarded" : "") + (r->beads.bead[1].acquired ? ", bead 1" : "");
}

// A saved game with progress beyond the defaults (gold, an arcade level
// landed, a quest's reward and its bead), sealed with `password`; returns it
// as the player has it.
SavedRecords prepareProgress(const std::string& data,
                             const std::string& password = settings::kDataFilePassword.defaultValue) {
  AutoreleasePool pool;
  auto sealing = std::make_shared<Settings>();
  sealing->set(settings::kDataFilePassword.name, password);
  Settings::setCurrent(sealing);
  Folders::setDataDirectory(data);
  TrovDataManager* dm = TrovDataManager::managerWithFolder(Folders::library());
  dm->gameData()->didSeenTutorial = true;
  dm->gameData()->gold = 66024;
  dm->gameData()->level = 2;
  dm->storyData()->story[0].rewardSend = true;
  dm->beadData()->bead[1].acquired = true;
  EXPECT_TRUE(dm->save());
  Folders::setDataDirectory("");
  Settings::setCurrent(nullptr);
  return SavedRecords{*dm->gameData(), *dm->storyData(), *dm->beadData()};
}

// One launch of the executable for 600 frames, meeting `faults` on `file`.
void launchMeeting(const test::TempDir& dir, const std::string& data, const std::string& file, DiskFaults faults) {
  std::optional<FailingDisk> disk(std::in_place, file, faults);
  test::GameProcess game({"--headless", "--frames", "600", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                         dir.file("out.txt"));
  disk.reset();
  const int status = game.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << fileText(dir.file("out.txt"));
}

// One launch in which a file of the save cannot be read (its open or its
// reads fail) or written (its rename, its writes or its sync fail), then two
// plain launches: after each, the player has what the same launches give
// without the fault. Nothing is made from a file that could not be read (a
// new identifier, the backup saved over a newer save, the defaults saved
// over a save the password could not open), and no save is sealed, nor a
// payment finished, with an identifier that never reached the disk.
TEST(ProgressKeptOnAFailingDiskTest, OneFaultyLaunchLosesNothingOfTheSave) {
  enum class Start { Progress, OwnPassword, GrantKilledAfterTheFinish, FirstRunWithAPurchase };
  struct Row {
    const char* name;
    Start start;
    const char* file;
    DiskFaults faults;
  } rows[] = {
      {"security.dat: reads fail", Start::Progress, "security.dat", {0, false, "rename", true}},
      {"security.dat: opens fail", Start::Progress, "security.dat", {0, true}},
      {"user.dat: reads fail", Start::Progress, "user.dat", {0, false, "rename", true}},
      {"settings with the player's password: reads fail",
       Start::OwnPassword,
       "settings.toml",
       {0, false, "rename", true}},
      {"user.dat after a kill between a payment's finish and the next save: reads fail",
       Start::GrantKilledAfterTheFinish,
       "user.dat",
       {0, false, "rename", true}},
      {"a first run with a purchase: security.dat's writes fail (full disk)",
       Start::FirstRunWithAPurchase,
       "security.dat",
       {-1, false, "write"}},
      {"a first run with a purchase: security.dat's syncs fail",
       Start::FirstRunWithAPurchase,
       "security.dat",
       {-1, false, "fsync"}},
      {"a first run with a purchase: security.dat's renames fail",
       Start::FirstRunWithAPurchase,
       "security.dat",
       {-1, false, "rename"}},
  };
  constexpr const char* kOwnPassword = "a password of the player's own";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir("cb-faulty-launch");
    const std::string data = dir.file("data"), library = data + "/Library";
    std::string password = settings::kDataFilePassword.defaultValue;
    std::optional<SavedRecords> expected;
    std::optional<ConfigHome> config;
    switch (row.start) {
      case Start::OwnPassword:
        password = kOwnPassword;
        dir.write("config/cinderbramble/settings.toml",
                  std::string("[data]\nfile_password = \"") + kOwnPassword + "\"\n");
        config.emplace(dir.file("config"));
        expected = prepareProgress(data, password);
        break;
      case Start::Progress: expected = prepareProgress(data); break;
      case Start::GrantKilledAfterTheFinish:
        expected = prepareProgress(data);
        ASSERT_NO_FATAL_FAILURE(killWhileGranted(dir, data, kAfterThePaymentIsFinished));
        // 60,000 gold and the first purchase's 5,000, once.
        expected->game.gold += 65000;
        expected->game.purchasedInApp[0] = true;
        break;
      case Start::FirstRunWithAPurchase:
        std::filesystem::create_directories(library);
        ASSERT_NO_FATAL_FAILURE(writePendingPurchase(library));
        // A new game's 1,000 gold, and the purchase's 65,000 once.
        expected = SavedRecords{};
        expected->game.gold = 66000;
        expected->game.level = 1;
        expected->game.purchasedInApp[0] = true;
        break;
    }
    const bool firstRun = row.start == Start::FirstRunWithAPurchase;
    ASSERT_NO_FATAL_FAILURE(launchMeeting(dir, data, row.file, row.faults));
    // Nothing of a first run could be kept: its purchase still waits.
    if (!firstRun) {
      EXPECT_EQ(progressOf(savedRecords(library, password)), progressOf(expected)) << "after the fault";
    }
    for (int plain = 1; plain <= 2; ++plain) {
      ASSERT_NO_FATAL_FAILURE(launchMeeting(dir, data, row.file, {}));
      EXPECT_EQ(progressOf(savedRecords(library, password)), progressOf(expected)) << "plain launch " << plain;
    }
    EXPECT_EQ(fileText(library + "/payments.plist").find("<string>T1</string>"), std::string::npos)
        << "the payment was not finished";
  }
}

// A font file whose look fails (every stat of it, as an unreadable inode
// makes it) is named once and skipped: the game starts, draws with the other
// fonts, and keeps the save as any launch does.
TEST(ProgressKeptOnAFailingDiskTest, AFontThatCannotBeLookedAtIsSkippedAndTheGameStarts) {
  test::TempDir dir("cb-font-look");
  const std::string data = dir.file("data");
  const uint32_t gold = prepareSave(data);
  std::optional<WriteHook> hook(std::in_place, std::vector<std::pair<std::string, std::string>>{
                                                   {"CB_TEST_REFUSE_LOOKING", "Nougat.ttf"}});
  test::GameProcess game({"--headless", "--frames", "60", "--data-dir", data, "--screenshot", dir.file("shot.png")},
                         dir.file("out.txt"), true);
  hook.reset();
  const int status = game.wait();
  const std::string errors = game.output();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << errors;
  const std::string named = "Nougat.ttf cannot be read (Input/output error); skipped";
  const size_t at = errors.find(named);
  EXPECT_NE(at, std::string::npos) << errors;
  EXPECT_EQ(errors.find(named, at + 1), std::string::npos) << "named more than once:\n" << errors;
  EXPECT_TRUE(std::filesystem::exists(dir.file("shot.png")));
  EXPECT_EQ(savedGame(data + "/Library").value_or(TrovGameData{}).gold, gold);
}

// The executable's arguments for the pilot's `flight` (the options that
// choose the stage) on a data folder, on a seeded stream: the stage and the
// flight are the same every run.
std::vector<std::string> seededFlight(const test::TempDir& dir, const std::string& data,
                                      const std::vector<std::string>& flight) {
  constexpr int kFlightSeed = 1;
  const std::string config = dir.write("settings.toml", "[random]\nseed = " + std::to_string(kFlightSeed) + "\n");
  std::vector<std::string> args = {"--headless", "--frames", "100000000",    "--data-dir",        data,
                                   "--config",   config,     "--screenshot", dir.file("shot.png")};
  args.insert(args.end(), flight.begin(), flight.end());
  return args;
}

// What the pilot says of a seeded flight: how it ended and after how many
// frames.
std::string pilotSays(const std::vector<std::string>& flight) {
  test::TempDir dir("cb-seeded");
  const std::string data = dir.file("data");
  prepareSave(data);
  test::GameProcess game(seededFlight(dir, data, flight), dir.file("out.txt"));
  std::string line;
  test::waitFor(
      [&] {
        const std::string out = game.output();
        const size_t at = out.find("the test pilot"), end = out.find('\n', at);
        if (at == std::string::npos || end == std::string::npos) return false;
        line = out.substr(at, end - at);
        return true;
      },
      240);
  return line;
}

TEST(ProgressKeptTest, ASeededFlightIsTheSameEveryRun) {
  const std::string first = pilotSays({"--story", "0,0"});
  EXPECT_NE(first.find("landed on the skewer"), std::string::npos) << first;
  EXPECT_EQ(pilotSays({"--story", "0,0"}), first);
}

// Prepares the saved game, starts the executable with the pilot (`flight`:
// the options that choose the stage), waits for `said` on its output and
// for `kept` in user.dat, kills it and launches it again, which must find
// `kept` still.
void killAfterFlight(const std::vector<std::string>& flight, const std::function<void(TrovDataManager*)>& prepare,
                     const char* said, const std::function<bool(const SavedRecords&)>& kept) {
  test::TempDir dir("cb-story");
  const std::string data = dir.file("data"), library = data + "/Library";
  {
    AutoreleasePool pool;
    Folders::setDataDirectory(data);
    TrovDataManager* dm = TrovDataManager::managerWithFolder(Folders::library());
    ASSERT_NE(dm, nullptr);
    dm->gameData()->didSeenTutorial = true;
    prepare(dm);
    ASSERT_TRUE(dm->save());
    Folders::setDataDirectory("");
  }
  {
    test::GameProcess game(seededFlight(dir, data, flight), dir.file("out.txt"));
    ASSERT_TRUE(game.started());
    auto saidOrCrashed = [&] {
      const std::string out = game.output();
      return out.find(said) != std::string::npos || out.find("the test pilot crashed") != std::string::npos;
    };
    ASSERT_TRUE(test::waitFor(saidOrCrashed, 240)) << game.output();
    ASSERT_NE(game.output().find(said), std::string::npos) << game.output();
    EXPECT_TRUE(test::waitFor(
        [&] {
          auto r = savedRecords(library);
          return r && kept(*r);
        },
        30))
        << "the clear never reached user.dat while the game ran";
    game.signal(SIGKILL);
    const int status = game.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  relaunch(dir, data);
  auto r = savedRecords(library);
  ASSERT_TRUE(r);
  EXPECT_TRUE(kept(*r));
}

// The first clear of a quest's stage opens the reward panel, which books the
// quest's reward (quest 0 gives bead 1).
TEST(ProgressKeptTest, AKillRightAfterAStoryClearKeepsItsReward) {
  killAfterFlight(
      {"--story", "0,0"}, [](TrovDataManager*) {}, "landed on the skewer",
      [](const SavedRecords& r) { return r.story.story[0].rewardSend && r.beads.bead[1].acquired; });
}

// A stage whose reward was given goes to the success panel at once, which
// stacks the ingredient onto the skewer.
TEST(ProgressKeptTest, AKillRightAfterAStoryClearKeepsItsSkewer) {
  killAfterFlight(
      {"--story", "0,0"}, [](TrovDataManager* dm) { dm->storyData()->story[0].rewardSend = true; },
      "landed on the skewer",
      [](const SavedRecords& r) { return r.game.skewer.stackedCount == 1 && r.game.skewer.height > 0; });
}

// The dragon beaten books the last quest's reward (the ending then waits,
// so that only the victory's own save can carry it).
TEST(ProgressKeptTest, AKillRightAfterTheBossVictoryKeepsIt) {
  constexpr unsigned kDragonBead = 7, kBossQuest = 8;
  killAfterFlight(
      {"--boss"},
      [](TrovDataManager* dm) {
        // The fight earned: every main quest cleared and a long skewer; the
        // Dragon bead picked.
        for (size_t q = 0; q < kTrovMainStoryCount; ++q) dm->storyData()->story[q].rewardSend = true;
        dm->gameData()->skewer.height = 1000000;
        TrovBeadData* beads = dm->beadData();
        beads->selectedIndex = kDragonBead;
        beads->bead[kDragonBead].acquired = beads->bead[kDragonBead].didUsed = true;
      },
      "the ending waits", [](const SavedRecords& r) { return r.story.story[kBossQuest].rewardSend; });
}

// What gameservice.plist in a library folder holds; nothing when it is not there.
std::optional<GameService::Stored> serviceFileHolds(const std::string& library) {
  const std::string path = library + "/" + GameService::kFileName;
  if (!std::filesystem::exists(path)) return std::nullopt;
  const std::string bytes = fileText(path);
  return GameService::readStored(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The frame count the game's output line holding `said` ends with ("... after
// N frames"); nullopt without such a line.
std::optional<unsigned> framesAt(const std::string& out, const std::string& said) {
  const size_t at = out.find(said);
  if (at == std::string::npos) return std::nullopt;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  const size_t after = line.rfind(" after ");
  if (after == std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::strtoul(line.c_str() + after + 7, nullptr, 10));
}

// A report that gameservice.plist cannot take is held, and the service tries
// it again every 5 s; the game quits sooner (its frames end two seconds
// after the landing) and tries it once more on its way out. The disk refuses
// every write of the file until the frames are over (the screenshot is made
// then, before the quit): only the quit's try can keep the arcade flight's
// best score, up from an earlier landing's, or the achievement of a quest's
// first clear, which the reward screen reports only once.
TEST(ProgressKeptTest, AReportHeldWhenTheGameQuitsIsKept) {
  constexpr unsigned kFramesAfterTheLanding = 120;
  constexpr unsigned kServiceRetryFrames = 5 * 60;  // the service's own retry, at 60 frames a second
  constexpr const char* kBestScore = "GC_Leader_Skewer_Height";
  constexpr const char* kQuestClear = "GC_Achieve_Quest1_Clear";
  const struct {
    const char* name;
    std::vector<std::string> flight;
    unsigned landsAfter;  // frames; a seeded flight is the same every run
    bool score;           // kBestScore is kept, else kQuestClear
  } rows[] = {
      {"an arcade flight's best score", {"--fly", "0,1"}, 872, true},
      {"a quest's first clear", {"--story", "0,0"}, 1401, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir("cb-quit-held");
    const std::string data = dir.file("data"), library = data + "/Library", shot = dir.file("shot.png");
    int32_t bestBefore = 0;
    {
      // An earlier landing, whose height the service file holds as the best.
      AutoreleasePool pool;
      Folders::setDataDirectory(data);
      TrovDataManager* dm = TrovDataManager::managerWithFolder(Folders::library());
      ASSERT_NE(dm, nullptr);
      dm->gameData()->didSeenTutorial = true;
      dm->stackTheCurrentIngredient();
      bestBefore = dm->gameData()->skewer.height;
      ASSERT_TRUE(dm->save());
      Folders::setDataDirectory("");
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(GameService::encodeStored({{{kBestScore, bestBefore}}, {}}, bytes, nullptr));
      std::ofstream(library + "/" + GameService::kFileName, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> args = seededFlight(dir, data, row.flight);
    *(std::find(args.begin(), args.end(), "--frames") + 1) = std::to_string(row.landsAfter + kFramesAfterTheLanding);
    std::optional<test::GameProcess> game;
    {
      WriteHook disk({{"CB_TEST_REFUSE_WRITING", GameService::kFileName}, {"CB_TEST_REFUSE_UNTIL_FILE", shot}});
      game.emplace(args, dir.file("out.txt"), true);
    }
    const int status = game->wait();
    const std::string out = game->output();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << out;

    // The report was held while the game ran, and the game quit before the
    // service's own retry.
    const std::optional<unsigned> landed = framesAt(out, "the test pilot landed on the skewer"),
                                  quit = framesAt(out, "cinderbramble: wrote " + shot);
    ASSERT_TRUE(landed && quit) << out;
    const size_t held = out.find(library + "/" + GameService::kFileName);
    ASSERT_LT(held, out.find("cinderbramble: wrote " + shot)) << "no refused write told before the quit\n" << out;
    ASSERT_LT(*quit - *landed, kServiceRetryFrames) << "the landing moved: set landsAfter to " << *landed;

    const std::optional<GameService::Stored> kept = serviceFileHolds(library);
    ASSERT_TRUE(kept) << out;
    if (row.score) {
      const std::optional<SavedRecords> saved = savedRecords(library);
      ASSERT_TRUE(saved);
      EXPECT_GT(saved->game.skewer.height, bestBefore);
      EXPECT_EQ(kept->scores, (std::map<std::string, int64_t>{{kBestScore, saved->game.skewer.height}}));
    } else {
      EXPECT_EQ(kept->achievements, (std::map<std::string, double>{{kQuestClear, 100}}));
    }
  }
}

// A virtual X display of the test's own (Xvfb), for a window it clicks into.
// The server keeps its screen in a file (-fbdir) that the test reads to see
// what the game shows.
class VirtualDisplay {
 public:
  static constexpr int kWidth = 480, kHeight = 320;

  VirtualDisplay() : screenDir_("cb-screen") {
    for (int n = 150; n < 250 && pid_ <= 0; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      name_ = ":" + std::to_string(n);
      std::vector<std::string> args = {"Xvfb",
                                       name_,
                                       "-screen",
                                       "0",
                                       std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                       "-nolisten",
                                       "tcp",
                                       "-fbdir",
                                       screenDir_.path()};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
      posix_spawn_file_actions_destroy(&actions);
      if (pid_ > 0 && !test::waitFor([&] { return std::filesystem::exists(socket); }, 10)) {
        stop();
      }
    }
  }
  ~VirtualDisplay() { stop(); }
  bool ok() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

  // The screen as the server shows it now.
  class Screen {
   public:
    explicit Screen(const std::string& file) {
      std::ifstream in(file, std::ios::binary);
      bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // The dump's header: 32-bit fields, most significant byte first.
      constexpr size_t kFields = 25, kColorSize = 12;
      if (bytes_.size() < 4 * kFields) return;
      const uint32_t headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                     colors = field(19);
      lsbFirst_ = field(7) == 0;
      bytesPerLine_ = field(12);
      masks_ = {field(14), field(15), field(16)};
      start_ = size_t{headerSize} + size_t{colors} * kColorSize;
      ok_ = width == kWidth && height == kHeight && bitsPerPixel == 32 && bytesPerLine_ >= 4 * width &&
            bytes_.size() >= start_ + size_t{bytesPerLine_} * height;
    }
    // The pixel at (x, y) from the top left as 0xRRGGBB; 0 when unreadable.
    uint32_t rgb(int x, int y) const {
      if (!ok_ || x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
      const unsigned char* b = bytes_.data() + start_ + size_t(y) * bytesPerLine_ + 4 * size_t(x);
      const uint32_t v = lsbFirst_ ? uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]
                                   : uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
      uint32_t out = 0;
      for (uint32_t mask : masks_) {
        uint32_t c = v;
        if (mask)
          while (!(mask & 1)) mask >>= 1, c >>= 1;
        out = out << 8 | (c & mask & 0xff);
      }
      return out;
    }

   private:
    uint32_t field(size_t i) const {
      const unsigned char* b = bytes_.data() + 4 * i;
      return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
    std::vector<unsigned char> bytes_;
    bool ok_ = false, lsbFirst_ = true;
    uint32_t bytesPerLine_ = 0;
    std::array<uint32_t, 3> masks_{};
    size_t start_ = 0;
  };
  Screen screen() const { return Screen(screenDir_.file("Xvfb_screen0")); }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  test::TempDir screenDir_;
  pid_t pid_ = -1;
  std::string name_;
};

bool onPath(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints, first line.
std::string firstLine(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, p)) out = line;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A purchase bought by a click in the store's window: the game is killed the
// moment its goods are saved, or the moment it is finished; either way the
// next launch has the goods, once.
TEST(ProgressKeptTest, AKillWhileAPurchaseIsGrantedKeepsItOnce) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "no virtual display";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  for (const KillPoint& at : {kAfterTheGoodsAreSaved, kAfterThePaymentIsFinished}) {
    SCOPED_TRACE(at.name);
    test::TempDir dir("cb-purchase");
    const std::string data = dir.file("data"), library = data + "/Library";
    const uint32_t goldBefore = prepareSave(data);
    setenv("DISPLAY", display.name().c_str(), 1);
    // The local payment queue confirms every purchase by itself.
    const std::string config = dir.write("settings.toml", "[payment]\nconfirm = \"purchased\"\n");
    {
      // The game stops itself at the kill point.
      auto hook = std::make_optional<StopAfterWriting>(at.file, at.checked, at.when, at.text);
      test::GameProcess game({"--window", "--size", "480x320", "--config", config, "--data-dir", data},
                             dir.file("out.txt"));
      hook.reset();
      ASSERT_TRUE(game.started());
      // A search ends with BadWindow when a window it looks at goes away
      // meanwhile: it is asked again.
      std::string window;
      test::waitFor(
          [&] {
            window = firstLine("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(game.pid()) +
                               " 2>/dev/null");
            return !window.empty();
          },
          120);
      ASSERT_FALSE(window.empty()) << "the game's window never showed";
      // A click at a point of the window in the game's points (y up).
      auto click = [&](int x, int y) {
        const std::string c = "xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                              std::to_string(320 - y) + " click 1 >/dev/null 2>&1";
        return std::system(c.c_str()) == 0;
      };
      // The menu's store button, then the buy button of the first gold pack
      // (row 0 at the centre, y 200, of a 400-point bar; an 80-point button
      // 16 points from its right end). Both are green where the test clicks.
      const int storeX = 480 - 210, storeY = 28, buyX = 240 + 200 - 16 - 40, buyY = 204;
      auto greenAt = [](const VirtualDisplay::Screen& s, int x, int y) {
        int green = 0;
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            const uint32_t c = s.rgb(x + dx, 320 - y + dy);
            const int r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
            green += g >= 120 && g > r + 40 && g > b + 40;
          }
        return green > 40;
      };
      enum class Shown { Neither, Menu, Store };
      auto shown = [&] {
        const VirtualDisplay::Screen s = display.screen();
        const bool store = greenAt(s, storeX, storeY), buy = greenAt(s, buyX, buyY);
        return store && !buy ? Shown::Menu : buy && !store ? Shown::Store : Shown::Neither;
      };
      // Each click waits for what it brings about; a click the game was not
      // yet taking is given again.
      bool done = false;
      std::string why = "the store never took a click";
      for (int attempt = 0; attempt < 10 && !done; ++attempt) {
        Shown now = Shown::Neither;
        if (!test::waitFor([&] { return (now = shown()) != Shown::Neither; }, 120)) {
          why = "neither the menu nor the store showed";
          break;
        }
        if (now == Shown::Menu) {
          click(storeX, storeY);
          test::waitFor([&] { return shown() != Shown::Menu; }, 30);
        } else {
          click(buyX, buyY);
          done = waitUntilStopped(game, 60);
          if (!done && waitpid(game.pid(), nullptr, WNOHANG) != 0) {
            why = "the game ended";
            break;
          }
        }
      }
      ASSERT_TRUE(done) << "the game never stopped " << at.name << ": " << why << "\n" << game.output();
      EXPECT_EQ(savedGame(library).value_or(TrovGameData{}).gold, goldBefore + 65000) << "stopped elsewhere";
      game.signal(SIGKILL);
      game.signal(SIGCONT);
      const int status = game.wait();
      ASSERT_TRUE(WIFSIGNALED(status));
    }
    unsetenv("DISPLAY");
    relaunch(dir, data);
    auto g = savedGame(library);
    ASSERT_TRUE(g);
    // 60,000 gold and the first purchase's 5,000, once.
    EXPECT_EQ(g->gold, goldBefore + 65000);
    EXPECT_TRUE(g->purchasedInApp[0]);
  }
}

// A second launch that would open a window tells the player in a message
// box too, and ends, non-zero, once the box is closed. The folder is in use
// by this test: the kernel does not tell one holder of the lock from another.
TEST(OneGamePerFolderTest, ASecondLaunchInAWindowSaysSoInAMessageBox) {
  if (!onPath("Xvfb") || !onPath("xdotool") || !onPath("xwininfo")) GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
  VirtualDisplay display;
  ASSERT_TRUE(display.ok()) << "no virtual display";
  test::TempDir dir("cb-one-game-window");
  const std::string data = dir.file("data");
  std::filesystem::create_directories(data);
  const int holder = open((data + "/cinderbramble.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  test::GameProcess game({"--window", "--data-dir", data}, dir.file("out.txt"), true);
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  const std::string listWindows = "DISPLAY=" + display.name() + " xwininfo -root -tree 2>/dev/null";
  // The box is the only window there, named after the game.
  std::string box;
  test::waitFor(
      [&] {
        box = firstLine(listWindows + " | sed -n 's/^ *\\(0x[0-9a-f]*\\) \"Cinderbramble\".*/\\1/p'");
        return !box.empty();
      },
      60);
  ASSERT_FALSE(box.empty()) << "no message box showed\n" << game.output();
  EXPECT_EQ(waitpid(game.pid(), nullptr, WNOHANG), 0) << "the game did not wait for the box";
  std::system(("DISPLAY=" + display.name() + " xdotool key --window " + box + " Return >/dev/null 2>&1").c_str());
  const bool ended = test::waitFor(
      [&] {
        siginfo_t info{};
        return waitid(P_PID, game.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == game.pid();
      },
      30);
  close(holder);
  ASSERT_TRUE(ended) << "the game went on after the box was closed";
  const int status = game.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_NE(game.output().find("cinderbramble: another game is using the data folder " + data), std::string::npos)
      << game.output();
}

}  // namespace
}  // namespace cb
