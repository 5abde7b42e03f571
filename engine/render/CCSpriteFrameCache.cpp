/*
 * Holds named sprite frames read from sprite-sheet property lists, plus aliases that map to frame
 * names, in one process-wide cache. Loading a sheet reads its dictionary and picks the texture,
 * either the one given or one derived from the sheet. It then reads each frame's geometry
 * according to the sheet's format and stores one frame per name, replacing any frame already under
 * that name. loadedFilenames_ records the sheets whose load succeeded so repeat loads are skipped.
 * Several removals clear or erase those records so that sheets can load again.
 */
#include "engine/render/CCSpriteFrameCache.h"

#include <cstdio>
#include <cstdlib>

#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "engine/render/detail/PlistValues.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

Ref<CCSpriteFrameCache>& sharedCache() {
  // Held in a function-local static; purgeSharedSpriteFrameCache drops it, and the next
  // sharedSpriteFrameCache call builds a fresh one.
  static Ref<CCSpriteFrameCache> cache;
  return cache;
}

using detail::boolOf;
using detail::floatOf;
using detail::intOf;
using detail::textOf;

// The sheet as a dictionary; nullptr when it is missing, damaged or not a
// dictionary.
Dictionary* readSheet(const std::string& plist) {
  std::string error;
  Dictionary* dict = detail::dictionaryWithContentsOfResource(plist, &error);
  if (!dict)
    std::fprintf(stderr, "CCSpriteFrameCache: cannot read sprite sheet %s: %s\n", plist.c_str(), error.c_str());
  return dict;
}

// The sheet's own texture: named in its metadata, else the sheet's name as a PNG.
std::string texturePathOfSheet(const std::string& plist, Dictionary* dict) {
  auto* metadata = dict->get<Dictionary>("metadata");
  if (auto* textureName = metadata ? metadata->get<String>("textureFileName") : nullptr)
    return path::appendingPathComponent(path::deletingLastPathComponent(plist), textureName->str());
  return path::appendingPathExtension(path::deletingPathExtension(plist), "png");
}

struct FrameGeometry {
  // In pixel units, since these values are passed to the pixel-valued frame initialiser.
  CGRect rect;
  bool rotated = false;
  CGPoint offset;
  CGSize originalSize;
};

FrameGeometry readFrame(Dictionary* frame, int format) {
  FrameGeometry g;
  // Formats 0 to 3 differ in key names and value encoding: format 0 stores separate numbers, and
  // the later ones store strings that the CG*FromString helpers parse. Any other value leaves the
  // geometry at its defaults; the caller rejects such formats before reaching here.
  switch (format) {
    case 0: {
      g.rect = CGRectMake(floatOf(frame->objectForKey("x")), floatOf(frame->objectForKey("y")),
                          floatOf(frame->objectForKey("width")), floatOf(frame->objectForKey("height")));
      g.offset = CGPointMake(floatOf(frame->objectForKey("offsetX")), floatOf(frame->objectForKey("offsetY")));
      // Some tools wrote negative untrimmed sizes; only the magnitude counts.
      const int w = std::abs(intOf(frame->objectForKey("originalWidth")));
      const int h = std::abs(intOf(frame->objectForKey("originalHeight")));
      g.originalSize = CGSizeMake(static_cast<float>(w), static_cast<float>(h));
      break;
    }
    case 1:
    case 2:
      g.rect = CGRectFromString(textOf(frame->objectForKey("frame")));
      // Of these two, only format 2 stores rotation; format 1 frames stay unrotated.
      if (format == 2) g.rotated = boolOf(frame->objectForKey("rotated"));
      g.offset = CGPointFromString(textOf(frame->objectForKey("offset")));
      g.originalSize = CGSizeFromString(textOf(frame->objectForKey("sourceSize")));
      break;
    case 3: {
      const CGSize spriteSize = CGSizeFromString(textOf(frame->objectForKey("spriteSize")));
      const CGRect textureRect = CGRectFromString(textOf(frame->objectForKey("textureRect")));
      // The rect takes its origin from textureRect but its size from spriteSize.
      g.rect = CGRectMake(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
      g.rotated = boolOf(frame->objectForKey("textureRotated"));
      g.offset = CGPointFromString(textOf(frame->objectForKey("spriteOffset")));
      g.originalSize = CGSizeFromString(textOf(frame->objectForKey("spriteSourceSize")));
      break;
    }
  }
  return g;
}

constexpr int kNewestSheetFormat = 3;

}  // namespace

CCSpriteFrameCache* CCSpriteFrameCache::sharedSpriteFrameCache() {
  Ref<CCSpriteFrameCache>& cache = sharedCache();
  if (!cache) {
    // If init fails, nothing is stored and nullptr is returned, and the next call tries again. The
    // purge hook is registered on each successful creation.
    Ref<CCSpriteFrameCache> made = adopt(new CCSpriteFrameCache());
    if (made->init()) {
      cache = made;
      CCDirector::registerCachePurge(CCCachePurge::SpriteFrameCache, [] { purgeSharedSpriteFrameCache(); });
    }
  }
  return cache.get();
}

void CCSpriteFrameCache::purgeSharedSpriteFrameCache() { sharedCache() = nullptr; }

bool CCSpriteFrameCache::init() {
  if (!Object::init()) return false;
  spriteFrames_ = adopt(new Dictionary());
  spriteFramesAliases_.clear();
  loadedFilenames_.clear();
  return true;
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
  if (loadedFilenames_.count(plist)) return;
  Dictionary* dict = readSheet(plist);
  if (!dict) return;
  // Passing a file name rather than a texture object makes every frame load its texture lazily
  // through the texture cache.
  if (addSpriteFramesWithDictionaryReference(dict, String::string(texturePathOfSheet(plist, dict))))
    loadedFilenames_.insert(plist);
}

void CCSpriteFrameCache::decodeTextureAhead(const std::string& plist) {
  // The sheet is read only to learn its texture path. No frames are added and the sheet is not
  // marked loaded, so a later addSpriteFramesWithFile reads it again.
  if (loadedFilenames_.count(plist)) return;
  if (Dictionary* dict = readSheet(plist)) CCTextureCache::decodeAhead({texturePathOfSheet(plist, dict)});
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFilename) {
  addSpriteFramesWithFileReference(plist, String::string(textureFilename));
}

void CCSpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture) {
  addSpriteFramesWithFileReference(plist, texture);
}

bool CCSpriteFrameCache::addSpriteFramesWithFileReference(const std::string& plist, Object* textureReference) {
  // A sheet already loaded counts as success and is not read again.
  if (loadedFilenames_.count(plist)) return true;
  Dictionary* dict = readSheet(plist);
  // Only sheets that were really read count as loaded, so a later attempt
  // (after the file appears or is repaired) reads it.
  if (!dict || !addSpriteFramesWithDictionaryReference(dict, textureReference)) return false;
  loadedFilenames_.insert(plist);
  return true;
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(Dictionary* dictionary, const std::string& textureFilename) {
  addSpriteFramesWithDictionaryReference(dictionary, String::string(textureFilename));
}

void CCSpriteFrameCache::addSpriteFramesWithDictionary(Dictionary* dictionary, CCTexture2D* texture) {
  addSpriteFramesWithDictionaryReference(dictionary, texture);
}

bool CCSpriteFrameCache::addSpriteFramesWithDictionaryReference(Dictionary* dictionary, Object* textureReference) {
  if (!dictionary) return false;
  auto* metadata = dictionary->get<Dictionary>("metadata");
  // A sheet without metadata is treated as format 0.
  const int format = metadata ? intOf(metadata->objectForKey("format")) : 0;
  if (format < 0 || format > kNewestSheetFormat) {
    // Frames of an unknown layout would carry meaningless geometry.
    std::fprintf(stderr, "CCSpriteFrameCache: sprite sheet format %d is not supported\n", format);
    return false;
  }
  auto* frames = dictionary->get<Dictionary>("frames");
  // A sheet with no frames dictionary still succeeds, so it gets marked as loaded.
  if (!frames) return true;

  // The reference is either a file name, whose frames load the texture lazily, or a texture
  // object. If it is neither, texture is null and the frames are made without a texture.
  auto* filename = dynamic_cast<String*>(textureReference);
  auto* texture = dynamic_cast<CCTexture2D*>(textureReference);
  for (const Dictionary::Entry& entry : *frames) {
    auto* name = dynamic_cast<String*>(entry.key.get());
    auto* frameDict = dynamic_cast<Dictionary*>(entry.value.get());
    // Entries whose key is not a string or whose value is not a dictionary are skipped silently.
    if (!name || !frameDict) continue;

    const FrameGeometry g = readFrame(frameDict, format);
    if (format == 3) {
      if (auto* aliases = frameDict->get<Array>("aliases")) {
        for (const Ref<Object>& alias : *aliases) {
          if (auto* aliasName = dynamic_cast<String*>(alias.get()))
            spriteFramesAliases_[aliasName->str()] = name->str();
        }
      }
    }
    Ref<CCSpriteFrame> frame = adopt(new CCSpriteFrame());
    const bool made = filename
                          ? frame->initWithTextureFilename(filename->str(), g.rect, g.rotated, g.offset, g.originalSize)
                          : frame->initWithTexture(texture, g.rect, g.rotated, g.offset, g.originalSize);
    // setObject replaces any frame already stored under the name, including one loaded from
    // another sheet.
    if (made) spriteFrames_->setObject(frame, name->str());
  }
  return true;
}

void CCSpriteFrameCache::addSpriteFrame(CCSpriteFrame* frame, const std::string& name) {
  if (frame) spriteFrames_->setObject(frame, name);
}

CCSpriteFrame* CCSpriteFrameCache::spriteFrameByName(const std::string& name) const {
  // A real frame name wins over an alias with the same spelling.
  if (auto* frame = spriteFrames_->get<CCSpriteFrame>(name)) return frame;
  auto alias = spriteFramesAliases_.find(name);
  return alias == spriteFramesAliases_.end() ? nullptr : spriteFrames_->get<CCSpriteFrame>(alias->second);
}

void CCSpriteFrameCache::removeSpriteFrames() {
  spriteFrames_->removeAllObjects();
  spriteFramesAliases_.clear();
  loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeUnusedSpriteFrames() {
  std::vector<std::string> unused;
  for (const Dictionary::Entry& entry : *spriteFrames_) {
    // The entry's own reference is the cache's.
    if (entry.value->retainCount() == 1) unused.push_back(entry.key->description());
  }
  if (unused.empty()) return;
  // Names are gathered first and removed after the loop, so the dictionary is not changed while it
  // is being iterated. loadedFilenames_ is cleared so that trimmed sheets can load again.
  removeSpriteFramesForKeys(unused);
  loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
  auto alias = spriteFramesAliases_.find(name);
  // An alias removes the frame it points to and that alias only; other aliases of the same frame
  // remain and then find nothing.
  if (alias != spriteFramesAliases_.end()) {
    spriteFrames_->removeObjectForKey(alias->second);
    spriteFramesAliases_.erase(alias);
  } else {
    spriteFrames_->removeObjectForKey(name);
  }
  // Any sheet may now be missing a frame: let it load again.
  loadedFilenames_.clear();
}

void CCSpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
  // A sheet that cannot be read removes no frames, but its loaded record is still erased.
  removeSpriteFramesFromDictionary(readSheet(plist));
  loadedFilenames_.erase(plist);
}

void CCSpriteFrameCache::removeSpriteFramesFromDictionary(Dictionary* dictionary) {
  if (!dictionary) return;
  auto* frames = dictionary->get<Dictionary>("frames");
  if (!frames) return;
  std::vector<std::string> names;
  for (const Dictionary::Entry& entry : *frames) {
    auto* name = dynamic_cast<String*>(entry.key.get());
    // Only names still in the cache are gathered; aliases from the sheet are kept.
    if (name && spriteFrames_->objectForKey(name->str())) names.push_back(name->str());
  }
  removeSpriteFramesForKeys(names);
}

void CCSpriteFrameCache::removeSpriteFramesFromTexture(CCTexture2D* texture) {
  // Frames whose texture cannot be loaded also answer nullptr; they are not
  // "of" a missing texture.
  if (!texture) return;
  std::vector<std::string> names;
  for (const Dictionary::Entry& entry : *spriteFrames_) {
    auto* frame = dynamic_cast<CCSpriteFrame*>(entry.value.get());
    // Frames bound by file name are looked up here through the texture cache, and they match when
    // the cache returns this same texture object.
    if (frame && frame->texture() == texture) names.push_back(entry.key->description());
  }
  removeSpriteFramesForKeys(names);
}

void CCSpriteFrameCache::removeSpriteFramesForKeys(const std::vector<std::string>& names) {
  for (const std::string& name : names) spriteFrames_->removeObjectForKey(name);
}

std::string CCSpriteFrameCache::description() const {
  char buf[128];
  // The count is cast to unsigned long to match %lu; snprintf cuts the text at 128 bytes.
  std::snprintf(buf, sizeof buf, "<%s = %p | num of sprite frames =  %lu>", className(), static_cast<const void*>(this),
                static_cast<unsigned long>(spriteFrames_->count()));
  return buf;
}

}  // namespace cb
