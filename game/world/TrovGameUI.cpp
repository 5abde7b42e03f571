/*
 * Builds and drives the heads-up layer of a run. init lays the gauge frame, the clipped ability
 * gauge, its additive highlight, the item count labels, the pause sprite and the distance label on
 * one line kLineFromTop below the top of the window. resetWithSpeedRatio prepares each stage, and
 * step then moves the remaining or travelled distance every frame. A touch is sorted into the
 * pause corner, the right half (flying) or the left half (ability), and is recorded by pointer in
 * mTouches_, so its end or cancel sends the matching deactivate call to the delegate. Bat, repair
 * and boss-health indicators exist only after their create call, and resetWithSpeedRatio resets
 * the first of them that exists.
 */
#include "game/world/TrovGameUI.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovWinSize.h"
#include "game/world/TrovGameUIOverlay.h"
#include "platform/gl/GL.h"

namespace cb {

namespace {

constexpr float kLabelScale = 0.55f;
constexpr float kIconX = 50;
constexpr float kItemIconScale = 0.8f;

constexpr GLubyte kGageFrameOpacity = 122;
constexpr GLubyte kGageOpacity = 180;
constexpr GLubyte kGageTransparent = 50;
constexpr float kGageX = 3;
constexpr float kMultipleOffset = 57, kCountOffset = 12;
constexpr float kPauseMargin = 12, kDistanceGap = 7;
constexpr float kHighlightFade = 0.3f;
constexpr float kHighlightScaleX = 1.5f, kHighlightScaleY = 2.5f;
constexpr float kFadeGages = 0.3f;

constexpr GLubyte kBatDisabledOpacity = 170;
constexpr float kBatGap = 8;

constexpr GLubyte kRepairOpacity = 100;
constexpr float kRepairBlink = 0.1f;

// formatPrefix puts the formatted metres where "%@" stands; only the infinity prefix lacks the
// leading minus sign.
constexpr const char* kInfinityPrefix = "%@m";
constexpr const char* kRemainPrefix = "-%@m";

// A sprite of the loaded sheets; an empty one keeps the layout working when
// a frame is missing.
CCSprite* hudSprite(const char* name) {
  // Callers never check the result for null, so this fallback is what lets them set positions on
  // it straight away.
  if (CCSprite* s = CCSprite::spriteWithSpriteFrameName(name)) return s;
  return CCSprite::node();
}

std::string fontFile() {
  TrovImageManager* im = TrovImageManager::im();
  // Without an image manager the font name is used unconverted.
  return im ? im->convertFileName(overlay::kNumberFont) : std::string(overlay::kNumberFont);
}

// "%@" of the prefix replaced by the text.
std::string formatPrefix(const std::string& prefix, const std::string& text) {
  // Only the first "%@" is replaced, and a prefix without one comes back unchanged: "-%@m" with
  // "120" gives "-120m".
  std::string out = prefix;
  size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

// A mouse on the window's top row reports y = H in the game's coordinates,
// which no half-open rectangle of the screen holds: keep it on the screen.
CGPoint ontoScreen(CGPoint p, CGSize win) {
  // nextafter toward zero gives the largest float below the edge, so a width of 480 becomes about
  // 479.99997 and stays inside rectangles that end at the edge.
  if (p.x >= win.width) p.x = std::nextafter(win.width, 0.0f);
  if (p.y >= win.height) p.y = std::nextafter(win.height, 0.0f);
  return p;
}

}  // namespace

TrovGameUI::~TrovGameUI() { delegate_ = nullptr; }

CCLabelBMFont* TrovGameUI::hudLabel(float width, CCTextAlignment alignment) {
  // The label starts empty and is left-anchored at its vertical middle; it is nullptr if creation
  // failed, so every caller checks it.
  CCLabelBMFont* label = CCLabelBMFont::labelWithString("", fontFile(), width, alignment);
  if (!label) return nullptr;
  label->setAnchorPoint(CGPointMake(0, 0.5f));
  label->setScale(kLabelScale);
  return label;
}

bool TrovGameUI::init() {
  if (!TrovLayer::init()) return false;
  setIsAccelerometerEnabled(false);
  setIsTouchEnabled(true);
  enableMultiTouchOnEnter();
  mTouches_.clear();

  const CGSize win = winSize();
  // y0 is the HUD's one line, shared by every element built below.
  const float y0 = win.height - kLineFromTop;

  mGageFrame_ = hudSprite("Ability_GageCover.png");
  mGageFrame_->setPosition(CGPointMake(kGageX, y0));
  mGageFrame_->setAnchorPoint(CGPointMake(0, 0.5f));
  mGageFrame_->setOpacity(kGageFrameOpacity);

  // The gauge may fail to load, and every later use of mGage_ is guarded and falls back to the
  // frame or the line height.
  mGage_ = TrovClippingSprite::spriteWithSpriteFrameName("Ability_Gage.png");
  if (mGage_) {
    mGage_->setMLocation(TrovClippingSprite::kLeft);
    mGage_->setAnchorPoint(CGPointMake(1, 0.5f));
    // With a right anchor placed at frame x + width + 1, the gauge spans from frame x + 1 to its
    // right edge: with frame x 3 and width 100, that is 4 to 104.
    mGage_->setPosition(CGPointMake(mGageFrame_->position().x + mGage_->contentSize().width + 1, y0));
  }

  mGageHighlight_ = hudSprite("Ability_Gage.png");
  const float gageX = mGage_ ? mGage_->position().x : mGageFrame_->position().x;
  // Shifting the highlight half its width left of the gauge's right edge puts it over the same
  // span as the gauge.
  mGageHighlight_->setPosition(CGPointMake(gageX - mGageHighlight_->contentSize().width / 2, y0));
  // GL_ONE/GL_ONE adds the highlight's colour to what lies under it, so the flash only brightens
  // the gauge.
  mGageHighlight_->setBlendFunc({GL_ONE, GL_ONE});

  mMultipleLabel_ = hudLabel(30, kCCTextAlignmentLeft);
  if (mMultipleLabel_) {
    mMultipleLabel_->setString("x");
    mMultipleLabel_->setPosition(CGPointMake(mGageFrame_->position().x + kMultipleOffset, y0));
    // The "x" and the count stay hidden until an item icon is created (showCountLabels).
    mMultipleLabel_->setVisible(false);
  }

  mAcquiredLabel_ = hudLabel(200, kCCTextAlignmentLeft);
  if (mAcquiredLabel_) {
    const float x = mGageFrame_->position().x + kMultipleOffset + kCountOffset;
    mAcquiredLabel_->setPosition(CGPointMake(x, y0));
    mAcquiredLabel_->setVisible(false);
  }

  // The pause sprite is only drawn; taps on it are caught by the pauseCorner rectangle in
  // ccTouchesBegan.
  CCSprite* pause = hudSprite("Btn_Pause.png");
  // With a left anchor, subtracting the sprite's width puts its right edge kPauseMargin from the
  // window's edge.
  pause->setPosition(CGPointMake(win.width - kPauseMargin - pause->contentSize().width, y0));
  pause->setAnchorPoint(CGPointMake(0, 0.5f));

  mDistanceLabel_ = hudLabel(200, kCCTextAlignmentRight);
  if (mDistanceLabel_) {
    mDistanceLabel_->setPosition(CGPointMake(pause->position().x - kDistanceGap, y0));
    // The right anchor makes the distance text grow leftwards from kDistanceGap before the pause
    // sprite.
    mDistanceLabel_->setAnchorPoint(CGPointMake(1, 0.5f));
  }

  TrovDataManager* dm = TrovDataManager::dm();
  // With no data manager the run is treated as not infinity, so the remaining-distance prefix is
  // used.
  mIsInfinityMode_ = dm && dm->gameData()->gameMode == kTrovGameModeInfinity;
  mDistancePrefix_ = mIsInfinityMode_ ? kInfinityPrefix : kRemainPrefix;

  for (CCNode* n : std::initializer_list<CCNode*>{mGageFrame_.get(), mGage_.get(), mGageHighlight_.get(),
                                                  mMultipleLabel_.get(), mAcquiredLabel_.get(), pause,
                                                  mDistanceLabel_.get()})
    if (n) addChild(n, 0);
  // Elements that failed to load are skipped, not added.
  return true;
}

// ---- a stage ------------------------------------------------------------------

void TrovGameUI::resetWithSpeedRatio(float r) {
  // Held touches are dropped without deactivate calls to the delegate.
  mTouches_.clear();
  mIsLeftTouched_ = mIsRightTouched_ = false;
  setIsTouchEnabled(true);

  // With speed ratio 1.5, mScrollX_ becomes 1.5 × -140 = -210 points per second.
  mScrollX_ = r * kScrollSpeed;
  mAcquiredItem_ = 0;
  mAcquiredItemCombined_ = false;

  updateDistanceLabel();
  // A positive mMaxStar_ exists only after createStarsIcon found a star maximum; otherwise the
  // count is shown as gold.
  if (mMaxStar_ > 0)
    updateStarLabel();
  else
    updateGoldLabel();

  // The highlight flash is cancelled and returned to its rest state in case a stage ended in the
  // middle of it.
  mGageHighlight_->stopAllActions();
  mGageHighlight_->setVisible(false);
  mGageHighlight_->setScale(1);

  TrovDataManager* dm = TrovDataManager::dm();
  const bool beadSelected = dm && dm->beadData()->selectedIndex != 0;
  // The gauge starts full only when a bead is selected (index not 0).
  setGage(beadSelected ? 1.0f : 0.0f);
  if (mGage_) mGage_->setOpacity(kGageOpacity);

  // Only one indicator is reset, checked in this order.
  if (mBatIcons_)
    resetBats();
  else if (mRepairIcon_)
    resetRepairIcon();
  else if (mHealthGage_)
    resetHealthGage();
}

void TrovGameUI::step(float dt) {
  // For a positive speed ratio mScrollX_ is negative, so infinity mode counts distance up while
  // the other modes count it down. With ratio 1 and dt 0.5, that is +70 or -70.
  if (mIsInfinityMode_) {
    mRemainDistance_ -= mScrollX_ * dt;
  } else if (mRemainDistance_ > 0) {
    // One frame may take the distance below zero; the next frame clamps it to 0, and the label
    // already shows "0m" for any value ≤ 0.
    mRemainDistance_ += mScrollX_ * dt;
  } else {
    mRemainDistance_ = 0;
  }
  updateDistanceLabel();
  // The boss gauge advances only while it is visible.
  if (mHealthGage_ && mHealthGage_->visible()) mHealthGage_->step(dt);
}

// ---- labels -------------------------------------------------------------------

void TrovGameUI::updateGoldLabel() {
  if (mAcquiredLabel_) mAcquiredLabel_->setString(TrovCommonUtil::monetaryUnitStringWithValue(mAcquiredItem_));
}

void TrovGameUI::updateStarLabel() {
  // Shown as collected/maximum, e.g. "3/10".
  if (mAcquiredLabel_) mAcquiredLabel_->setString(std::to_string(mAcquiredItem_) + "/" + std::to_string(mMaxStar_));
}

void TrovGameUI::updateDistanceLabel() {
  if (!mDistanceLabel_) return;
  if (mRemainDistance_ > 0) {
    const float whole = std::trunc(mRemainDistance_);
    // Converting a float beyond uint32's range is undefined, so huge distances are clamped first.
    // 123.9 truncates to 123 metres.
    const uint32_t metres = whole >= static_cast<float>(std::numeric_limits<uint32_t>::max())
                                ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint32_t>(whole);
    mDistanceLabel_->setString(formatPrefix(mDistancePrefix_, TrovCommonUtil::monetaryUnitStringWithValue(metres)));
  } else {
    // Zero or below shows "0m" without the prefix, in every mode.
    mDistanceLabel_->setString("0m");
  }
}

// ---- the ability gauge --------------------------------------------------------

void TrovGameUI::setGage(float ratio) {
  // The ratio goes straight to the clipping sprite, which shows that share of the gauge.
  if (mGage_) mGage_->setVisibleRatio(ratio);
}

void TrovGameUI::readyToFireAbility() {
  if (mGage_) mGage_->setOpacity(kGageOpacity);
  // Stopping the actions and resetting the scale lets a repeated call restart the flash from full
  // size.
  mGageHighlight_->stopAllActions();
  mGageHighlight_->setVisible(true);
  mGageHighlight_->setScale(1);
  // Over 0.3 s the highlight fades out while it stretches to 1.5× wide and 2.5× tall.
  mGageHighlight_->runAction(
      CCSpawn::actionOne(CCFadeOut::actionWithDuration(kHighlightFade),
                         CCScaleTo::actionWithDuration(kHighlightFade, kHighlightScaleX, kHighlightScaleY)));
}

void TrovGameUI::transparentizeGage() {
  if (mGage_) mGage_->setOpacity(kGageTransparent);
}

// ---- item icons ---------------------------------------------------------------

void TrovGameUI::showCountLabels() {
  if (mMultipleLabel_) mMultipleLabel_->setVisible(true);
  if (mAcquiredLabel_) mAcquiredLabel_->setVisible(true);
}

void TrovGameUI::createItemIcon(const char* frameName) {
  CCSprite* icon = hudSprite(frameName);
  // The icon sits at kIconX on the count label's line, or on the HUD line if that label is
  // missing.
  const float y = mAcquiredLabel_ ? mAcquiredLabel_->position().y : winSize().height - kLineFromTop;
  icon->setPosition(CGPointMake(kIconX, y));
  icon->setScale(kItemIconScale);
  addChild(icon, 0);
  showCountLabels();
}

void TrovGameUI::createGoldIcon() { createItemIcon("GoldTemplate.png"); }
void TrovGameUI::createCloudIcon() { createItemIcon("Cloud_Body0.png"); }
void TrovGameUI::createEggIcon() { createItemIcon("Egg_Body0.png"); }

void TrovGameUI::createStarsIcon() {
  // The maximum stays 0 unless both the story index and the extra-story index are in range.
  mMaxStar_ = 0;
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    const TrovStoryData* story = dm->storyData();
    if (story->selectedIndex < kTrovStoryCount) {
      const TrovStoryEntry& entry = story->story[story->selectedIndex];
      // This maximum is what makes resetWithSpeedRatio pick the star label over the gold label.
      if (entry.exIndex < kTrovExStoryCount) mMaxStar_ = entry.exStory[entry.exIndex].starMax;
    }
  }
  CCSprite* star = hudSprite("Star_Body0.png");
  const float y = mAcquiredLabel_ ? mAcquiredLabel_->position().y : winSize().height - kLineFromTop;
  star->setPosition(CGPointMake(kIconX, y));
  CCSprite* eye = hudSprite("Star_BodyEye.png");
  // The eye is a child, so (10, 10) is in the star sprite's own coordinates.
  eye->setPosition(CGPointMake(10, 10));
  star->addChild(eye);
  addChild(star, 0);
  showCountLabels();
}

// ---- touches ------------------------------------------------------------------

void TrovGameUI::ccTouchesBegan(Set* touches, CCTouchEvent*) {
  const CGSize win = winSize();
  const CGRect pauseCorner = CGRectMake(win.width - kPauseCorner, win.height - kPauseCorner, kPauseCorner, kPauseCorner);
  // The rectangle reaches past the right edge; ontoScreen keeps points inside it.
  const CGRect rightHalf = CGRectMake(win.width * 0.5f, 0, win.width, win.height);
  // The delegate may change what the set holds; walk a copy.
  const std::vector<Ref<Object>> list(touches->begin(), touches->end());
  for (const Ref<Object>& item : list) {
    CCTouch* touch = dynamic_cast<CCTouch*>(item.get());
    if (!touch) continue;
    const CGPoint p = locationPointAtTouch(touch);
    const CGPoint q = ontoScreen(p, win);
    // The pause check comes first, so the corner pauses even though it lies in the right half.
    if (CGRectContainsPoint(pauseCorner, q)) {
      if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->done();
      if (delegate_) delegate_->pauseFromTrovGameUI();
      // Returning skips any other touches in the same event, so they are never recorded.
      return;
    }
    if (CGRectContainsPoint(rightHalf, q)) {
      // The map holds a reference to the touch, which keeps the pointer key alive; if the same
      // touch begins again, its role is overwritten.
      mTouches_[touch] = {Ref<CCTouch>(touch), TouchRole::Flying};
      if (delegate_) delegate_->activeWingsFromTrovGameUI();
      mIsRightTouched_ = true;
    } else {
      mTouches_[touch] = {Ref<CCTouch>(touch), TouchRole::Ability};
      // The ability receives the unclamped point, not q.
      if (delegate_) delegate_->activeAbilityFromTrovGameUIWithTouchedPosition(p);
      mIsLeftTouched_ = true;
    }
  }
}

void TrovGameUI::endTouches(Set* touches) {
  const std::vector<Ref<Object>> list(touches->begin(), touches->end());
  for (const Ref<Object>& item : list) endTouch(dynamic_cast<CCTouch*>(item.get()));
}

void TrovGameUI::endTouch(const CCTouch* touch) {
  auto it = mTouches_.find(touch);
  // Touches that were never recorded end without a callback.
  if (it == mTouches_.end()) return;  // the pause touch, or one begun while touches were off
  // The role is copied and the entry erased before the delegate runs, since the iterator would not
  // survive a delegate that changes mTouches_.
  const TouchRole role = it->second.role;
  mTouches_.erase(it);
  if (role == TouchRole::Flying) {
    if (delegate_) delegate_->deactiveWingsFromTrovGameUI();
    mIsRightTouched_ = false;
  } else {
    if (delegate_) delegate_->deactiveAbilityFromTrovGameUI();
    mIsLeftTouched_ = false;
  }
}

void TrovGameUI::forgetLiftedTouches() {
  // Keys are collected first because endTouch erases from the map being walked.
  std::vector<const CCTouch*> lifted;
  for (const auto& [key, held] : mTouches_) {
    const CCTouchPhase phase = held.touch->phase();
    if (phase == CCTouchPhase::Ended || phase == CCTouchPhase::Cancelled) lifted.push_back(key);
  }
  for (const CCTouch* t : lifted) endTouch(t);
}

void TrovGameUI::ccTouchesEnded(Set* touches, CCTouchEvent*) { endTouches(touches); }
void TrovGameUI::ccTouchesCancelled(Set* touches, CCTouchEvent*) { endTouches(touches); }

// ---- bats ---------------------------------------------------------------------

CCSprite* TrovGameUI::batIcon(unsigned bat, bool enabled) const {
  if (!mBatIcons_ || bat >= kBatCount) return nullptr;
  // Each bat takes two slots, disabled then enabled: bat 1 enabled is index 3.
  const uint32_t index = bat * 2 + (enabled ? 1 : 0);
  // An index past the array gives nullptr, and callers skip it.
  if (index >= mBatIcons_->count()) return nullptr;
  return static_cast<CCSprite*>(mBatIcons_->objectAtIndex(index));
}

void TrovGameUI::createBatIcon() {
  CCSpriteFrame* enabledFrame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Bat_Enabled.png");
  const float startWidth = enabledFrame ? enabledFrame->originalSize().width : 0;
  const float y = mGage_ ? mGage_->position().y : winSize().height - kLineFromTop;
  // With a 480-wide window, 20-wide icons and an 8 gap, x starts at 240 - 20 - 8 = 212, then 240
  // and 268. The middle icon sits on the centre.
  float x = winSize().width * 0.5f - startWidth - kBatGap;
  mBatIcons_ = CCArray::arrayWithCapacity(kBatCount * 2);
  for (unsigned i = 0; i < kBatCount; ++i) {
    CCSprite* disabled = hudSprite("Bat_Disabled.png");
    CCSprite* enabled = hudSprite("Bat_Enabled.png");
    disabled->setPosition(CGPointMake(x, y));
    enabled->setPosition(CGPointMake(x, y));
    // Each enabled sprite starts hidden over its disabled twin at the same position; batCatched
    // reveals it.
    enabled->setVisible(false);
    addChild(disabled, 0);
    addChild(enabled, 0);
    mBatIcons_->addObject(disabled);
    mBatIcons_->addObject(enabled);
    x += enabled->contentSize().width + kBatGap;
  }
}

void TrovGameUI::resetBats() {
  mAcquiredBats_ = 0;
  for (unsigned i = 0; i < kBatCount; ++i) {
    if (CCSprite* on = batIcon(i, true)) {
      on->stopAllActions();
      on->setVisible(false);
    }
    if (CCSprite* off = batIcon(i, false)) off->setOpacity(kBatDisabledOpacity);
  }
}

void TrovGameUI::batCatched() {
  // Only three bats have icons; later catches still count.
  if (CCSprite* on = batIcon(mAcquiredBats_, true)) {
    on->stopAllActions();
    on->setVisible(true);
    on->setScale(0);
    // A pop from nothing through 1.1 and 0.9 to 1.0 takes 0.23 s.
    on->runAction(CCSequence::actions({CCScaleTo::actionWithDuration(0.1f, 1.1f),
                                       CCScaleTo::actionWithDuration(0.08f, 0.9f),
                                       CCScaleTo::actionWithDuration(0.05f, 1.0f)}));
  }
  // The count grows even past kBatCount, where batIcon returns nullptr.
  ++mAcquiredBats_;
}

// ---- repair icon --------------------------------------------------------------

void TrovGameUI::createRepairIcon() {
  mRepairIcon_ = hudSprite("BrokenIcon.png");
  const float y = mGage_ ? mGage_->position().y : winSize().height - kLineFromTop;
  mRepairIcon_->setPosition(CGPointMake(winSize().width * 0.5f, y));
  mRepairIcon_->setOpacity(kRepairOpacity);
  addChild(mRepairIcon_, 0);
}

void TrovGameUI::blinkRepairIcon() {
  if (!mRepairIcon_) return;
  mRepairIcon_->stopAllActions();
  mRepairIcon_->setVisible(true);
  // The icon fades in and out every 0.2 s until another call stops it.
  mRepairIcon_->setOpacity(0);
  mRepairIcon_->runAction(CCRepeatForever::actionWithAction(CCSequence::actionOne(
      CCFadeIn::actionWithDuration(kRepairBlink), CCFadeOut::actionWithDuration(kRepairBlink))));
}

void TrovGameUI::pauseRepairIcon() {
  // Pausing keeps the blink's progress, so resumeRepairIcon continues it where it stopped.
  if (mRepairIcon_) mRepairIcon_->pauseSchedulerAndActions();
}

void TrovGameUI::resumeRepairIcon() {
  if (mRepairIcon_) mRepairIcon_->resumeSchedulerAndActions();
}

void TrovGameUI::resetRepairIcon() {
  if (!mRepairIcon_) return;
  mRepairIcon_->stopAllActions();
  mRepairIcon_->setOpacity(kRepairOpacity);
}

void TrovGameUI::fadeOutRepairIcon() {
  if (!mRepairIcon_) return;
  mRepairIcon_->stopAllActions();
  // The fade ends at the resting kRepairOpacity, not at zero.
  mRepairIcon_->runAction(CCFadeTo::actionWithDuration(kRepairBlink, kRepairOpacity));
}

// ---- boss health --------------------------------------------------------------

void TrovGameUI::createHealthGage() {
  mHealthGage_ = TrovHealth::node();
  if (!mHealthGage_) return;
  const CGSize win = winSize();
  mHealthGage_->setPosition(CGPointMake(win.width * 0.5f, win.height - kLineFromTop));
  addChild(mHealthGage_, 0);
}

void TrovGameUI::resetHealthGage() {
  mGageFrame_->stopAllActions();
  // The ability gauge and its frame go to opacity 0 for the boss stage; enableGages fades them
  // back.
  mGageFrame_->setOpacity(0);
  if (mGage_) {
    mGage_->stopAllActions();
    mGage_->setOpacity(0);
  }
  for (CCNode* label : {static_cast<CCNode*>(mMultipleLabel_.get()), static_cast<CCNode*>(mAcquiredLabel_.get()),
                        static_cast<CCNode*>(mDistanceLabel_.get())})
    if (label) label->setVisible(false);
  if (mHealthGage_) mHealthGage_->reset();
}

void TrovGameUI::enableGages() {
  // Over 0.3 s the gauge goes to its dimmed level and the frame to its normal opacity.
  if (mGage_) mGage_->runAction(CCFadeTo::actionWithDuration(kFadeGages, kGageTransparent));
  mGageFrame_->runAction(CCFadeTo::actionWithDuration(kFadeGages, kGageFrameOpacity));
  if (mHealthGage_) mHealthGage_->enable();
}

}  // namespace cb
