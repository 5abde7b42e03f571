// The shared store of sprite frames by name. Loads sprite-sheet property
// lists (formats 0 to 3, format 3 with aliases); frames from a sheet are bound
// to their texture by file name, so the image loads only when a sprite first
// asks for it.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTexture2D.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCSpriteFrameCache : public Object {
  CB_OBJECT(CCSpriteFrameCache)
 public:
  static CCSpriteFrameCache* sharedSpriteFrameCache();
  // Drops the shared cache; the next use makes a new, empty one.
  static void purgeSharedSpriteFrameCache();

  bool init() override;

  // A sheet by its property-list name, looked up with the device suffixes.
  // The texture is the metadata's "textureFileName" beside the sheet, or the
  // sheet's name with the extension "png". A sheet already loaded is skipped;
  // one that cannot be read is not counted as loaded.
  void addSpriteFramesWithFile(const std::string& plist);
  // Decodes the sheet's texture ahead (CCTextureCache::decodeAhead), before
  // any GL context exists; its frames are added later as usual.
  void decodeTextureAhead(const std::string& plist);
  void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFilename);
  // A nullptr texture makes frames without a texture.
  void addSpriteFramesWithFile(const std::string& plist, CCTexture2D* texture);
  void addSpriteFramesWithDictionary(Dictionary* dictionary, const std::string& textureFilename);
  void addSpriteFramesWithDictionary(Dictionary* dictionary, CCTexture2D* texture);
  // Replaces any frame of that name.
  void addSpriteFrame(CCSpriteFrame* frame, const std::string& name);

  // The frame by name, else by alias; nullptr when neither is known.
  CCSpriteFrame* spriteFrameByName(const std::string& name) const;

  // Removing all frames, one frame by name, or any unused frames forgets
  // which sheets were loaded, so they can be loaded again; removing by file
  // forgets that file only; removing by dictionary or texture forgets none.
  void removeSpriteFrames();
  // Frames held by nothing but the cache.
  void removeUnusedSpriteFrames();
  // A name or an alias; an alias goes too.
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFramesFromFile(const std::string& plist);
  // The sheet's frames; their aliases stay.
  void removeSpriteFramesFromDictionary(Dictionary* dictionary);
  // Lazily bound frames load their texture to be compared.
  void removeSpriteFramesFromTexture(CCTexture2D* texture);

  std::string description() const override;

 private:
  // The reference is a String (texture file name), a CCTexture2D, or
  // anything else for frames without a texture. False for a sheet that
  // cannot be read or has a format this cache does not know.
  bool addSpriteFramesWithFileReference(const std::string& plist, Object* textureReference);
  bool addSpriteFramesWithDictionaryReference(Dictionary* dictionary, Object* textureReference);
  void removeSpriteFramesForKeys(const std::vector<std::string>& names);

  Ref<Dictionary> spriteFrames_;
  std::unordered_map<std::string, std::string> spriteFramesAliases_;
  std::set<std::string> loadedFilenames_;
};

}  // namespace cb
