// The cave's scrolling backdrop: a far wall of repeating tiles, the take-off
// cliff with its shadow band and each world's props, at three speeds.
#pragma once

#include <cstdint>

#include "engine/actions/CCActionInterval.h"
#include "engine/base/CCArray.h"
#include "engine/render/CCSprite.h"
#include "game/foundation/TrovNode.h"

namespace cb {

// Forward declaration only; the pointer parameters and return type below need no full definition
// here.
class CCTexture2D;

// The scrolling shadow band, a six-vertex strip whose right end flares out.
class TrovWingsShadow : public CCSprite {
  CB_OBJECT(TrovWingsShadow)
 public:
  static TrovWingsShadow* shadowWithTexture(CCTexture2D* texture, CGPoint expandRatio);
  // "Wings_Shadow.png" as a texture, or nullptr (logged) when it cannot be read.
  static CCTexture2D* shadowTexture();
  // Declaring this two-argument overload would hide every initWithTexture inherited from CCSprite;
  // the using declaration that follows brings them back into overload resolution.
  bool initWithTexture(CCTexture2D* texture, CGPoint expandRatio);
  using CCSprite::initWithTexture;
  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  void refreshTexCoordData();
  void draw() override;

  float mScrollX() const { return mScrollX_; }
  float mProgress() const { return mProgress_; }
  // Both accessors hand out the raw six-entry arrays, so a caller may read indices 0 to 5 only.
  const CGPoint* vertices() const { return mVertices_; }
  const CGPoint* texCoords() const { return mTexCoords_; }

 private:
  float mScrollX_ = 0;
  float mProgress_ = 0;
  // Starts as (1, 1), the same factor on both axes, until something replaces it.
  CGPoint mExpandRatio_{1, 1};
  // Six entries each, zero-filled at construction.
  CGPoint mVertices_[6] = {};
  CGPoint mTexCoords_[6] = {};
};

// Each layer keeps its own scroll value (tiles, props, cliff), so one step can move them at
// different rates. resetWithSpeedRatio, step and stepForChangeFrames are virtual, so every world
// below swaps in its own behaviour while TrovGame drives them all through a TrovBG pointer.
class TrovBG : public TrovNode {
  CB_OBJECT(TrovBG)
 public:
  void createTilesWithFileName(const char* name, float scale);
  void createCliffWithFileName(const char* name);
  void createShadowWithPosition(CGPoint p, CGPoint expandRatio);
  virtual void resetWithSpeedRatio(float ratio);
  virtual void step(float dt);
  // Does nothing by default. The Red and Machine worlds override it, and TrovGame::stepIdle calls
  // it before the run begins when the world asks for idle background animation.
  virtual void stepForChangeFrames(float /*dt*/) {}

  // The getters return raw pointers; the Ref members keep ownership, so a caller must not hold
  // these past the background's lifetime.
  CCArray* mTiles() const { return mTiles_.get(); }
  CCArray* mProps() const { return mProps_.get(); }
  CCSprite* mCliff() const { return mCliff_.get(); }
  TrovWingsShadow* mShadow() const { return mShadow_.get(); }
  CGPoint mCliffPosition() const { return mCliffPosition_; }
  void setMCliffPosition(CGPoint p) { mCliffPosition_ = p; }
  float mEndXOfTiles() const { return mEndXOfTiles_; }
  float mTileScrollX() const { return mTileScrollX_; }
  // Tiles and props have setters but the cliff scroll does not, so only this class and its
  // subclasses change mCliffScrollX_.
  void setMTileScrollX(float v) { mTileScrollX_ = v; }
  float mPropScrollX() const { return mPropScrollX_; }
  void setMPropScrollX(float v) { mPropScrollX_ = v; }
  float mCliffScrollX() const { return mCliffScrollX_; }

 protected:
  // Protected, so only this class and its subclasses reach it. Its arguments have the types of
  // createTilesWithFileName, createCliffWithFileName and createShadowWithPosition.
  bool initWorld(const char* tiles, float tileScale, const char* cliff, CGPoint cliffPosition, CGPoint shadowAt,
                 CGPoint shadowExpand);
  static float winWidth();
  static float winHeight();
  // Unchecked static_cast. Every object in mProps_ read this way must be a CCSprite. The Machine
  // world's props are TrovBGMachineProp nodes and are read through machineProp instead.
  CCSprite* prop(unsigned i) const { return static_cast<CCSprite*>(mProps_->objectAtIndex(i)); }

  Ref<CCArray> mTiles_;
  Ref<CCArray> mProps_;
  Ref<CCSprite> mCliff_;
  Ref<TrovWingsShadow> mShadow_;
  CGPoint mCliffPosition_{0, 0};
  float mScaleOfTiles_ = 1;
  float mEndXOfTiles_ = 0;
  float mTileScrollX_ = 0;
  float mPropScrollX_ = 0;
  float mCliffScrollX_ = 0;
};

class TrovBGRedProp : public CCSprite {
  CB_OBJECT(TrovBGRedProp)
 public:
  void setLevitateWithPosition(CGPoint p);
  void levitation(float dt);
  float easeInForLevitation(float dt);
  bool mIsLevitationUp() const { return mIsLevitationUp_; }
  float mFirstY() const { return mFirstY_; }
  float mLevitationMovement() const { return mLevitationMovement_; }

 private:
  bool mIsLevitationUp_ = false;
  float mFirstY_ = 0;
  // Elapsed and duration both start at 1, so they are equal before the first levitation step.
  float mLevitationDuration_ = 1;
  float mLevitationElapsed_ = 1;
  float mLevitationMovement_ = 0;
};

class TrovBGRed : public TrovBG {
  CB_OBJECT(TrovBGRed)
 public:
  // Every world follows the same pattern: createAutoreleased builds the node and runs init().
  static TrovBGRed* node() { return createAutoreleased<TrovBGRed>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void step(float dt) override;
  void stepForChangeFrames(float dt) override;
  uint32_t mLastPropIndex() const { return mLastPropIndex_; }

 private:
  uint32_t mLastPropIndex_ = 2;
};

class TrovBGIce : public TrovBG {
  CB_OBJECT(TrovBGIce)
 public:
  static TrovBGIce* node() { return createAutoreleased<TrovBGIce>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void step(float dt) override;
  void relocateAcon(CCSprite* prop);
};

class TrovBGForestMoai : public CCSprite {
  CB_OBJECT(TrovBGForestMoai)
 public:
  bool initWithSpriteFrameName(const std::string& name);
  void resetWithSpeedRatio(float ratio);
  void step(float dt);
  CGPoint centerOfEyes() const { return CGPointMake(74, 254); }
  // Dereferences mEye_ without a check, so it must be created first.
  void setEye(CGPoint p) { mEye_->setPosition(p); }
  CCSprite* mEye() const { return mEye_.get(); }

 private:
  Ref<CCSprite> mEye_;
  float mScrollX_ = 0;
};

class TrovBGForest : public TrovBG {
  CB_OBJECT(TrovBGForest)
 public:
  static TrovBGForest* node() { return createAutoreleased<TrovBGForest>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  // TrovGame::stepBackground calls this form, with the wings' position, for worlds that set
  // watchingEyes. The using declaration keeps the one-argument virtual step callable for every
  // other caller.
  void step(float dt, CGPoint wingsPosition);
  using TrovBG::step;
  // Also called from TrovGame::stepEndedRun, so the eyes keep following the wings after the run
  // has stopped.
  void calcMoaiEye(CGPoint wings);
  // The point 5 away from `center` toward q, written back into q.
  static void calcViewLocation(CGPoint* q, CGPoint center);
  // Requires the first prop of this world to be a TrovBGForestMoai; prop(0) only checks for a
  // sprite by cast.
  TrovBGForestMoai* moai() const { return static_cast<TrovBGForestMoai*>(prop(0)); }
};

class TrovBGFire : public TrovBG {
  CB_OBJECT(TrovBGFire)
 public:
  static TrovBGFire* node() { return createAutoreleased<TrovBGFire>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void step(float dt) override;

 private:
  static void randomLook(CCSprite* column);
};

class TrovBGMachineProp : public CCNode {
  CB_OBJECT(TrovBGMachineProp)
 public:
  ~TrovBGMachineProp() override;
  bool init() override;
  void reset();
  void step(float dt);
  void stepForChangeFrames(float dt);
  void runHammerAction();
  void faceContacted();
  void changeFace();

  bool mDidFaceChanged() const { return mDidFaceChanged_; }
  bool mAnimationBegan() const { return mAnimationBegan_; }
  float mFrameIndex() const { return mFrameIndex_; }
  CCSprite* mFace() const { return mFace_.get(); }
  CCSprite* mHammer() const { return mHammer_.get(); }
  CCSprite* mEyeLeft() const { return mEyeLeft_.get(); }

 private:
  void showFace(unsigned index);
  void makeBlowActions();
  static void aim(CCMoveTo* move, CGPoint to);

  Ref<CCArray> mFaceFrames_;
  Ref<CCSprite> mFace_, mEyeLeft_, mEyeRight_, mGear_, mHammer_;
  // The blow's actions, kept for the next blow, and their moves.
  Ref<CCAction> mHammerDrop_, mHammerHit_, mHammerUp_, mFaceHit_, mFaceUp_, mGearShake_;
  Ref<CCAction> mEyeLeftWobble_, mEyeRightWobble_;
  Ref<CCMoveTo> mHammerDropMove_, mHammerHitMove_, mHammerUpMove_, mFaceHitMove_, mFaceUpMove_;
  Ref<CCMoveTo> mGearDownMove_, mGearUpMove_;
  bool mAnimationBegan_ = false;
  bool mDidFaceChanged_ = false;
  // Kept as a float rather than an integer index.
  float mFrameIndex_ = 0;
  float mElapsed_ = 0;
};

class TrovBGMachine : public TrovBG {
  CB_OBJECT(TrovBGMachine)
 public:
  static TrovBGMachine* node() { return createAutoreleased<TrovBGMachine>(); }
  bool init() override;
  void resetWithSpeedRatio(float ratio) override;
  void step(float dt) override;
  void stepForChangeFrames(float dt) override;
  // Unchecked static_cast, like prop(); each of this world's props must be a TrovBGMachineProp.
  TrovBGMachineProp* machineProp(unsigned i) const { return static_cast<TrovBGMachineProp*>(mProps_->objectAtIndex(i)); }
};

// The background of a world (0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine).
TrovBG* trovBackgroundForWorld(unsigned mapType);

}  // namespace cb
