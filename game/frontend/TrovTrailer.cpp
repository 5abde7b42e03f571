/*
 * Builds the trailer scene from ground tiles, a scroll layer of nine parchment pieces with eight
 * pictures, a caption label, a skip button and a black overlay. Once the overlay has faded out,
 * tick runs a step machine timed by the music's current time. It waits for music second 4, unrolls
 * the scroll by widening its visible part, then moves the scroll to each record's scroll point as
 * that record's end time passes. The scroll reports each finished move through its delegate, and
 * that shows the record's caption. Later records are captioned in place under a dimmed overlay,
 * the scroll zooms in, and finishStory replaces the scene; the skip button can also call it before
 * reading starts.
 */
#include "game/frontend/TrovTrailer.h"

#include <algorithm>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovWinSize.h"

namespace cb {

namespace {

constexpr int kSkipButton = 17;
constexpr float kUnrollSpeed = 600;     // points per second
constexpr float kUnrollStart = 4.0f;    // music seconds
constexpr uint32_t kLastScrolled = 14;  // records from here on are not scrolled to
// Record indexes checked in tick's awake step: the first starts the zoom, the second starts the
// closing fade.
constexpr uint32_t kZoomRecord = 15, kFinalRecord = 16;
constexpr GLubyte kDimmedOpacity = 150;
constexpr float kScrollMargin = 30;  // the scroll sits this far left of the centre

// clang-format off
const CGPoint kPicturePositions[TrovTrailerScroll::kPictures] = {
    {80, 0}, {370, 0}, {710, 0}, {980, 0}, {1310, 0}, {1630, 0}, {1950, 0}, {2680, 0}};
// clang-format on

Ref<CCSprite> framed(const std::string& name) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(name);
  // A missing frame yields an empty sprite instead of null, so the tail, handles and black overlay
  // can be used without checks.
  if (!s) s = CCSprite::node();
  return Ref<CCSprite>(s);
}

}  // namespace

// ---------------------------------------------------------------- scroll

TrovTrailerScroll::~TrovTrailerScroll() { delegate_ = nullptr; }

// Every piece uses the same frame, so callers take kPieces times this as the scroll's full length;
// it is 0 when no piece was created.
float TrovTrailerScroll::pieceWidth() const {
  if (!mBase_ || mBase_->count() == 0) return 0;
  return static_cast<CCNode*>(mBase_->objectAtIndex(0))->contentSize().width;
}

bool TrovTrailerScroll::init() {
  if (!TrovLayer::init()) return false;
  setContentSize(CGSizeZero);
  mBase_ = Ref<CCArray>(CCArray::arrayWithCapacity(kPieces));
  for (int i = 0; i < kPieces; ++i) {
    TrovClippingSprite* piece = TrovClippingSprite::spriteWithSpriteFrameName("Scroll.png");
    if (!piece) continue;
    piece->setMLocation(TrovClippingSprite::kLeft);
    piece->setAnchorPoint(CGPointMake(0, 0.5f));
    // Pieces sit end to end from x 0, anchored at their left middle: with 320-point pieces, piece
    // 2 starts at 640.
    piece->setPosition(CGPointMake(static_cast<float>(i) * piece->contentSize().width, 0));
    addChild(piece);
    mBase_->addObject(piece);
  }
  mContents_ = Ref<CCArray>(CCArray::arrayWithCapacity(kPictures));
  for (int i = 0; i < kPictures; ++i) {
    TrovClippingSprite* picture = TrovClippingSprite::spriteWithSpriteFrameName("Trailer" + std::to_string(i) + ".png");
    if (!picture) continue;
    picture->setMLocation(TrovClippingSprite::kLeft);
    picture->setAnchorPoint(CGPointMake(0, 0.5f));
    picture->setPosition(kPicturePositions[i]);
    // setVisibleWidth reads each picture's width as contentSize times scaleX, so this shrunken
    // picture counts as a tenth of its width.
    if (i == kPictures - 1) {
      picture->setRotation(-10);
      picture->setScale(0.1f);
    }
    addChild(picture);
    mContents_->addObject(picture);
  }
  // Hidden until visibleAll places it at the scroll's right end.
  mTailOfScroll_ = framed("Scroll_Tail.png");
  mTailOfScroll_->setAnchorPoint(CGPointMake(0, 0.5f));
  mTailOfScroll_->setVisible(false);
  addChild(mTailOfScroll_.get());
  mLeftHandle_ = framed("Scroll_Handle.png");
  mRightHandle_ = framed("Scroll_Handle.png");
  // The left handle stays at the layer origin; only the mirrored right handle follows the unrolled
  // edge.
  mRightHandle_->setFlipX(true);
  addChild(mLeftHandle_.get());
  addChild(mRightHandle_.get());
  return true;
}

void TrovTrailerScroll::setVisibleWidth(float w) {
  // The edge runs 60 points ahead of w and stops at the full length. With w 100 it is at x 160,
  // and a 320-wide piece at x 0 gets a ratio of 0.5.
  const float x = std::min(w + 60, kPieces * pieceWidth());
  mRightHandle_->setPosition(CGPointMake(x, mRightHandle_->position().y));
  auto ratioAt = [x](CCNode* n) {
    const float left = n->position().x;
    const float width = n->contentSize().width * n->scaleX();
    if (x > left + width) return 1.0f;
    if (x > left && width > 0) return (x - left) / width;
    return 0.0f;
  };
  if (!mBase_) return;
  // Pictures are clipped in the same loop and by the same index, so a picture is only updated
  // while the piece count is greater than its index.
  for (uint32_t i = 0; i < mBase_->count(); ++i) {
    auto* piece = static_cast<TrovClippingSprite*>(mBase_->objectAtIndex(i));
    piece->setVisibleRatio(ratioAt(piece));
    if (mContents_ && i < mContents_->count()) {
      auto* picture = static_cast<TrovClippingSprite*>(mContents_->objectAtIndex(i));
      picture->setVisibleRatio(ratioAt(picture));
    }
  }
}

void TrovTrailerScroll::visibleAll() {
  // 10000 is clamped to the full length, so every piece and picture is fully shown.
  setVisibleWidth(10000);
  mRightHandle_->setVisible(false);
  // The tail is anchored at its left, so it overlaps the last piece by 13 points.
  mTailOfScroll_->setPosition(CGPointMake(kPieces * pieceWidth() - 13, -1));
  mTailOfScroll_->setVisible(true);
}

void TrovTrailerScroll::scrollWithPos(CGPoint p, float duration) {
  // The target is the scroll's starting x plus p.x, and y stays where it is. On a 480-wide screen
  // the start is 210, so scroll point -152 gives 58.
  const CGPoint to = CGPointMake(p.x + winSize().width / 2 - kScrollMargin, p.y + position().y);
  runAction(CCSequence::actionOne(CCEaseSineInOut::actionWithAction(CCMoveTo::actionWithDuration(duration, to)),
                                  CCCallFunc::actionWithTarget(this, CB_SEL(TrovTrailerScroll, scrollEnded))));
}

void TrovTrailerScroll::scrollEnded() {
  if (delegate_) delegate_->scrollEndedFromTrovTrailerScroll();
}

// ---------------------------------------------------------------- trailer

CCScene* TrovTrailer::scene() {
  CCScene* scene = CCScene::node();
  TrovTrailer* layer = TrovTrailer::node();
  if (scene && layer) scene->addChild(layer);
  return scene;
}

void TrovTrailer::registerScene() {
  // The name is the one finishStory's registry lookups use for scenes.
  TrovSceneRegistry::registerScene("TrovTrailer", [] { return TrovTrailer::scene(); });
}

int TrovTrailer::groundTileCount(float screenW, float w, float* endX) {
  int count = 0;
  // Starting at -w makes end the x where the last tile starts. With screenW 480 and w 100 this
  // gives 6 tiles and endX 500, and the last tile covers 500 to 600. When w is 0 the count is 0.
  float end = -w;
  // The pattern has 14 entries: a narrow tile on a wide screen stops there.
  while (w > 0 && end <= screenW && count < kMaxGroundTiles) {
    end += w;
    ++count;
  }
  if (endX) *endX = end;
  return count;
}

std::array<TrovTrailerMeta, TrovTrailer::kMetaCount> TrovTrailer::metaData() {
  struct Row {
    const char* caption;
    float captionDuration;
    float scrollX;
    float scrollDuration;
    float endTime;
  };
  // clang-format off
  static const Row kRows[kMetaCount] = {
      {"There was a dragon attack on the village.", 8, -152, 0.8f, 6.7f},
      {"An angry kid threw his half-eaten skewer\nup to the dragon.", 8, -470, 0.9f, 11.0f},
      {"The skewer was admired for its taste\nand the dragon demanded.", 8, -750, 0.7f, 15.5f},
      {"I will come back 500 years later.\nBy then, make the longest skewer in the world\nor I'll kill you all.", 10, -1050, 0.7f, 24.35f},
      {"The village decided to use Skewer Vines\nbeyond the Weird Cave for the longest skewer.", 8, -1380, 0.7f, 30.05f},
      {"Huge ingredients and Remote Wings to carry them,\nthe preparation was perfect.", 8, -1700, 0.7f, 35.25f},
      {"But the Remote Wings scientist collapsed\nout of the blue.\nFrequent overtime caused his death.", 6, -1970, 0.7f, 40.65f},
      {"", 8, -2600, 3.0f, 44.0f},
      {"It's the end of the record.", 8, -2600, 0, 45.9f},
      {"Only the scientist's descendant can drive\nthe Remote Wings.", 8, -2600, 0, 49.0f},
      {"That is you.", 8, -2600, 0, 50.5f},
      {"Almost 500 years have already passed since\nthis scroll was written.", 8, -2600, 0, 54.2f},
      {"We don't have enough time!", 8, -2600, 0, 55.6f},
      {"Hurry up assembling the skewer!", 8, -2600, 0, 56.0f},
      {"Wait a sec!", 8, -2600, 0, 60.6f},
      {"Something's here...", 8, -2600, 0, 64.1f},
      {"What?", 8, -2600, 0, 100.0f},
  };
  // clang-format on
  std::array<TrovTrailerMeta, kMetaCount> table;
  for (int i = 0; i < kMetaCount; ++i) {
    const Row& r = kRows[i];
    // An empty caption skips localization, so that record shows a blank label for its duration.
    table[i].caption = *r.caption ? trovLocalized(r.caption) : std::string();
    table[i].captionDuration = r.captionDuration;
    // Scroll points are leftward offsets from the scroll's starting x. From row 7 on they all stay
    // at -2600.
    table[i].scrollPoint = CGPointMake(r.scrollX, 0);
    table[i].scrollDuration = r.scrollDuration;
    table[i].endTime = r.endTime;
  }
  return table;
}

TrovTrailer::~TrovTrailer() {
  // Both children hold a delegate pointer to this layer; clearing it stops callbacks reaching it
  // after destruction.
  if (mScroll_) mScroll_->setDelegate(nullptr);
  if (mSkipBtn_) mSkipBtn_->setDelegate(nullptr);
}

bool TrovTrailer::init() {
  if (!TrovLayer::init()) return false;
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->gameData()->gameMode = kTrovGameModeTrailer;
  if (TrovSoundManager* s = TrovSoundManager::sm()) {
    s->releaseMainSound();
    s->prepareGameSound();
  }
  if (TrovImageManager* im = TrovImageManager::im()) {
    im->releaseMainImage();
    im->prepareGameImage();
  }
  const CGSize win = winSize();

  CCSpriteFrame* ground = CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("Ground0.png");
  // Without the ground frame, w is 0, so no tiles are made; the capacity below is kept at least 1.
  const float w = ground ? ground->originalSize().width : 0;
  const int count = groundTileCount(win.width, w, &mEndXOfTiles_);
  mTiles_ = Ref<CCArray>(CCArray::arrayWithCapacity(static_cast<uint32_t>(std::max(count, 1))));
  for (int i = 0; i < count; ++i) {
    // The count never exceeds kMaxGroundTiles, so the pattern index stays in range.
    CCSprite* tile = CCSprite::spriteWithSpriteFrameName(kGroundPattern[i] ? "Ground1.png" : "Ground0.png");
    if (!tile) continue;
    tile->setAnchorPoint(CGPointZero);
    tile->setPosition(CGPointMake(static_cast<float>(i) * tile->contentSize().width, 0));
    addChild(tile);
    mTiles_->addObject(tile);
  }

  mScroll_ = Ref<TrovTrailerScroll>(TrovTrailerScroll::node());
  if (!mScroll_) return false;
  // scrollWithPos uses the same x, win.width / 2 - kScrollMargin, as its origin.
  mScroll_->setPosition(CGPointMake(win.width / 2 - kScrollMargin, win.height / 2 + 20));
  // Starts rolled up: the right handle is at x 60 and the pieces and pictures are clipped to
  // nothing.
  mScroll_->setVisibleWidth(0);
  mScroll_->setDelegate(this);
  addChild(mScroll_.get());

  mLabel_ = Ref<CCLabelTTF>(CCLabelTTF::labelWithString("", CGSizeMake(480, 100), kCCTextAlignmentCenter,
                                                        kCCVerticalTextAlignmentCenter, "Nougat", 18));
  if (mLabel_) {
    mLabel_->setPosition(CGPointMake(win.width / 2, 40));
    addChild(mLabel_.get());
  }

  mSkipBtn_ = Ref<TrovRoundButton>(TrovRoundButton::buttonWithIndex(kSkipButton));
  if (mSkipBtn_) {
    mSkipBtn_->setPosition(CGPointMake(win.width - 30, 28));
    mSkipBtn_->setDelegate(this);
    addChild(mSkipBtn_.get());
  }

  mBlackSprite_ = framed("SpriteColor.png");
  mBlackSprite_->setPosition(CGPointMake(win.width / 2, win.height / 2));
  mBlackSprite_->setColor(ccColor3B{0, 0, 0});
  mBlackSprite_->setScale(8);
  // Z order 1 keeps the overlay above every other child.
  addChild(mBlackSprite_.get(), 1);

  // The baseline that updateTiles measures the scroll's movement from.
  mPrevScrollX_ = mScroll_->position().x;
  mStep_ = kFadeIn;
  mMetaStep_ = 0;
  mElapsed_ = 0;
  createMetaData();
  // The music plays once; its current time is the clock for every step in tick.
  if (TrovSoundManager* s = TrovSoundManager::sm()) s->playBackgroundMusicWithLoop(false);
  // tick ignores the fade-in step, so nothing advances until the fade-out calls
  // changeStepToStandBy.
  mBlackSprite_->runAction(
      CCSequence::actionOne(CCFadeOut::actionWithDuration(3.0f),
                            CCCallFunc::actionWithTarget(this, CB_SEL(TrovTrailer, changeStepToStandBy))));
  return true;
}

void TrovTrailer::createMetaData() { mMeta_ = metaData(); }

void TrovTrailer::onEnter() {
  schedule(CB_SEL(TrovTrailer, tick));
  TrovLayer::onEnter();
}

void TrovTrailer::onExit() {
  unscheduleAllSelectors();
  TrovLayer::onExit();
}

void TrovTrailer::changeStepToStandBy() { mStep_ = kStandBy; }

void TrovTrailer::changeStepToAwake() {
  // Reached after dimming, when mMetaStep_ equals kLastScrolled, so this shows that record's
  // caption.
  showCaptionOf(mMetaStep_);
  mBlackSprite_->setOpacity(0);
  mStep_ = kAwake;
}

// Captions appear when a scroll move finishes, not when it starts.
void TrovTrailer::scrollEndedFromTrovTrailerScroll() { showCaptionOf(mMetaStep_); }

void TrovTrailer::showCaptionOf(uint32_t index) {
  if (index >= kMetaCount) return;
  changeCaptionWithString(mMeta_[index].caption, mMeta_[index].captionDuration);
}

void TrovTrailer::changeCaptionWithString(const std::string& caption, float duration) {
  if (!mLabel_) return;
  mLabel_->setString(caption);
  // tick counts this down and hides the label at zero.
  mLabelElapsed_ = duration;
  mLabel_->setVisible(true);
}

void TrovTrailer::scrollTo(uint32_t index) {
  if (index < kMetaCount) mScroll_->scrollWithPos(mMeta_[index].scrollPoint, mMeta_[index].scrollDuration);
}

void TrovTrailer::tick(float dt) {
  TrovSoundManager* s = TrovSoundManager::sm();
  const float t = s ? s->currentTime() : 0;
  const CGSize win = winSize();
  switch (mStep_) {
    case kStandBy:
      if (t >= kUnrollStart) mStep_ = kUnrolling;
      break;
    case kUnrolling:
      // At 600 points a second the scroll unrolls about 10 points per 60 fps frame. On a 480-wide
      // screen it passes 240 after about 0.4 seconds.
      mElapsed_ += dt * kUnrollSpeed;
      mScroll_->setVisibleWidth(mElapsed_);
      if (mElapsed_ > win.width / 2) {
        mStep_ = kReading;
        mScroll_->visibleAll();
        scrollTo(mMetaStep_);
        if (mSkipBtn_) mSkipBtn_->fadeOutWithDuration(0.3f);
      }
      break;
    case kReading:
      // At most one record advances per tick. Records 1 to 13 are scrolled to, and reaching 14
      // starts the dimming, so mMetaStep_ stays below 14 here.
      if (t >= mMeta_[mMetaStep_].endTime) {
        ++mMetaStep_;
        if (mMetaStep_ < kLastScrolled) {
          scrollTo(mMetaStep_);
        } else {
          mStep_ = kDimming;
          mBlackSprite_->runAction(CCSequence::actions(
              {CCDelayTime::actionWithDuration(1.5f), CCFadeTo::actionWithDuration(2.0f, kDimmedOpacity),
               CCCallFunc::actionWithTarget(this, CB_SEL(TrovTrailer, changeStepToAwake))}));
        }
      }
      // The ground follows the scroll only while reading.
      updateTiles();
      break;
    case kAwake:
      // The step becomes kEnding on reaching 16, so mMeta_ is never read past its last row.
      if (t >= mMeta_[mMetaStep_].endTime) {
        ++mMetaStep_;
        if (mMetaStep_ == kZoomRecord) {
          mScroll_->runAction(CCSpawn::actionOne(
              CCScaleTo::actionWithDuration(3.0f, 10),
              CCMoveTo::actionWithDuration(3.0f, CGPointMake(TrovCommonUtil::zoomXInStory(), 1600))));
        } else if (mMetaStep_ == kFinalRecord) {
          mStep_ = kEnding;
          mBlackSprite_->runAction(
              CCSequence::actions({CCDelayTime::actionWithDuration(1.0f), CCFadeIn::actionWithDuration(2.0f),
                                   CCCallFunc::actionWithTarget(this, CB_SEL(TrovTrailer, finishStory))}));
        }
        showCaptionOf(mMetaStep_);
      }
      break;
    default: break;
  }
  // Runs every tick whatever the step, so captions expire even while the scroll is moving.
  if (mLabel_ && mLabel_->visible()) {
    mLabelElapsed_ -= dt;
    if (mLabelElapsed_ <= 0) mLabel_->setVisible(false);
  }
}

void TrovTrailer::clickedButtonFromTrovRoundButton(TrovRoundButton*) {
  // Skipping works only before reading begins, which is also when the button starts fading out.
  if (mStep_ <= kUnrolling) finishStory();
}

void TrovTrailer::finishStory() {
  // One next scene, whichever way the trailer ends.
  if (mFinished_) return;
  mFinished_ = true;
  if (TrovSoundManager* s = TrovSoundManager::sm()) s->stopBackgroundMusic();
  TrovDataManager* dm = TrovDataManager::dm();
  // Without a data manager, seen is false, so the tutorial follows and no flag is set.
  const bool seen = dm && dm->gameData()->didSeenTutorial;
  if (!seen && dm) dm->gameData()->didSeenTutorial = true;
  // If no scene is found, nothing is replaced. mFinished_ stays set, so later calls do nothing.
  if (CCScene* next = TrovSceneRegistry::sceneNamed(seen ? "TrovMain" : "TrovTutorial"))
    CCDirector::sharedDirector()->replaceScene(next);
}

void TrovTrailer::updateTiles() {
  const float x = mScroll_->position().x;
  const float delta = mPrevScrollX_ - x;
  // With no movement the baseline is left as it is.
  if (delta == 0 || !mTiles_) return;
  mPrevScrollX_ = x;
  for (Object* o : *mTiles_) {
    auto* tile = static_cast<CCSprite*>(o);
    CGPoint p = tile->position();
    p.x -= delta;
    const float w = tile->contentSize().width;
    // A tile wholly off the left edge moves ahead by the row length, endX plus its width. With
    // endX 500 and w 100, a tile at -103 goes to 497.
    if (p.x + w < 0) p = CGPointMake(mEndXOfTiles_ + p.x + w, 0);
    tile->setPosition(p);
  }
}

void TrovTrailer::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  // Draws a green vertical line at x 240 from y 0 to 320.
  TrovDebugDraw::setColor(0, 255, 0, 255);
  debugDraw->drawLinePoly(CGPointMake(240, 0), CGPointMake(240, 320));
}

}  // namespace cb
