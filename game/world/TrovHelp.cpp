/*
 * Builds a page of two tinted screen halves, captions and two hand pointers, then loops a
 * demonstration in which each half is tapped in turn. The loop is a chain of delayed callbacks set
 * up by after(). A hand fades in, taps, lighting its half and showing the press caption, releases,
 * showing the release caption, fades out, and switchHand starts the other side. One pass takes 3 s
 * and the full loop 6 s. In the tutorial, a creature moved by tick follows the taps; otherwise
 * there is only a close button.
 */
#include "game/world/TrovHelp.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCLabelTTF.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovWingsNode.h"

namespace cb {

namespace {

using look::kFont;
using look::kWhite;
// Each half is tinted dimly at opacity 10 while idle, and turns to its lit colour at full opacity
// while the hand presses it.
constexpr ccColor3B kLeftIdle{0, 50, 80};
constexpr ccColor3B kLeftLit{0, 188, 222};
constexpr ccColor3B kRightIdle{0, 70, 70};
constexpr ccColor3B kRightLit{38, 190, 190};
constexpr GLubyte kIdleOpacity = 10;
constexpr GLubyte kLitOpacity = 255;
constexpr float kHandFadeIn = 0.5f;
constexpr float kHandFadeOut = 0.3f;
constexpr int kCloseButton = 12;
constexpr int kPlayButton = 9;

// Creates a localized, centred caption and adds it to `parent`. It returns nullptr when the label
// cannot be made, and init treats that as failure.
TrovShadowLabel* caption(CCNode* parent, const std::string& key, CGSize box, float size, CGPoint shadow, CGPoint anchor,
                         CGPoint at, bool visible) {
  TrovShadowLabel* l =
      TrovShadowLabel::labelWithString(trovLocalized(key), box, kCCTextAlignmentCenter, kFont, size, kWhite, shadow);
  if (!l) return nullptr;
  l->setAnchorPoint(anchor);
  l->setPosition(at);
  l->setVisible(visible);
  parent->addChild(l);
  return l;
}

// The width of `text` on one line at the size captions of `size` are drawn.
float textWidth(const std::string& text, float size) {
  CCLabelTTF* l = CCLabelTTF::labelWithString(text, kFont, size + trovTextSizeDelta());
  return l ? l->contentSize().width : 0;
}

// The selected ingredient and bead, as the player sees them everywhere, in
// `mapType` (-1: the saved world).
TrovWingsLooks savedLooks(int mapType) {
  TrovWingsLooks looks;
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    looks.ingredient = dm->ingredientData()->selectedIndex;
    const TrovBeadData* beads = dm->beadData();
    looks.bead = beads->selectedIndex;
    // The bead signal is read only for an in-range selection; otherwise it keeps the
    // TrovWingsLooks default.
    if (beads->selectedIndex < beads->bead.size())
      looks.beadSignal = static_cast<unsigned>(beads->bead[beads->selectedIndex].signal);
    looks.mapType = dm->gameData()->mapType;
  }
  // A non-negative mapType from helpInWorld overrides the saved world. Without a data manager,
  // only this field is filled.
  if (mapType >= 0) looks.mapType = static_cast<unsigned>(mapType);
  return looks;
}

bool isTutorial() {
  TrovDataManager* dm = TrovDataManager::dm();
  // Without a data manager the page counts as not tutorial and gets the close button.
  return dm && dm->gameData()->gameMode == kTrovGameModeTutorial;
}

}  // namespace

// ---- the page ----

bool TrovHelp::init() {
  if (!TrovNode::init()) return false;
  const CGSize win = CCDirector::sharedDirector()->winSize();
  const float w = win.width;
  const float h = win.height;

  mLeftColor_ = CCLayerColor::layerWithColor(ccColor4B{kLeftIdle.r, kLeftIdle.g, kLeftIdle.b, kIdleOpacity}, w / 2, h);
  mRightColor_ =
      CCLayerColor::layerWithColor(ccColor4B{kRightIdle.r, kRightIdle.g, kRightIdle.b, kIdleOpacity}, w / 2, h);
  if (!mLeftColor_ || !mRightColor_) return false;
  mLeftColor_->setPosition(CGPointZero);
  mRightColor_->setPosition(CGPointMake(w / 2, 0));
  addChild(mLeftColor_);
  addChild(mRightColor_);

  // The left caption hangs by its top 14 points below the screen edge, and the right one copies
  // its y so that both line up.
  TrovShadowLabel* left = caption(this, "Tab the left side to\nactivate the ability", CGSizeMake(320, 60), 18,
                                  CGPointMake(1, -1), CGPointMake(0.5f, 1.0f), CGPointMake(w / 4, h - 14), true);
  if (!left) return false;
  if (!caption(this, "Tab the right side to\npilot the Remote Wings", CGSizeMake(320, 60), 18, CGPointMake(1, -1),
               CGPointMake(0.5f, 1.0f), CGPointMake(3 * w / 4, left->position().y), true))
    return false;

  mLeftHand_ = TrovHelpHand::node();
  mRightHand_ = TrovHelpHand::node();
  if (!mLeftHand_ || !mRightHand_) return false;
  mLeftHand_->setPosition(CGPointMake(90, 50));
  mLeftHand_->setRotation(14);
  mLeftHand_->setVisible(false);
  mRightHand_->setPosition(CGPointMake(w - 90, 50));
  mRightHand_->setLocation(true);
  mRightHand_->setRotation(-14);
  mRightHand_->setVisible(false);

  const std::string fire = trovLocalized("Activate\nThe Ability");
  // Each press and release caption pair shares one spot 50 above its hand, nudged 15 right of the
  // left hand or 20 left of the right hand. The handlers show only one caption of a pair at a
  // time.
  const CGPoint firePos = CGPointMake(mLeftHand_->position().x + 15, mLeftHand_->position().y + 50);
  const CGPoint upPos = CGPointMake(mRightHand_->position().x - 20, mRightHand_->position().y + 50);
  const CGPoint bigShadow = CGPointMake(2, -2);
  const CGPoint bottom = CGPointMake(0.5f, 0);
  // The fire caption's box is its measured one-line width plus 10; for example, text measured at
  // 150 gets a box 160 wide.
  mFireLabel_ = caption(this, "Activate\nThe Ability", CGSizeMake(textWidth(fire, 24) + 10, 60), 24, bigShadow, bottom,
                        firePos, false);
  mStopLabel_ = caption(this, "Deactivate\nThe Ability", CGSizeMake(300, 60), 24, bigShadow, bottom, firePos, false);
  mRisingLabel_ = caption(this, "UP", CGSizeMake(200, 60), 26, bigShadow, bottom, upPos, false);
  mFallingLabel_ = caption(this, "DOWN", CGSizeMake(200, 60), 26, bigShadow, bottom, upPos, false);
  if (!mFireLabel_ || !mStopLabel_ || !mRisingLabel_ || !mFallingLabel_) return false;
  // The hands are added after the captions so that, at equal z order, they draw over them.
  addChild(mLeftHand_);
  addChild(mRightHand_);

  // Outside the tutorial the page ends here with only a close button. tick is never scheduled, and
  // mWings_ and mAbility_ stay null, which the tap handlers and tick check for.
  if (!isTutorial()) {
    TrovRoundButton* close = TrovRoundButton::buttonWithIndex(kCloseButton);
    if (!close) return false;
    close->setPosition(CGPointMake(30, 28));
    close->setDelegate(this);
    addChild(close);
    return true;
  }
  mWings_ = TrovWings::wingsForGame(false, savedLooks(mapType_));
  mAbility_ = TrovAbilityCrush::node();
  TrovRoundButton* play = TrovRoundButton::buttonWithIndex(kPlayButton);
  if (!mWings_ || !mAbility_ || !play) return false;
  mWings_->reset();
  mWings_->setPosition(CGPointMake(w / 2, kFloorY));
  addChild(mWings_);
  mAbility_->setDelegate(this);
  addChild(mAbility_);
  play->setPosition(CGPointMake(w - 30, 28));
  play->setDelegate(this);
  addChild(play);
  schedule(CB_SEL(TrovHelp, tick));
  return true;
}

void TrovHelp::after(float delay, SelVoid step) {
  // Chains a delay and a call on this node as one action, so stopping the page's actions also
  // stops the loop.
  runAction(CCSequence::actionOne(CCDelayTime::actionWithDuration(delay), CCCallFunc::actionWithTarget(this, step)));
}

void TrovHelp::startLeftHelp() {
  mLeftHand_->fadeInWithDuration(kHandFadeIn);
  // The delays after the start are the differences between the pass times: 0.5 s to the tap, then
  // 1.0 s, 1.0 s, and 0.5 s to the switch.
  after(kTapAt, CB_SEL(TrovHelp, tapTheLeft));
}

void TrovHelp::tapTheLeft() {
  if (sound()) sound()->itemTouched();
  mLeftColor_->setColor(kLeftLit);
  mLeftColor_->setOpacity(kLitOpacity);
  mFireLabel_->setVisible(true);
  mLeftHand_->tap();
  if (mAbility_) {
    if (sound()) sound()->subSound1(1.0f);
    mAbility_->fireAbility();
  }
  after(kUnTapAt - kTapAt, CB_SEL(TrovHelp, unTapTheLeft));
}

void TrovHelp::unTapTheLeft() {
  if (sound()) sound()->cancel();
  mLeftColor_->setColor(kLeftIdle);
  mLeftColor_->setOpacity(kIdleOpacity);
  mFireLabel_->setVisible(false);
  mStopLabel_->setVisible(true);
  mLeftHand_->unTap();
  after(kEndAt - kUnTapAt, CB_SEL(TrovHelp, endLeftHelp));
}

void TrovHelp::endLeftHelp() {
  mStopLabel_->setVisible(false);
  mLeftHand_->fadeOutWithDuration(kHandFadeOut);
  after(kSwitchAt - kEndAt, CB_SEL(TrovHelp, switchHand));
}

void TrovHelp::startRightHelp() {
  mRightHand_->fadeInWithDuration(kHandFadeIn);
  after(kTapAt, CB_SEL(TrovHelp, tapTheRight));
}

void TrovHelp::tapTheRight() {
  if (sound()) sound()->itemTouched();
  mRightColor_->setColor(kRightLit);
  mRightColor_->setOpacity(kLitOpacity);
  mRisingLabel_->setVisible(true);
  mRightHand_->tap();
  if (mWings_) mWings_->setFlying(true);
  after(kUnTapAt - kTapAt, CB_SEL(TrovHelp, unTapTheRight));
}

void TrovHelp::unTapTheRight() {
  if (sound()) sound()->cancel();
  mRightColor_->setColor(kRightIdle);
  mRightColor_->setOpacity(kIdleOpacity);
  mRisingLabel_->setVisible(false);
  mFallingLabel_->setVisible(true);
  mRightHand_->unTap();
  if (mWings_) mWings_->setFlying(false);
  after(kEndAt - kUnTapAt, CB_SEL(TrovHelp, endRightHelp));
}

void TrovHelp::endRightHelp() {
  mFallingLabel_->setVisible(false);
  mRightHand_->fadeOutWithDuration(kHandFadeOut);
  after(kSwitchAt - kEndAt, CB_SEL(TrovHelp, switchHand));
}

void TrovHelp::switchHand() {
  // mIsRight_ is false while the left pass runs. The first switch starts the right side and sets
  // it true; the next switch starts the left side again and clears it.
  if (mIsRight_) {
    startLeftHelp();
  } else {
    startRightHelp();
  }
  mIsRight_ = !mIsRight_;
}

void TrovHelp::tick(float dt) {
  if (!mWings_ || !mAbility_) return;
  // The ability is stepped and pinned to the creature's position plus its offset before the
  // creature itself moves this frame.
  mAbility_->step(dt);
  const CGPoint at = mWings_->position();
  const CGPoint offset = mAbility_->mAbilityOffset();
  mAbility_->setPosition(CGPointMake(at.x + offset.x, at.y + offset.y));
  mWings_->step(dt);
  const CGPoint p = mWings_->position();
  // The creature is held between 150 and 280. Reaching the floor also zeroes a positive tilt in
  // both the physics state and the node, so the two stay in agreement.
  if (p.y < kFloorY) {
    mWings_->setPosition(CGPointMake(p.x, kFloorY));
    if (mWings_->rotation() > 0) {
      mWings_->physics().rotation = 0;
      mWings_->setRotation(0);
    }
  } else if (p.y > kCeilingY) {
    mWings_->setPosition(CGPointMake(p.x, kCeilingY));
  }
}

void TrovHelp::clickedButtonFromTrovRoundButton(TrovRoundButton*) {
  // Both the close and the play button end up here. Ticks stop before the delegate is told, since
  // the delegate removes the page.
  unscheduleAllSelectors();
  if (delegate_) delegate_->quitFromTrovHelp(this);
}

void TrovHelp::drawFromTrovDebugDraw(TrovDebugDraw*) {
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(0, 255, 0, 255);
}

}  // namespace cb
