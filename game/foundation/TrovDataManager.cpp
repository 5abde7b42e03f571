#include "game/foundation/TrovDataManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "engine/render/CCParticleSystem.h"
#include "game/foundation/TrovCommonUtil.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Values.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"
#include "platform/services/Localization.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace cb {

namespace {

std::mutex gClassMutex;
Ref<TrovDataManager> gShared;

constexpr const char* kBinaryPlistMagic = "bplist00";
constexpr int32_t kSkewerHeightPassed = 14;
constexpr uint32_t kDragonStory = 8;
constexpr int kMaxDamagedCopies = 100;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Typed, range-checked reads of one record's fields, from the archive's top
// level or from a dictionary inside it. Anything missing, of another type or
// out of range gives the caller's default.
class Fields {
 public:
  explicit Fields(KeyedUnarchiver& u) : u_(&u) {}
  explicit Fields(const Dictionary* d) : d_(d) {}

  const Number* number(std::string_view key) const {
    if (d_) return d_->get<Number>(key);
    if (const Number* n = u_->inlineNumberForKey(key)) return n;
    if (!u_->containsValueForKey(key)) return nullptr;
    return dynamic_cast<const Number*>(u_->decodeObjectForKey(key));
  }
  Object* object(std::string_view key) const {
    if (d_) return d_->objectForKey(key);
    if (!u_->containsValueForKey(key) || u_->inlineNumberForKey(key)) return nullptr;
    return u_->decodeObjectForKey(key);
  }

  bool flag(std::string_view key, bool fallback) const {
    const Number* n = number(key);
    return n ? n->boolValue() : fallback;
  }
  int64_t integer(std::string_view key, int64_t fallback, int64_t min, int64_t max) const {
    const Number* n = number(key);
    if (!n) return fallback;
    int64_t v;
    if (n->isReal()) {
      double d = n->doubleValue();
      if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
        return fallback;
      v = static_cast<int64_t>(d);
    } else if (n->kind() == Number::Kind::UInt && n->unsignedLongLongValue() > uint64_t(INT64_MAX)) {
      return fallback;
    } else {
      v = n->longLongValue();
    }
    return v < min || v > max ? fallback : v;
  }
  // A count: out-of-range values are brought into the range.
  int64_t count(std::string_view key, int64_t fallback, int64_t min, int64_t max) const {
    const Number* n = number(key);
    if (!n) return fallback;
    if (n->isReal()) {
      double d = n->doubleValue();
      if (!std::isfinite(d)) return fallback;
      return static_cast<int64_t>(std::clamp(d, static_cast<double>(min), static_cast<double>(max)));
    }
    if (n->kind() == Number::Kind::UInt)
      return static_cast<int64_t>(std::min<uint64_t>(n->unsignedLongLongValue(), static_cast<uint64_t>(max)));
    return std::clamp(n->longLongValue(), min, max);
  }
  uint32_t u32(std::string_view key, uint32_t fallback, uint32_t max = UINT32_MAX) const {
    return static_cast<uint32_t>(integer(key, fallback, 0, max));
  }
  int32_t i32(std::string_view key, int32_t fallback, int32_t min = INT32_MIN, int32_t max = INT32_MAX) const {
    return static_cast<int32_t>(integer(key, fallback, min, max));
  }
  double real(std::string_view key, double fallback, double min, double max) const {
    const Number* n = number(key);
    if (!n) return fallback;
    double d = n->doubleValue();
    return std::isfinite(d) && d >= min && d <= max ? d : fallback;
  }
  std::string text(std::string_view key, const std::string& fallback) const {
    auto* s = dynamic_cast<String*>(object(key));
    return s ? s->str() : fallback;
  }
  // A scrambled number; one whose check fails reads as 0, as an edit should.
  std::optional<uint32_t> scrambled(std::string_view key) const {
    auto* s = dynamic_cast<String*>(object(key));
    if (!s) return std::nullopt;
    return TrovDataManager::unscrambleNumber(s->str());
  }
  // The dictionaries of an array under `key`; entries that are not
  // dictionaries come back as nullptr.
  std::vector<const Dictionary*> dictionaries(std::string_view key, size_t count) const {
    std::vector<const Dictionary*> out(count, nullptr);
    auto* a = dynamic_cast<Array*>(object(key));
    for (size_t i = 0; a && i < count && i < a->count(); ++i) out[i] = dynamic_cast<Dictionary*>(a->objectAtIndex(i));
    return out;
  }

 private:
  KeyedUnarchiver* u_ = nullptr;
  const Dictionary* d_ = nullptr;
};

std::string indexed(const char* prefix, size_t i) { return prefix + std::to_string(i); }

Number* boolean(bool v) { return Number::numberWithBool(v); }
Number* integer(int64_t v) { return Number::numberWithInt(v); }

String* localized(std::string_view key) { return String::string(localizedString(key)); }

const char* const kRewardNames[kTrovBeadCount] = {"None",       "Straight Bead", "Flash Bead", "Micro Bead",
                                                  "Crush Bead", "Calm Bead",     "Ghost Bead", "Dragon Bead"};
constexpr const char* kCommonBeadName = "Common Bead";
constexpr const char* kLastHintName = "Think Different";
constexpr uint32_t kHintCount = 9;
constexpr int kBeadIndexOfHint[kHintCount] = {-1, 1, 2, 3, 4, 5, 6, 7, -1};
constexpr const char* kExtendedStoryFormat = "%dth Extended Story";

}  // namespace

// ---------------------------------------------------------------- life

void TrovDataManager::prepare() {
  std::lock_guard<std::mutex> lock(gClassMutex);
  if (gShared) return;
  Ref<TrovDataManager> m = adopt(new TrovDataManager());
  if (m->init()) gShared = m;
}

TrovDataManager* TrovDataManager::dm() {
  std::lock_guard<std::mutex> lock(gClassMutex);
  return gShared.get();
}

void TrovDataManager::discardShared() {
  std::lock_guard<std::mutex> lock(gClassMutex);
  gShared = nullptr;
}

TrovDataManager* TrovDataManager::managerWithFolder(const std::string& folder) {
  return createAutoreleased<TrovDataManager>([&](TrovDataManager* m) { return m->initWithFolder(folder); });
}

bool TrovDataManager::init() { return initWithFolder(Folders::library()); }

bool TrovDataManager::initWithFolder(const std::string& folder) {
  folder_ = folder;
  std::string error;
  if (!Folders::makeDirectories(folder_, &error)) std::fprintf(stderr, "cinderbramble: %s\n", error.c_str());
  removeStaleTemporaries(userFilePath());
  removeStaleTemporaries(userFilePath() + kBackupSuffix);
  removeStaleTemporaries(securityFilePath());
  createTempData();
  if (!fileExist() && !exists(userFilePath() + kBackupSuffix)) {
    createStoryData();
    createBeadData();
    createIngredientData();
    createGameData();
    save();
  } else if (!load() || !fileExist()) {
    // Defaults or the backup were taken: write them so user.dat is whole again.
    save();
  }
  return true;
}

std::string TrovDataManager::dataFilePassword() const {
  return Settings::current()->get(settings::kDataFilePassword);
}

float TrovDataManager::bundleVersion() {
  std::string v = BundleInfo::shortVersion();
  return std::strtof(v.c_str(), nullptr);
}

// ---------------------------------------------------------------- records

void TrovDataManager::createGameData() { game_ = trovDefaultGameData(bundleVersion()); }
void TrovDataManager::createStoryData() { story_ = trovDefaultStoryData(); }
void TrovDataManager::createBeadData() { bead_ = trovDefaultBeadData(); }
void TrovDataManager::createIngredientData() { ingredient_ = trovDefaultIngredientData(); }

void TrovDataManager::createTempData() {
  temp_ = TrovTempData();
  const std::string path = securityFilePath();
  if (exists(path)) {
    if (auto id = readSecurityFile(path, dataFilePassword())) {
      temp_.installID = *id;
      return;
    }
    // Without its identifier the old save cannot be opened either; both stay
    // on disk as damaged copies, and this install starts over.
    std::string kept = path + kDamagedSuffix;
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
      // Never written over: the new identifier lasts for this run only.
      std::fprintf(stderr, "cinderbramble: %s cannot be read nor moved aside (%s); left as it is\n", path.c_str(),
                   std::strerror(errno));
      temp_.installID = crypto::newUUIDString();
      return;
    }
    std::fprintf(stderr, "cinderbramble: %s cannot be read; kept as %s and a new identifier made\n", path.c_str(),
                 kept.c_str());
  }
  temp_.installID = crypto::newUUIDString();
  auto sealed = crypto::aes256Encrypt(reinterpret_cast<const uint8_t*>(temp_.installID.data()),
                                      temp_.installID.size(), crypto::keyFromPassword(dataFilePassword()));
  std::string error;
  if (!sealed || !writeFileDurably(path, sealed->data(), sealed->size(), {}, &error))
    std::fprintf(stderr, "cinderbramble: cannot write %s: %s\n", path.c_str(), error.c_str());
}

std::optional<std::string> TrovDataManager::readSecurityFile(const std::string& path, const std::string& password,
                                                            std::string* why) {
  AutoreleasePool pool;
  Data* file = Data::dataWithContentsOfFile(path, kMaxSecurityFileBytes);
  if (!file) {
    if (why) *why = "cannot be read";
    return std::nullopt;
  }
  Data* plain = crypto::AES256DecryptWithKey(file, password);
  if (!plain || plain->length() == 0) {
    if (why) *why = "cannot be decrypted with the data-file password";
    return std::nullopt;
  }
  // The identifier is also the save's key and the analytics user id: only
  // what this game writes is taken.
  std::string id(reinterpret_cast<const char*>(plain->bytes()), plain->length());
  if (!isInstallIdentifier(id)) {
    if (why) *why = "does not hold an install identifier";
    return std::nullopt;
  }
  return id;
}

bool TrovDataManager::isInstallIdentifier(std::string_view text) {
  constexpr std::string_view kForm = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  if (text.size() != kForm.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (kForm[i] == '-' ? c != '-' : !hex) return false;
  }
  return true;
}

void TrovDataManager::loadGameDataWithUnarchiver(KeyedUnarchiver& coder) {
  Fields f(coder);
  const float running = bundleVersion();
  TrovGameData g = trovDefaultGameData(running);
  const TrovGameData def = g;
  g.version = std::max(running, static_cast<float>(f.real("Version", running, 0, std::numeric_limits<float>::max())));
  g.gold = f.scrambled("Gold").value_or(def.gold);
  g.level = f.u32("Level", def.level);
  g.gameMode = f.u32("GameMode", def.gameMode, kTrovGameModeEnding);
  g.mapType = f.u32("MapType", def.mapType, kTrovMapMachine);
  g.volumn = static_cast<float>(f.real("Volumn", def.volumn, 0, 1));
  g.goldDoubler = f.flag("GoldDoubler", def.goldDoubler);
  for (size_t i = 0; i < kTrovStoredPurchaseCount; ++i)
    g.purchasedInApp[i] = f.flag(indexed("PurchasedInApp", i), false);
  g.didReviewWritten = f.flag("DidReviewWritten", def.didReviewWritten);
  g.didSeenTutorial = f.flag("DidSeenTutorial", def.didSeenTutorial);
  g.didSeenStoryTouchHand = f.flag("DidSeenStoryTouchHand", def.didSeenStoryTouchHand);
  g.didSeenBossMobs = f.flag("DidSeenBossMobs", def.didSeenBossMobs);
  g.didSeenBossAlert = f.flag("DidSeenBossAlert", def.didSeenBossAlert);
  g.didSeenStarAlert = f.flag("didSeenStarAlert", def.didSeenStarAlert);
  g.infinity.enabled = f.flag("Infinity_Enabled", def.infinity.enabled);
  g.infinity.openAlert = f.flag("Infinity_OpenAlert", def.infinity.openAlert);
  g.infinity.recordHigh = f.scrambled("Infinity_RecordHigh").value_or(def.infinity.recordHigh);
  g.infinity.egg = f.scrambled("Infinity_Egg").value_or(def.infinity.egg);
  g.backlight.check = f.flag("Backlight_Check", def.backlight.check);
  g.backlight.level = static_cast<float>(f.real("Backlight_Level", def.backlight.level, 0, 1));
  g.backlight.timeInterval = f.real("Backlight_TimeInterval", def.backlight.timeInterval,
                                    -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  uint32_t height = f.scrambled("SkewerHeight").value_or(0);
  g.skewer.height = height > uint32_t(INT32_MAX) ? def.skewer.height : static_cast<int32_t>(height);
  g.skewer.stackedCount = static_cast<int32_t>(f.count("SkewerStackedCount", 0, 0, INT32_MAX));
  g.skewer.filledCount =
      static_cast<int32_t>(f.count("SkewerFilledCount", 0, 0, static_cast<int64_t>(kTrovSkewerBufferSize)));
  for (size_t i = 0; i < kTrovSkewerBufferSize; ++i)
    g.skewer.buffer[i] = f.i32(indexed("SkewerBuffer", i), 0, 0, kTrovIngredientCount - 1);
  game_ = g;
}

void TrovDataManager::loadStoryDataWithUnarchiver(KeyedUnarchiver& coder) {
  Fields top(coder);
  TrovStoryData d = trovDefaultStoryData();
  d.selectedIndex = top.u32("Story_SelectedIndex", 0, kTrovStoryCount - 1);
  auto quests = top.dictionaries("Story", kTrovStoryCount);
  for (size_t q = 0; q < kTrovStoryCount; ++q) {
    if (!quests[q]) continue;
    Fields f(quests[q]);
    TrovStoryEntry& e = d.story[q];
    e.title = f.text("Title", e.title);
    e.rewardSend = f.flag("RewardSend", e.rewardSend);
    e.rewardGolds = f.flag("RewardGolds", e.rewardGolds);
    e.hintOpened = f.flag("HintOpened", e.hintOpened);
    e.rewardType = f.u32("RewardType", e.rewardType);
    e.rewardIndex = f.u32("RewardIndex", e.rewardIndex);
    e.hintPrice = f.u32("HintPrice", e.hintPrice);
    e.hintIndex = f.u32("HintIndex", e.hintIndex, kHintCount - 1);
    e.hintForceFailCount = f.u32("HintForceFailCount", e.hintForceFailCount);
    e.hintMaxFailCount = f.u32("HintMaxFailCount", e.hintMaxFailCount);
    e.hintFailCount = f.u32("HintFailCount", e.hintFailCount);
    e.hintRatio = f.u32("HintRatio", e.hintRatio);
    e.exIndex = f.u32("ExIndex", e.exIndex, kTrovExStoryCount - 1);
    e.exAbility = f.u32("ExAbility", e.exAbility, kTrovBeadCount - 1);
    auto extended = f.dictionaries("ExStory", kTrovExStoryCount);
    for (size_t k = 0; k < kTrovExStoryCount; ++k) {
      if (!extended[k]) continue;
      Fields x(extended[k]);
      TrovExStoryEntry& xe = e.exStory[k];
      xe.isUnlock = x.flag("IsUnlock", xe.isUnlock);
      xe.didSeenUnlock = x.flag("DidSeenUnlock", xe.didSeenUnlock);
      xe.starSend = x.flag("StarSend", xe.starSend);
      xe.starRewardGold = x.u32("StarRewardGold", xe.starRewardGold);
      xe.starMax = x.u32("StarMax", xe.starMax);
      xe.starAcquired = x.u32("StarAcquired", xe.starAcquired);
    }
  }
  story_ = d;
}

void TrovDataManager::loadBeadDataWithUnarchiver(KeyedUnarchiver& coder) {
  Fields top(coder);
  TrovBeadData d = trovDefaultBeadData();
  d.selectedIndex = top.u32("Bead_SelectedIndex", 0, kTrovBeadCount - 1);
  auto beads = top.dictionaries("Bead", kTrovBeadCount);
  for (size_t i = 0; i < kTrovBeadCount; ++i) {
    if (!beads[i]) continue;
    Fields f(beads[i]);
    d.bead[i].acquired = f.flag("Bead_Acquired", d.bead[i].acquired);
    d.bead[i].didUsed = f.flag("Bead_DidUsed", d.bead[i].didUsed);
    d.bead[i].signal = f.i32("Bead_Signal", d.bead[i].signal);
  }
  bead_ = d;
}

void TrovDataManager::loadIngredientDataWithUnarchiver(KeyedUnarchiver& coder) {
  Fields top(coder);
  TrovIngredientData d = trovDefaultIngredientData();
  d.selectedIndex = top.u32("Ingredient_SelectedIndex", 0, kTrovIngredientCount - 1);
  auto items = top.dictionaries("Ingredient", kTrovIngredientCount);
  for (size_t i = 0; i < kTrovIngredientCount; ++i) {
    if (!items[i]) continue;
    Fields f(items[i]);
    TrovIngredientEntry& e = d.ingredient[i];
    e.name = f.text("Name", e.name);
    e.didAcquired = f.flag("DidAcquired", e.didAcquired);
    e.didUsed = f.flag("DidUsed", e.didUsed);
    e.price = f.i32("Price", e.price, 0);
    e.addingHeight = f.i32("AddingHeight", e.addingHeight, 0);
  }
  ingredient_ = d;
}

void TrovDataManager::saveGameDataWithArchiver(Coder& c) const {
  const TrovGameData& g = game_;
  c.encodeFloat(g.version, "Version");
  c.encodeInt64(g.gameMode, "GameMode");
  c.encodeInt64(g.mapType, "MapType");
  c.encodeObject(scrambledText(g.gold), "Gold");
  c.encodeInt64(g.level, "Level");
  c.encodeFloat(g.volumn, "Volumn");
  c.encodeBool(g.goldDoubler, "GoldDoubler");
  for (size_t i = 0; i < kTrovStoredPurchaseCount; ++i) c.encodeBool(g.purchasedInApp[i], indexed("PurchasedInApp", i));
  c.encodeBool(g.didReviewWritten, "DidReviewWritten");
  c.encodeBool(g.didSeenTutorial, "DidSeenTutorial");
  c.encodeBool(g.didSeenStoryTouchHand, "DidSeenStoryTouchHand");
  c.encodeBool(g.didSeenBossMobs, "DidSeenBossMobs");
  c.encodeBool(g.didSeenBossAlert, "DidSeenBossAlert");
  c.encodeBool(g.didSeenStarAlert, "didSeenStarAlert");
  c.encodeBool(g.infinity.enabled, "Infinity_Enabled");
  c.encodeBool(g.infinity.openAlert, "Infinity_OpenAlert");
  c.encodeObject(scrambledText(g.infinity.recordHigh), "Infinity_RecordHigh");
  c.encodeObject(scrambledText(g.infinity.egg), "Infinity_Egg");
  c.encodeBool(g.backlight.check, "Backlight_Check");
  c.encodeFloat(g.backlight.level, "Backlight_Level");
  c.encodeDouble(g.backlight.timeInterval, "Backlight_TimeInterval");
  c.encodeObject(scrambledText(static_cast<uint32_t>(std::max(g.skewer.height, 0))), "SkewerHeight");
  c.encodeInt64(g.skewer.stackedCount, "SkewerStackedCount");
  c.encodeInt64(g.skewer.filledCount, "SkewerFilledCount");
  for (size_t i = 0; i < kTrovSkewerBufferSize; ++i) c.encodeInt64(g.skewer.buffer[i], indexed("SkewerBuffer", i));
}

void TrovDataManager::saveStoryDataWithArchiver(Coder& c) const {
  c.encodeInt64(story_.selectedIndex, "Story_SelectedIndex");
  Array* quests = Array::arrayWithCapacity(kTrovStoryCount);
  for (const TrovStoryEntry& e : story_.story) {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(String::string(e.title), "Title");
    d->setObject(boolean(e.rewardSend), "RewardSend");
    d->setObject(boolean(e.rewardGolds), "RewardGolds");
    d->setObject(boolean(e.hintOpened), "HintOpened");
    d->setObject(integer(e.rewardType), "RewardType");
    d->setObject(integer(e.rewardIndex), "RewardIndex");
    d->setObject(integer(e.hintPrice), "HintPrice");
    d->setObject(integer(e.hintIndex), "HintIndex");
    d->setObject(integer(e.hintForceFailCount), "HintForceFailCount");
    d->setObject(integer(e.hintMaxFailCount), "HintMaxFailCount");
    d->setObject(integer(e.hintFailCount), "HintFailCount");
    d->setObject(integer(e.hintRatio), "HintRatio");
    d->setObject(integer(e.exIndex), "ExIndex");
    d->setObject(integer(e.exAbility), "ExAbility");
    Array* extended = Array::arrayWithCapacity(kTrovExStoryCount);
    for (const TrovExStoryEntry& x : e.exStory) {
      Dictionary* xd = Dictionary::dictionary();
      xd->setObject(boolean(x.isUnlock), "IsUnlock");
      xd->setObject(boolean(x.didSeenUnlock), "DidSeenUnlock");
      xd->setObject(boolean(x.starSend), "StarSend");
      xd->setObject(integer(x.starRewardGold), "StarRewardGold");
      xd->setObject(integer(x.starMax), "StarMax");
      xd->setObject(integer(x.starAcquired), "StarAcquired");
      extended->addObject(xd);
    }
    d->setObject(extended, "ExStory");
    quests->addObject(d);
  }
  c.encodeObject(quests, "Story");
}

void TrovDataManager::saveBeadDataWithArchiver(Coder& c) const {
  c.encodeInt64(bead_.selectedIndex, "Bead_SelectedIndex");
  Array* beads = Array::arrayWithCapacity(kTrovBeadCount);
  for (const TrovBeadEntry& b : bead_.bead) {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(boolean(b.acquired), "Bead_Acquired");
    d->setObject(boolean(b.didUsed), "Bead_DidUsed");
    d->setObject(integer(b.signal), "Bead_Signal");
    beads->addObject(d);
  }
  c.encodeObject(beads, "Bead");
}

void TrovDataManager::saveIngredientDataWithArchiver(Coder& c) const {
  c.encodeInt64(ingredient_.selectedIndex, "Ingredient_SelectedIndex");
  Array* items = Array::arrayWithCapacity(kTrovIngredientCount);
  for (const TrovIngredientEntry& e : ingredient_.ingredient) {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(String::string(e.name), "Name");
    d->setObject(boolean(e.didAcquired), "DidAcquired");
    d->setObject(boolean(e.didUsed), "DidUsed");
    d->setObject(integer(e.price), "Price");
    d->setObject(integer(e.addingHeight), "AddingHeight");
    items->addObject(d);
  }
  c.encodeObject(items, "Ingredient");
}

// ---------------------------------------------------------------- files

bool TrovDataManager::fileExist() const { return exists(userFilePath()); }

Data* TrovDataManager::archivedRecords() const {
  KeyedArchiver* archiver = KeyedArchiver::archiver();
  saveGameDataWithArchiver(*archiver);
  saveStoryDataWithArchiver(*archiver);
  saveBeadDataWithArchiver(*archiver);
  saveIngredientDataWithArchiver(*archiver);
  if (!archiver->finishEncoding()) return nullptr;
  return archiver->encodedData();
}

Data* TrovDataManager::sealedRecords() const {
  Data* plain = archivedRecords();
  return plain ? crypto::AES256EncryptWithKey(plain, temp_.installID, kUserFileKeyRule) : nullptr;
}

bool TrovDataManager::writeSealed(const Data* sealed) const {
  const std::string path = userFilePath();
  std::string error = "cannot encode the records";
  if (keepUserFileUnwritten_) error = path + " is damaged and could not be moved aside";
  else if (sealed && writeFileDurably(path, sealed->bytes(), sealed->length(), path + kBackupSuffix, &error))
    return true;
  std::fprintf(stderr, "cinderbramble: the game was not saved: %s\n", error.c_str());
  return false;
}

bool TrovDataManager::save() {
  waitForBackgroundSaves();
  AutoreleasePool pool;
  return writeSealed(sealedRecords());
}

void TrovDataManager::saveInBackground() {
  // The records are copied now (later changes go to a later save); the
  // archive, the encryption and the file with its syncs are the writer's.
  Ref<TrovDataManager> snapshot = adopt(new TrovDataManager());
  snapshot->folder_ = folder_;
  snapshot->game_ = game_;
  snapshot->story_ = story_;
  snapshot->bead_ = bead_;
  snapshot->ingredient_ = ingredient_;
  snapshot->temp_.installID = temp_.installID;
  snapshot->keepUserFileUnwritten_ = keepUserFileUnwritten_;
  std::random_device device;
  snapshot->salts_.emplace((static_cast<uint64_t>(device()) << 32) | device());
  if (!writer_) writer_ = std::make_unique<DispatchQueue>("cinderbramble.save");
  writer_->async([snapshot] { snapshot->writeSealed(snapshot->sealedRecords()); });
}

void TrovDataManager::waitForBackgroundSaves() {
  if (writer_) writer_->drain();
}

Data* TrovDataManager::decryptUserFile(const Data* file, const std::string& password) {
  if (!file) return nullptr;
  constexpr auto kOtherRule = kUserFileKeyRule == crypto::PasswordKeyRule::FirstBytes ? crypto::PasswordKeyRule::AllZero
                                                                                  : crypto::PasswordKeyRule::FirstBytes;
  for (auto rule : {kUserFileKeyRule, kOtherRule}) {
    Data* plain = crypto::AES256DecryptWithKey(file, password, rule);
    if (plain && plain->length() >= 8 && std::memcmp(plain->bytes(), kBinaryPlistMagic, 8) == 0) return plain;
  }
  return nullptr;
}

bool TrovDataManager::loadRecordsFromArchive(const uint8_t* bytes, size_t length) {
  AutoreleasePool pool;
  Ref<KeyedUnarchiver> u = adopt(new KeyedUnarchiver());
  if (!u->initForReadingWithBytes(bytes, length)) return false;
  loadGameDataWithUnarchiver(*u);
  loadStoryDataWithUnarchiver(*u);
  loadBeadDataWithUnarchiver(*u);
  loadIngredientDataWithUnarchiver(*u);
  u->finishDecoding();
  return true;
}

bool TrovDataManager::loadFromFile(const std::string& path, std::string* why) {
  AutoreleasePool pool;
  Data* file = Data::dataWithContentsOfFile(path, kMaxUserFileBytes);
  if (!file) {
    *why = "cannot be read";
    return false;
  }
  Data* plain = decryptUserFile(file, temp_.installID);
  if (!plain) {
    *why = "cannot be decrypted with this install's identifier";
    return false;
  }
  if (!loadRecordsFromArchive(plain->bytes(), plain->length())) {
    *why = "is not a saved game";
    return false;
  }
  return true;
}

bool TrovDataManager::keepDamagedFile(std::string* kept) {
  const std::string path = userFilePath();
  *kept = path + kDamagedSuffix;
  for (int i = 1; exists(*kept) && i < kMaxDamagedCopies; ++i) *kept = path + "." + std::to_string(i) + kDamagedSuffix;
  // Every name taken: an earlier kept copy is not replaced either.
  if (exists(*kept)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(path.c_str(), kept->c_str()) == 0;
}

bool TrovDataManager::load() {
  const std::string path = userFilePath();
  const std::string backup = path + kBackupSuffix;
  std::string why, message;
  if (fileExist()) {
    if (loadFromFile(path, &why)) return true;
    std::string kept;
    if (keepDamagedFile(&kept)) {
      message = path + " " + why + " (kept as " + kept + ")";
    } else {
      keepUserFileUnwritten_ = true;
      message = path + " " + why + " and cannot be moved aside (" + std::strerror(errno) + "); it is not saved over";
    }
  }
  std::string backupWhy;
  if (exists(backup) && loadFromFile(backup, &backupWhy)) {
    if (!message.empty()) std::fprintf(stderr, "cinderbramble: %s; using the previous save\n", message.c_str());
    return true;
  }
  if (message.empty()) message = path + " is missing and " + backup + " " + backupWhy;
  std::fprintf(stderr, "cinderbramble: %s; starting from a new game\n", message.c_str());
  createStoryData();
  createBeadData();
  createIngredientData();
  createGameData();
  return false;
}

void TrovDataManager::reset() {
  std::string id = std::move(temp_.installID);
  temp_ = TrovTempData();
  temp_.installID = std::move(id);
  createStoryData();
  createBeadData();
  createIngredientData();
  createGameData();
  save();
}

// ---------------------------------------------------------------- skewer

void TrovDataManager::stackTheCurrentIngredient() {
  TrovSkewerData& s = game_.skewer;
  uint32_t selected = std::min<uint32_t>(ingredient_.selectedIndex, kTrovIngredientCount - 1);
  int64_t height = int64_t(s.height) + ingredient_.ingredient[selected].addingHeight;
  s.height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT32_MAX));
  if (s.stackedCount < INT32_MAX) ++s.stackedCount;
  const int32_t size = static_cast<int32_t>(kTrovSkewerBufferSize);
  s.filledCount = std::clamp(s.filledCount, 0, size);
  if (s.filledCount < size) {
    s.buffer[static_cast<size_t>(s.filledCount++)] = static_cast<int32_t>(selected);
  } else {
    std::move(s.buffer.begin() + 1, s.buffer.end(), s.buffer.begin());
    s.buffer[kTrovSkewerBufferSize - 1] = static_cast<int32_t>(selected);
  }
}

bool TrovDataManager::isSkewerHeightPassed() const { return game_.skewer.height > kSkewerHeightPassed; }

// ---------------------------------------------------------------- story

void TrovDataManager::starInfoAtStoryDataItem(const TrovStoryEntry* entry, uint32_t* max, uint32_t* acquired) {
  if (!entry) return;
  for (const TrovExStoryEntry& x : entry->exStory) {
    if (max) *max += x.starMax;
    if (acquired) *acquired += x.starAcquired;
  }
}

bool TrovDataManager::isEnabledExtendedStory() const { return story_.story[kDragonStory].rewardSend; }

bool TrovDataManager::isAllMainStoryCleared() const {
  return std::all_of(story_.story.begin(), story_.story.begin() + kTrovMainStoryCount,
                     [](const TrovStoryEntry& e) { return e.rewardSend; });
}

bool TrovDataManager::isAllStoryCleared() const {
  return std::all_of(story_.story.begin(), story_.story.begin() + kTrovMainStoryCount,
                     [](const TrovStoryEntry& e) { return e.rewardGolds; });
}

bool TrovDataManager::isStoryOfCaptureTheBatsAtIndex(uint32_t index) { return index == 0 || index == 4 || index == 9; }

String* TrovDataManager::fullNameOfStory() const {
  if (game_.gameMode != kTrovGameModeStory) return nullptr;
  uint32_t selected = std::min<uint32_t>(story_.selectedIndex, kTrovStoryCount - 1);
  const TrovStoryEntry& e = story_.story[selected];
  std::string title = localizedString(e.title);
  if (selected == kDragonStory || !isEnabledExtendedStory()) return String::string("- " + title + " -");
  return String::string(title + " - " + formatWithNumber(localizedString(kExtendedStoryFormat), e.exIndex));
}

String* TrovDataManager::subNameOfStory() const {
  uint32_t selected = std::min<uint32_t>(story_.selectedIndex, kTrovStoryCount - 1);
  return String::string("- " + formatWithNumber(localizedString(kExtendedStoryFormat), story_.story[selected].exIndex) +
                        " -");
}

// ---------------------------------------------------------------- names and colours

String* TrovDataManager::rewardNameAtIndex(uint32_t index) {
  return index < kTrovBeadCount ? localized(kRewardNames[index]) : nullptr;
}

String* TrovDataManager::beadNameAtIndex(uint32_t index) {
  if (index == 0) return localized(kCommonBeadName);
  return rewardNameAtIndex(index);
}

String* TrovDataManager::hintNameAtHintIndex(uint32_t index) {
  if (index == kHintCount - 1) return localized(kLastHintName);
  return rewardNameAtIndex(index);
}

int TrovDataManager::beadIndexAtHintIndex(uint32_t index) { return index < kHintCount ? kBeadIndexOfHint[index] : -1; }

ccColor3B TrovDataManager::backlightColorAtRewardIndex(uint32_t index) {
  switch (index) {
    case 0:
    case 5: return ccc3(180, 255, 210);
    case 1: return ccc3(160, 220, 255);
    case 2: return ccc3(209, 159, 255);
    case 3: return ccc3(255, 195, 135);
    case 4: return ccc3(255, 231, 160);
    case 6: return ccc3(90, 255, 255);
    case 7: return ccc3(255, 145, 159);
    default: return ccc3(255, 255, 255);  // 1000 (the glaring cave) and anything else
  }
}

ccColor3B TrovDataManager::lightColorAtRewardIndex(uint32_t index) {
  switch (index) {
    case 0:
    case 5: return ccc3(210, 255, 150);
    case 1: return ccc3(72, 200, 255);
    case 2: return ccc3(190, 119, 255);
    case 3: return ccc3(255, 156, 60);
    case 4: return ccc3(255, 211, 80);
    case 6: return ccc3(150, 223, 255);
    case 7: return ccc3(255, 145, 159);
    case 1000: return ccc3(255, 255, 255);
    default: return ccc3(0, 0, 0);
  }
}

void TrovDataManager::colorOfIngredientParticle(CCParticleSystem* particle) const {
  struct Colors {
    ccColor4F start, startVar, end;
  };
  static const Colors kColors[kTrovIngredientCount] = {
      {{1.0f, 0.78f, 0.1f, 1.0f}, {0, 0.36f, 0, 0.24f}, {0.82f, 0.61f, 0.09f, 0.83f}},
      {{0.62f, 0.86f, 0.42f, 1.0f}, {0.53f, 0, 0.01f, 0.24f}, {0.65f, 0.75f, 0.19f, 0.83f}},
      {{0.94f, 0.49f, 0.23f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.75f, 0.18f, 0, 0.83f}},
      {{0.94f, 0.9f, 0.82f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.75f, 0.36f, 0.25f, 0.83f}},
      {{0.94f, 0.64f, 0.32f, 1.0f}, {0, 0.22f, 0, 0.24f}, {0.78f, 0.33f, 0.11f, 0.83f}},
      {{0.96f, 0.67f, 0.33f, 1.0f}, {0, 0.23f, 0, 0.24f}, {0.78f, 0.43f, 0.03f, 0.83f}},
      {{0.96f, 0.67f, 0.33f, 1.0f}, {0, 0.23f, 0, 0.24f}, {0.78f, 0.43f, 0.03f, 0.83f}},
      {{0.96f, 0.56f, 0.32f, 1.0f}, {0, 0.23f, 0, 0.24f}, {1.0f, 0.39f, 0.34f, 0.83f}},
      {{0.96f, 0.95f, 0.94f, 1.0f}, {0, 0.59f, 0, 0.24f}, {1.0f, 0.67f, 0.67f, 0.83f}},
  };
  if (!particle || ingredient_.selectedIndex >= kTrovIngredientCount) return;
  const Colors& c = kColors[ingredient_.selectedIndex];
  particle->setStartColor(c.start);
  particle->setStartColorVar(c.startVar);
  particle->setEndColor(c.end);
  particle->setEndColorVar(ccc4f(0, 0, 0, 0.35f));
}

// ---------------------------------------------------------------- scrambled numbers

std::string TrovDataManager::scrambleNumber(uint32_t n, uint32_t a, uint32_t b, uint32_t c) {
  std::string s = std::to_string(n);
  std::string low = s;
  uint64_t mid = 0;
  if (s.size() >= 3) {
    low = s.substr(s.size() - 2);
    mid = uint64_t(n / 100) * 9;
  }
  return std::to_string(low.size() < 2 ? 1 : 2) + std::to_string(a) + std::to_string(mid) + std::to_string(b) + low +
         std::to_string(c);
}

uint32_t TrovDataManager::unscrambleNumber(std::string_view t) {
  constexpr size_t kHead = 5, kTail = 5, kB = 3;
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return 0;
  size_t k = static_cast<size_t>(t[0] - '0');
  if (k != 1 && k != 2) return 0;
  if (t.size() < kHead + kTail + kB + k) return 0;
  std::string_view rest = t.substr(kHead, t.size() - kHead - kTail);
  std::string_view lowText = rest.substr(rest.size() - k);
  std::string_view midText = rest.substr(0, rest.size() - k - kB);
  uint64_t low = 0, mid = 0;
  for (char ch : lowText) low = low * 10 + static_cast<uint64_t>(ch - '0');
  // An edited middle part can be any length: more digits than a stored value
  // ever has is an edit, and reads as 0 like any failed check.
  if (midText.size() > 12) return 0;
  for (char ch : midText) mid = mid * 10 + static_cast<uint64_t>(ch - '0');
  uint64_t v = mid * 100;
  if (v % 9 != 0) return 0;
  uint64_t result = low + v / 9;
  return result > UINT32_MAX ? 0 : static_cast<uint32_t>(result);
}

String* TrovDataManager::encryptToStringWithNumber(uint32_t number) {
  uint32_t a = TrovCommonUtil::randWithMinValue(1000, 9999);
  uint32_t b = TrovCommonUtil::randWithMinValue(100, 999);
  uint32_t c = TrovCommonUtil::randWithMinValue(10000, 99999);
  return String::string(scrambleNumber(number, a, b, c));
}

String* TrovDataManager::scrambledText(uint32_t number) const {
  if (!salts_) return encryptToStringWithNumber(number);
  auto in = [this](uint32_t min, uint32_t max) { return min + salts_->uniform(max - min + 1); };
  const uint32_t a = in(1000, 9999);
  const uint32_t b = in(100, 999);
  const uint32_t c = in(10000, 99999);
  return String::string(scrambleNumber(number, a, b, c));
}

uint32_t TrovDataManager::decryptToNumberWithString(const String* text) {
  return text ? unscrambleNumber(text->str()) : 0;
}

}  // namespace cb
