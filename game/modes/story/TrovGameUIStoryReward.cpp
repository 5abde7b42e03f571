/*
 * Builds the panel shown after a story is cleared. On init it reads the selected story entry,
 * marks its reward as sent and grants it right away: extended gold, a bead, or the entry's gold.
 * Only then does it lay out the title, two counter-rotating lights, the popping reward picture,
 * its caption and a check button. Because the grant comes before any drawing, closing or
 * abandoning the panel never affects the reward. Tapping the check button stops the success sound
 * and hands the panel to its delegate.
 */
#include "game/modes/story/TrovGameUIStoryReward.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCLabelBMFont.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovGameUIOverlay.h"

namespace cb {

namespace {

using look::kTitleColor;
using look::kWhite;
// The lights and the picture all share this height, so the picture is framed by the lights.
constexpr float kLightY = 170;

// The first "%@" of a localized format filled with `value`.
std::string filled(const std::string& format, const std::string& value) {
  std::string out = format;
  // Only the first placeholder is replaced; a format without "%@" comes back unchanged.
  const size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Each 0.1 s step turns by `degrees`, repeated without end, so -9 and 11 spin the two lights at 90
// and 110 degrees a second in opposite directions.
CCRepeatForever* turning(float degrees) {
  return CCRepeatForever::actionWithAction(CCRotateBy::actionWithDuration(0.1f, degrees));
}

}  // namespace

// Builds an unsized node of the in-app gold item with an "x<amount>" count beside it, e.g. 2000
// gives "x2000"; a missing sprite or label just leaves that child out.
CCNode* TrovGameUIStoryReward::goldPack(unsigned amount, float width) {
  CCNode* pack = CCNode::node();
  if (CCSprite* item = CCSprite::spriteWithSpriteFrameName("InApp_Item1.png")) pack->addChild(item);
  TrovImageManager* im = TrovImageManager::im();
  const std::string font = im ? im->convertFileName(overlay::kNumberFont) : overlay::kNumberFont;
  // Appended, not "x" + text: GCC 12 warns -Wrestrict (falsely) on that at -O2.
  std::string count = "x";
  count += std::to_string(amount);
  if (CCLabelBMFont* label = CCLabelBMFont::labelWithString(count, font, width, kCCTextAlignmentRight)) {
    label->setAnchorPoint(CGPointMake(0, 0.5f));
    label->setPosition(CGPointMake(8, -9));
    label->setScale(0.7f);
    pack->addChild(label);
  }
  return pack;
}

bool TrovGameUIStoryReward::init() {
  const CGSize win = CCDirector::sharedDirector()->winSize();
  const float W = win.width;
  if (!initWithColor(ccc4(0, 0, 0, overlay::kDimOpacity), W, win.height)) return false;
  // Without its button the panel could never be left: it is not built, and
  // the reward stays to be paid.
  Ref<TrovRoundButton> check(TrovRoundButton::buttonWithIndex(kCheckButton));
  if (!check) return false;
  if (TrovSoundManager* sm = TrovSoundManager::sm()) {
    sm->stopBackgroundMusic();
    sm->success();
  }
  setIsTouchEnabled(true);

  TrovDataManager* dm = TrovDataManager::dm();
  TrovStoryData* story = dm ? dm->storyData() : nullptr;
  // An unset data manager or a selected index at or past kTrovStoryCount leaves `e` null, so
  // nothing is granted and the gold branch shows "x0" with reward index 0 for the light colors.
  TrovStoryEntry* e = story && story->selectedIndex < kTrovStoryCount ? &story->story[story->selectedIndex] : nullptr;
  const uint32_t rewardIndex = e ? e->rewardIndex : 0;

  // The grant, before anything is shown.
  if (e) e->rewardSend = true;
  // A nonzero extended index always takes the extended gold, even when rewardType names a bead;
  // `dm` is non-null here because `e` came from it.
  if (e && e->exIndex != 0) {
    kind_ = Kind::Extended;
    e->rewardGolds = true;
    dm->gameData()->gold += kExtendedGold;
    text_ = filled(trovLocalized("GuideForExReward"), trovLocalized(e->title));
    picture_ = goldPack(kExtendedGold, W);
  } else if (e && e->rewardType == kBeadReward) {
    kind_ = Kind::Bead;
    // An index past kTrovBeadCount grants nothing but still builds the caption and a
    // "Bead<index>.png" frame name.
    if (rewardIndex < kTrovBeadCount) dm->beadData()->bead[rewardIndex].acquired = true;
    String* name = TrovDataManager::rewardNameAtIndex(rewardIndex);
    text_ = filled(trovLocalized("GuideForReward"), name ? name->str() : "");
    picture_ = CCSprite::spriteWithSpriteFrameName("Bead" + std::to_string(rewardIndex) + ".png");
  } else {
    kind_ = Kind::Gold;
    // Outside the bead case rewardType is itself the gold amount, e.g. 500 adds 500 gold and shows
    // "x500".
    const uint32_t gold = e ? e->rewardType : 0;
    if (dm) dm->gameData()->gold += gold;
    text_ = trovLocalized("That's amazing.\nYou have cleared the most difficult story");
    picture_ = goldPack(gold, W);
  }

  overlay::addTitleLabel(this, trovLocalized("CONGRATULATIONS!"), 32, 40, kTitleColor, CGPointMake(3, -3),
                         CGPointMake(W / 2, 276));
  const CGPoint lightAt = CGPointMake(W / 2, kLightY);
  if (CCSprite* back = CCSprite::spriteWithSpriteFrameName("RewardLight0.png")) {
    back->setPosition(lightAt);
    back->setAnchorPoint(CGPointMake(0.4766f, 0.5078f));
    back->setColor(TrovDataManager::backlightColorAtRewardIndex(rewardIndex));
    back->runAction(turning(-9));
    addChild(back);
  }
  if (CCSprite* front = CCSprite::spriteWithSpriteFrameName("RewardLight1.png")) {
    front->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    front->setPosition(lightAt);
    front->setAnchorPoint(CGPointMake(0.4703f, 0.4703f));
    front->setColor(TrovDataManager::lightColorAtRewardIndex(rewardIndex));
    front->runAction(turning(11));
    addChild(front);
  }
  if (picture_) {
    picture_->setPosition(lightAt);
    // Pops in from nothing: up to 1.2 in 0.2 s, back to 0.9, then settling at 1.0, 0.4 s in all.
    picture_->setScale(0);
    picture_->runAction(
        CCSequence::actions({CCScaleTo::actionWithDuration(0.2f, 1.2f), CCScaleTo::actionWithDuration(0.1f, 0.9f),
                             CCScaleTo::actionWithDuration(0.1f, 1.0f)}));
    addChild(picture_);
  }
  overlay::addTitleLabel(this, text_, 20, 80, kWhite, CGPointMake(3, -3), CGPointMake(W / 2, 40));
  check->setPosition(CGPointMake(W - 30, 28));
  check->setDelegate(this);
  addChild(check.get());
  if (TrovGameCenter* gc = TrovGameCenter::gc()) gc->achieve_Story_Clear();
  return true;
}

// This panel is the delegate only of its single check button, so the button is not inspected;
// without a delegate the panel stays open.
void TrovGameUIStoryReward::clickedButtonFromTrovRoundButton(TrovRoundButton* /*button*/) {
  if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->stopSuccess();
  unscheduleAllSelectors();
  if (delegate_) delegate_->doneFromTrovGameUIStoryReward(this);
}

}  // namespace cb
