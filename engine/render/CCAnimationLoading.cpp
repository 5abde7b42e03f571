// The parts of frame animations that need sprite frames, textures and the
// sprite-frame cache.
#include <functional>

#include "engine/render/CCAnimation.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/detail/PlistValues.h"

namespace cb {

using detail::boolOf;
using detail::floatOf;
using detail::intOf;

namespace {
constexpr int kDefaultAnimationFormat = 1;  // files from before "properties" existed
// Format 1 animations always get one loop; format 2 uses this only when "loops" is absent.
constexpr unsigned kDefaultLoops = 1;

// Calls `read` with the name, the description and its "frames" array of every
// animation that has one.
void forEachAnimation(Dictionary* animations,
                      const std::function<void(const std::string&, Dictionary*, Array*)>& read) {
  if (!animations) return;
  // An entry is skipped without error when its key is not a string, its value is not a dictionary,
  // or it has no "frames" array, so one malformed animation does not stop the rest.
  for (const Dictionary::Entry& entry : *animations) {
    auto* name = dynamic_cast<String*>(entry.key.get());
    auto* description = dynamic_cast<Dictionary*>(entry.value.get());
    auto* frames = description ? description->get<Array>("frames") : nullptr;
    if (name && frames) read(name->str(), description, frames);
  }
}

// An autoreleased frame showing the named frame of the shared sprite-frame
// cache; nullptr when the name is unknown.
CCAnimationFrame* animationFrame(String* spriteFrameName, float delayUnits, Dictionary* userInfo) {
  // Frames are found only by name, so the sheet that defines them must already be in the shared
  // sprite-frame cache; this is why addAnimationsWithDictionary loads the listed sheets before it
  // parses anything.
  CCSpriteFrame* spriteFrame =
      spriteFrameName ? CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(spriteFrameName->str())
                      : nullptr;
  if (!spriteFrame) return nullptr;
  return createAutoreleased<CCAnimationFrame>(
      [&](CCAnimationFrame* f) { return f->initWithSpriteFrame(spriteFrame, delayUnits, userInfo); });
}
}  // namespace

void CCAnimation::addSpriteFrameWithFilename(const std::string& filename) {
  CCTextureCache* textures = CCTextureCache::sharedTextureCache();
  CCTexture2D* texture = textures ? textures->addImage(filename) : nullptr;
  // The frame covers the whole image, from the origin to the texture's content size; with no
  // texture the rectangle stays zero-sized.
  CGRect rect = CGRectZero;
  if (texture) rect.size = texture->contentSize();
  addSpriteFrame(CCSpriteFrame::frameWithTexture(texture, rect));
}

void CCAnimation::addSpriteFrameWithTexture(CCTexture2D* texture, const CGRect& rect) {
  addSpriteFrame(CCSpriteFrame::frameWithTexture(texture, rect));
}

void CCAnimationCache::addAnimationsWithFile(const std::string& plist) {
  // When the resource yields no dictionary, the next method returns at once.
  addAnimationsWithDictionary(detail::dictionaryWithContentsOfResource(plist, nullptr));
}

void CCAnimationCache::addAnimationsWithDictionary(Dictionary* dictionary) {
  if (!dictionary) return;
  auto* animations = dictionary->get<Dictionary>("animations");
  if (!animations) return;

  // A file without a "properties" dictionary is read as format 1.
  int format = kDefaultAnimationFormat;
  if (auto* properties = dictionary->get<Dictionary>("properties")) {
    // Present but without a format reads as 0: the sheets load, no animation does.
    format = intOf(properties->objectForKey("format"));
    // The sheets go into the shared sprite-frame cache before either parser runs, because both
    // parsers look their frames up there by name. Entries that are not strings are ignored.
    if (auto* sheets = properties->get<Array>("spritesheets")) {
      CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
      for (const Ref<Object>& sheet : *sheets) {
        if (auto* name = dynamic_cast<String*>(sheet.get())) frames->addSpriteFramesWithFile(name->str());
      }
    }
  }
  // Any other format parses nothing, even though the listed sheets have already been loaded.
  if (format == 1) {
    parseVersion1(animations);
  } else if (format == 2) {
    parseVersion2(animations);
  }
}

void CCAnimationCache::parseVersion1(Dictionary* animations) {
  forEachAnimation(animations, [this](const std::string& name, Dictionary* description, Array* frameNames) {
    // In format 1, "delay" becomes the animation's delay per unit and every frame counts as one
    // unit, so each frame lasts exactly one delay.
    const float delay = floatOf(description->objectForKey("delay"));
    Ref<Array> frames = adopt(new Array());
    for (const Ref<Object>& frameName : *frameNames) {
      // Entries that are not strings and names missing from the cache drop out; the remaining
      // frames keep their order.
      if (CCAnimationFrame* frame = animationFrame(dynamic_cast<String*>(frameName.get()), 1.0f, nullptr))
        frames->addObject(frame);
    }
    // Unlike format 2, an animation whose frames all dropped out is not stored at all.
    if (frames->count() == 0) return;
    addAnimation(CCAnimation::animationWithAnimationFrames(frames, delay, kDefaultLoops), name);
  });
}

void CCAnimationCache::parseVersion2(Dictionary* animations) {
  forEachAnimation(animations, [this](const std::string& name, Dictionary* description, Array* frameDescriptions) {
    // When "loops" is absent the count is one; when it is present it is read as an integer and
    // cast to unsigned.
    Object* loopsValue = description->objectForKey("loops");
    const unsigned loops = loopsValue ? static_cast<unsigned>(intOf(loopsValue)) : kDefaultLoops;
    const bool restoreOriginalFrame = boolOf(description->objectForKey("restoreOriginalFrame"));
    const float delayPerUnit = floatOf(description->objectForKey("delayPerUnit"));

    Ref<Array> frames = adopt(new Array());
    // Frame entries that are not dictionaries are skipped.
    for (const Ref<Object>& o : *frameDescriptions) {
      auto* frameDescription = dynamic_cast<Dictionary*>(o.get());
      if (!frameDescription) continue;
      // Each frame's "delayUnits" multiplies the animation's delay per unit for that frame, and
      // its "notification" dictionary becomes the frame's user info.
      if (CCAnimationFrame* frame = animationFrame(frameDescription->get<String>("spriteframe"),
                                                   floatOf(frameDescription->objectForKey("delayUnits")),
                                                   frameDescription->get<Dictionary>("notification")))
        frames->addObject(frame);
    }
    // Stored even when every frame was left out.
    Ref<CCAnimation> animation = adopt(new CCAnimation());
    // Only a failed initialisation keeps the animation out of the cache.
    if (!animation->initWithAnimationFrames(frames, delayPerUnit, loops)) return;
    animation->setRestoreOriginalFrame(restoreOriginalFrame);
    addAnimation(animation, name);
  });
}

}  // namespace cb
