// Grid actions: interval actions that put a grid on their target when they
// start and move its vertices on every update. Here the bases, the amplitude
// wrappers, the grid stop and reuse, and the mesh effects; the tile effects
// are in CCTiledGridAction.h.
#pragma once

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/extras/CCGrid.h"

namespace cb {

// Effects whose strength an amplitude wrapper can scale.
class CCAmplitudeAction {
 public:
  // A virtual member makes the mixin polymorphic, which a dynamic_cast to or from it needs, and
  // lets a delete through a CCAmplitudeAction pointer reach the effect's own destructor.
  virtual ~CCAmplitudeAction() = default;
  float amplitude() const { return amplitude_; }
  void setAmplitude(float amplitude) { amplitude_ = amplitude; }
  float amplitudeRate() const { return amplitudeRate_; }
  void setAmplitudeRate(float rate) { amplitudeRate_ = rate; }

 protected:
  // Stays at zero until an effect or caller sets it.
  float amplitude_ = 0;
  float amplitudeRate_ = 1;
};

// Abstract: each subclass names its kind of grid through grid() and acceptsGrid(), and
// startWithTarget pairs the two to choose between making a fresh grid and continuing on the one
// already on the node.
class CCGridAction : public CCActionInterval {
  CB_OBJECT(CCGridAction)
 public:
  // Virtual so a subclass can refuse a size, as CCFlipX3D does for anything but 1 x 1. The copy()
  // made by CB_GRID_ACTION_BASICS also goes back through this method.
  virtual bool initWithSize(ccGridSize gridSize, float duration);
  // Puts a new grid on the target, or continues on its grid when that is marked for reuse.
  void startWithTarget(Object* target) override;
  // The grid this action draws through (autoreleased); nullptr when none can be made.
  virtual CCGridBase* grid() = 0;
  // Whether a grid left on the node can serve this action.
  virtual bool acceptsGrid(CCGridBase* grid) const = 0;
  // The action played backwards in time.
  CCActionInterval* reverse() const override;
  ccGridSize gridSize() const { return gridSize_; }
  void setGridSize(ccGridSize size) { gridSize_ = size; }

 protected:
  // The running target's grid, if it is one of ours.
  CCGridBase* targetGrid() const;
  // copy() passes this back to initWithSize, so a copy builds a grid of the same size.
  ccGridSize gridSize_;
};

// The factory and copy every grid action with only a size and a duration has.
#define CB_GRID_ACTION_BASICS(Name)                                                                 \
  static Name* actionWithSize(ccGridSize size, float duration) {                                   \
    return createAutoreleased<Name>([&](Name* a) { return a->initWithSize(size, duration); });      \
  }                                                                                                 \
  Name* copy() const override {                                                                     \
    Ref<Name> c = adopt(new Name());                                                                \
    return c->initWithSize(gridSize_, duration_) ? c.detach() : nullptr;                            \
  }

// Base of the mesh effects, which move single vertices. The vertex accessors work on the grid of
// the running target, so an update can read a vertex's untouched place with originalVertex and
// write the moved place with setVertex.
class CCGrid3DAction : public CCGridAction {
  CB_OBJECT(CCGrid3DAction)
 public:
  CCGridBase* grid() override;
  bool acceptsGrid(CCGridBase* grid) const override;
  // Zero without a grid on the target.
  ccVertex3F vertex(ccGridSize pos) const;
  ccVertex3F originalVertex(ccGridSize pos) const;
  void setVertex(ccGridSize pos, const ccVertex3F& vertex);

 protected:
  CCGrid3D* grid3D() const;
};

// Base of the tile effects, which move whole tiles, each a ccQuad3 of corners, rather than shared
// vertices. Its accessors mirror those of CCGrid3DAction one level up.
class CCTiledGrid3DAction : public CCGridAction {
  CB_OBJECT(CCTiledGrid3DAction)
 public:
  CCGridBase* grid() override;
  bool acceptsGrid(CCGridBase* grid) const override;
  // Zero without a grid on the target.
  ccQuad3 tile(ccGridSize pos) const;
  ccQuad3 originalTile(ccGridSize pos) const;
  void setTile(ccGridSize pos, const ccQuad3& coords);

 protected:
  CCTiledGrid3D* tiledGrid() const;
};

// ---- amplitude wrappers ---------------------------------------------------------

class CCAmplitudeWrapper : public CCActionInterval {
  // Runs another interval action held in other_ and shapes the strength of that action over time.
  // Each concrete wrapper supplies only factor(t), the curve; the factory, copy and reverse come
  // from CB_AMPLITUDE_WRAPPER.
  CB_OBJECT(CCAmplitudeWrapper)
 public:
  // Only effects with an amplitude can be wrapped.
  virtual bool initWithAction(CCAction* action, float duration);
  void startWithTarget(Object* target) override;
  void update(float t) override;
  float rate() const { return rate_; }
  void setRate(float rate) { rate_ = rate; }
  // Hands out the held action without taking a reference, so the pointer stays valid only while
  // this wrapper keeps it.
  CCActionInterval* inner() const { return other_.get(); }

 protected:
  // The single point where the three wrappers below differ.
  virtual float factor(float t) const = 0;
  // copy() carries this to the new wrapper. reverse() builds through actionWithAction and does
  // not, so a reversed wrapper starts again at 1.
  float rate_ = 1;
  // A copy gets its own inner action from other_->copy() rather than sharing this one.
  Ref<CCActionInterval> other_;
};

// copy() returns an owned reference through detach(), while actionWithAction returns an
// autoreleased one. The inner copy is adopted, so the temporary reference is dropped when copy
// ends, whether init succeeds or fails. reverse() wraps the reversed inner action with the same
// duration.
#define CB_AMPLITUDE_WRAPPER(Name)                                                                        \
  class Name : public CCAmplitudeWrapper {                                                                \
    CB_OBJECT(Name)                                                                                       \
   public:                                                                                                \
    static Name* actionWithAction(CCAction* action, float duration) {                                    \
      return createAutoreleased<Name>([&](Name* a) { return a->initWithAction(action, duration); });       \
    }                                                                                                     \
    Name* copy() const override {                                                                         \
      Ref<CCActionInterval> inner = adopt(static_cast<CCActionInterval*>(other_->copy()));                \
      Ref<Name> c = adopt(new Name());                                                                    \
      if (!c->initWithAction(inner.get(), duration_)) return nullptr;                                     \
      c->setRate(rate_);                                                                                  \
      return c.detach();                                                                                  \
    }                                                                                                     \
    CCActionInterval* reverse() const override {                                                          \
      return actionWithAction(other_->reverse(), duration_);                                              \
    }                                                                                                     \
                                                                                                          \
   protected:                                                                                             \
    float factor(float t) const override;                                                                 \
  };

// Rises to full strength at the middle and falls back.
CB_AMPLITUDE_WRAPPER(CCAccelDeccelAmplitude)
CB_AMPLITUDE_WRAPPER(CCAccelAmplitude)
CB_AMPLITUDE_WRAPPER(CCDeccelAmplitude)
#undef CB_AMPLITUDE_WRAPPER

// ---- grid switches --------------------------------------------------------------

class CCStopGrid : public CCActionInstant {
  // Instant: all of its work happens in startWithTarget.
  CB_OBJECT(CCStopGrid)
 public:
  static CCStopGrid* action();
  // Returns an owned object, like the other copy() methods here.
  CCStopGrid* copy() const override;
  void startWithTarget(Object* target) override;
};

class CCReuseGrid : public CCActionInstant {
  CB_OBJECT(CCReuseGrid)
 public:
  static CCReuseGrid* actionWithTimes(int times);
  bool initWithTimes(int times);
  CCReuseGrid* copy() const override;
  void startWithTarget(Object* target) override;

 private:
  int t_ = 0;
};

// ---- mesh effects ---------------------------------------------------------------

class CCWaves3D : public CCGrid3DAction, public CCAmplitudeAction {
  // Takes the CCAmplitudeAction base as well, which is what lets the amplitude wrappers accept it.
  CB_OBJECT(CCWaves3D)
 public:
  static CCWaves3D* actionWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  bool initWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  CCWaves3D* copy() const override;
  void update(float t) override;

 private:
  int waves_ = 0;
};

// Has no CCAmplitudeAction base, so an amplitude wrapper refuses it. The same holds for CCLens3D,
// CCShaky3D and CCPageTurn3D.
class CCFlipX3D : public CCGrid3DAction {
  CB_OBJECT(CCFlipX3D)
 public:
  static CCFlipX3D* actionWithDuration(float duration);
  virtual bool initWithDuration(float duration);
  // Only a 1 x 1 grid can flip.
  bool initWithSize(ccGridSize size, float duration) override;
  CCFlipX3D* copy() const override;
  void update(float t) override;
};

class CCFlipY3D : public CCFlipX3D {
  // Reuses the 1 x 1 init rule of CCFlipX3D and replaces only update and copy. It declares its own
  // actionWithDuration because the static one it inherits returns a CCFlipX3D*.
  CB_OBJECT(CCFlipY3D)
 public:
  static CCFlipY3D* actionWithDuration(float duration);
  CCFlipY3D* copy() const override;
  void update(float t) override;
};

class CCLens3D : public CCGrid3DAction {
  CB_OBJECT(CCLens3D)
 public:
  static CCLens3D* actionWithPosition(CGPoint position, float radius, ccGridSize size, float duration);
  bool initWithPosition(CGPoint position, float radius, ccGridSize size, float duration);
  CCLens3D* copy() const override;
  void update(float t) override;
  CGPoint position() const { return position_; }
  // A different point computes the lens again.
  void setPosition(CGPoint position);
  float lensEffect() const { return lensEffect_; }
  void setLensEffect(float effect) { lensEffect_ = effect; }

 private:
  CGPoint position_;
  float radius_ = 0;
  // Stays at zero until setLensEffect or init changes it.
  float lensEffect_ = 0;
  bool dirty_ = false;
};

class CCRipple3D : public CCGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCRipple3D)
 public:
  static CCRipple3D* actionWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize size,
                                        float duration);
  bool initWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize size, float duration);
  CCRipple3D* copy() const override;
  void update(float t) override;
  CGPoint position() const { return position_; }
  // Unlike CCLens3D, this setter only stores the point; there is no dirty flag to raise.
  void setPosition(CGPoint position) { position_ = position; }

 private:
  CGPoint position_;
  float radius_ = 0;
  int waves_ = 0;
};

// The shake is drawn by random numbers from randrange_, so two runs of one action do not move the
// vertices in the same way.
class CCShaky3D : public CCGrid3DAction {
  CB_OBJECT(CCShaky3D)
 public:
  static CCShaky3D* actionWithRange(int range, bool shakeZ, ccGridSize size, float duration);
  // The range is a modulus: it must be at least 1.
  bool initWithRange(int range, bool shakeZ, ccGridSize size, float duration);
  CCShaky3D* copy() const override;
  void update(float t) override;

 private:
  int randrange_ = 0;
  bool shakeZ_ = false;
};

class CCLiquid : public CCGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCLiquid)
 public:
  static CCLiquid* actionWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  bool initWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  CCLiquid* copy() const override;
  void update(float t) override;

 private:
  int waves_ = 0;
};

class CCWaves : public CCGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCWaves)
 public:
  static CCWaves* actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize size,
                                  float duration);
  bool initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize size, float duration);
  CCWaves* copy() const override;
  void update(float t) override;

 private:
  int waves_ = 0;
  // The two flags are set independently, so a wave can run on both axes, on one, or on none.
  bool vertical_ = false;
  bool horizontal_ = false;
};

class CCTwirl : public CCGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCTwirl)
 public:
  static CCTwirl* actionWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize size, float duration);
  bool initWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize size, float duration);
  CCTwirl* copy() const override;
  void update(float t) override;
  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }

 private:
  CGPoint position_;
  int twirls_ = 0;
};

// Needs only a size and a duration, so the shared macro provides its factory and copy.
class CCPageTurn3D : public CCGrid3DAction {
  CB_OBJECT(CCPageTurn3D)
 public:
  // Its copy() rebuilds the action from gridSize_ and duration_ alone, so a setting changed after
  // init does not carry over.
  CB_GRID_ACTION_BASICS(CCPageTurn3D)
  void update(float t) override;
};

}  // namespace cb
