// The trailer: a parchment scroll unrolls over a scrolling ground and slides
// from picture to picture in time with the trailer music, one caption per
// picture, then zooms in and fades to black. It leads to the tutorial the
// first time and to the main menu afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/base/CCArray.h"
#include "engine/render/CCLabelTTF.h"
#include "engine/render/CCSprite.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb {

struct TrovTrailerMeta {
  std::string caption;
  float captionDuration = 0;
  CGPoint scrollPoint{};
  float scrollDuration = 0;
  float endTime = 0;
};

class TrovTrailerScrollDelegate {
 public:
  virtual void scrollEndedFromTrovTrailerScroll() = 0;

 protected:
  virtual ~TrovTrailerScrollDelegate() = default;
};

class TrovTrailerScroll : public TrovLayer {
  CB_OBJECT(TrovTrailerScroll)
 public:
  static constexpr int kPieces = 9;
  static constexpr int kPictures = 8;

  static TrovTrailerScroll* node() { return createAutoreleased<TrovTrailerScroll>(); }
  ~TrovTrailerScroll() override;

  bool init() override;
  void setVisibleWidth(float w);
  void visibleAll();
  void scrollWithPos(CGPoint p, float duration);

  TrovTrailerScrollDelegate* delegate() const { return delegate_; }
  void setDelegate(TrovTrailerScrollDelegate* d) { delegate_ = d; }
  CCArray* mBase() const { return mBase_.get(); }
  CCArray* mContents() const { return mContents_.get(); }
  CCSprite* mLeftHandle() const { return mLeftHandle_.get(); }
  CCSprite* mRightHandle() const { return mRightHandle_.get(); }
  CCSprite* mTailOfScroll() const { return mTailOfScroll_.get(); }

 private:
  void scrollEnded();
  float pieceWidth() const;

  TrovTrailerScrollDelegate* delegate_ = nullptr;  // not retained
  Ref<CCArray> mBase_, mContents_;
  Ref<CCSprite> mLeftHandle_, mRightHandle_, mTailOfScroll_;
};

class TrovTrailer : public TrovLayer, public TrovRoundButtonDelegate, public TrovTrailerScrollDelegate {
  CB_OBJECT(TrovTrailer)
 public:
  static constexpr int kMetaCount = 17;
  static constexpr int kGroundPattern[14] = {0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};
  static constexpr int kMaxGroundTiles = 14;
  // The timeline's steps.
  enum Step : uint32_t {
    kFadeIn = 0,
    kStandBy = 1,
    kUnrolling = 2,
    kReading = 3,
    kDimming = 4,
    kAwake = 5,
    kEnding = 6
  };

  static CCScene* scene();
  static TrovTrailer* node() { return createAutoreleased<TrovTrailer>(); }
  static void registerScene();
  // How many ground tiles `w` wide cover a screen `screenW` wide with one to
  // spare on each side (at most the pattern's 14), and the x of the end of
  // the last one's predecessor (the layout's end).
  static int groundTileCount(float screenW, float w, float* endX);
  // The caption table.
  static std::array<TrovTrailerMeta, kMetaCount> metaData();

  ~TrovTrailer() override;
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void createMetaData();
  void tick(float dt);
  void changeStepToStandBy();
  void changeStepToAwake();
  void scrollEndedFromTrovTrailerScroll() override;
  void changeCaptionWithString(const std::string& caption, float duration);
  void clickedButtonFromTrovRoundButton(TrovRoundButton* button) override;
  void finishStory();
  void updateTiles();
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  CCArray* mTiles() const { return mTiles_.get(); }
  TrovTrailerScroll* mScroll() const { return mScroll_.get(); }
  CCLabelTTF* mLabel() const { return mLabel_.get(); }
  TrovRoundButton* mSkipBtn() const { return mSkipBtn_.get(); }
  CCSprite* mBlackSprite() const { return mBlackSprite_.get(); }
  float mEndXOfTiles() const { return mEndXOfTiles_; }
  uint32_t mStep() const { return mStep_; }
  uint32_t mMetaStep() const { return mMetaStep_; }
  float mLabelElapsed() const { return mLabelElapsed_; }
  const TrovTrailerMeta& meta(int i) const { return mMeta_[i]; }

 private:
  void showCaptionOf(uint32_t index);
  void scrollTo(uint32_t index);

  Ref<CCArray> mTiles_;
  Ref<TrovTrailerScroll> mScroll_;
  Ref<CCLabelTTF> mLabel_;
  Ref<TrovRoundButton> mSkipBtn_;
  Ref<CCSprite> mBlackSprite_;
  float mEndXOfTiles_ = 0;
  float mPrevScrollX_ = 0;
  uint32_t mStep_ = kFadeIn;
  float mElapsed_ = 0;
  uint32_t mMetaStep_ = 0;
  std::array<TrovTrailerMeta, kMetaCount> mMeta_{};
  float mLabelElapsed_ = 0;
  bool mFinished_ = false;
};

}  // namespace cb
