#include "game/foundation/TrovGameCenter.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovServices.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"
#include "platform/services/GameService.h"
#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

TrovGameServiceState& state() { return TrovServices::current().gameService; }
TrovGameCenter* shared() { return TrovServices::current().gameCenter.get(); }

constexpr const char* kMinimumSystemVersion = "4.1";

// One dotted component from `at` up to the next '.'; a digit run too long for
// a long stays at the largest value instead of overflowing.
long versionComponent(const std::string& s, size_t& at) {
  constexpr long kLargest = std::numeric_limits<long>::max();
  long n = 0;
  for (; at < s.size() && s[at] != '.'; ++at) {
    const int digit = std::isdigit(static_cast<unsigned char>(s[at])) ? s[at] - '0' : 0;
    n = n > (kLargest - digit) / 10 ? kLargest : n * 10 + digit;
  }
  return n;
}

// Numeric comparison of dotted versions ("10.0" is above "4.1").
int compareVersions(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const long x = versionComponent(a, i), y = versionComponent(b, j);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  return 0;
}

TrovDataManager* data() { return TrovDataManager::dm(); }

// What gamecenter.dat lists: Read, or Missing (no names) when it is not
// there or was damaged and is now kept aside; Unreadable, with the reason,
// when it is there and cannot be read.
KeptRead readReported(const std::string& path, Ref<Dictionary>* listed, std::string* why) {
  *listed = Dictionary::dictionary();
  Dictionary* stored = nullptr;
  // A list of a few achievement names: anything larger is not the client's file.
  const KeptRead read = readKeptDictionary(path, TrovGameCenter::kMaxFileBytes, &stored, why);
  if (read == KeptRead::Read) *listed = stored;
  return read;
}

}  // namespace

TrovGameCenter* TrovGameCenter::prepare() {
  TrovServices& services = TrovServices::current();
  return services.prepareOnce(services.gameCenter, [](Ref<TrovGameCenter>& slot) {
    Ref<TrovGameCenter> g = adopt(new TrovGameCenter());
    slot = g;  // shared before init: the sign-in completes later and finds it
    if (!g->init()) slot = nullptr;
  });
}

TrovGameCenter* TrovGameCenter::gc() { return shared(); }

void TrovGameCenter::purge() { TrovServices::current().clearGameService(); }

bool TrovGameCenter::init() {
  // Before the client's first write: what a killed write left beside its file goes.
  removeStaleTemporaries(filePath());
  // The earliest victory over the dragon ranks first.
  GameService::shared().setBoardOrder("GC_Leader_Dragon_Hunters", GameService::Order::LowestFirst);
  // Told as a failed save is: the service keeps trying by itself.
  GameService::shared().setSaveFailureHandler([](const std::string& why) {
    const std::string path = GameService::shared().storePath();
    TrovDataManager::tellNotSaved("Your scores and achievements cannot be kept in", path.substr(0, path.rfind('/')),
                                  why, "The game keeps trying.");
  });
  if (isGameCenterAvailable()) connectGameCenter();
  return true;
}

bool TrovGameCenter::isGameCenterAvailable() {
  return compareVersions(Settings::current()->get(settings::kSystemVersion), kMinimumSystemVersion) >= 0;
}

std::string TrovGameCenter::filePath() { return Folders::inLibrary(kFileName); }

void TrovGameCenter::removeKilledWrites() {
  // Both files are written on the main thread only: no write is in flight.
  removeStaleTemporaries(filePath());
  removeStaleTemporaries(GameService::shared().storePath());
}

Dictionary* TrovGameCenter::reportedAchievements() const { return state().reported.get(); }

void TrovGameCenter::connectGameCenter() {
  GameService& service = GameService::shared();
  if (service.isAuthenticated()) return;
  std::string path = filePath();
  service.authenticate([path](const std::optional<std::string>& error) {
    if (error) return;  // a failed sign-in leaves the client without a dictionary
    AutoreleasePool pool;
    Ref<Dictionary> listed;
    std::string why;
    const KeptRead read = readReported(path, &listed, &why);
    state().reported = Dictionary::dictionaryWithDictionary(listed.get());
    if (read == KeptRead::Unreadable) {
      // Its names are reported again meanwhile (the service keeps each once).
      std::fprintf(stderr, "cinderbramble: %s; achievements are remembered there once it can be read\n", why.c_str());
      if (shared()) shared()->fileUnread_ = true;
    } else if (read == KeptRead::Missing && shared()) {
      shared()->save();
    }
  });
}

bool TrovGameCenter::readFileAgain() {
  AutoreleasePool pool;
  Ref<Dictionary> listed;
  std::string why;
  const std::string path = filePath();
  if (readReported(path, &listed, &why) == KeptRead::Unreadable) return false;
  fileUnread_ = false;
  for (const auto& e : *listed)
    if (!state().reported->objectForKey(e.key.get())) state().reported->setObject(e.value.get(), e.key.get());
  std::fprintf(stderr, "cinderbramble: %s can be read again\n", path.c_str());
  return true;
}

void TrovGameCenter::save() {
  if (!state().reported) return;
  // Never written over while it cannot be read: it may list more.
  if (fileUnread_ && !readFileAgain()) return;
  AutoreleasePool pool;
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed write is tried again at the next: the names stay in memory.
  if (!PropertyList::write(state().reported.get(), PropertyList::Format::XML, bytes, &error) ||
      !writeFileDurably(filePath(), bytes.data(), bytes.size(), {}, &error))
    std::fprintf(stderr, "cinderbramble: cannot write %s: %s\n", kFileName, error.c_str());
}

void TrovGameCenter::sendScoreToGameCenterWithIdentifier(const std::string& identifier, int64_t point) {
  GameService::shared().reportScore(identifier, point, nullptr);  // the result is not needed
}

void TrovGameCenter::sendAchievementWithIdentifier(const std::string& identifier, float percentComplete) {
  if (state().reported && state().reported->objectForKey(identifier)) return;
  GameService::shared().reportAchievement(identifier, static_cast<double>(percentComplete), true,
                                          [identifier](const std::optional<std::string>& error) {
                                            if (error || !state().reported) return;  // retried on the next call
                                            state().reported->setObject(String::string(kIgnore), identifier);
                                            if (shared()) shared()->save();
                                          });
}

void TrovGameCenter::resetAchievements() { GameService::shared().resetAchievements(nullptr); }

// ---- leaderboards -------------------------------------------------------------

void TrovGameCenter::leader_Skewer_Height() {
  if (!data()) return;
  sendScoreToGameCenterWithIdentifier("GC_Leader_Skewer_Height", data()->gameData()->skewer.height);
}

int64_t TrovGameCenter::dragonHuntersScore() {
  double now = WallClock::current().timeIntervalSinceReferenceDate() + Date::kTimeIntervalSince1970;
  time_t t = static_cast<time_t>(std::floor(now));
  tm local{};
  localtime_r(&t, &local);
  return (((static_cast<int64_t>(local.tm_year + 1900) * 100 + local.tm_mon + 1) * 100 + local.tm_mday) * 100 +
          local.tm_hour) * 100 + local.tm_min;
}

void TrovGameCenter::leader_Dragon_Hunters() {
  sendScoreToGameCenterWithIdentifier("GC_Leader_Dragon_Hunters", dragonHuntersScore());
}

void TrovGameCenter::leader_Clouds(uint32_t n) { sendScoreToGameCenterWithIdentifier("GC_Leader_Clouds", n); }

void TrovGameCenter::leader_Infinity_Distance(uint32_t n) {
  sendScoreToGameCenterWithIdentifier("GC_Leader_Infinity_Distance", n);
}

// ---- achievements ---------------------------------------------------------------

void TrovGameCenter::achieve_Story_Clear() {
  if (!data()) return;
  TrovStoryData* story = data()->storyData();
  uint32_t q = story->selectedIndex;
  if (q >= kTrovStoryCount || !story->story[q].rewardSend) return;
  sendAchievementWithIdentifier("GC_Achieve_Quest" + std::to_string(q + 1) + "_Clear", 100.0f);
}

void TrovGameCenter::achieve_Story_Stars() {
  if (!data()) return;
  TrovStoryData* story = data()->storyData();
  auto allStars = [&](uint32_t quest) {
    for (const TrovExStoryEntry& e : story->story[quest].exStory)
      if (e.starAcquired < e.starMax) return false;
    return true;
  };
  uint32_t q = story->selectedIndex;
  if (q >= kTrovStoryCount || !allStars(q)) return;
  sendAchievementWithIdentifier("GC_Achieve_Quest" + std::to_string(q + 1) + "_Stars", 100.0f);
  for (uint32_t i = 0; i < kTrovMainStoryCount; ++i)
    if (!allStars(i)) return;
  data()->gameData()->infinity.enabled = true;
  sendAchievementWithIdentifier("GC_Achieve_All_Stars", 100.0f);
}

void TrovGameCenter::achieve_Defeat_Dragon() { sendAchievementWithIdentifier("GC_Achieve_Defeat_Dragon", 100.0f); }

void TrovGameCenter::achieve_All_Cookies() {
  if (!data()) return;
  for (const TrovStoryEntry& e : data()->storyData()->story)
    if (!e.hintOpened) return;
  sendAchievementWithIdentifier("GC_Achieve_All_Cookies", 100.0f);
}

void TrovGameCenter::achieve_All_Ingredients() {
  if (!data()) return;
  for (const TrovIngredientEntry& e : data()->ingredientData()->ingredient)
    if (!e.didAcquired) return;
  sendAchievementWithIdentifier("GC_Achieve_All_Ingredients", 100.0f);
}

void TrovGameCenter::achieve_Cloud(uint32_t n) {
  if (n >= kCloudsGoal) sendAchievementWithIdentifier("GC_Achieve_Clouds1", 100.0f);
}

void TrovGameCenter::achieve_Infinity(float distance) {
  if (!(distance >= kInfinityGoal) || state().infinitySent) return;
  state().infinitySent = true;
  sendAchievementWithIdentifier("GC_Achieve_Infinity_Distance1", 100.0f);
}

}  // namespace cb
