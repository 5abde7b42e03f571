// The cave's rock columns: pooled, placed from the floor or the ceiling,
// scrolled with the stage, and broken apart when smashed. Each world breaks
// its own way: tumbling pieces (Red, Ice, Machine) or a played sequence
// (Fire burns and fades, Forest crumbles).
#pragma once

#include "engine/base/CCArray.h"
#include "engine/render/CCSprite.h"
#include "engine/render/CCSpriteFrame.h"
#include "game/foundation/TrovNode.h"

namespace cb {

// One tumbling piece with its own small physics step. The wings use it for
// their antenna too (type 3).
class TrovPillarPart : public CCSprite {
  CB_OBJECT(TrovPillarPart)
 public:
  static constexpr float kGravity = -9.8f;

  static TrovPillarPart* partWithSpriteFrame(CCSpriteFrame* frame, unsigned partType);
  static TrovPillarPart* partWithSpriteFrameName(const std::string& name, unsigned partType);
  bool initWithSpriteFrame(CCSpriteFrame* frame, unsigned partType);
  bool initWithSpriteFrameName(const std::string& name, unsigned partType);
  using CCSprite::initWithSpriteFrame;
  using CCSprite::initWithSpriteFrameName;

  // Draws spin, force x, force y, mass, then the two signs, in that order.
  void genPhysicsWithType(unsigned partType);
  void crush();
  void step(float dt);

  CGPoint mLinearVelocity() const { return mLinearVelocity_; }
  float mMass() const { return mMass_; }
  float mElapsed() const { return mElapsed_; }
  CGPoint mForce() const { return mForce_; }
  CGPoint mRemainForce() const { return mRemainForce_; }
  float mAngle() const { return mAngle_; }
  float mRemainAngle() const { return mRemainAngle_; }

 private:
  CGPoint mLinearVelocity_;
  float mMass_ = 0;
  float mElapsed_ = 0;
  CGPoint mForce_;
  CGPoint mRemainForce_;
  float mAngle_ = 0;
  float mRemainAngle_ = 0;
};

class TrovPillar : public TrovNode {
  CB_OBJECT(TrovPillar)
 public:
  static constexpr float kBaseScrollSpeed = -140;

  // Red and Ice: one column frame. The base only runs init.
  virtual bool initWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames);
  // Fire, Forest, Machine: animated columns. The base only runs init.
  virtual bool initWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames);

  virtual void resetWithSpeedRatio(float ratio);
  virtual void activateWithPosX(float x, bool flipY, float height);
  // dt animates, delta (dt slowed down by the game) moves.
  virtual void step(float dt, float delta);
  virtual void stepForChangeFrames(float /*dt*/) {}
  virtual void stepForCrush(float dt);
  virtual void crush();
  CGRect hitRect();
  bool isFlip() const { return mPillar_ && mPillar_->flipY(); }

  CCSprite* mPillar() const { return mPillar_.get(); }
  void setMPillar(CCSprite* pillar) { mPillar_ = Ref<CCSprite>(pillar); }
  CCArray* mParts() const { return mParts_.get(); }
  void setMParts(CCArray* parts) { mParts_ = Ref<CCArray>(parts); }
  float mScrollX() const { return mScrollX_; }
  void setMScrollX(float x) { mScrollX_ = x; }
  bool mDidCrushed() const { return mDidCrushed_; }
  void setMDidCrushed(bool crushed) { mDidCrushed_ = crushed; }

 protected:
  static float winHeight();
  // The column sprite from a frame, anchored at the node's origin.
  void makeColumn(CCSpriteFrame* frame);
  // Shows frame `index` of `frames` on `sprite`, if there is one.
  static void showFrame(CCSprite* sprite, CCArray* frames, unsigned index);

  Ref<CCSprite> mPillar_;
  Ref<CCArray> mParts_;
  float mScrollX_ = 0;
  bool mDidCrushed_ = false;
};

// Red and Ice differ only in the pieces' physics type.
class TrovPillarPieces : public TrovPillar {
  CB_OBJECT(TrovPillarPieces)
 public:
  static constexpr unsigned kPartCount = 20;
  bool initWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames) override;
  void activateWithPosX(float x, bool flipY, float height) override;

 protected:
  virtual unsigned partType() const { return 0; }
};

class TrovPillarRed : public TrovPillarPieces {
  CB_OBJECT(TrovPillarRed)
 public:
  static TrovPillarRed* pillarWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames);

 protected:
  unsigned partType() const override { return 0; }
};

class TrovPillarIce : public TrovPillarPieces {
  CB_OBJECT(TrovPillarIce)
 public:
  static TrovPillarIce* pillarWithPillarFrame(CCSpriteFrame* pillarFrame, CCArray* partsFrames);

 protected:
  unsigned partType() const override { return 1; }
};

class TrovPillarMachine : public TrovPillar {
  CB_OBJECT(TrovPillarMachine)
 public:
  static constexpr unsigned kPartCount = 8;
  static constexpr float kFramePeriod = 0.02f;

  static TrovPillarMachine* pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames);
  bool initWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) override;
  void activateWithPosX(float x, bool flipY, float height) override;
  void stepForChangeFrames(float dt) override;

  CCArray* mPillarFrames() const { return mPillarFrames_.get(); }
  int mFrameIndex() const { return mFrameIndex_; }
  float mElapsed() const { return mElapsed_; }

 private:
  Ref<CCArray> mPillarFrames_;
  int mFrameIndex_ = 0;
  float mElapsed_ = 0;
};

// What Fire and Forest share: an animated column and a sequence sprite that
// replaces it when crushed.
class TrovPillarSequence : public TrovPillar {
  CB_OBJECT(TrovPillarSequence)
 public:
  bool initWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames) override;
  void crush() override;

  CCArray* mPillarFrames() const { return mPillarFrames_.get(); }
  CCSprite* mCrushedSprite() const { return mCrushedSprite_.get(); }
  int mFrameIndex() const { return mFrameIndex_; }
  float mElapsed() const { return mElapsed_; }

 protected:
  virtual CGPoint crushedOffset() const { return CGPointZero; }
  virtual float crushedScale() const { return 1; }
  // Advances mElapsed by dt; true (and the period taken off) once it is due.
  bool tick(float dt, float period);

  Ref<CCArray> mPillarFrames_;
  Ref<CCSprite> mCrushedSprite_;
  int mFrameIndex_ = 0;
  float mElapsed_ = 0;
};

class TrovPillarFire : public TrovPillarSequence {
  CB_OBJECT(TrovPillarFire)
 public:
  static constexpr float kFramePeriod = 0.05f;
  static constexpr float kCrushPeriod = 0.03f;
  static constexpr GLubyte kFadeStep = 50;

  static TrovPillarFire* pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames);
  void activateWithPosX(float x, bool flipY, float height) override;
  void stepForChangeFrames(float dt) override;
  void stepForCrush(float dt) override;
  void changeSubFramesAtIndex(unsigned index);

 protected:
  CGPoint crushedOffset() const override { return CGPointMake(-22, 0); }
  float crushedScale() const override { return 2; }
};

class TrovPillarForest : public TrovPillarSequence {
  CB_OBJECT(TrovPillarForest)
 public:
  static constexpr float kFramePeriod = 0.04f;

  static TrovPillarForest* pillarWithPillarFrames(CCArray* pillarFrames, CCArray* partsFrames);
  void activateWithPosX(float x, bool flipY, float height) override;
  void stepForChangeFrames(float dt) override;
  void stepForCrush(float dt) override;

 protected:
  CGPoint crushedOffset() const override { return CGPointMake(-16, 0); }
};

// A pillar of the world's class with its column and crush frames from the
// sprite-frame cache (the world's sheet must be loaded).
TrovPillar* trovPillarForWorld(unsigned mapType);

}  // namespace cb
