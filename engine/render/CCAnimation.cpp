/*
 * Implements animation frames, animations and the shared animation cache. A frame pairs a
 * sprite-frame object with a number of delay units and optional user info; an animation holds
 * frames in order with a running sum of their units, which duration() multiplies by the delay per
 * unit. The cache is made on first use, keeps animations by name in a dictionary and registers
 * with the director so a cache purge drops it.
 */
#include "engine/render/CCAnimation.h"

#include <cstdio>

#include "engine/scene/CCDirector.h"

namespace cb {

namespace {
// Holds the cache's own reference; null before first use and after a purge.
CCAnimationCache* sharedCache = nullptr;
}

bool CCAnimationFrame::initWithSpriteFrame(Object* spriteFrame, float delayUnits, Dictionary* userInfo) {
  if (!Object::init()) return false;
  setSpriteFrame(spriteFrame);
  setDelayUnits(delayUnits);
  setUserInfo(userInfo);
  return true;
}

CCAnimationFrame* CCAnimationFrame::copy() const {
  // The sprite frame stays shared unless its copy returns an object.
  Ref<Object> frame = spriteFrame_;
  if (spriteFrame_) {
    if (Object* c = spriteFrame_->copy()) frame = adopt(c);
  }
  Ref<Dictionary> info = userInfo_ ? adopt(static_cast<Dictionary*>(userInfo_->copy())) : nullptr;
  Ref<CCAnimationFrame> c = adopt(new CCAnimationFrame());
  if (!c->initWithSpriteFrame(frame, delayUnits_, info)) return nullptr;
  // detach hands the only reference to the caller, who owns the copy.
  return c.detach();
}

std::string CCAnimationFrame::description() const {
  // snprintf cuts the text to fit 160 bytes, ending the string either way.
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%s = %p | SpriteFrame = %p, delayUnits = %0.2f >", className(),
                static_cast<const void*>(this), static_cast<const void*>(spriteFrame_.get()),
                static_cast<double>(delayUnits_));
  return buf;
}

CCAnimation* CCAnimation::animation() { return createAutoreleased<CCAnimation>(); }

CCAnimation* CCAnimation::animationWithSpriteFrames(Array* spriteFrames, float delay) {
  return createAutoreleased<CCAnimation>([&](CCAnimation* a) { return a->initWithSpriteFrames(spriteFrames, delay); });
}

CCAnimation* CCAnimation::animationWithAnimationFrames(Array* frames, float delayPerUnit, unsigned loops) {
  return createAutoreleased<CCAnimation>(
      [&](CCAnimation* a) { return a->initWithAnimationFrames(frames, delayPerUnit, loops); });
}

// An empty animation of one loop with no delay.
bool CCAnimation::init() { return initWithSpriteFrames(nullptr, 0); }

bool CCAnimation::initWithSpriteFrames(Array* spriteFrames, float delay) {
  if (!Object::init()) return false;
  // One loop here; initWithAnimationFrames takes the count from the caller.
  loops_ = 1;
  delayPerUnit_ = delay;
  restoreOriginalFrame_ = false;
  frames_ = adopt(new Array());
  totalDelayUnits_ = 0;
  if (spriteFrames) {
    // 5 sprite frames at delay 0.1 give 5 units and a 0.5-second loop.
    for (const Ref<Object>& spriteFrame : *spriteFrames) addSpriteFrame(spriteFrame.get());
  }
  return true;
}

bool CCAnimation::initWithAnimationFrames(Array* frames, float delayPerUnit, unsigned loops) {
  if (!Object::init()) return false;
  delayPerUnit_ = delayPerUnit;
  loops_ = loops;
  restoreOriginalFrame_ = false;
  frames_ = adopt(new Array());
  totalDelayUnits_ = 0;
  if (frames) {
    for (const Ref<Object>& o : *frames) {
      frames_->addObject(o.get());
      // Entries that are not CCAnimationFrame are kept but add no units.
      if (auto* frame = dynamic_cast<CCAnimationFrame*>(o.get())) totalDelayUnits_ += frame->delayUnits();
    }
  }
  return true;
}

CCAnimation* CCAnimation::copy() const {
  Ref<CCAnimation> c = adopt(new CCAnimation());
  // The copy gets its own array holding the same frame objects, so adding frames to one list
  // leaves the other as it was.
  if (!c->initWithAnimationFrames(frames_, delayPerUnit_, loops_)) return nullptr;
  c->setRestoreOriginalFrame(restoreOriginalFrame_);
  return c.detach();
}

void CCAnimation::addSpriteFrame(Object* spriteFrame) {
  Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
  // A frame that fails to init adds nothing and leaves the total as it was.
  if (!frame->initWithSpriteFrame(spriteFrame, 1.0f, nullptr)) return;
  // frames_ can be null after setFrames(nullptr); a fresh array is made.
  if (!frames_) frames_ = adopt(new Array());
  frames_->addObject(frame);
  // One unit per frame added here; setFrames does not recompute the sum.
  totalDelayUnits_ += 1;
}

std::string CCAnimation::description() const {
  char buf[192];
  std::snprintf(buf, sizeof buf, "<%s = %p | frames=%lu, totalDelayUnits=%f, delayPerUnit=%f, loops=%lu>", className(),
                static_cast<const void*>(this), static_cast<unsigned long>(frames_ ? frames_->count() : 0),
                static_cast<double>(totalDelayUnits_), static_cast<double>(delayPerUnit_),
                static_cast<unsigned long>(loops_));
  return buf;
}

CCAnimationCache* CCAnimationCache::sharedAnimationCache() {
  if (!sharedCache) {
    Ref<CCAnimationCache> cache = adopt(new CCAnimationCache());
    cache->init();
    // After detach the static pointer holds the cache's only reference.
    sharedCache = cache.detach();
    // Registration happens on each creation, so a cache made again after a purge registers again.
    CCDirector::registerCachePurge(CCCachePurge::AnimationCache, [] { purgeSharedAnimationCache(); });
  }
  return sharedCache;
}

void CCAnimationCache::purgeSharedAnimationCache() {
  CCAnimationCache* old = sharedCache;
  // The pointer is cleared before release, so code run during the release finds no cache.
  sharedCache = nullptr;
  if (old) old->release();
}

bool CCAnimationCache::init() {
  if (!Object::init()) return false;
  animations_ = adopt(new Dictionary());
  return true;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const std::string& name) {
  // Null animations are ignored.
  if (animation) animations_->setObject(animation, name);
}

void CCAnimationCache::removeAnimationByName(const std::string& name) { animations_->removeObjectForKey(name); }

CCAnimation* CCAnimationCache::animationByName(const std::string& name) const {
  return animations_->get<CCAnimation>(name);
}

std::string CCAnimationCache::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | num of animations =  %lu>", className(), static_cast<const void*>(this),
                static_cast<unsigned long>(animations_ ? animations_->count() : 0));
  return buf;
}

}  // namespace cb
