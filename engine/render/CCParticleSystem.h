// The particle emitter: a node owning a fixed pool of particles that emits
// new ones at a rate, moves the live ones every frame in gravity or radius
// mode, and hands each with its drawing position to a per-particle hook. It
// draws nothing itself; CCParticleSystemQuad fills quads in the hook.
//
// Configured in code through the properties, or from a property list
// exported by a particle editor. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"

namespace cb {

class CCParticleBatchNode;
class CCTexture2D;
class Dictionary;

enum CCParticleEmitterMode : int32_t {
  kCCParticleModeGravity = 0,
  kCCParticleModeRadius = 1,
};

enum CCParticlePositionType : int32_t {
  // Particles stay where they were emitted in the world.
  kCCPositionTypeFree = 0,
  // Particles stay where they were emitted relative to the system's parent.
  kCCPositionTypeRelative = 1,
  // Particles move with the system.
  kCCPositionTypeGrouped = 2,
};

// Emit forever.
inline constexpr float kCCParticleDurationInfinity = -1;
// The end size (or end radius) equals the start size (or start radius).
inline constexpr float kCCParticleStartSizeEqualToEndSize = -1;
inline constexpr float kCCParticleStartRadiusEqualToEndRadius = -1;

// One particle. Positions are relative to the system's emission origin.
struct sCCParticle {
  CGPoint pos;
  CGPoint startPos;  // the system's position at emission (free and relative types)
  ccColor4F color;
  ccColor4F deltaColor;  // per second
  float size = 0;
  float deltaSize = 0;
  float rotation = 0;  // degrees
  float deltaRotation = 0;
  float timeToLive = 0;
  uint32_t atlasIndex = 0;  // the particle's slot in a batch node's atlas
  struct GravityMode {
    CGPoint dir;  // velocity, points per second
    float radialAccel = 0;
    float tangentialAccel = 0;
  } modeA;
  struct RadiusMode {
    float angle = 0;  // radians
    float angularSpeed = 0;  // radians per second
    float radius = 0;
    float deltaRadius = 0;
  } modeB;
};

class CCParticleSystem : public CCNode, public CCTextureProtocol {
  CB_OBJECT(CCParticleSystem)
 public:
  static constexpr unsigned kDefaultTotalParticles = 150;
  // Pools needing more bytes than this count as a failed allocation.
  static constexpr size_t kMaxPoolBytes = size_t{256} << 20;

  // Autoreleased; nullptr when the file or the pool cannot be made.
  static CCParticleSystem* particleWithFile(const std::string& plistFile);
  static CCParticleSystem* particleWithTotalParticles(unsigned numberOfParticles);

  ~CCParticleSystem() override;

  // initWithTotalParticles with the default count.
  bool init() override;
  // A property-list file, looked up with the device suffixes.
  virtual bool initWithFile(const std::string& plistFile);
  virtual bool initWithDictionary(Dictionary* dictionary);
  virtual bool initWithTotalParticles(unsigned numberOfParticles);

  // ---- emission ----
  bool addParticle();
  void initParticle(sCCParticle* particle);
  bool isFull() const { return particleCount_ == totalParticles_; }
  void stopSystem();
  void resetSystem();
  void update(float dt) override;
  void updateWithNoTime() { update(0); }

  // ---- hooks for drawing subclasses ----
  // Called for every live particle after it moved, with its drawing position.
  virtual void updateQuadWithParticle(sCCParticle* particle, const CGPoint& newPosition);
  // Called after every update when the system is not in a batch node.
  virtual void postStep() {}

  // ---- texture and blending ----
  CCTexture2D* texture() const override;
  void setTexture(CCTexture2D* texture) override;
  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& blendFunc) override;
  bool blendAdditive() const;
  void setBlendAdditive(bool additive);
  void updateBlendFunc();
  bool opacityModifyRGB() const { return opacityModifyRGB_; }
  bool doesOpacityModifyRGB() const { return opacityModifyRGB_; }
  void setOpacityModifyRGB(bool value) { opacityModifyRGB_ = value; }

  // ---- batch node ----
  CCParticleBatchNode* batchNode() const { return batchNode_; }  // not retained
  virtual void setBatchNode(CCParticleBatchNode* batchNode);
  unsigned atlasIndex() const { return atlasIndex_; }
  void setAtlasIndex(unsigned index) { atlasIndex_ = index; }

  // ---- transform: scale and rotation mark the system dirty ----
  void setScale(float scale) override;
  void setScaleX(float scale) override;
  void setScaleY(float scale) override;
  void setRotation(float degrees) override;

  // ---- plain properties ----
  bool active() const { return active_; }
  unsigned particleCount() const { return particleCount_; }
  unsigned totalParticles() const { return totalParticles_; }
  // Here only stores the count; the quad system grows its buffers.
  virtual void setTotalParticles(unsigned total) { totalParticles_ = total; }
  unsigned allocatedParticles() const { return allocatedParticles_; }
  // The live particles are the first particleCount records.
  sCCParticle* particles() { return particles_.data(); }
  const sCCParticle* particles() const { return particles_.data(); }
  unsigned particleIdx() const { return particleIdx_; }
  bool transformSystemDirty() const { return transformSystemDirty_; }

  float duration() const { return duration_; }
  void setDuration(float v) { duration_ = v; }
  float elapsed() const { return elapsed_; }
  float emitCounter() const { return emitCounter_; }
  CGPoint sourcePosition() const { return sourcePosition_; }
  void setSourcePosition(const CGPoint& v) { sourcePosition_ = v; }
  CGPoint posVar() const { return posVar_; }
  void setPosVar(const CGPoint& v) { posVar_ = v; }
  float life() const { return life_; }
  void setLife(float v) { life_ = v; }
  float lifeVar() const { return lifeVar_; }
  void setLifeVar(float v) { lifeVar_ = v; }
  float angle() const { return angle_; }
  void setAngle(float v) { angle_ = v; }
  float angleVar() const { return angleVar_; }
  void setAngleVar(float v) { angleVar_ = v; }
  ccColor4F startColor() const { return startColor_; }
  void setStartColor(const ccColor4F& v) { startColor_ = v; }
  ccColor4F startColorVar() const { return startColorVar_; }
  void setStartColorVar(const ccColor4F& v) { startColorVar_ = v; }
  ccColor4F endColor() const { return endColor_; }
  void setEndColor(const ccColor4F& v) { endColor_ = v; }
  ccColor4F endColorVar() const { return endColorVar_; }
  void setEndColorVar(const ccColor4F& v) { endColorVar_ = v; }
  float startSpin() const { return startSpin_; }
  void setStartSpin(float v) { startSpin_ = v; }
  float startSpinVar() const { return startSpinVar_; }
  void setStartSpinVar(float v) { startSpinVar_ = v; }
  float endSpin() const { return endSpin_; }
  void setEndSpin(float v) { endSpin_ = v; }
  float endSpinVar() const { return endSpinVar_; }
  void setEndSpinVar(float v) { endSpinVar_ = v; }
  float emissionRate() const { return emissionRate_; }
  void setEmissionRate(float v) { emissionRate_ = v; }
  float startSize() const { return startSize_; }
  void setStartSize(float v) { startSize_ = v; }
  float startSizeVar() const { return startSizeVar_; }
  void setStartSizeVar(float v) { startSizeVar_ = v; }
  float endSize() const { return endSize_; }
  void setEndSize(float v) { endSize_ = v; }
  float endSizeVar() const { return endSizeVar_; }
  void setEndSizeVar(float v) { endSizeVar_ = v; }
  CCParticlePositionType positionType() const { return positionType_; }
  void setPositionType(CCParticlePositionType v) { positionType_ = v; }
  bool autoRemoveOnFinish() const { return autoRemoveOnFinish_; }
  void setAutoRemoveOnFinish(bool v) { autoRemoveOnFinish_ = v; }
  CCParticleEmitterMode emitterMode() const { return emitterMode_; }
  void setEmitterMode(CCParticleEmitterMode v) { emitterMode_ = v; }

  // Gravity mode.
  CGPoint gravity() const { return modeA_.gravity; }
  void setGravity(const CGPoint& v) { modeA_.gravity = v; }
  float speed() const { return modeA_.speed; }
  void setSpeed(float v) { modeA_.speed = v; }
  float speedVar() const { return modeA_.speedVar; }
  void setSpeedVar(float v) { modeA_.speedVar = v; }
  float tangentialAccel() const { return modeA_.tangentialAccel; }
  void setTangentialAccel(float v) { modeA_.tangentialAccel = v; }
  float tangentialAccelVar() const { return modeA_.tangentialAccelVar; }
  void setTangentialAccelVar(float v) { modeA_.tangentialAccelVar = v; }
  float radialAccel() const { return modeA_.radialAccel; }
  void setRadialAccel(float v) { modeA_.radialAccel = v; }
  float radialAccelVar() const { return modeA_.radialAccelVar; }
  void setRadialAccelVar(float v) { modeA_.radialAccelVar = v; }

  // Radius mode.
  float startRadius() const { return modeB_.startRadius; }
  void setStartRadius(float v) { modeB_.startRadius = v; }
  float startRadiusVar() const { return modeB_.startRadiusVar; }
  void setStartRadiusVar(float v) { modeB_.startRadiusVar = v; }
  float endRadius() const { return modeB_.endRadius; }
  void setEndRadius(float v) { modeB_.endRadius = v; }
  float endRadiusVar() const { return modeB_.endRadiusVar; }
  void setEndRadiusVar(float v) { modeB_.endRadiusVar = v; }
  // Degrees per second.
  float rotatePerSecond() const { return modeB_.rotatePerSecond; }
  void setRotatePerSecond(float v) { modeB_.rotatePerSecond = v; }
  float rotatePerSecondVar() const { return modeB_.rotatePerSecondVar; }
  void setRotatePerSecondVar(float v) { modeB_.rotatePerSecondVar = v; }

 protected:
  // Resizes the pool to n zeroed records; false (pool unchanged) when that
  // many records cannot be allocated.
  bool allocateParticles(unsigned n);
  // Numbers the records' atlas slots 0, 1, 2, ... for a batch node.
  void numberAtlasIndices();
  // The texture named by a property list, from the cache or from the
  // embedded image data; nullptr when neither yields one.
  static CCTexture2D* textureFromDictionary(Dictionary* dictionary);

  bool active_ = false;
  float duration_ = 0;
  float elapsed_ = 0;
  CGPoint sourcePosition_;
  CGPoint posVar_;
  float angle_ = 0, angleVar_ = 0;
  CCParticleEmitterMode emitterMode_ = kCCParticleModeGravity;
  struct {
    CGPoint gravity;
    float speed = 0, speedVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    float radialAccel = 0, radialAccelVar = 0;
  } modeA_;
  struct {
    float startRadius = 0, startRadiusVar = 0;
    float endRadius = 0, endRadiusVar = 0;
    float rotatePerSecond = 0, rotatePerSecondVar = 0;
  } modeB_;
  float startSize_ = 0, startSizeVar_ = 0;
  float endSize_ = 0, endSizeVar_ = 0;
  float life_ = 0, lifeVar_ = 0;
  ccColor4F startColor_, startColorVar_;
  ccColor4F endColor_, endColorVar_;
  float startSpin_ = 0, startSpinVar_ = 0;
  float endSpin_ = 0, endSpinVar_ = 0;
  std::vector<sCCParticle> particles_;
  unsigned totalParticles_ = 0;
  unsigned particleCount_ = 0;
  unsigned allocatedParticles_ = 0;
  float emissionRate_ = 0;
  float emitCounter_ = 0;
  Ref<CCTexture2D> texture_;
  ccBlendFunc blendFunc_;
  bool opacityModifyRGB_ = false;
  CCParticlePositionType positionType_ = kCCPositionTypeFree;
  bool autoRemoveOnFinish_ = false;
  unsigned particleIdx_ = 0;
  CCParticleBatchNode* batchNode_ = nullptr;
  unsigned atlasIndex_ = 0;
  bool transformSystemDirty_ = false;
};

}  // namespace cb
