/*
 * Builds a tappable round button from a look table indexed by button number. The index picks the
 * base image, the icon and its position, mirroring, the scale pair and the sound a release plays.
 * A touch starts only inside the base grown by kTouchMargin. Moving in and out of that area scales
 * the button up or back with a short action. Releasing inside plays the sound and then calls the
 * delegate. Opacity changes and fades are applied to the children one by one, so the icon follows
 * the base.
 */
#include "game/foundation/TrovRoundButton.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/base/CCArray.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

namespace {

// One row of the look table: the icon frame name, whether the button uses the smaller scale pair,
// the icon centre in the base's coordinates, a horizontal flip, and whether a release plays the
// cancel sound instead of the confirmation sound.
struct ButtonLook {
  const char* icon;
  bool small;  // 0.8 / 1.1 instead of 1.0 / 1.2
  float x, y;
  bool mirrored;
  bool cancelSound;
};

// Rows are indexed by button index, so their order must match the indices callers pass. An index
// outside 0 … kButtonCount-1 has no row and so gets no icon.
const ButtonLook kButtons[TrovRoundButton::kButtonCount] = {
    {"Btn_Icon_Info.png", true, 20, 25, false, false},
    {"Btn_Icon_Sound.png", true, 22, 25, false, false},
    {"Btn_Icon_Setting.png", false, 22, 25, false, false},
    {"Btn_Icon_Store.png", false, 22, 25, false, false},
    {"Btn_Icon_LeaderBoard.png", false, 22, 25, false, false},
    {"Btn_Icon_Achievement.png", false, 22, 24, false, false},
    {"Btn_Icon_Trailer.png", false, 22, 25, false, false},
    {"Btn_Icon_Back.png", false, 21, 25, false, true},
    {"Btn_Icon_Reset.png", false, 23, 25, false, false},
    {"Btn_Icon_Play.png", false, 25, 25, false, false},
    {"Btn_Icon_Refresh.png", false, 23, 25, false, false},
    {"Btn_Icon_Refresh.png", false, 23, 25, true, false},
    {"Btn_Icon_X.png", false, 22, 25, false, true},
    {"Btn_Icon_Help.png", true, 22, 26, false, false},
    {"Btn_Icon_Check.png", false, 22, 24, false, false},
    {"Btn_Icon_Check.png", false, 24, 26, false, false},
    {"Btn_Icon_X.png", false, 23, 27, false, true},
    {"Btn_Icon_Play.png", false, 29, 25, false, false},
    {"Btn_Icon_Back.png", false, 23, 24, true, false},
    {"Btn_Icon_Guide.png", false, 22, 26, false, false},
    {"Btn_Icon_Facebook.png", true, 22, 24, false, false},
    {"Btn_Icon_Twitter.png", true, 22, 24, false, false},
    {"Btn_Icon_Natter.png", true, 22, 24, false, false},
    {"Btn_Icon_Weibo.png", true, 22, 24, false, false},
};

// This one index gets a second copy of its icon behind the first, placed at kSecondPlayX,
// kSecondPlayY.
constexpr int kDoublePlay = 17;
constexpr float kSecondPlayX = 19, kSecondPlayY = 25;
constexpr float kHighlightDuration = 0.1f;

}  // namespace

TrovRoundButton* TrovRoundButton::buttonWithIndex(int index) {
  return createAutoreleased<TrovRoundButton>([&](TrovRoundButton* b) { return b->initWithIndex(index); });
}

bool TrovRoundButton::initWithIndex(int index) {
  // Indices 15 and 16 use the alert base. Every other index uses the plain base, including
  // out-of-range ones.
  const char* base = (index == 15 || index == 16) ? "Btn_Round_Alert.png" : "Btn_Round.png";
  // Without its round base there is no button to show or touch.
  CCSpriteFrame* frame = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(base);
  if (!frame || !initWithSpriteFrame(frame)) return false;
  enableTouchOnEnter();
  addIconAtButtonIndex(index);
  CGSize s = contentSize();
  // The touch area is the content box grown by kTouchMargin on each side, in node space. A 50×50
  // base therefore accepts touches from (-4,-4) to (54,54). It depends only on the base's size,
  // not on the icon.
  mValidRect_ = CGRectMake(-kTouchMargin, -kTouchMargin, s.width + 2 * kTouchMargin, s.height + 2 * kTouchMargin);
  return true;
}

void TrovRoundButton::addIconAtButtonIndex(int index) {
  // The tag is the index, so a delegate can tell which button was clicked. The default scale pair
  // also stays for unknown indices.
  setTag(index);
  mNormalScale_ = 1.0f;
  mHighlightScale_ = 1.2f;
  if (index >= 0 && index < kButtonCount) {
    const ButtonLook& look = kButtons[index];
    if (look.small) {
      mNormalScale_ = 0.8f;
      mHighlightScale_ = 1.1f;
    }
    mIsCancelSound_ = look.cancelSound;
    if (index == kDoublePlay) {
      // The second arrow goes in first, so the first draws over it.
      if (CCSprite* second = CCSprite::spriteWithSpriteFrameName(look.icon)) {
        second->setPosition(CGPointMake(kSecondPlayX, kSecondPlayY));
        // This index is not small, so 2 − 1.0 gives 1.0 and the copy draws at its frame's own
        // size.
        second->setScale(2 - mNormalScale_);
        addChild(second);
      }
    }
    if (CCSprite* icon = CCSprite::spriteWithSpriteFrameName(look.icon)) {
      icon->setPosition(CGPointMake(look.x, look.y));
      // Dividing by the button's scale cancels it, so the icon draws at frame size at rest. A
      // small button at 0.8 gives its icon 1.25, and 0.8 × 1.25 = 1. Under highlight the icon
      // grows with the base.
      icon->setScale(1 / mNormalScale_);
      icon->setFlipX(look.mirrored);
      addChild(icon);
    }
  }
  setScale(mNormalScale_);
}

void TrovRoundButton::setHighlight(bool highlight) {
  // The button animates to the target scale over 0.1 s instead of jumping, so sliding across the
  // edge of the touch area eases between the two sizes.
  runAction(CCScaleTo::actionWithDuration(kHighlightDuration, highlight ? mHighlightScale_ : mNormalScale_));
}

// This sets the flag that ccTouchBegan checks. A touch already under way still gets its moved and
// ended calls.
void TrovRoundButton::enableTouch(bool enable) { setMIsTouchBlocked(!enable); }

void TrovRoundButton::changeOpacity(float opacity) {
  GLubyte o = opacityByte(opacity);
  setOpacity(o);
  // Only children that accept an opacity are set; the icon sprites do, so they follow the base.
  if (CCArray* kids = children())
    for (uint32_t i = 0; i < kids->count(); ++i)
      if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(kids->objectAtIndex(i))) rgba->setOpacity(o);
}

// Touch goes off first, so a fading button cannot be pressed. Every child is treated as a node and
// runs its own fade of the same length alongside the base's fade.
void TrovRoundButton::fadeOutWithDuration(float duration) {
  enableTouch(false);
  if (CCArray* kids = children())
    for (uint32_t i = 0; i < kids->count(); ++i)
      static_cast<CCNode*>(kids->objectAtIndex(i))->runAction(CCFadeOut::actionWithDuration(duration));
  runAction(CCFadeOut::actionWithDuration(duration));
}

CGPoint TrovRoundButton::pointInButton(CCTouch* touch) { return convertTouchToNodeSpace(touch); }

bool TrovRoundButton::insideValidRect(CCTouch* touch) {
  return CGRectContainsPoint(mValidRect_, pointInButton(touch));
}

bool TrovRoundButton::ccTouchBegan(CCTouch* touch, CCTouchEvent*) {
  // Returning false declines the touch, so this button takes no part in the rest of it.
  if (mIsTouchBlocked()) return false;
  if (!insideValidRect(touch)) return false;
  setHighlight(true);
  return true;
}

// Sliding out shrinks the button back and sliding in grows it again, without ending the touch.
void TrovRoundButton::ccTouchMoved(CCTouch* touch, CCTouchEvent*) { setHighlight(insideValidRect(touch)); }

void TrovRoundButton::ccTouchEnded(CCTouch* touch, CCTouchEvent*) {
  // The reference keeps the button alive through the sound, the delegate call and the final
  // setHighlight, even if the delegate removes it from its parent.
  Ref<TrovRoundButton> keep(this);  // the delegate may remove the button
  if (insideValidRect(touch)) {
    if (TrovSoundManager* sm = TrovSoundManager::sm()) {
      // The row's cancelSound flag picks the sound. With no sound manager, the delegate is still
      // called.
      if (mIsCancelSound_) sm->cancel();
      else sm->done();
    }
    if (delegate_) delegate_->clickedButtonFromTrovRoundButton(this);
  }
  // This runs on every release, inside the area or not, so the button always settles back to its
  // normal scale.
  setHighlight(false);
}

void TrovRoundButton::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  // Draws the touch area, margin included, as a green one-pixel outline.
  TrovDebugDraw::setLineWidth(1);
  TrovDebugDraw::setColor(0, 255, 0, 255);
  debugDraw->drawRectPoly(mValidRect_);
}

}  // namespace cb
