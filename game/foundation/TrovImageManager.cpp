/*
 * Decides once whether to use the high-resolution art, from the screen scale and the machine name,
 * and keeps the answer in the shared services. It maps sheet names to their "-HD" variants when
 * the screen and that flag both allow, and loads and unloads sprite sheets in the frame cache. The
 * main sheets are added by prepareMainImage. prepareGameImage adds a mode sheet plus the map and
 * bead sheets. prepareEndingImage swaps the map and boss sheets for the cloud sheet, and
 * releaseGameImage removes them all.
 */
#include "game/foundation/TrovImageManager.h"

#include <sys/utsname.h>

#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/Image.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovServices.h"
#include "platform/app/Screen.h"
#include "platform/foundation/ResourceBundle.h"

namespace cb {

namespace {

const char* const kMapSheets[] = {"Red.plist", "Ice.plist", "Forest.plist", "Fire.plist", "Machine.plist"};

}  // namespace

// init always succeeds, so the slot is always filled on the first prepare.
TrovImageManager* TrovImageManager::prepare() {
  TrovServices& services = TrovServices::current();
  return services.prepareOnce(services.images, [](Ref<TrovImageManager>& slot) {
    Ref<TrovImageManager> m = adopt(new TrovImageManager());
    if (m->init()) slot = m;
  });
}

TrovImageManager* TrovImageManager::im() { return TrovServices::current().images.get(); }

void TrovImageManager::purge() { TrovServices::current().clearImages(); }

// The flag is kept in the services rather than in the manager, and convertFileName reads it from
// there.
bool TrovImageManager::init() {
  TrovServices::current().retina = retinaFor(app::Screen::main().scale(), platform());
  return true;
}

bool TrovImageManager::isRetinaSupported() const { return TrovServices::current().retina; }

// The scale is compared exactly against 1.0. On a scale of 2, the machine "iPhone3,1" gives false
// by its prefix, while "iPhone4,1" gives true.
bool TrovImageManager::retinaFor(float screenScale, const std::string& machine) {
  if (screenScale == 1.0f) return false;
  // Two early retina devices were too slow for the large art.
  if (machine.size() >= 7 && machine.compare(0, 7, "iPhone3") == 0) return false;
  if (machine.size() >= 5 && machine.compare(0, 5, "iPod4") == 0) return false;
  return true;
}

// An empty name is returned when uname fails; no prefix then matches, so retinaFor decides by the
// scale alone.
std::string TrovImageManager::platform() {
  utsname u{};
  if (uname(&u) != 0) return "";
  return u.machine;
}

// A machine name that is not in the table is returned unchanged.
std::string TrovImageManager::platformString(const std::string& m) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"iPhone1,1", "iPhone 1G"},      {"iPhone1,2", "iPhone 3G"},       {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},       {"iPhone3,3", "Verizon iPhone 4"}, {"iPhone4,1", "iPhone 4S"},
      {"iPod1,1", "iPod Touch 1G"},    {"iPod2,1", "iPod Touch 2G"},     {"iPod3,1", "iPod Touch 3G"},
      {"iPod4,1", "iPod Touch 4G"},    {"iPad1,1", "iPad"},              {"iPad2,1", "iPad 2 (WiFi)"},
      {"iPad2,2", "iPad 2 (GSM)"},     {"iPad2,3", "iPad 2 (CDMA)"},     {"i386", "Simulator"},
      {"x86_64", "Simulator"},
  };
  for (auto& [id, name] : kNames)
    if (m == id) return name;
  return m;
}

std::string TrovImageManager::convertFileName(const std::string& name) const {
  // The last dot splits; a name without one loses its last character, so
  // callers always pass names with an extension.
  size_t dot = name.rfind('.');
  std::string base, ext;
  if (dot == std::string::npos) {
    base = name.empty() ? name : name.substr(0, name.size() - 1);
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  // Both the scale and the stored flag must allow the high-resolution art: "Main.plist" becomes
  // "Main-HD.plist" on a retina screen and stays "Main.plist" otherwise.
  if (app::Screen::main().scale() > 1.0f && TrovServices::current().retina) return base + "-HD." + ext;
  return base + "." + ext;
}

// Returns nullptr when the bundle has no resource with the converted name.
Image* TrovImageManager::imageWithName(const std::string& name) const {
  auto path = ResourceBundle::mainBundle()->pathForResource(convertFileName(name), "", "");
  if (!path) return nullptr;
  return Image::imageWithContentsOfFile(*path);
}

void TrovImageManager::addSheet(const std::string& name) const {
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(convertFileName(name));
}

void TrovImageManager::removeSheet(const std::string& name) const {
  CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(convertFileName(name));
}

// Map types 0 to 4 index kMapSheets in order; any other type gets an empty name.
const char* TrovImageManager::sheetForMap(unsigned mapType) {
  return mapType < 5 ? kMapSheets[mapType] : "";
}

const char* TrovImageManager::sheetForBead(int bead) {
  switch (bead) {
    case kTrovBeadStraight: return "AbilityStraight.plist";
    case kTrovBeadMicro: return "AbilityMicro.plist";
    case kTrovBeadCrush: return "AbilityCrush.plist";
    case kTrovBeadDelay: return "AbilityDelay.plist";
    case kTrovBeadGhost: return "AbilityGhost.plist";
    case kTrovBeadDragon: return "AbilityDragon.plist";
    default: return "";
  }
}

// An empty name means no sheet, so these four methods skip unknown map or bead types.
void TrovImageManager::addSpriteFramesAtMapIndex(unsigned m) {
  if (*sheetForMap(m)) addSheet(sheetForMap(m));
}
void TrovImageManager::removeSpriteFramesAtMapIndex(unsigned m) {
  if (*sheetForMap(m)) removeSheet(sheetForMap(m));
}
void TrovImageManager::addSpriteFramesAtBeadIndex(int b) {
  if (*sheetForBead(b)) addSheet(sheetForBead(b));
}
void TrovImageManager::removeSpriteFramesAtBeadIndex(int b) {
  if (*sheetForBead(b)) removeSheet(sheetForBead(b));
}

namespace {
constexpr const char* kMainSheets[] = {"Main.plist", "Game.plist", "Outside.plist"};
}

void TrovImageManager::prepareMainImage() {
  for (const char* s : kMainSheets) addSheet(s);
}

// Uses the same converted names as prepareMainImage, so it is the same files the cache is asked to
// decode ahead.
void TrovImageManager::decodeMainImageAhead() const {
  for (const char* s : kMainSheets) CCSpriteFrameCache::sharedSpriteFrameCache()->decodeTextureAhead(convertFileName(s));
}

void TrovImageManager::releaseMainImage() {
  // Removes by frame name, which matches no frame: the menu's sheets stay
  // loaded during games (game screens draw some of their frames).
  CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrameByName(convertFileName("Main.plist"));
}

// The trailer mode loads only its own sheet. Other modes load one mode sheet (Boss for the nasty
// dragon quest, Star for other stories, Gold or Egg), then the map and bead sheets.
void TrovImageManager::prepareGameImage(const TrovSaveContext& c) {
  if (c.gameMode == kTrovGameModeTrailer) {
    addSheet("Trailer.plist");
    return;
  }
  if (c.gameMode == kTrovGameModeStory) addSheet(c.storyIndex == kTrovQuestNastyDragon ? "Boss.plist" : "Star.plist");
  else if (c.gameMode == kTrovGameModeArcade) addSheet("Gold.plist");
  else if (c.gameMode == kTrovGameModeInfinity) addSheet("Egg.plist");
  addSpriteFramesAtMapIndex(c.mapType);
  addSpriteFramesAtBeadIndex(c.beadIndex);
}

// The bead sheet stays loaded; releaseGameImage removes it later with the Cloud sheet.
void TrovImageManager::prepareEndingImage(const TrovSaveContext& c) {
  removeSpriteFramesAtMapIndex(c.mapType);
  removeSheet("Boss.plist");
  addSheet("Cloud.plist");
}

// Every mode sheet is removed whatever the mode was, so the same context can be passed after a
// game or after its ending.
void TrovImageManager::releaseGameImage(const TrovSaveContext& c) {
  removeSpriteFramesAtMapIndex(c.mapType);
  removeSpriteFramesAtBeadIndex(c.beadIndex);
  for (const char* s : {"Gold.plist", "Boss.plist", "Star.plist", "Cloud.plist", "Egg.plist", "Trailer.plist"})
    removeSheet(s);
}

}  // namespace cb
