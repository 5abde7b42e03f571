/*
 * Animation data. Frames pair a sprite frame with a delay in units and optional user info, and an
 * animation sums its frames' units beside a per-unit delay and a loop count. A lazily created
 * process-wide cache maps names to animations. The cache exists from the first
 * sharedAnimationCache call until purgeSharedAnimationCache, and a later call builds a new empty
 * one.
 */
#include "engine/core/CCAnimation.h"

namespace cb {

namespace {
// Holds the one reference the shared cache keeps.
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
  // If the sprite frame cannot copy itself, the copy shares the original one.
  Ref<Object> frame = spriteFrame_;
  if (spriteFrame_) {
    if (Object* c = spriteFrame_->copy()) frame = adopt(c);
  }
  Ref<Dictionary> info = userInfo_ ? adopt(static_cast<Dictionary*>(userInfo_->copy())) : nullptr;
  Ref<CCAnimationFrame> c = adopt(new CCAnimationFrame());
  if (!c->initWithSpriteFrame(frame, delayUnits_, info)) return nullptr;
  return c.detach();
}

CCAnimation* CCAnimation::animationWithAnimationFrames(Array* frames, float delayPerUnit, unsigned loops) {
  return createAutoreleased<CCAnimation>(
      [&](CCAnimation* a) { return a->initWithAnimationFrames(frames, delayPerUnit, loops); });
}

// No frames, zero delay per unit and one loop.
bool CCAnimation::init() { return initWithAnimationFrames(nullptr, 0, 1); }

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
      // Only CCAnimationFrame entries add delay units; other objects are stored but count 0. For
      // example, frames of 1, 1 and 2 units give a total of 4.
      if (auto* frame = dynamic_cast<CCAnimationFrame*>(o.get())) totalDelayUnits_ += frame->delayUnits();
    }
  }
  return true;
}

CCAnimation* CCAnimation::copy() const {
  Ref<CCAnimation> c = adopt(new CCAnimation());
  // The new array is filled from the same frames, so frame objects are shared with the original.
  if (!c->initWithAnimationFrames(frames_, delayPerUnit_, loops_)) return nullptr;
  c->setRestoreOriginalFrame(restoreOriginalFrame_);
  return c.detach();
}

CCAnimationCache* CCAnimationCache::sharedAnimationCache() {
  if (!sharedCache) {
    Ref<CCAnimationCache> cache = adopt(new CCAnimationCache());
    cache->init();
    // The single reference moves into the global.
    sharedCache = cache.detach();
  }
  return sharedCache;
}

void CCAnimationCache::purgeSharedAnimationCache() {
  CCAnimationCache* old = sharedCache;
  // The global is cleared before the release, so a later sharedAnimationCache call builds a new
  // cache.
  sharedCache = nullptr;
  if (old) old->release();
}

bool CCAnimationCache::init() {
  if (!Object::init()) return false;
  animations_ = adopt(new Dictionary());
  return true;
}

void CCAnimationCache::addAnimation(CCAnimation* animation, const std::string& name) {
  // A null animation is ignored.
  if (animation) animations_->setObject(animation, name);
}

void CCAnimationCache::removeAnimationByName(const std::string& name) { animations_->removeObjectForKey(name); }

CCAnimation* CCAnimationCache::animationByName(const std::string& name) const {
  return animations_->get<CCAnimation>(name);
}

}  // namespace cb
