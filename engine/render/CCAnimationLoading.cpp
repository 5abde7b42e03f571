// The parts of frame animations that need sprite frames, textures and the
// sprite-frame cache (declared with the animation classes in engine/core).
#include "engine/core/CCAnimation.h"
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
constexpr unsigned kDefaultLoops = 1;
}  // namespace

void CCAnimation::addSpriteFrameWithFilename(const std::string& filename) {
  CCTextureCache* textures = CCTextureCache::sharedTextureCache();
  CCTexture2D* texture = textures ? textures->addImage(filename) : nullptr;
  CGRect rect = CGRectZero;
  if (texture) rect.size = texture->contentSize();
  addSpriteFrame(CCSpriteFrame::frameWithTexture(texture, rect));
}

void CCAnimation::addSpriteFrameWithTexture(CCTexture2D* texture, const CGRect& rect) {
  addSpriteFrame(CCSpriteFrame::frameWithTexture(texture, rect));
}

void CCAnimationCache::addAnimationsWithFile(const std::string& plist) {
  addAnimationsWithDictionary(detail::dictionaryWithContentsOfResource(plist, nullptr));
}

void CCAnimationCache::addAnimationsWithDictionary(Dictionary* dictionary) {
  if (!dictionary) return;
  auto* animations = dictionary->get<Dictionary>("animations");
  if (!animations) return;

  int format = kDefaultAnimationFormat;
  if (auto* properties = dictionary->get<Dictionary>("properties")) {
    // Present but without a format reads as 0: the sheets load, no animation does.
    format = intOf(properties->objectForKey("format"));
    if (auto* sheets = properties->get<Array>("spritesheets")) {
      CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
      for (const Ref<Object>& sheet : *sheets) {
        if (auto* name = dynamic_cast<String*>(sheet.get())) frames->addSpriteFramesWithFile(name->str());
      }
    }
  }
  if (format == 1) {
    parseVersion1(animations);
  } else if (format == 2) {
    parseVersion2(animations);
  }
}

void CCAnimationCache::parseVersion1(Dictionary* animations) {
  if (!animations) return;
  CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
  for (const Dictionary::Entry& entry : *animations) {
    auto* name = dynamic_cast<String*>(entry.key.get());
    auto* description = dynamic_cast<Dictionary*>(entry.value.get());
    if (!name || !description) continue;
    auto* frameNames = description->get<Array>("frames");
    if (!frameNames) continue;
    const float delay = floatOf(description->objectForKey("delay"));

    Ref<Array> frames = adopt(new Array());
    for (const Ref<Object>& frameName : *frameNames) {
      auto* spriteFrameName = dynamic_cast<String*>(frameName.get());
      CCSpriteFrame* spriteFrame = spriteFrameName ? frameCache->spriteFrameByName(spriteFrameName->str()) : nullptr;
      if (!spriteFrame) continue;
      Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
      if (frame->initWithSpriteFrame(spriteFrame, 1.0f, nullptr)) frames->addObject(frame);
    }
    if (frames->count() == 0) continue;
    addAnimation(CCAnimation::animationWithAnimationFrames(frames, delay, kDefaultLoops), name->str());
  }
}

void CCAnimationCache::parseVersion2(Dictionary* animations) {
  if (!animations) return;
  CCSpriteFrameCache* frameCache = CCSpriteFrameCache::sharedSpriteFrameCache();
  for (const Dictionary::Entry& entry : *animations) {
    auto* name = dynamic_cast<String*>(entry.key.get());
    auto* description = dynamic_cast<Dictionary*>(entry.value.get());
    if (!name || !description) continue;
    auto* frameDescriptions = description->get<Array>("frames");
    if (!frameDescriptions) continue;
    Object* loopsValue = description->objectForKey("loops");
    const unsigned loops = loopsValue ? static_cast<unsigned>(intOf(loopsValue)) : kDefaultLoops;
    const bool restoreOriginalFrame = boolOf(description->objectForKey("restoreOriginalFrame"));
    const float delayPerUnit = floatOf(description->objectForKey("delayPerUnit"));

    Ref<Array> frames = adopt(new Array());
    for (const Ref<Object>& o : *frameDescriptions) {
      auto* frameDescription = dynamic_cast<Dictionary*>(o.get());
      if (!frameDescription) continue;
      auto* spriteFrameName = frameDescription->get<String>("spriteframe");
      CCSpriteFrame* spriteFrame = spriteFrameName ? frameCache->spriteFrameByName(spriteFrameName->str()) : nullptr;
      if (!spriteFrame) continue;
      Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
      if (frame->initWithSpriteFrame(spriteFrame, floatOf(frameDescription->objectForKey("delayUnits")),
                                     frameDescription->get<Dictionary>("notification")))
        frames->addObject(frame);
    }
    // Stored even when every frame was left out.
    Ref<CCAnimation> animation = adopt(new CCAnimation());
    if (!animation->initWithAnimationFrames(frames, delayPerUnit, loops)) continue;
    animation->setRestoreOriginalFrame(restoreOriginalFrame);
    addAnimation(animation, name->str());
  }
}

}  // namespace cb
