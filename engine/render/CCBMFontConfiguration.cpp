/*
 * Loads a bitmap-font description from a .fnt file through the BMFont parser and keeps one
 * configuration per file name in a dictionary created on first use. fontConfigLoadFile creates
 * that dictionary and registers fontConfigRemoveCache with the director's purges on its first call
 * only.
 */
#include "engine/render/CCBMFontConfiguration.h"

#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "engine/files/CCFileUtils.h"
#include "platform/foundation/Collections.h"

namespace cb {

namespace {

Ref<Dictionary>& configurations() {
  static Ref<Dictionary> cache;
  return cache;
}

}  // namespace

CCBMFontConfiguration* CCBMFontConfiguration::configurationWithFNTFile(const std::string& fntFile) {
  return createAutoreleased<CCBMFontConfiguration>(
      [&](CCBMFontConfiguration* c) { return c->initWithFNTfile(fntFile); });
}

bool CCBMFontConfiguration::initWithFNTfile(const std::string& fntFile) {
  std::string path = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(fntFile);
  std::string error;
  BMFontDescription parsed;
  // The file is parsed into a local, so a failure leaves font_ unchanged and is only reported on
  // stderr.
  if (!loadBMFontDescription(path, fntFile, parsed, &error)) {
    std::fprintf(stderr, "CCBMFontConfiguration: %s: %s\n", fntFile.c_str(), error.c_str());
    return false;
  }
  font_ = std::move(parsed);
  return true;
}

const BMFontDef* CCBMFontConfiguration::fontDef(uint32_t c) const {
  auto it = font_.fontDefs.find(c);
  // The pointer refers into font_'s map and lives as long as this configuration does.
  return it == font_.fontDefs.end() ? nullptr : &it->second;
}

std::string CCBMFontConfiguration::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | Glphys:%d Kernings:%d | Image = ", className(),
                static_cast<const void*>(this), static_cast<int>(glyphCount()), static_cast<int>(kerningCount()));
  return buf + atlasName() + ">";
}

CCBMFontConfiguration* fontConfigLoadFile(const std::string& fntFile) {
  Ref<Dictionary>& cache = configurations();
  if (!cache) {
    cache = Dictionary::dictionary();
    // Emptying the cache keeps the dictionary itself, so this registration runs only once.
    CCDirector::registerCachePurge(CCCachePurge::BitmapFontConfigurations, &fontConfigRemoveCache);
  }
  if (auto* found = cache->get<CCBMFontConfiguration>(fntFile)) return found;
  CCBMFontConfiguration* made = CCBMFontConfiguration::configurationWithFNTFile(fntFile);
  // A file that fails to load is not cached, so every later call tries to parse it again.
  if (made) cache->setObject(made, fntFile);
  return made;
}

void fontConfigRemoveCache() {
  if (configurations()) configurations()->removeAllObjects();
}

}  // namespace cb
