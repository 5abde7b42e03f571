/*
 * Builds the actions that play a CCAnimation. Init fixes each frame's start as a fraction of one
 * loop; update turns the elapsed fraction into a loop number and a position in the loop, shows at
 * most one due frame through CCDisplayFrameProtocol and posts a notification for a frame with user
 * info. With the restore flag set, startWithTarget records the target's frame and stop puts it
 * back. The older init forms change a copy, never the caller's animation.
 */
#include "engine/render/CCAnimate.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/CCProtocols.h"
#include "engine/actions/detail/ActionSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb {

using detail::newAction;

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation) {
  return createAutoreleased<CCAnimate>([&](CCAnimate* a) { return a->initWithAnimation(animation); });
}

CCAnimate* CCAnimate::actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame) {
  return createAutoreleased<CCAnimate>(
      [&](CCAnimate* a) { return a->initWithAnimation(animation, restoreOriginalFrame); });
}

bool CCAnimate::initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame) {
  if (!animation) return false;
  // The Ref keeps the copy alive until initWithAnimation stores it in animation_.
  Ref<CCAnimation> copy = adopt(animation->copy());
  copy->setRestoreOriginalFrame(restoreOriginalFrame);
  return initWithAnimation(copy.get());
}

CCAnimate* CCAnimate::actionWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame) {
  return createAutoreleased<CCAnimate>(
      [&](CCAnimate* a) { return a->initWithDuration(duration, animation, restoreOriginalFrame); });
}

bool CCAnimate::initWithDuration(float duration, CCAnimation* animation, bool restoreOriginalFrame) {
  if (!animation) return false;
  Ref<CCAnimation> copy = adopt(animation->copy());
  copy->setRestoreOriginalFrame(restoreOriginalFrame);
  // For example 2 seconds over 4 frames gives 0.5 seconds per unit; the frames fill the duration
  // exactly only when each is one unit.
  const size_t frames = copy->frames() ? copy->frames()->count() : 0;
  // One-unit frames spread over the duration.
  if (frames > 0) copy->setDelayPerUnit(duration / static_cast<float>(frames));
  return initWithAnimation(copy.get());
}

bool CCAnimate::initWithAnimation(CCAnimation* animation) {
  if (!animation) return false;
  const float singleDuration = animation->duration();
  // The action lasts every loop: 4 units of 0.1 seconds played 3 times gives 1.2 seconds.
  if (!CCActionInterval::initWithDuration(singleDuration * float(animation->loops()))) return false;
  nextFrame_ = 0;
  origFrame_ = nullptr;
  executedLoops_ = 0;
  animation_ = animation;

  // Split times are fixed here; later changes to the animation do not move them.
  splitTimes_.clear();
  Array* frames = animation->frames();
  // Each split is the units before a frame over the total: delays 1, 2, 1 (total 4) give splits 0,
  // 0.25 and 0.75.
  const float delayPerUnit = singleDuration / animation->totalDelayUnits();
  float accumUnits = 0;
  for (size_t i = 0; frames && i < frames->count(); ++i) {
    splitTimes_.push_back(accumUnits * delayPerUnit / singleDuration);
    // An entry not read as a frame still gets a split but adds no units.
    if (auto* frame = frames->at<CCAnimationFrame>(i)) accumUnits += frame->delayUnits();
  }
  return true;
}

CCAnimate* CCAnimate::copy() const {
  // The new action plays its own copy of the animation, with split times computed afresh.
  return newAction<CCAnimate>([&](CCAnimate* a) { return a->initWithAnimation(autoreleased(animation_->copy())); });
}

void CCAnimate::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  // Cleared so a frame kept from an earlier run is never restored.
  origFrame_ = nullptr;
  if (animation_->restoreOriginalFrame()) {
    if (auto* sprite = dynamic_cast<CCDisplayFrameProtocol*>(target)) origFrame_ = sprite->displayFrame();
  }
  // A rerun starts again at the first frame and loop.
  nextFrame_ = 0;
  executedLoops_ = 0;
}

void CCAnimate::stop() {
  if (animation_->restoreOriginalFrame()) {
    if (auto* sprite = dynamic_cast<CCDisplayFrameProtocol*>(target_)) sprite->setDisplayFrame(origFrame_);
  }
  CCActionInterval::stop();
}

void CCAnimate::update(float t) {
  if (t < 1.0f) {
    // With 3 loops, t 0.6 becomes 1.8: loop 1 is above the 0 done, so the frame index restarts,
    // and t becomes 0.8 within the loop.
    t *= float(animation_->loops());
    // One loop per step at most, however many were passed.
    // Eases can pass a t below 0: no loop has begun then.
    const unsigned loopNumber = t > 0 ? static_cast<unsigned>(t) : 0;
    if (loopNumber > executedLoops_) {
      nextFrame_ = 0;
      ++executedLoops_;
    }
    t = std::fmod(t, 1.0f);
  }

  Array* frames = animation_->frames();
  // Frames added after init have no split time and are never shown.
  const size_t count = frames ? std::min(frames->count(), splitTimes_.size()) : 0;
  // From the next unshown frame, the first whose split has passed is shown and the scan stops;
  // with splits 0, 0.25, 0.75, t 0.8 and next frame 1, frame 1 shows now and frame 2 next step.
  for (size_t i = size_t(nextFrame_); i < count; ++i) {
    if (splitTimes_[i] > t) continue;
    auto* frame = frames->at<CCAnimationFrame>(i);
    if (frame) {
      if (auto* sprite = dynamic_cast<CCDisplayFrameProtocol*>(target_)) sprite->setDisplayFrame(frame->spriteFrame());
      if (Dictionary* info = frame->userInfo()) {
        // The target is the sender and the frame's dictionary the user info.
        NotificationCenter::defaultCenter().postNotificationName(CCAnimationFrameDisplayedNotification, target_, info);
      }
    }
    // Advances even when the entry was not a frame, so it is not retried.
    nextFrame_ = int(i) + 1;
    break;
  }
}

CCAnimate* CCAnimate::reverse() const {
  Ref<Array> reversed = adopt(new Array());
  if (Array* frames = animation_->frames()) {
    // Walks from the last index to 0; the test before the decrement avoids wrapping below 0.
    for (size_t i = frames->count(); i-- > 0;) {
      // Each frame is copied, so the reversed action shares no frames; a copy that comes back null
      // is dropped.
      Ref<Object> frame = adopt(frames->objectAtIndex(i)->copy());
      if (frame) reversed->addObject(frame);
    }
  }
  CCAnimation* animation =
      CCAnimation::animationWithAnimationFrames(reversed, animation_->delayPerUnit(), animation_->loops());
  if (!animation) return nullptr;
  animation->setRestoreOriginalFrame(animation_->restoreOriginalFrame());
  return actionWithAnimation(animation);
}

}  // namespace cb
