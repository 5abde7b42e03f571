/*
 * Plays the ending flight, in which clouds placed from a staff-roll file drift in as the course
 * scrolls and every cloud the wings touch is counted. init builds the boss quest's world and the
 * layer's pools, resets the course, fades a white overlay out and then calls beginEnding.
 * beginEnding runs a countdown that ends in beginGame, and until then tick only animates the wings
 * and the outside. The course length comes from the last point's x plus a fixed run.
 * mTextData_->index is a cursor that reset rewinds and checkToGeneratingCloud advances.
 */
#include "game/modes/story/TrovGameEnding.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovSkewerTree.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace cb {

namespace {

// Where the wings are put on every reset, before the countdown.
constexpr float kWingsStartX = 50, kWingsStartY = 180;
// Dust speed per unit of speed ratio; at kSpeedRatio 2 the dust moves at 220.
constexpr float kDustSpeed = 110;

}  // namespace

// The file is deciphered with the password, then unarchived, and the "Meta" array is read as
// strings, each parsed as a point. Non-string entries and entries that are not finite are skipped
// without failing. The read fails only when nothing usable is left. *out is written only on
// success, so a failed read leaves it as it was.
bool TrovGameEnding::readStaffRoll(const Data* file, const std::string& password, TrovStaffRollData* out,
                                   std::string* why) {
  // Stores the reason when the caller asked for one and yields false, so each check fits on one
  // line.
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!file || file->length() == 0) return fail("empty file");
  Data* plain = crypto::AES256DecryptWithKey(file, password);
  if (!plain) return fail("cannot be deciphered with the data-file password");
  std::string error;
  KeyedUnarchiver* reader = KeyedUnarchiver::unarchiverForReadingWithData(plain, &error);
  if (!reader) return fail("not a keyed archive");
  auto* meta = dynamic_cast<Array*>(reader->decodeObjectForKey("Meta"));
  // Decoding is finished before meta is checked, so the reader is closed on both paths.
  reader->finishDecoding();
  if (!meta) return fail("no list of points under \"Meta\"");
  TrovStaffRollData data;
  for (size_t i = 0; i < meta->count(); ++i) {
    auto* text = dynamic_cast<String*>(meta->objectAtIndex(i));
    if (!text) continue;
    const CGPoint p = CGPointFromString(text->str());
    // Dropping NaN or infinite coordinates keeps courseLength and the cloud positions finite.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    data.points.push_back(p);
  }
  if (data.points.empty()) return fail("no points");
  // count mirrors the vector size, and checkToGeneratingCloud bounds its cursor by it.
  data.count = static_cast<uint32_t>(data.points.size());
  *out = std::move(data);
  return true;
}

TrovGameEnding::~TrovGameEnding() = default;

float TrovGameEnding::courseLength() const {
  // The last point is taken as the farthest because points are stored in course order. With no
  // data it is 0, giving 960; a last x of 5000 gives 5960.
  const float last = mTextData_ && mTextData_->count > 0 ? mTextData_->points.back().x : 0;
  return last + kCourseBeyondLastCloud;
}

void TrovGameEnding::loadSpriteTextData() {
  // The empty record is made before reading, so after a failure mTextData_ exists with count 0.
  // The course is then 960 long and no clouds ever spawn.
  mTextData_ = std::make_unique<TrovStaffRollData>();
  std::optional<std::string> path = ResourceBundle::mainBundle()->pathForResource(kStaffRollFile, "", "");
  Data* file = path ? Data::dataWithContentsOfFile(*path) : nullptr;
  std::string why = "missing or unreadable";
  // The decryption password comes from the current settings.
  if (file && readStaffRoll(file, Settings::current()->get(settings::kDataFilePassword), mTextData_.get(), &why))
    return;
  // The course still needs a length: the plain run beyond the last cloud.
  std::fprintf(stderr, "cinderbramble: %s: %s; the ending is flown without clouds\n", kStaffRollFile, why.c_str());
}

bool TrovGameEnding::init() {
  // The ending follows the dragon's flight, in its world.
  buildInWorld(kTrovQuests[kTrovBossQuest].mapType);
  // Nothing else is built when the base setup fails.
  if (!initWithoutObject()) return false;
  loadSpriteTextData();
  const CGSize win = winSize();
  // The white sprite is scaled 8 times with additive blending to flash the whole screen. It sits
  // at z 4, above the clouds at z 0.
  if (CCSprite* white = CCSprite::spriteWithSpriteFrameName("SpriteColor.png")) {
    white->setPosition(CGPointMake(win.width / 2, win.height / 2));
    white->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
    white->setScale(8);
    addChild(white, 4);
    mWhiteSprite_ = Ref<CCSprite>(white);
  }
  if (TrovSoundManager* s = sound()) s->prepareEndingSound();
  // The ending's images are prepared before any sprites that use them are created.
  if (TrovImageManager* im = TrovImageManager::im()) im->prepareEndingImage(mediaContext());
  mScratchSound_Cloud_.delay = 0.1f;
  // The ending has no gold, stars or pillars, only clouds.
  setMNumberOfGold(0);
  setMNumberOfStar(0);
  setMNumberOfPillar(0);
  createOutside();
  createUI();
  createSkewerTree();
  createWings();
  createClouds();
  createDustParticle();
  createStabParticle();
  createAbility();
  // reset runs while the overlay is still opaque, so its own check below does not start a
  // countdown. The fade's callback starts it instead.
  reset();
  if (mWhiteSprite_) {
    mWhiteSprite_->runAction(CCSequence::actionOne(
        CCFadeOut::actionWithDuration(1.0f), CCCallFunc::actionWithTarget(this, CB_SEL(TrovGameEnding, beginEnding))));
  } else {
    // Without the overlay the countdown starts at once.
    beginEnding();
  }
  return true;
}

void TrovGameEnding::createClouds() {
  CCArray* body = trovFramesNamed("Cloud_Body%d.png", 0, 11);
  CCArray* effect = trovFramesNamed("Cloud_Effect%d.png", 0, 9);
  // A 480-wide window gets 100 clouds, any other width 110. Clouds that fail to build are skipped,
  // so the pool can be smaller.
  const uint32_t count = winSize().width == 480 ? kCloudsNarrow : kClouds;
  mClouds_ = Ref<CCArray>(CCArray::arrayWithCapacity(count));
  for (uint32_t i = 0; i < count; ++i) {
    TrovCloud* cloud = TrovCloud::cloudWithFrames(body, effect);
    if (!cloud) continue;
    addChild(cloud, 0);
    mClouds_->addObject(cloud);
  }
  if (mUI_) mUI_->createCloudIcon();
}

// Uses the boss's dust colours, so both scenes match inside and outside.
void TrovGameEnding::changeDustParticleType(bool outside) { setDustColours(TrovGameStoryBoss::dustColours(outside)); }

void TrovGameEnding::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  TrovDebugDraw::setLineWidth(1.0f);
  TrovDebugDraw::setColor(255, 0, 0, 255);
  forEachVisible<TrovCloud>(mClouds_.get(), [&](TrovCloud* c) { debugDraw->drawRectPoly(c->hitRect()); });
}

void TrovGameEnding::reset() {
  resetRun(true);
  if (mStartingMessage_) mStartingMessage_->setVisible(false);
  if (mSkewerTreeCover_) {
    mSkewerTreeCover_->reset();
    mSkewerTreeCover_->setVisible(false);
    mSkewerTreeCover_->setVisibleRatio(0);
  }
  genLevel();
  if (TrovSoundManager* s = sound()) {
    s->setBackgroundMusicVolumn(1.0f);
    s->playBackgroundMusicWithLoop(true);
  }
  // Rewinding the cursor makes a retry replay the clouds from the first point.
  if (mTextData_) mTextData_->index = 0;
  // No pause until the countdown has started the run.
  mDidPause_ = true;
  // The overlay has opacity 0 only after its fade has finished, so only later resets (retries)
  // start the countdown from here.
  if (mWhiteSprite_ && mWhiteSprite_->opacity() == 0) beginEnding();
}

void TrovGameEnding::genLevel() {
  // The speed is fixed at 2, and the distance is derived from the staff roll.
  mGen_.speedRatio = kSpeedRatio;
  mGen_.distance = courseLength();
  resetWithSpeedRatio(mGen_.speedRatio, mGen_.distance);
}

void TrovGameEnding::resetWithSpeedRatio(float ratio, float distance) {
  if (mUI_) mUI_->setMRemainDistance(distance);
  if (mSkewerTree_)
    mSkewerTree_->setPosition(
        CGPointMake(distance + 50 + static_cast<float>(TrovCommonUtil::randWithMinValue(500, 600)), 0));
  forEachPooled<TrovCloud>(mClouds_.get(), [&](TrovCloud* c) { c->resetWithSpeedRatio(ratio); });
  if (mDustParticle_) mDustParticle_->setSpeed(ratio * kDustSpeed);
  if (mUI_) {
    mUI_->resetWithSpeedRatio(ratio);
    // The course shows its clouds, not a distance.
    if (CCNode* label = mUI_->mDistanceLabel()) label->setVisible(false);
  }
  if (mOutside_) {
    mOutside_->resetWithSpeedRatio(ratio);
    mOutside_->setMDidFullDisplayed(true);
    mOutside_->setVisible(true);
  }
  if (mSkewerTree_) mSkewerTree_->resetWithSpeedRatio(ratio);
  if (mWings_) {
    mWings_->reset();
    // Straight flight holds the wings level until beginGame releases it.
    mWings_->setMAbilityStraight(true);
    mWings_->setPosition(CGPointMake(kWingsStartX, kWingsStartY));
  }
  trovResetAbilityOnWings(this);
}

void TrovGameEnding::beginEnding() { countThreeNumberWithSelector(CB_SEL(TrovGameEnding, beginGame)); }

void TrovGameEnding::beginGame() {
  // Releases the straight flight that resetWithSpeedRatio set.
  if (mWings_) mWings_->setMAbilityStraight(false);
  mDidGameBegan_ = true;
  mDidPause_ = false;
  // A touch already held during the countdown starts the flight immediately.
  if (mUI_ && mUI_->mIsRightTouched() && mWings_) mWings_->setFlying(true);
}

void TrovGameEnding::pause() {
  // Music is paused before the base pause, and resumed the same way below.
  if (TrovSoundManager* s = sound()) s->pauseBackgroundMusic();
  TrovGame::pause();
}

void TrovGameEnding::resume() {
  if (TrovSoundManager* s = sound()) s->resumBackgroundMusic();
  TrovGame::resume();
}

void TrovGameEnding::createGameUISuccess() {
  if (TrovSoundManager* s = sound()) s->pauseBackgroundMusic();
  TrovGame::createGameUISuccess();
}

void TrovGameEnding::createGameUIFail() {
  if (TrovSoundManager* s = sound()) s->pauseBackgroundMusic();
  TrovGame::createGameUIFail();
}

void TrovGameEnding::checkToGeneratingCloud() {
  if (!mTextData_ || !mUI_) return;
  // Distance scrolled so far is the full course minus what the UI still shows as remaining.
  const float travelled = mGen_.distance - mUI_->mRemainDistance();
  const float W = winSize().width;
  while (mTextData_->index < mTextData_->count) {
    const CGPoint p = mTextData_->points[mTextData_->index];
    // Points are in x order, so the first point not yet passed stops the loop.
    if (!(p.x < travelled)) break;
    // The overshoot is kept. If travelled is 100.4 and p.x is 100, the cloud enters at W − 0.4 +
    // 50, so every cloud starts the same course distance from the others.
    activateCloudWithPosition(CGPointMake(W + (p.x - travelled) + kEnterBeyondEdge, p.y));
    ++mTextData_->index;
  }
}

void TrovGameEnding::activateCloudWithPosition(CGPoint p) {
  // When every cloud is in use, the point is still consumed and no cloud appears for it.
  if (TrovCloud* c = firstFree<TrovCloud>(mClouds_.get())) c->activateWithPosition(p);
}

void TrovGameEnding::stepForCloud(float dt, float delta) {
  const CGRect wings = mWings_ ? mWings_->hitRect() : CGRectZero;
  forEachVisible<TrovCloud>(mClouds_.get(), [&](TrovCloud* c) {
    c->step(dt, delta);
    // Obtained clouds are skipped, so each cloud counts once.
    if (c->mDidObtained() || !mWings_ || !isHitWithRect(wings, c->hitRect())) return;
    if (TrovSoundManager* s = sound()) s->itemEarned();
    c->obtain();
    if (mUI_) {
      // The acquired-item count is the cloud tally, shown through the gold label.
      mUI_->setMAcquiredItem(mUI_->mAcquiredItem() + 1);
      mUI_->updateGoldLabel();
    }
  });
}

void TrovGameEnding::step(float dt) {
  // Only the skewer tree uses the scaled scroll time. Clouds, outside, UI and wings use raw dt.
  const float d2 = dt * scrollTimeRatio();
  // When the skewer-tree step returns true, nothing else advances this frame.
  if (stepForSkewerTree(d2)) return;
  checkToGeneratingCloud();
  stepForCloud(dt, dt);
  if (mOutside_) mOutside_->step(dt);
  if (mUI_) mUI_->step(dt);
  if (mWings_) mWings_->step(dt);
  stepForAbility(dt);
  stepForScratch(dt);
}

void TrovGameEnding::tick(float dt) {
  // Before the countdown ends, only the wings and outside animate.
  if (!mDidGameBegan_) {
    if (mWings_) mWings_->step(dt);
    if (mOutside_) mOutside_->step(dt);
    return;
  }
  if (!mDidEventOccured_) {
    step(dt);
    return;
  }
  // After an event, the clouds only change frames and no longer move or collect.
  forEachVisible<TrovCloud>(mClouds_.get(), [dt](TrovCloud* c) { c->stepForChangeFrames(dt); });
  stepForAbility(dt);
  if (mWings_) mWings_->step(dt);
  stepSkewerTreeCover();
}

}  // namespace cb
