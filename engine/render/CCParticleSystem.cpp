/*
 * Emits, ages and moves particles, and loads a system from a property-list dictionary or from a
 * plain count. Live particles are packed at the front of particles_, in [0, particleCount_).
 * update emits new ones at emissionRate_, advances each one in gravity or radius mode, swaps dead
 * ones out from the end of the pool, and hands each live particle to updateQuadWithParticle. When
 * a batch node is set, each pool slot's atlasIndex plus the system's atlasIndex_ addresses a quad
 * in the shared atlas, and dead quads are collapsed through the batch node. Without a batch node,
 * postStep runs after each update.
 */
#include "engine/render/CCParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/files/CCFileUtils.h"
#include "engine/base/PointMath.h"
#include "engine/files/ZipUtils.h"
#include "engine/files/base64.h"
#include "engine/render/CCParticleBatchNode.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/Image.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// pi / 180, for the angles and spin rates the files give in degrees.
constexpr float kDegreesToRadians = 0.01745329f;
// Priority passed to scheduleUpdateWithPriority for every system.
constexpr int kUpdatePriority = 1;

// Exported files write numbers as reals, integers or strings; anything
// missing, unreadable or not finite counts as 0.
float floatFor(const Dictionary* d, const char* key) {
  // A missing key gives a null object, which matches neither cast and reads as 0.
  Object* o = d->objectForKey(key);
  float v = 0;
  if (auto* n = dynamic_cast<Number*>(o)) v = n->floatValue();
  else if (auto* s = dynamic_cast<String*>(o)) v = s->floatValue();
  return std::isfinite(v) ? v : 0.0f;
}

// Integers come through the same two types as floatFor; anything else, or a missing key, reads as
// 0.
int intFor(const Dictionary* d, const char* key) {
  Object* o = d->objectForKey(key);
  if (auto* n = dynamic_cast<Number*>(o)) return n->intValue();
  if (auto* s = dynamic_cast<String*>(o)) return s->intValue();
  return 0;
}

// An absent or non-string value gives an empty string.
std::string stringFor(const Dictionary* d, const char* key) {
  auto* s = d->get<String>(key);
  return s ? s->str() : std::string();
}

// The prefix is joined to channel names, so "startColor" reads "startColorRed", "startColorGreen",
// "startColorBlue" and "startColorAlpha".
ccColor4F colorFor(const Dictionary* d, const char* prefix) {
  const std::string p = prefix;
  return {floatFor(d, (p + "Red").c_str()), floatFor(d, (p + "Green").c_str()), floatFor(d, (p + "Blue").c_str()),
          floatFor(d, (p + "Alpha").c_str())};
}

// NaN (from infinite variances) counts as 0.
float clamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// value + variance x r, with r uniform in [-1, 1).
float varied(float value, float variance) { return value + variance * CCRANDOM_MINUS1_1(); }

}  // namespace

// The path is resolved relative to the file utilities' search paths in initWithFile.
CCParticleSystem* CCParticleSystem::particleWithFile(const std::string& plistFile) {
  return createAutoreleased<CCParticleSystem>([&](CCParticleSystem* s) { return s->initWithFile(plistFile); });
}

CCParticleSystem* CCParticleSystem::particleWithTotalParticles(unsigned numberOfParticles) {
  return createAutoreleased<CCParticleSystem>(
      [&](CCParticleSystem* s) { return s->initWithTotalParticles(numberOfParticles); });
}

// Stops the update callback that initWithTotalParticles scheduled.
CCParticleSystem::~CCParticleSystem() { unscheduleUpdate(); }

// Uses the class's default pool size.
bool CCParticleSystem::init() { return initWithTotalParticles(kDefaultTotalParticles); }

bool CCParticleSystem::initWithFile(const std::string& plistFile) {
  const std::string path = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(plistFile);
  std::string error;
  // A file that parses to something other than a dictionary fails here in the same way as one that
  // does not parse.
  auto* dictionary = dynamic_cast<Dictionary*>(PropertyList::readFile(path, &error));
  if (!dictionary) {
    std::fprintf(stderr, "CCParticleSystem: cannot read particle file %s: %s\n", path.c_str(),
                 error.empty() ? "not a dictionary" : error.c_str());
    return false;
  }
  return initWithDictionary(dictionary);
}

bool CCParticleSystem::initWithDictionary(Dictionary* d) {
  // The pool is built before any property is read, because initWithTotalParticles resets the
  // blend, the emitter mode and the other defaults that the file then overrides.
  if (!d) return false;
  // A negative count reads as a huge one, which the pool refuses.
  if (!initWithTotalParticles(static_cast<unsigned>(intFor(d, "maxParticles")))) return false;

  angle_ = floatFor(d, "angle");
  angleVar_ = floatFor(d, "angleVariance");
  duration_ = floatFor(d, "duration");
  // The blend factors are stored in the file as integer GL enum values.
  blendFunc_.src = static_cast<GLenum>(intFor(d, "blendFuncSource"));
  blendFunc_.dst = static_cast<GLenum>(intFor(d, "blendFuncDestination"));
  startColor_ = colorFor(d, "startColor");
  startColorVar_ = colorFor(d, "startColorVariance");
  endColor_ = colorFor(d, "finishColor");
  endColorVar_ = colorFor(d, "finishColorVariance");
  startSize_ = floatFor(d, "startParticleSize");
  startSizeVar_ = floatFor(d, "startParticleSizeVariance");
  endSize_ = floatFor(d, "finishParticleSize");
  endSizeVar_ = floatFor(d, "finishParticleSizeVariance");
  // The file's source position becomes the node's position.
  setPosition({floatFor(d, "sourcePositionx"), floatFor(d, "sourcePositiony")});
  posVar_ = {floatFor(d, "sourcePositionVariancex"), floatFor(d, "sourcePositionVariancey")};
  startSpin_ = floatFor(d, "rotationStart");
  startSpinVar_ = floatFor(d, "rotationStartVariance");
  endSpin_ = floatFor(d, "rotationEnd");
  endSpinVar_ = floatFor(d, "rotationEndVariance");
  // A type that is neither gravity nor radius reads neither mode's block, leaving both at their
  // defaults.
  emitterMode_ = static_cast<CCParticleEmitterMode>(intFor(d, "emitterType"));

  if (emitterMode_ == kCCParticleModeGravity) {
    modeA_.gravity = {floatFor(d, "gravityx"), floatFor(d, "gravityy")};
    modeA_.speed = floatFor(d, "speed");
    modeA_.speedVar = floatFor(d, "speedVariance");
    modeA_.radialAccel = floatFor(d, "radialAcceleration");
    modeA_.radialAccelVar = floatFor(d, "radialAccelVariance");
    modeA_.tangentialAccel = floatFor(d, "tangentialAcceleration");
    modeA_.tangentialAccelVar = floatFor(d, "tangentialAccelVariance");
  } else if (emitterMode_ == kCCParticleModeRadius) {
    // The file's maximum radius is where particles start and its minimum is where they end; the
    // end variance is always 0.
    modeB_.startRadius = floatFor(d, "maxRadius");
    modeB_.startRadiusVar = floatFor(d, "maxRadiusVariance");
    modeB_.endRadius = floatFor(d, "minRadius");
    modeB_.endRadiusVar = 0;
    modeB_.rotatePerSecond = floatFor(d, "rotatePerSecond");
    modeB_.rotatePerSecondVar = floatFor(d, "rotatePerSecondVariance");
  }

  life_ = floatFor(d, "particleLifespan");
  lifeVar_ = floatFor(d, "particleLifespanVariance");
  // Without a lifespan the rate would be infinite: such a file emits nothing.
  emissionRate_ = life_ > 0 ? static_cast<float>(totalParticles_) / life_ : 0;

  // A batched system draws with the batch node's texture, so none is loaded.
  if (batchNode_) return true;
  // Reset so updateBlendFunc in setTexture decides it afresh from the texture.
  opacityModifyRGB_ = false;
  CCTexture2D* texture = textureFromDictionary(d);
  if (!texture) {
    std::fprintf(stderr, "CCParticleSystem: no texture from \"%s\" nor from the embedded image data\n",
                 stringFor(d, "textureFileName").c_str());
    return false;
  }
  setTexture(texture);
  return true;
}

// Tries the named image through the texture cache first, then the embedded image: base64 text,
// compressed data, then PNG bytes. Any failed step returns null.
CCTexture2D* CCParticleSystem::textureFromDictionary(Dictionary* d) {
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  const std::string name = stringFor(d, "textureFileName");
  if (!name.empty()) {
    // A named file that fails to load falls through to the embedded data.
    if (CCTexture2D* texture = cache->addImage(name)) return texture;
  }
  auto* text = d->get<String>("textureImageData");
  if (!text || text->str().empty()) return nullptr;
  const std::string& base64 = text->str();
  std::vector<unsigned char> compressed;
  if (base64DecodeAlloc(reinterpret_cast<const unsigned char*>(base64.data()), static_cast<unsigned>(base64.size()),
                        &compressed) == 0)
    return nullptr;
  ByteBuffer bytes;
  if (inflateBuffer(compressed.data(), compressed.size(), &bytes) == 0) return nullptr;
  Image* image = Image::imageWithPNGData(bytes.data(), bytes.size());
  if (!image) return nullptr;
  // An unnamed image is not cached: every unnamed file would share one key.
  return name.empty() ? cache->addCGImage(image) : cache->addCGImage(image, name);
}

// Re-running init rebuilds the pool and clears every live particle.
bool CCParticleSystem::initWithTotalParticles(unsigned numberOfParticles) {
  if (!CCNode::init()) return false;
  if (!allocateParticles(numberOfParticles)) return false;
  totalParticles_ = allocatedParticles_ = numberOfParticles;
  particleCount_ = 0;
  // A system already in a batch renumbers its new pool's atlas indices.
  if (batchNode_) numberAtlasIndices();
  active_ = true;
  blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  positionType_ = kCCPositionTypeFree;
  emitterMode_ = kCCParticleModeGravity;
  autoRemoveOnFinish_ = false;
  transformSystemDirty_ = false;
  // Updates start at once, so emission begins on the next frame.
  scheduleUpdateWithPriority(kUpdatePriority);
  return true;
}

bool CCParticleSystem::allocateParticles(unsigned n) {
  // The size_t cast keeps the product from wrapping; the limit is kMaxPoolBytes divided by the
  // record size.
  if (size_t{n} > kMaxPoolBytes / sizeof(sCCParticle)) {
    std::fprintf(stderr, "CCParticleSystem: a pool of %u particles is too large\n", n);
    return false;
  }
  // Every record is value-initialised, including its atlasIndex.
  particles_.assign(n, sCCParticle{});
  return true;
}

void CCParticleSystem::numberAtlasIndices() {
  // Slot i is given quad i of the system's run; the min guards a total that exceeds the pool.
  const unsigned n = std::min<unsigned>(totalParticles_, static_cast<unsigned>(particles_.size()));
  for (unsigned i = 0; i < n; ++i) particles_[i].atlasIndex = i;
}

// ---- emission ------------------------------------------------------------------

bool CCParticleSystem::addParticle() {
  // The base setter lets the count exceed the pool; never write past it.
  if (isFull() || particleCount_ >= particles_.size()) return false;
  // The next free slot is always particleCount_, because live records stay packed at the front.
  initParticle(&particles_[particleCount_]);
  ++particleCount_;
  return true;
}

// Draws every random value for a new particle and turns end values into per-second rates. For
// example, alpha going from 1 to 0 over a 2 s life gives a change of -0.5 per second.
void CCParticleSystem::initParticle(sCCParticle* p) {
  // A negative varied life is clamped to 0.
  p->timeToLive = std::max(0.0f, varied(life_, lifeVar_));

  p->pos.x = varied(sourcePosition_.x, posVar_.x);
  p->pos.y = varied(sourcePosition_.y, posVar_.y);

  ccColor4F start;
  start.r = clamp01(varied(startColor_.r, startColorVar_.r));
  start.g = clamp01(varied(startColor_.g, startColorVar_.g));
  start.b = clamp01(varied(startColor_.b, startColorVar_.b));
  start.a = clamp01(varied(startColor_.a, startColorVar_.a));
  ccColor4F end;
  end.r = clamp01(varied(endColor_.r, endColorVar_.r));
  end.g = clamp01(varied(endColor_.g, endColorVar_.g));
  end.b = clamp01(varied(endColor_.b, endColorVar_.b));
  end.a = clamp01(varied(endColor_.a, endColorVar_.a));
  // Each channel is clamped to [0, 1] before its rate is computed, so rates move only between
  // valid colours.
  p->color = start;
  p->deltaColor = {(end.r - start.r) / p->timeToLive, (end.g - start.g) / p->timeToLive,
                   (end.b - start.b) / p->timeToLive, (end.a - start.a) / p->timeToLive};

  const float startSize = std::max(0.0f, varied(startSize_, startSizeVar_));
  p->size = startSize;
  // The sentinel end size keeps the particle at its start size.
  if (endSize_ == kCCParticleStartSizeEqualToEndSize) {
    p->deltaSize = 0;
  } else {
    const float endSize = std::max(0.0f, varied(endSize_, endSizeVar_));
    p->deltaSize = (endSize - startSize) / p->timeToLive;
  }

  const float startSpin = varied(startSpin_, startSpinVar_);
  const float endSpin = varied(endSpin_, endSpinVar_);
  p->rotation = startSpin;
  p->deltaRotation = (endSpin - startSpin) / p->timeToLive;

  // Free mode records the emitter's world origin at birth, and relative mode its node position;
  // for any other mode startPos is not written.
  if (positionType_ == kCCPositionTypeFree)
    p->startPos = convertToWorldSpace(CGPointZero);
  else if (positionType_ == kCCPositionTypeRelative)
    p->startPos = position_;

  // The angle is varied in degrees and then converted to radians.
  const float a = varied(angle_, angleVar_) * kDegreesToRadians;

  if (emitterMode_ == kCCParticleModeGravity) {
    const float s = varied(modeA_.speed, modeA_.speedVar);
    // Initial velocity. For example, an angle of 90 degrees with speed 60 gives (0, 60).
    p->modeA.dir = {std::cos(a) * s, std::sin(a) * s};
    p->modeA.radialAccel = varied(modeA_.radialAccel, modeA_.radialAccelVar);
    p->modeA.tangentialAccel = varied(modeA_.tangentialAccel, modeA_.tangentialAccelVar);
  } else {
    const float startRadius = varied(modeB_.startRadius, modeB_.startRadiusVar);
    const float r = CCRANDOM_MINUS1_1();  // drawn whether or not the end radius uses it
    p->modeB.radius = startRadius;
    if (modeB_.endRadius == kCCParticleStartRadiusEqualToEndRadius) {
      p->modeB.deltaRadius = 0;
    } else {
      const float endRadius = modeB_.endRadius + modeB_.endRadiusVar * r;
      p->modeB.deltaRadius = (endRadius - startRadius) / p->timeToLive;
    }
    p->modeB.angle = a;
    // Spin rate is varied in degrees per second and stored in radians.
    p->modeB.angularSpeed = varied(modeB_.rotatePerSecond, modeB_.rotatePerSecondVar) * kDegreesToRadians;
  }
}

void CCParticleSystem::stopSystem() {
  active_ = false;
  // Setting elapsed time to the duration marks the run as spent, and emitCounter_ drops any partly
  // accumulated emission.
  elapsed_ = duration_;
  emitCounter_ = 0;
}

void CCParticleSystem::resetSystem() {
  active_ = true;
  elapsed_ = 0;
  // Live particles get a life of 0, so the next update removes them all; particleIdx_ is reused as
  // the loop counter.
  for (particleIdx_ = 0; particleIdx_ < particleCount_; ++particleIdx_) particles_[particleIdx_].timeToLive = 0;
}

void CCParticleSystem::update(float dt) {
  if (active_ && emissionRate_ != 0) {
    // Seconds between emissions. At 50 per second this is 0.02, so a 0.05 s frame emits 2
    // particles and carries 0.01 s over.
    const float rate = 1.0f / emissionRate_;
    // Time accumulates only while there is room, so a full pool does not build up a burst.
    if (particleCount_ < totalParticles_) emitCounter_ += dt;
    while (particleCount_ < totalParticles_ && emitCounter_ > rate) {
      // Stops when addParticle refuses, such as when the count reaches the pool size.
      if (!addParticle()) break;
      emitCounter_ -= rate;
    }
    elapsed_ += dt;
    // A finite duration ends emission once it is exceeded; live particles keep ageing.
    if (duration_ != kCCParticleDurationInfinity && duration_ < elapsed_) stopSystem();
  }

  particleIdx_ = 0;
  CGPoint currentPosition = CGPointZero;
  // Emitter position now, in the same space as the startPos recorded at birth.
  if (positionType_ == kCCPositionTypeFree)
    currentPosition = convertToWorldSpace(CGPointZero);
  else if (positionType_ == kCCPositionTypeRelative)
    currentPosition = position_;

  // While the system is hidden, particles neither age nor move.
  if (visible_) {
    while (particleIdx_ < particleCount_) {
      sCCParticle* p = &particles_[particleIdx_];
      p->timeToLive -= dt;

      // The negated test also treats a NaN life as dead.
      if (!(p->timeToLive > 0)) {
        // Dead: the last live record takes its slot, so the live ones stay packed.
        const uint32_t currentIndex = p->atlasIndex;
        // When the dead record is not last, the last live record is copied over it, and the loop
        // does not advance, so the copied record is processed next.
        if (particleIdx_ != particleCount_ - 1) *p = particles_[particleCount_ - 1];
        if (batchNode_) {
          // The dead particle's quad is collapsed in the shared atlas.
          batchNode_->disableParticle(atlasIndex_ + currentIndex);
          // The vacated tail slot takes the freed quad index, so every quad in the system's run
          // still belongs to exactly one slot.
          particles_[particleCount_ - 1].atlasIndex = currentIndex;
        }
        --particleCount_;
        if (particleCount_ == 0 && autoRemoveOnFinish_) {
          unscheduleUpdate();
          // After removal from the parent the system returns at once and touches no more state.
          Ref<CCParticleSystem> hold(this);  // the parent may hold the last reference
          if (parent_) parent_->removeChild(this, true);
          return;
        }
        continue;
      }

      if (emitterMode_ == kCCParticleModeGravity) {
        CGPoint radial = CGPointZero;
        // The radial direction is the particle's offset, normalised, and stays zero at the origin.
        if (p->pos.x != 0 || p->pos.y != 0) radial = pointNormalize(p->pos);
        // Tangential is the radial direction turned by 90 degrees.
        CGPoint tangential = {-radial.y, radial.x};
        radial = {radial.x * p->modeA.radialAccel, radial.y * p->modeA.radialAccel};
        tangential = {tangential.x * p->modeA.tangentialAccel, tangential.y * p->modeA.tangentialAccel};
        // Radial, tangential and gravity accelerations are summed, then scaled by the frame time.
        const CGPoint accel = {(radial.x + tangential.x + modeA_.gravity.x) * dt,
                               (radial.y + tangential.y + modeA_.gravity.y) * dt};
        p->modeA.dir = {p->modeA.dir.x + accel.x, p->modeA.dir.y + accel.y};
        p->pos = {p->pos.x + p->modeA.dir.x * dt, p->pos.y + p->modeA.dir.y * dt};
      } else {
        // In radius mode the angle and radius advance, and the position is rebuilt on the circle
        // from them.
        p->modeB.angle += p->modeB.angularSpeed * dt;
        p->modeB.radius += p->modeB.deltaRadius * dt;
        p->pos = {-std::cos(p->modeB.angle) * p->modeB.radius, -std::sin(p->modeB.angle) * p->modeB.radius};
      }

      p->color.r += p->deltaColor.r * dt;
      p->color.g += p->deltaColor.g * dt;
      p->color.b += p->deltaColor.b * dt;
      p->color.a += p->deltaColor.a * dt;
      // Size is kept at 0 or above.
      p->size = std::max(0.0f, p->size + p->deltaSize * dt);
      p->rotation += p->deltaRotation * dt;

      CGPoint newPos = p->pos;
      // Subtracting how far the emitter moved since birth keeps free and relative particles where
      // they were emitted. For an emitter born at (100, 0) and now at (130, 0), an offset of (5,
      // 0) is drawn at (-25, 0).
      if (positionType_ == kCCPositionTypeFree || positionType_ == kCCPositionTypeRelative) {
        newPos = {p->pos.x - (currentPosition.x - p->startPos.x), p->pos.y - (currentPosition.y - p->startPos.y)};
      }
      // Batched quads are drawn in the batch node's space, so the system's own position is added.
      if (batchNode_) newPos = {newPos.x + position_.x, newPos.y + position_.y};

      updateQuadWithParticle(p, newPos);
      ++particleIdx_;
    }
    // Scale and rotation setters raise this flag; it drops after each pass that ran with the
    // system visible.
    transformSystemDirty_ = false;
  }

  // postStep runs only for systems that draw themselves.
  if (!batchNode_) postStep();
}

// Does nothing at this level, so a plain CCParticleSystem updates particles without writing any
// quads.
void CCParticleSystem::updateQuadWithParticle(sCCParticle*, const CGPoint&) {}

// ---- texture and blending --------------------------------------------------------

CCTexture2D* CCParticleSystem::texture() const { return texture_.get(); }

void CCParticleSystem::setTexture(CCTexture2D* texture) {
  // Setting the same texture again does not rerun updateBlendFunc.
  if (texture_.get() == texture) return;
  texture_ = texture;
  updateBlendFunc();
}

void CCParticleSystem::setBlendFunc(const ccBlendFunc& blendFunc) {
  if (blendFunc_ == blendFunc) return;
  blendFunc_ = blendFunc;
  updateBlendFunc();
}

// The default premultiplied blend with a premultiplied texture turns opacityModifyRGB on; with a
// non-premultiplied texture it becomes straight alpha. Any other blend is kept, with
// opacityModifyRGB off.
void CCParticleSystem::updateBlendFunc() {
  opacityModifyRGB_ = false;
  if (texture_ && blendFunc_ == ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}) {
    if (texture_->hasPremultipliedAlpha())
      opacityModifyRGB_ = true;
    else
      blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  }
}

// True only for exactly source alpha with destination one.
bool CCParticleSystem::blendAdditive() const { return blendFunc_ == ccBlendFunc{GL_SRC_ALPHA, GL_ONE}; }

// Turning additive off chooses the alpha blend to suit the texture, or the premultiplied blend
// when there is no texture; opacityModifyRGB is left unchanged.
void CCParticleSystem::setBlendAdditive(bool additive) {
  if (additive)
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE};
  else if (texture_ && !texture_->hasPremultipliedAlpha())
    blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  else
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
}

// ---- batch node and transform ----------------------------------------------------

void CCParticleSystem::setBatchNode(CCParticleBatchNode* batchNode) {
  // Re-attaching to the same batch does not renumber.
  if (batchNode_ == batchNode) return;
  batchNode_ = batchNode;
  // Detaching leaves the atlas indices as they are.
  if (batchNode) numberAtlasIndices();
}

// Each scale and rotation setter marks the transform dirty before the node applies the change.
void CCParticleSystem::setScale(float scale) {
  transformSystemDirty_ = true;
  CCNode::setScale(scale);
}

void CCParticleSystem::setScaleX(float scale) {
  transformSystemDirty_ = true;
  CCNode::setScaleX(scale);
}

void CCParticleSystem::setScaleY(float scale) {
  transformSystemDirty_ = true;
  CCNode::setScaleY(scale);
}

void CCParticleSystem::setRotation(float degrees) {
  transformSystemDirty_ = true;
  CCNode::setRotation(degrees);
}

}  // namespace cb
