// A node that shows part of a sprite by a percentage: a pie swept clockwise
// from twelve o'clock around a centre point, or a bar growing from a point
// along one or both axes. CCProgressTo and CCProgressFromTo animate it.
#pragma once

#include <memory>

#include "engine/actions/CCActionInterval.h"
#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"

namespace cb {

class CCSprite;

enum CCProgressTimerType {
  kCCProgressTimerTypeRadial = 0,
  kCCProgressTimerTypeBar = 1,
};

class CCProgressTimer : public CCNode, public CCRGBAProtocol {
  CB_OBJECT(CCProgressTimer)
 public:
  static CCProgressTimer* progressWithSprite(CCSprite* sprite);

  CCProgressTimer();
  ~CCProgressTimer() override;
  bool init() override;  // no sprite
  virtual bool initWithSprite(CCSprite* sprite);

  float percentage() const { return percentage_; }
  // A changed value is clamped to 0 ... 100 and rebuilds the geometry.
  void setPercentage(float percentage);
  CCSprite* sprite() const;
  void setSprite(CCSprite* sprite);
  CCProgressTimerType type() const { return type_; }
  void setType(CCProgressTimerType type);
  bool reverseDirection() const { return reverseDirection_; }
  void setReverseDirection(bool reverse);
  CGPoint midpoint() const { return midpoint_; }
  void setMidpoint(const CGPoint& point);  // clamped to (0, 0) ... (1, 1)
  CGPoint barChangeRate() const { return barChangeRate_; }
  void setBarChangeRate(const CGPoint& rate) { barChangeRate_ = rate; }
  const ccV2F_C4B_T2F* vertexData() const { return vertexData_.get(); }
  int vertexDataCount() const { return vertexDataCount_; }

  void setColor(const ccColor3B& color) override;
  ccColor3B color() const override;
  GLubyte opacity() const override;
  void setOpacity(GLubyte opacity) override;

  void updateProgress();
  void updateColor();
  ccTex2F textureCoordFromAlphaPoint(CGPoint alpha) const;
  ccVertex2F vertexFromAlphaPoint(CGPoint alpha) const;
  // Corner i of the sprite in sweep order, as an alpha point.
  CGPoint boundaryTexCoord(char index) const;

  void draw() override;

 protected:
  void updateRadial();
  void updateBar();
  void freeVertexData();
  ccV2F_C4B_T2F vertexAt(CGPoint alpha) const;

  CCProgressTimerType type_ = kCCProgressTimerTypeRadial;
  float percentage_ = 0;
  Ref<CCSprite> sprite_;
  int vertexDataCount_ = 0;
  std::unique_ptr<ccV2F_C4B_T2F[]> vertexData_;
  CGPoint midpoint_;
  CGPoint barChangeRate_;
  bool reverseDirection_ = false;
};

class CCProgressTo : public CCActionInterval {
  CB_OBJECT(CCProgressTo)
 public:
  static CCProgressTo* actionWithDuration(float duration, float percent);
  bool initWithDuration(float duration, float percent);
  [[nodiscard]] CCProgressTo* copy() const override;
  // A timer already at 100 starts again from 0.
  void startWithTarget(Object* target) override;
  void update(float t) override;

 protected:
  float to_ = 0;
  float from_ = 0;
};

class CCProgressFromTo : public CCActionInterval {
  CB_OBJECT(CCProgressFromTo)
 public:
  static CCProgressFromTo* actionWithDuration(float duration, float from, float to);
  bool initWithDuration(float duration, float from, float to);
  [[nodiscard]] CCProgressFromTo* copy() const override;
  CCActionInterval* reverse() const override;
  void update(float t) override;

 protected:
  float to_ = 0;
  float from_ = 0;
};

}  // namespace cb
