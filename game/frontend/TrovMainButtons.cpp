/*
 * Draws the main-menu panel: a skewer of the saved ingredients with a height label, three mode
 * buttons (story, arcade, infinity) that the panel's own touch handlers drive, round buttons along
 * the bottom, and a fan of round buttons that opens from the settings button. The info, store,
 * trailer and mode buttons report to the delegate, which the hub uses to swap panels. The other
 * buttons act here by opening links, posting notifications, changing the volume or starting the
 * tutorial scene. When init runs, it may queue one-time alerts. Each alert blocks touch until the
 * chain of alerts ends, and that chain may end with a request to write a review.
 */
#include "game/frontend/TrovMainButtons.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "game/frontend/TrovLinks.h"
#include "game/world/TrovHelp.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/SettingKeys.h"

namespace cb {

using namespace frontend;

namespace {

// The gap between the top ingredient and the tree sprite, indexed by ingredient number.
constexpr float kMarginTable[kTrovIngredientCount] = {34, 33, 34, 34, 35, 34, 34, 32, 34};
const CGPoint kCorner = {30, 28};

// One wing sprite on the empty skewer: its position, its rotation in degrees and its opacity.
struct PathPoint {
  CGPoint at;
  float rotation;
  GLubyte opacity;
};
// The empty skewer: the remote wings rising along a curve, fading.
constexpr PathPoint kEmptyPath[] = {
    {{4, 54}, 25, 160}, {{-4, 89}, 20, 140}, {{-14, 123}, 15, 120}, {{-26, 156}, 11, 100}, {{-42, 188}, 6, 80}};
// The tree's base height when the skewer is empty, so the tree sits just under the wings.
constexpr float kEmptyTopY = -5;

CGPoint plus(CGPoint p, float dx, float dy) { return CGPointMake(p.x + dx, p.y + dy); }

// Reads a string setting, or the key's own default when no settings store is current.
std::string setting(const StringSetting& key) {
  auto s = Settings::current();
  return s ? s->get(key) : std::string(key.defaultValue);
}

}  // namespace

// ---- the skewer ---------------------------------------------------------------------

float TrovMainSkewer::treeMarginAtIngredientIndex(unsigned index) {
  // An index outside the table gives no gap. For example, ingredient 7 gives 32, so the tree sits
  // 32 points above the last ingredient's base.
  return index < kTrovIngredientCount ? kMarginTable[index] : 0;
}

bool TrovMainSkewer::init() {
  if (!CCNode::init()) return false;
  TrovGameData* g = gameData();
  // With no game data the skewer counts as empty. So the else branch only runs when g is non-null.
  const int n = g ? g->skewer.filledCount : 0;
  float topY = kEmptyTopY;
  if (n < 1) {
    for (const PathPoint& p : kEmptyPath) {
      // Draws five wings, each rotated less and fainter than the one before, from opacity 160 down
      // to 80.
      if (CCSprite* s = frameSprite("Tuto_RemoteWings.png", p.at, this)) {
        s->setRotation(p.rotation);
        s->setOpacity(p.opacity);
      }
    }
  } else {
    // Caps the drawn count at the buffer size, so a filled count larger than the buffer never
    // reads past it.
    const int count = n > static_cast<int>(kTrovSkewerBufferSize) ? static_cast<int>(kTrovSkewerBufferSize) : n;
    float y = 0;
    unsigned topIndex = 0;
    for (int i = 0; i < count; ++i) {
      const int32_t ingredient = g->skewer.buffer[i];
      // A damaged index shows the first ingredient rather than no picture.
      topIndex = ingredient >= 0 && ingredient < static_cast<int32_t>(kTrovIngredientCount)
                     ? static_cast<unsigned>(ingredient)
                     : 0;
      // Stacks the ingredients upward from kFirstY, one kStep apart, each anchored at its bottom
      // centre.
      y = kFirstY + kStep * i;
      if (CCSprite* s = frameSprite("Ingredient" + std::to_string(topIndex) + ".png", CGPointMake(0, y), this, 0))
        s->setAnchorPoint(CGPointMake(0.5f, 0));
    }
    // Places the tree using the gap of the last drawn ingredient, not of whichever ingredient is
    // tallest.
    topY = y + treeMarginAtIngredientIndex(topIndex);
    // Clamps a negative height to 0 before formatting it as feet.
    const std::string text = localizedFormat("%@ft", money(static_cast<uint32_t>(std::max(0, g->skewer.height))));
    height_ =
        shadowLabel(text, CGSizeMake(textWidth(text, 18) + 10, 20), kCCTextAlignmentCenter, 18, kWhite, kShadowLarge);
    if (height_) {
      height_->setAnchorPoint(CGPointMake(0.5f, 0.1f));
      // The label floats 39 points above the tree's base.
      height_->setPosition(CGPointMake(0, topY + 39));
      addChild(height_, 11);
    }
  }
  // The tree is drawn above the ingredients (z 10), and the height label above both (z 11).
  top_ = frameSprite("SkewerTreeMain.png", CGPointMake(0, topY), this, 10);
  if (top_) top_->setAnchorPoint(CGPointMake(0.5f, 0));
  return true;
}

// ---- the panel ----------------------------------------------------------------------

TrovMainButtons::~TrovMainButtons() { delegate_ = nullptr; }

bool TrovMainButtons::init() {
  if (!TrovLayer::init()) return false;
  enableTouchOnEnter();
  const CGSize win = winSize();
  const float W = win.width;
  TrovGameData* g = gameData();
  mMainButtons_ = CCArray::arrayWithCapacity(3);

  skewer_ = TrovMainSkewer::node();
  if (skewer_) {
    skewer_->setPosition(CGPointMake(sideMargin() + 130, 0));
    addChild(skewer_);
  }

  CCSprite* story = frameSprite("Btn_Story.png", CGPointMake(W - 152, 240), this);
  CCSprite* arcade = frameSprite("Btn_Arcade.png", CGPointMake(W - 120, 134), this);
  // Placed 112 points right of and 8 below the story button. With story at (W-152, 240) this gives
  // (W-40, 232), the same as the fallback.
  CCSprite* infinity =
      frameSprite("Btn_Infinity.png", story ? plus(story->position(), 112, -8) : CGPointMake(W - 40, 232), this);
  // All three mode buttons must exist, because the touch code addresses them by index.
  if (!story || !arcade || !infinity) return false;
  infinity->setVisible(g && g->infinity.enabled);
  // Keeps the order story, arcade, infinity: the indices 0 to 2 that the touch handlers use.
  for (CCSprite* s : {story, arcade, infinity}) mMainButtons_->addObject(s);

  TrovShadowLabel* storyLabel = nullptr;
  for (auto [sprite, text] : {std::pair{story, "STORY"}, std::pair{arcade, "ARCADE"}}) {
    TrovShadowLabel* l = shadowLabel(text, CGSizeMake(160, 40), kCCTextAlignmentCenter, 31, kWhite, kShadowLarge);
    if (!l) continue;
    l->setPosition(CGPointMake(sprite->contentSize().width * 0.5f, 43));
    sprite->addChild(l);
    if (sprite == story) storyLabel = l;
  }
  // While didSeenStoryTouchHand is false, a tapping hand points at the story label.
  if (g && !g->didSeenStoryTouchHand && storyLabel) {
    if (TrovHelpHand* hand = TrovHelpHand::node()) {
      hand->setLocation(true);
      hand->setRotation(-14);
      hand->setPosition(CGPointMake(156, -18));
      storyLabel->addChild(hand);
      hand->tapWithAni();
    }
  }

  // The fan's buttons all start under the settings button.
  if (TrovLinks::prefersChinese()) mWeibo_ = roundButton(kWeibo, kCorner, this, this);
  else if (TrovLinks::canOpenNatterLink()) mNatter_ = roundButton(kNatter, kCorner, this, this);
  mFacebook_ = roundButton(kFacebook, kCorner, this, this);
  mTwitter_ = roundButton(kTwitter, kCorner, this, this);
  mHelp_ = roundButton(kHelp, kCorner, this, this);
  mInfo_ = roundButton(kInfo, kCorner, this, this);
  mSound_ = roundButton(kSound, kCorner, this, this);
  mSetting_ = roundButton(kSetting, kCorner, this, this);
  // The sound-off icon starts visible only when the saved volume is exactly 0.
  if (mSound_) {
    mSoundOffIcon_ = frameSprite("Btn_Icon_Sound_Off.png", CGPointMake(22, 25), mSound_.get());
    if (mSoundOffIcon_) {
      mSoundOffIcon_->setScale(1.2f);
      mSoundOffIcon_->setVisible(g && g->volumn == 0);
    }
  }
  mStore_ = roundButton(kStore, CGPointMake(W - 210, 28), this, this);
  mLeader_ = roundButton(kLeader, CGPointMake(W - 150, 28), this, this);
  mAchievement_ = roundButton(kAchievement, CGPointMake(W - 90, 28), this, this);
  mTrailer_ = roundButton(kTrailer, CGPointMake(W - 30, 28), this, this);

  // Runs last, because the alerts disable touch on the buttons created above.
  startAlerts();
  return true;
}

void TrovMainButtons::enableTouch(bool enable) {
  // Blocks the mode buttons through the touch-blocked flag, and the listed round buttons one by
  // one. Null buttons, such as the messenger not created, are skipped.
  setMIsTouchBlocked(!enable);
  for (TrovRoundButton* b : {mFacebook_.get(), mInfo_.get(), mNatter_.get(), mWeibo_.get(), mSound_.get(),
                             mSetting_.get(), mStore_.get(), mLeader_.get(), mAchievement_.get(), mTrailer_.get()})
    if (b) b->enableTouch(enable);
}

// ---- start alerts -------------------------------------------------------------------

void TrovMainButtons::startAlerts() {
  TrovGameData* g = gameData();
  // Infinity mode takes precedence: once it is enabled, only its own one-time alert can show, and
  // the story alerts are skipped.
  if (!g) return;
  if (g->infinity.enabled) {
    if (!g->infinity.openAlert) {
      g->infinity.openAlert = true;
      createInfinityAlert();
    }
    return;
  }
  if (!dm()->isEnabledExtendedStory()) return;
  if (!g->didSeenBossAlert) {
    g->didSeenBossAlert = true;
    // Seeing the boss alert unlocks the second extended stage of every story entry.
    if (TrovStoryData* s = storyData())
      for (TrovStoryEntry& e : s->story) e.exStory[1].isUnlock = true;
    createDefeatingBossAlert();
  }
  // This check follows the boss alert check, so on the same entry both alerts can be added
  // together.
  if (!g->didSeenStarAlert && dm()->isAllStoryCleared()) {
    g->didSeenStarAlert = true;
    createStarAlert();
  }
}

void TrovMainButtons::addAlert(TrovAlertLayer* alert, int tag) {
  // Touch is disabled even when the alert failed to build. The button handler that re-enables it
  // is then never reached.
  enableTouch(false);
  if (!alert) return;
  alert->setTag(tag);
  alert->setDelegate(this);
  addChild(alert);
}

void TrovMainButtons::createInfinityAlert() { addAlert(TrovAlertInfinity::alert(), kInfinityAlert); }

void TrovMainButtons::createDefeatingBossAlert() { addAlert(TrovAlertDefeatingBoss::alert(), kBossAlert); }

// Button type 1 is passed to the alert as is. The text promises that Infinity Mode will unlock.
void TrovMainButtons::createStarAlert() {
  TrovAlertLayer* a = createAutoreleased<TrovAlertLayer>([](TrovAlertLayer* l) {
    return l->initWithButtonType(1, "CONGRATULATIONS!",
                                 "Wow, You have really cleared\nall the stories. Why don't you\nchallenge to getting "
                                 "all stars?\nInfinity Mode will be unlocked.");
  });
  addAlert(a, kStarAlert);
  if (a) a->showAnimation();
}

void TrovMainButtons::createReviewAlert() {
  TrovAlertLayer* a = createAutoreleased<TrovAlertLayer>([](TrovAlertLayer* l) {
    return l->initWithButtonType(0, "Write a Review",
                                 "Please write a review to\nhelp others enjoy the game.\nYour 5 minutes will be\n"
                                 "appreciated.");
  });
  addAlert(a, kReviewAlert);
  if (a) a->showAnimation();
}

void TrovMainButtons::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) {
  if (!alert) return;
  // Holds the alert alive through the switch, because removeChild at the end may release its last
  // reference.
  Ref<TrovAlertLayer> keep(alert);
  TrovGameData* g = gameData();
  switch (alert->tag()) {
    // The boss alert always leads to the review alert, which leaves touch disabled until the
    // review alert is answered.
    case kBossAlert: createReviewAlert(); break;
    case kInfinityAlert:
    case kStarAlert:
      // Infinity and star alerts ask for a review only until the player has agreed to write one.
      // Otherwise touch comes back here.
      if (g && !g->didReviewWritten) createReviewAlert();
      else enableTouch(true);
      break;
    case kReviewAlert:
      if (index == TrovAlertLayer::kYes) {
        if (g) g->didReviewWritten = true;
        // Parses the system version as a number: "7.1" picks kReviewURL, while "6.1", or text atof
        // cannot read (giving 0), picks the legacy URL.
        const double version = std::atof(setting(settings::kSystemVersion).c_str());
        TrovLinks::openWebLink(setting(version >= 7.0 ? settings::kReviewURL : settings::kReviewURLLegacy));
      }
      enableTouch(true);
      break;
    default: break;
  }
  removeChild(alert, true);
}

// ---- round buttons ------------------------------------------------------------------

void TrovMainButtons::clickedButtonFromTrovRoundButton(TrovRoundButton* button) {
  if (!button) return;
  switch (button->tag()) {
    case kInfo:
      if (delegate_) delegate_->infoFromTrovMainButtons(this);
      break;
    case kSound: {
      // Takes the current state from the icon rather than from the saved volume, so the icon and
      // the sound always flip together.
      const bool wasOff = mSoundOffIcon_ && mSoundOffIcon_->visible();
      const float volume = wasOff ? 1.0f : 0.0f;
      if (TrovGameData* g = gameData()) g->volumn = volume;
      // A setting the player changed is kept at once, written off the frame.
      if (TrovDataManager* dm = TrovDataManager::dm()) dm->saveInBackground();
      if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->setVolumn(volume);
      if (mSoundOffIcon_) mSoundOffIcon_->setVisible(!wasOff);
      break;
    }
    case kSetting: enabledSettings(); break;
    case kStore:
      if (delegate_) delegate_->storeFromTrovMainButtons(this);
      break;
    case kLeader: NotificationCenter::defaultCenter().postNotificationName("Noti_Leaderboard", nullptr); break;
    case kAchievement: NotificationCenter::defaultCenter().postNotificationName("Noti_Achievement", nullptr); break;
    case kTrailer:
      if (delegate_) delegate_->trailerFromTrovMainButtons(this);
      break;
    case kHelp: TrovMain::startScene(TrovMain::kTutorialClass); break;
    case kFacebook: {
      // The Facebook application's own link when its scheme is registered.
      const std::string app = setting(settings::kFacebookAppURL);
      // Uses the Facebook app link only when it is set, is not a web link, and the opener reports
      // it can open it. Otherwise it falls back to the web page.
      if (!app.empty() && !TrovLinks::isWebLink(app) && TrovLinks::opener().canOpenURL(app))
        TrovLinks::opener().openURL(app);
      else TrovLinks::openWebLink(setting(settings::kFacebookURL));
      break;
    }
    case kTwitter: TrovLinks::openWebLink(setting(settings::kTwitterURL)); break;
    case kWeibo: TrovLinks::openWebLink(setting(settings::kWeiboURL)); break;
    case kNatter: natterLink(); break;
    default: break;
  }
}

// Sends the localized message with the store link, only where the link can be opened.
void TrovMainButtons::natterLink() {
  if (!TrovLinks::canOpenNatterLink()) return;
  TrovLinks::sendNatterLink(localizedOrEmpty("NatterMessage"), setting(settings::kStoreURL));
}

// ---- settings fan -------------------------------------------------------------------

void TrovMainButtons::enabledSettings() {
  CCTouchDispatcher* touches = CCDirector::sharedDirector()->touchDispatcher();
  // Stops every touch on the screen while the fan moves. endIgnoringInteractionEvents turns it
  // back on after the lock delay.
  if (touches) touches->setDispatchEvents(false);
  // At most one of the Weibo and Natter buttons exists, so the one that does becomes the top slot
  // of the fan.
  TrovRoundButton* messenger = mWeibo_ ? mWeibo_.get() : mNatter_.get();
  float lock = kOpenLock;
  if (mDidSettingEnabled_) {
    // Closing moves each button back by the total distance it travelled on opening. For example,
    // Twitter goes from (30,78) to (30,128) over two steps, then returns by (0,-100) to (30,28).
    const std::pair<TrovRoundButton*, CGPoint> moves[] = {{messenger, {0, -200}},       {mFacebook_.get(), {0, -150}},
                                                          {mTwitter_.get(), {0, -100}}, {mSound_.get(), {0, -50}},
                                                          {mHelp_.get(), {-50, 0}},     {mInfo_.get(), {-100, 0}}};
    for (auto [b, by] : moves)
      if (b)
        b->runAction(CCEaseBounceInOut::actionWithAction(
            CCMoveTo::actionWithDuration(kCloseMove, plus(b->position(), by.x, by.y))));
    lock = kCloseLock;
  } else {
    // Each button steps out 50 points at a time to its slot.
    const std::pair<TrovRoundButton*, std::vector<CGPoint>> paths[] = {
        {mWeibo_.get(), {{0, 50}, {0, 100}, {0, 150}, {0, 200}}},
        {mNatter_.get(), {{0, 50}, {0, 100}, {0, 150}, {0, 200}}},
        {mFacebook_.get(), {{0, 50}, {0, 100}, {0, 150}}},
        {mTwitter_.get(), {{0, 50}, {0, 100}}},
        {mSound_.get(), {{0, 50}}},
        {mHelp_.get(), {{50, 0}}},
        {mInfo_.get(), {{50, 0}, {100, 0}}}};
    // Each step targets the start position plus that step's offset, so the steps add up along one
    // straight line instead of compounding.
    for (const auto& [b, steps] : paths) {
      if (!b) continue;
      const CGPoint p = b->position();
      CCFiniteTimeAction* seq = nullptr;
      for (CGPoint s : steps) {
        CCFiniteTimeAction* move =
            CCEaseSineInOut::actionWithAction(CCMoveTo::actionWithDuration(kOpenStep, plus(p, s.x, s.y)));
        // Chains the steps in order. A button with a single step runs just that move.
        seq = seq ? CCSequence::actionOne(seq, move) : move;
      }
      if (seq) b->runAction(seq);
    }
  }
  // Re-enables touch once the lock time has passed: kOpenLock after opening, kCloseLock after
  // closing.
  runAction(
      CCSequence::actions({CCDelayTime::actionWithDuration(lock),
                           CCCallFunc::actionWithTarget(this, CB_SEL(TrovMainButtons, endIgnoringInteractionEvents))}));
  // Flips the state only after choosing the animation, so the first press opens the fan.
  mDidSettingEnabled_ = !mDidSettingEnabled_;
}

void TrovMainButtons::endIgnoringInteractionEvents() {
  if (CCTouchDispatcher* touches = CCDirector::sharedDirector()->touchDispatcher()) touches->setDispatchEvents(true);
}

// ---- mode buttons -------------------------------------------------------------------

CCSprite* TrovMainButtons::modeButton(unsigned index) const {
  // Any index outside the array gives nullptr, and the touch handlers then ignore the touch.
  return mMainButtons_ && index < mMainButtons_->count() ? static_cast<CCSprite*>(mMainButtons_->objectAtIndex(index))
                                                         : nullptr;
}

bool TrovMainButtons::insideModeButton(unsigned index, CCTouch* touch) {
  CCSprite* s = modeButton(index);
  // Converts the touch into this panel's space, because the button bounds are in the parent's
  // coordinates.
  return s && CGRectContainsPoint(s->boundingBox(), convertToNodeSpace(locationPointAtTouch(touch)));
}

void TrovMainButtons::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  if (!debugDraw) return;
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(255, 255, 255, 255);
  // Outlines only the visible mode buttons, which are the ones ccTouchBegan can hit.
  for (unsigned i = 0; i < 3; ++i)
    if (CCSprite* s = modeButton(i); s && s->visible()) debugDraw->drawRectPoly(s->boundingBox());
}

bool TrovMainButtons::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // While an alert is up, or touch is disabled, the panel claims no touch.
  if (mIsTouchBlocked()) return false;
  for (unsigned i = 0; i < 3; ++i) {
    CCSprite* s = modeButton(i);
    // Hidden buttons, such as infinity before it unlocks, cannot be touched. The first visible
    // button under the touch wins.
    if (!s || !s->visible() || !insideModeButton(i, touch)) continue;
    s->runAction(CCScaleTo::actionWithDuration(0.1f, 1.2f));
    mTouchedIndex_ = i;
    return true;
  }
  return false;
}

// Grows the button while the touch stays inside it and shrinks it back when the touch leaves.
void TrovMainButtons::ccTouchMoved(CCTouch* touch, CCTouchEvent*) {
  if (CCSprite* s = modeButton(mTouchedIndex_))
    s->runAction(CCScaleTo::actionWithDuration(0.1f, insideModeButton(mTouchedIndex_, touch) ? 1.2f : 1.0f));
}

void TrovMainButtons::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  Ref<TrovMainButtons> keep(this);  // the hub removes us
  CCSprite* s = modeButton(mTouchedIndex_);
  if (!s) return;
  s->runAction(CCScaleTo::actionWithDuration(0.1f, 1.0f));
  // A touch released outside the button only restores its size and reports nothing.
  if (!insideModeButton(mTouchedIndex_, touch)) return;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->done();
  if (!delegate_) return;
  switch (mTouchedIndex_) {
    case kStoryButton: delegate_->storyFromTrovMainButtons(this); break;
    case kArcadeButton: delegate_->arcadeFromTrovMainButtons(this); break;
    // Index 2 is the infinity button. Any touched index other than story or arcade reports
    // infinity.
    default: delegate_->infinityFromTrovMainButtons(this); break;
  }
}

}  // namespace cb
