// Inspects the saved game without changing it.
//
//   savetool dump   [--data-dir DIR] [--config FILE]   every saved field and the install id, as JSON
//   savetool verify [--data-dir DIR] [--config FILE]   exit 1 with a message unless both files read
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "game/foundation/TrovDataManager.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Object.h"
#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace {

using cb::TrovDataManager;
using Json = nlohmann::ordered_json;

void usage(FILE* out) {
  std::fprintf(out,
               "usage: savetool dump   [--data-dir DIR] [--config FILE]\n"
               "       savetool verify [--data-dir DIR] [--config FILE]\n"
               "  dump     print every saved field and the install id as JSON\n"
               "  verify   check that user.dat and security.dat can be read\n"
               "  --data-dir DIR   the data folder given to cinderbramble --data-dir\n"
               "  --config FILE    the settings file (for the data-file password)\n");
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Json gameJson(const cb::TrovGameData& g) {
  Json j;
  j["Version"] = g.version;
  j["Gold"] = g.gold;
  j["Level"] = g.level;
  j["GameMode"] = g.gameMode;
  j["MapType"] = g.mapType;
  j["Volumn"] = g.volumn;
  j["GoldDoubler"] = g.goldDoubler;
  j["PurchasedInApp"] = g.purchasedInApp;
  j["DidReviewWritten"] = g.didReviewWritten;
  j["DidSeenTutorial"] = g.didSeenTutorial;
  j["DidSeenStoryTouchHand"] = g.didSeenStoryTouchHand;
  j["DidSeenBossMobs"] = g.didSeenBossMobs;
  j["DidSeenBossAlert"] = g.didSeenBossAlert;
  j["didSeenStarAlert"] = g.didSeenStarAlert;
  j["Infinity_Enabled"] = g.infinity.enabled;
  j["Infinity_OpenAlert"] = g.infinity.openAlert;
  j["Infinity_RecordHigh"] = g.infinity.recordHigh;
  j["Infinity_Egg"] = g.infinity.egg;
  j["Backlight_Check"] = g.backlight.check;
  j["Backlight_Level"] = g.backlight.level;
  j["Backlight_TimeInterval"] = g.backlight.timeInterval;
  j["SkewerHeight"] = g.skewer.height;
  j["SkewerStackedCount"] = g.skewer.stackedCount;
  j["SkewerFilledCount"] = g.skewer.filledCount;
  j["SkewerBuffer"] = g.skewer.buffer;
  return j;
}

Json storyJson(const cb::TrovStoryData& s) {
  Json quests = Json::array();
  for (const auto& e : s.story) {
    Json q;
    q["Title"] = e.title;
    q["RewardSend"] = e.rewardSend;
    q["RewardType"] = e.rewardType;
    q["RewardIndex"] = e.rewardIndex;
    q["RewardGolds"] = e.rewardGolds;
    q["HintOpened"] = e.hintOpened;
    q["HintIndex"] = e.hintIndex;
    q["HintPrice"] = e.hintPrice;
    q["HintForceFailCount"] = e.hintForceFailCount;
    q["HintMaxFailCount"] = e.hintMaxFailCount;
    q["HintFailCount"] = e.hintFailCount;
    q["HintRatio"] = e.hintRatio;
    q["ExIndex"] = e.exIndex;
    q["ExAbility"] = e.exAbility;
    Json ex = Json::array();
    for (const auto& x : e.exStory)
      ex.push_back(Json{{"IsUnlock", x.isUnlock},
                        {"DidSeenUnlock", x.didSeenUnlock},
                        {"StarSend", x.starSend},
                        {"StarRewardGold", x.starRewardGold},
                        {"StarMax", x.starMax},
                        {"StarAcquired", x.starAcquired}});
    q["ExStory"] = ex;
    quests.push_back(q);
  }
  return Json{{"Story_SelectedIndex", s.selectedIndex}, {"Story", quests}};
}

Json beadJson(const cb::TrovBeadData& b) {
  Json beads = Json::array();
  for (const auto& e : b.bead)
    beads.push_back(Json{{"Bead_Acquired", e.acquired}, {"Bead_DidUsed", e.didUsed}, {"Bead_Signal", e.signal}});
  return Json{{"Bead_SelectedIndex", b.selectedIndex}, {"Bead", beads}};
}

Json ingredientJson(const cb::TrovIngredientData& d) {
  Json items = Json::array();
  for (const auto& e : d.ingredient)
    items.push_back(Json{{"Name", e.name},
                         {"DidAcquired", e.didAcquired},
                         {"DidUsed", e.didUsed},
                         {"Price", e.price},
                         {"AddingHeight", e.addingHeight}});
  return Json{{"Ingredient_SelectedIndex", d.selectedIndex}, {"Ingredient", items}};
}

}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  if (argc < 2 || !std::strcmp(argv[1], "--help")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string command = argv[1];
  if (command != "dump" && command != "verify") {
    std::fprintf(stderr, "savetool: unknown command '%s'\n", command.c_str());
    usage(stderr);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--data-dir" || a == "--config") && i + 1 < argc && *argv[i + 1]) {
      if (a == "--data-dir") {
        cb::Folders::setDataDirectory(argv[++i]);
      } else if (!cb::Settings::loadCurrentFromFile(argv[++i])) {
        std::fprintf(stderr, "savetool: cannot read the settings file %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "savetool: unexpected argument '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }

  const std::string folder = cb::Folders::library();
  const std::string userPath = folder + "/" + TrovDataManager::kUserFile;
  const std::string securityPath = folder + "/" + TrovDataManager::kSecurityFile;
  const std::string password = cb::Settings::current()->get(cb::settings::kDataFilePassword);

  // A manager that never touches the disk: defaults, then what the files say.
  cb::Ref<TrovDataManager> m = cb::adopt(new TrovDataManager());
  m->createGameData();
  m->createStoryData();
  m->createBeadData();
  m->createIngredientData();

  std::string why;
  std::optional<std::string> id;
  bool ok = true;
  if (exists(securityPath)) {
    id = TrovDataManager::readSecurityFile(securityPath, password, &why);
    if (!id) {
      std::fprintf(stderr, "savetool: %s %s\n", securityPath.c_str(), why.c_str());
      ok = false;
    }
  } else if (command == "verify") {
    std::fprintf(stderr, "savetool: %s is missing\n", securityPath.c_str());
    ok = false;
  }
  if (exists(userPath)) {
    if (id) {
      m->tempData()->installID = *id;
      if (!m->loadFromFile(userPath, &why)) {
        std::fprintf(stderr, "savetool: %s %s\n", userPath.c_str(), why.c_str());
        ok = false;
      }
    } else {
      std::fprintf(stderr, "savetool: %s cannot be decrypted without its install id\n", userPath.c_str());
      ok = false;
    }
  } else if (command == "verify") {
    std::fprintf(stderr, "savetool: %s is missing\n", userPath.c_str());
    ok = false;
  }
  if (!ok) return 1;

  if (command == "verify") {
    std::printf("savetool: %s and %s read\n", userPath.c_str(), securityPath.c_str());
    return 0;
  }
  Json out;
  out["InstallID"] = id ? Json(*id) : Json(nullptr);
  out["GameData"] = gameJson(*m->gameData());
  out["StoryData"] = storyJson(*m->storyData());
  out["BeadData"] = beadJson(*m->beadData());
  out["IngredientData"] = ingredientJson(*m->ingredientData());
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}
