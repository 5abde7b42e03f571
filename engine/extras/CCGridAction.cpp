/*
 * Grid actions deform a node by installing a grid on it when they start and rewriting that grid's
 * vertices on every update. startWithTarget keeps the node's current grid when CCReuseGrid has
 * granted reuses and the size and kind match; otherwise it swaps in a fresh grid from the virtual
 * grid(). Each effect's update rebuilds vertices from the grid's undeformed originals and writes
 * them back, so frames do not pile up offsets. Amplitude wrappers drive another action's amplitude
 * rate over time, while CCStopGrid and CCReuseGrid are instant switches on the node's grid.
 */
#include "engine/extras/CCGridAction.h"

#include <cmath>
#include <cstdio>

#include "engine/actions/detail/ActionSupport.h"
#include "engine/base/EngineRandom.h"
#include "engine/base/PointMath.h"
#include "engine/scene/CCNode.h"

namespace cb {

namespace {

// π as a float; every phase below is kPi times a multiple of t.
constexpr float kPi = 3.14159274f;

// rand() mod (2 range) - range: an integer offset drawn from the engine's seeded stream.
float randomOffset(int range) { return static_cast<float>(engineRandom() % (2 * range) - range); }

}  // namespace

// ---- bases ----------------------------------------------------------------------

bool CCGridAction::initWithSize(ccGridSize gridSize, float duration) {
  if (!CCActionInterval::initWithDuration(duration)) return false;
  gridSize_ = gridSize;
  return true;
}

// Null when the target is not a node or its grid is not a CCGridBase, which every accessor below
// treats as nothing to read or write.
CCGridBase* CCGridAction::targetGrid() const {
  CCNode* node = detail::nodeTarget(target_);
  return node ? dynamic_cast<CCGridBase*>(node->grid()) : nullptr;
}

void CCGridAction::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  // The candidate grid is built before the reuse check; the Ref holds it through this call, and it
  // goes unused when the old grid is reused.
  Ref<CCGridBase> newGrid(grid());
  CCNode* node = detail::nodeTarget(target);
  if (!node) return;
  CCNodeGrid* current = node->grid();
  auto* currentGrid = dynamic_cast<CCGridBase*>(current);
  if (currentGrid && currentGrid->reuseGrid() > 0) {
    // Reuse needs reuses left, a grid that is still active, the same grid size and the grid kind
    // this action deforms; then reuse() makes the current shape the new starting point.
    if (currentGrid->active() && currentGrid->gridSize() == gridSize_ && acceptsGrid(currentGrid)) {
      currentGrid->reuse();
      return;
    }
    // The deformation cannot be continued: start over on a fresh grid.
    std::fprintf(stderr, "%s: cannot reuse grid; using a new one\n", className());
  }
  // The old grid is deactivated first, which re-applies the director's projection, before the new
  // grid takes over the node.
  if (current && current->active()) current->setActive(false);
  // If grid() built nothing, the node keeps its old grid, now inactive.
  if (!newGrid) return;
  node->setGrid(newGrid.get());
  newGrid->setActive(true);
}

CCActionInterval* CCGridAction::reverse() const {
  // copy() hands back a new reference that adopt takes over; the reverse plays that copy backwards
  // in time.
  Ref<CCActionInterval> self = adopt(static_cast<CCActionInterval*>(copy()));
  return self ? CCReverseTime::actionWithAction(self.get()) : nullptr;
}

// Each start builds a grid of the action's own size, which is why a reused grid must match it
// exactly.
CCGridBase* CCGrid3DAction::grid() { return CCGrid3D::gridWithSize(gridSize_); }
bool CCGrid3DAction::acceptsGrid(CCGridBase* grid) const { return dynamic_cast<CCGrid3D*>(grid) != nullptr; }
CCGrid3D* CCGrid3DAction::grid3D() const { return dynamic_cast<CCGrid3D*>(targetGrid()); }

ccVertex3F CCGrid3DAction::vertex(ccGridSize pos) const {
  CCGrid3D* g = grid3D();
  // Without a smooth grid these read as the origin, and the setter does nothing.
  return g ? g->vertex(pos) : ccVertex3F{0, 0, 0};
}

ccVertex3F CCGrid3DAction::originalVertex(ccGridSize pos) const {
  CCGrid3D* g = grid3D();
  return g ? g->originalVertex(pos) : ccVertex3F{0, 0, 0};
}

void CCGrid3DAction::setVertex(ccGridSize pos, const ccVertex3F& vertex) {
  if (CCGrid3D* g = grid3D()) g->setVertex(pos, vertex);
}

CCGridBase* CCTiledGrid3DAction::grid() { return CCTiledGrid3D::gridWithSize(gridSize_); }
bool CCTiledGrid3DAction::acceptsGrid(CCGridBase* grid) const {
  return dynamic_cast<CCTiledGrid3D*>(grid) != nullptr;
}
CCTiledGrid3D* CCTiledGrid3DAction::tiledGrid() const { return dynamic_cast<CCTiledGrid3D*>(targetGrid()); }

ccQuad3 CCTiledGrid3DAction::tile(ccGridSize pos) const {
  CCTiledGrid3D* g = tiledGrid();
  // Without a tiled grid the quad comes back value-initialized.
  return g ? g->tile(pos) : ccQuad3{};
}

ccQuad3 CCTiledGrid3DAction::originalTile(ccGridSize pos) const {
  CCTiledGrid3D* g = tiledGrid();
  return g ? g->originalTile(pos) : ccQuad3{};
}

void CCTiledGrid3DAction::setTile(ccGridSize pos, const ccQuad3& coords) {
  if (CCTiledGrid3D* g = tiledGrid()) g->setTile(pos, coords);
}

// ---- amplitude wrappers ---------------------------------------------------------

bool CCAmplitudeWrapper::initWithAction(CCAction* action, float duration) {
  auto* interval = dynamic_cast<CCActionInterval*>(action);
  // Only actions that are both intervals and amplitude actions are accepted, which lets update
  // cast without checking.
  if (!interval || !dynamic_cast<CCAmplitudeAction*>(action)) {
    std::fprintf(stderr, "%s: the wrapped action has no amplitude\n", className());
    return false;
  }
  if (!CCActionInterval::initWithDuration(duration)) return false;
  // A rate of 1 makes each factor curve below linear in t.
  rate_ = 1;
  other_ = Ref<CCActionInterval>(interval);
  return true;
}

void CCAmplitudeWrapper::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  // The wrapped action starts on the same target, so it installs and drives its own grid.
  other_->startWithTarget(target);
}

void CCAmplitudeWrapper::update(float t) {
  // The inner action still gets the raw t; only its amplitude is scaled, by this wrapper's factor.
  dynamic_cast<CCAmplitudeAction*>(other_.get())->setAmplitudeRate(factor(t));
  other_->update(t);
}

float CCAccelDeccelAmplitude::factor(float t) const {
  // Rises, then falls: t = 0.25 and t = 0.75 both give f = 0.5, and t = 0.5 gives the peak of 1,
  // before raising to rate_.
  float f = t * 2;
  if (f > 1) f = 2 - t * 2;
  return std::pow(f, rate_);
}

// Starts at 0 and reaches full amplitude at t = 1; a rate above 1 holds the growth back longer.
float CCAccelAmplitude::factor(float t) const { return std::pow(t, rate_); }
// Mirror of the accel curve: full amplitude at t = 0, none at t = 1.
float CCDeccelAmplitude::factor(float t) const { return std::pow(1 - t, rate_); }

// ---- grid switches --------------------------------------------------------------

CCStopGrid* CCStopGrid::action() { return createAutoreleased<CCStopGrid>(); }

CCStopGrid* CCStopGrid::copy() const {
  return detail::newAction<CCStopGrid>([](CCStopGrid* a) { return a->init(); });
}

void CCStopGrid::startWithTarget(Object* target) {
  CCActionInstant::startWithTarget(target);
  CCNode* node = detail::nodeTarget(target);
  // Deactivation re-applies the director's projection; an inactive or missing grid is left alone.
  if (CCNodeGrid* grid = node ? node->grid() : nullptr; grid && grid->active()) grid->setActive(false);
}

CCReuseGrid* CCReuseGrid::actionWithTimes(int times) {
  return createAutoreleased<CCReuseGrid>([&](CCReuseGrid* a) { return a->initWithTimes(times); });
}

bool CCReuseGrid::initWithTimes(int times) {
  if (!CCActionInstant::init()) return false;
  t_ = times;
  return true;
}

CCReuseGrid* CCReuseGrid::copy() const {
  return detail::newAction<CCReuseGrid>([&](CCReuseGrid* a) { return a->initWithTimes(t_); });
}

void CCReuseGrid::startWithTarget(Object* target) {
  CCActionInstant::startWithTarget(target);
  CCNode* node = detail::nodeTarget(target);
  auto* grid = node ? dynamic_cast<CCGridBase*>(node->grid()) : nullptr;
  // Reuses add up and are granted only to an active grid: starting from 0, a count of 2 lets the
  // next two matching grid actions continue the current deformation.
  if (grid && grid->active()) grid->setReuseGrid(grid->reuseGrid() + t_);
}

// ---- mesh effects ---------------------------------------------------------------

// Visits every vertex, i outer and j inner, rewriting it from the undeformed one.
template <class F>
static void eachVertex(CCGrid3D* g, ccGridSize size, int from, int insetEnd, F&& f) {
  // A missing grid turns every effect below into a no-op.
  if (!g) return;
  // from and insetEnd trim the border: (0, 0) covers i in 0..x, while (1, 1) on a 4x4 grid covers
  // only 1..3.
  for (int i = from; i < size.x + 1 - insetEnd; ++i)
    for (int j = from; j < size.y + 1 - insetEnd; ++j) {
      // Starting from the original each time stops per-frame offsets from piling up.
      ccVertex3F v = g->originalVertex(ccg(i, j));
      f(i, j, v);
      g->setVertex(ccg(i, j), v);
    }
}

CCWaves3D* CCWaves3D::actionWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  return createAutoreleased<CCWaves3D>(
      [&](CCWaves3D* a) { return a->initWithWaves(waves, amplitude, size, duration); });
}

bool CCWaves3D::initWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  waves_ = waves;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCWaves3D* CCWaves3D::copy() const {
  return detail::newAction<CCWaves3D>(
      [&](CCWaves3D* a) { return a->initWithWaves(waves_, amplitude_, gridSize_, duration_); });
}

void CCWaves3D::update(float t) {
  const float a = amplitude_ * amplitudeRate_;
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int, int, ccVertex3F& v) {
    // The phase runs through waves full cycles over the action and is offset by x + y, so crests
    // lie along diagonal lines; only z changes.
    v.z += std::sin(kPi * t * static_cast<float>(waves_) * 2 + (v.y + v.x) * 0.01f) * a;
  });
}

CCFlipX3D* CCFlipX3D::actionWithDuration(float duration) {
  return createAutoreleased<CCFlipX3D>([&](CCFlipX3D* a) { return a->initWithDuration(duration); });
}

bool CCFlipX3D::initWithDuration(float duration) { return initWithSize(ccg(1, 1), duration); }

bool CCFlipX3D::initWithSize(ccGridSize size, float duration) {
  // The flip addresses corners (0, 0) to (1, 1) directly, so it only works on a single cell.
  if (!(size == ccg(1, 1))) {
    std::fprintf(stderr, "%s: grid size must be (1,1)\n", className());
    return false;
  }
  return CCGrid3DAction::initWithSize(size, duration);
}

CCFlipX3D* CCFlipX3D::copy() const {
  return detail::newAction<CCFlipX3D>([&](CCFlipX3D* a) { return a->initWithDuration(duration_); });
}

void CCFlipX3D::update(float t) {
  CCGrid3D* g = grid3D();
  if (!g) return;
  const float angle = kPi * t;
  // mz peaks at 1 for t = 0.5, while mx falls from 1 to 0 as t goes from 0 to 1.
  const float mz = std::sin(angle);
  const float mx = std::cos(angle / 2);
  const float x0 = g->originalVertex(ccg(1, 1)).x;
  const float x1 = g->originalVertex(ccg(0, 0)).x;
  ccGridSize a, b, c, d;
  float x;
  // Compares the right and left x to see which way round the grid currently lies, and picks which
  // column moves where.
  if (x0 > x1) {
    a = ccg(0, 0), b = ccg(0, 1), c = ccg(1, 0), d = ccg(1, 1);
    x = x0;
  } else {
    a = ccg(1, 0), b = ccg(1, 1), c = ccg(0, 0), d = ccg(0, 1);
    x = x1;
  }
  // Traced with x = 480: at t = 1, mx = 0 and diffX = 480, so a and b land at x = 480 and c and d
  // at 480 - 480 = 0, mirroring the image. At t = 0.5, diffZ = floor(480 / 4) = 120, lifting one
  // side and sinking the other.
  const float diffX = x - x * mx;
  const float diffZ = std::fabs(std::floor(x * mz / 4));
  for (ccGridSize p : {a, b}) {
    ccVertex3F v = g->originalVertex(p);
    v.x = diffX;
    v.z += diffZ;
    g->setVertex(p, v);
  }
  for (ccGridSize p : {c, d}) {
    ccVertex3F v = g->originalVertex(p);
    v.x -= diffX;
    v.z -= diffZ;
    g->setVertex(p, v);
  }
}

CCFlipY3D* CCFlipY3D::actionWithDuration(float duration) {
  return createAutoreleased<CCFlipY3D>([&](CCFlipY3D* a) { return a->initWithDuration(duration); });
}

CCFlipY3D* CCFlipY3D::copy() const {
  return detail::newAction<CCFlipY3D>([&](CCFlipY3D* a) { return a->initWithDuration(duration_); });
}

void CCFlipY3D::update(float t) {
  CCGrid3D* g = grid3D();
  if (!g) return;
  const float angle = kPi * t;
  const float mz = std::sin(angle);
  const float my = std::cos(angle / 2);
  const float y0 = g->originalVertex(ccg(1, 1)).y;
  const float y1 = g->originalVertex(ccg(0, 0)).y;
  ccGridSize a, b, c, d;
  float y;
  // Same scheme as CCFlipX3D but along y, with the bottom and top rows in place of columns.
  if (y0 > y1) {
    a = ccg(0, 0), b = ccg(0, 1), c = ccg(1, 0), d = ccg(1, 1);
    y = y0;
  } else {
    a = ccg(0, 1), b = ccg(0, 0), c = ccg(1, 1), d = ccg(1, 0);
    y = y1;
  }
  const float diffY = y - y * my;
  const float diffZ = std::fabs(std::floor(y * mz / 4));
  for (ccGridSize p : {a, c}) {
    ccVertex3F v = g->originalVertex(p);
    v.y = diffY;
    v.z += diffZ;
    g->setVertex(p, v);
  }
  for (ccGridSize p : {b, d}) {
    ccVertex3F v = g->originalVertex(p);
    v.y -= diffY;
    v.z -= diffZ;
    g->setVertex(p, v);
  }
}

CCLens3D* CCLens3D::actionWithPosition(CGPoint position, float radius, ccGridSize size, float duration) {
  return createAutoreleased<CCLens3D>(
      [&](CCLens3D* a) { return a->initWithPosition(position, radius, size, duration); });
}

bool CCLens3D::initWithPosition(CGPoint position, float radius, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  // An impossible position first, so that the real one always marks the lens dirty.
  position_ = CGPointMake(-1, -1);
  setPosition(position);
  radius_ = radius;
  lensEffect_ = 0.7f;
  dirty_ = true;
  return true;
}

CCLens3D* CCLens3D::copy() const {
  return detail::newAction<CCLens3D>(
      [&](CCLens3D* a) { return a->initWithPosition(position_, radius_, gridSize_, duration_); });
}

void CCLens3D::setPosition(CGPoint position) {
  // Only a real change marks the lens dirty, so setting the same position costs no recomputation.
  if (position == position_) return;
  position_ = position;
  dirty_ = true;
}

void CCLens3D::update(float) {
  // The lens is rebuilt only after a position change; t is ignored, so the shape stays fixed
  // between moves.
  if (!dirty_) return;
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int, int, ccVertex3F& v) {
    const CGPoint d = CGPointMake(position_.x - v.x, position_.y - v.y);
    const float r = pointLength(d);
    if (r >= radius_) return;
    // Works out to newR = preLog^0.7 * radius: with radius 100 and a vertex 50 away, preLog = 0.5,
    // newR ≈ 61.6 and z rises by about 43.
    float preLog = (radius_ - r) / radius_;
    if (preLog == 0) preLog = 0.001f;
    const float l = std::log(preLog) * lensEffect_;
    const float newR = std::exp(l) * radius_;
    // A vertex exactly at the lens position has no direction and keeps its z.
    if (pointLength(d) > 0) {
      const CGPoint n = pointNormalize(d);
      // n is a unit vector, so this length is newR itself.
      v.z += pointLength(CGPointMake(n.x * newR, n.y * newR)) * lensEffect_;
    }
  });
  dirty_ = false;
}

CCRipple3D* CCRipple3D::actionWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize size,
                                           float duration) {
  return createAutoreleased<CCRipple3D>([&](CCRipple3D* a) {
    return a->initWithPosition(position, radius, waves, amplitude, size, duration);
  });
}

bool CCRipple3D::initWithPosition(CGPoint position, float radius, int waves, float amplitude, ccGridSize size,
                                  float duration) {
  if (!initWithSize(size, duration)) return false;
  position_ = position;
  radius_ = radius;
  waves_ = waves;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCRipple3D* CCRipple3D::copy() const {
  return detail::newAction<CCRipple3D>([&](CCRipple3D* a) {
    return a->initWithPosition(position_, radius_, waves_, amplitude_, gridSize_, duration_);
  });
}

void CCRipple3D::update(float t) {
  const float a = amplitude_ * amplitudeRate_;
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int, int, ccVertex3F& v) {
    float r = pointDistance(position_, CGPointMake(v.x, v.y));
    if (r >= radius_) return;
    // r becomes the distance inward from the rim, so rate = (r / radius)^2 is 1 at the centre,
    // 0.25 halfway and 0 at the rim.
    r = radius_ - r;
    const float rate = std::pow(r / radius_, 2.0f);
    // The phase also shifts with r, so rings at different radii move out of step.
    v.z += std::sin(t * kPi * static_cast<float>(waves_) * 2 + r * 0.1f) * a * rate;
  });
}

CCShaky3D* CCShaky3D::actionWithRange(int range, bool shakeZ, ccGridSize size, float duration) {
  return createAutoreleased<CCShaky3D>([&](CCShaky3D* a) { return a->initWithRange(range, shakeZ, size, duration); });
}

bool CCShaky3D::initWithRange(int range, bool shakeZ, ccGridSize size, float duration) {
  // A range below 1 would make 2 * range zero or negative in randomOffset's modulo.
  if (range < 1) {
    std::fprintf(stderr, "CCShaky3D: the range must be at least 1\n");
    return false;
  }
  if (!initWithSize(size, duration)) return false;
  randrange_ = range;
  shakeZ_ = shakeZ;
  return true;
}

CCShaky3D* CCShaky3D::copy() const {
  return detail::newAction<CCShaky3D>(
      [&](CCShaky3D* a) { return a->initWithRange(randrange_, shakeZ_, gridSize_, duration_); });
}

void CCShaky3D::update(float) {
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int, int, ccVertex3F& v) {
    // Offsets are redrawn every frame from the undeformed vertex, so the mesh jitters in place
    // without drifting, and t plays no part; for a non-negative draw, range 3 gives offsets from
    // -3 to 2.
    v.x += randomOffset(randrange_);
    v.y += randomOffset(randrange_);
    if (shakeZ_) v.z += randomOffset(randrange_);
  });
}

CCLiquid* CCLiquid::actionWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  return createAutoreleased<CCLiquid>([&](CCLiquid* a) { return a->initWithWaves(waves, amplitude, size, duration); });
}

bool CCLiquid::initWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  waves_ = waves;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCLiquid* CCLiquid::copy() const {
  return detail::newAction<CCLiquid>(
      [&](CCLiquid* a) { return a->initWithWaves(waves_, amplitude_, gridSize_, duration_); });
}

void CCLiquid::update(float t) {
  const float a = amplitude_ * amplitudeRate_;
  // phase completes waves full cycles over the action.
  const float phase = kPi * t * static_cast<float>(waves_) * 2;
  // The border stays put.
  eachVertex(grid3D(), gridSize_, 1, 1, [&](int, int, ccVertex3F& v) {
    // Each axis waves by its own coordinate, x with x and y with y; amplitudeRate_ lets the
    // wrappers scale the swing.
    v.x += std::sin(phase + v.x * 0.01f) * a;
    v.y += std::sin(phase + v.y * 0.01f) * a;
  });
}

CCWaves* CCWaves::actionWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize size,
                                  float duration) {
  return createAutoreleased<CCWaves>(
      [&](CCWaves* a) { return a->initWithWaves(waves, amplitude, horizontal, vertical, size, duration); });
}

bool CCWaves::initWithWaves(int waves, float amplitude, bool horizontal, bool vertical, ccGridSize size,
                            float duration) {
  if (!initWithSize(size, duration)) return false;
  waves_ = waves;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  horizontal_ = horizontal;
  vertical_ = vertical;
  return true;
}

CCWaves* CCWaves::copy() const {
  return detail::newAction<CCWaves>([&](CCWaves* a) {
    return a->initWithWaves(waves_, amplitude_, horizontal_, vertical_, gridSize_, duration_);
  });
}

void CCWaves::update(float t) {
  const float a = amplitude_ * amplitudeRate_;
  const float phase = kPi * t * static_cast<float>(waves_) * 2;
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int, int, ccVertex3F& v) {
    // vertical_ sways x by a function of y and horizontal_ sways y by a function of x; with both
    // false the grid stays undeformed.
    if (vertical_) v.x += std::sin(phase + v.y * 0.01f) * a;
    if (horizontal_) v.y += std::sin(phase + v.x * 0.01f) * a;
  });
}

CCTwirl* CCTwirl::actionWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize size,
                                     float duration) {
  return createAutoreleased<CCTwirl>(
      [&](CCTwirl* a) { return a->initWithPosition(position, twirls, amplitude, size, duration); });
}

bool CCTwirl::initWithPosition(CGPoint position, int twirls, float amplitude, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  position_ = position;
  twirls_ = twirls;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCTwirl* CCTwirl::copy() const {
  return detail::newAction<CCTwirl>(
      [&](CCTwirl* a) { return a->initWithPosition(position_, twirls_, amplitude_, gridSize_, duration_); });
}

void CCTwirl::update(float t) {
  const CGPoint c = position_;
  eachVertex(grid3D(), gridSize_, 0, 0, [&](int i, int j, ccVertex3F& v) {
    // Distance is measured in grid cells from the grid's centre, not in pixels: on a 10x10 grid,
    // vertex (0, 0) has r = √50 ≈ 7.07.
    const CGPoint avg = CGPointMake(static_cast<float>(i) - static_cast<float>(gridSize_.x) / 2.0f,
                                    static_cast<float>(j) - static_cast<float>(gridSize_.y) / 2.0f);
    const float r = pointLength(avg);
    const float amp = 0.1f * amplitude_ * amplitudeRate_;
    // At t = 0 the cosine is cos(π/2) = 0, so the twirl starts unrotated; the angle then swings
    // twirls times and grows with r.
    const float a = r * std::cos(kPi / 2.0f + t * kPi * static_cast<float>(twirls_) * 2.0f) * amp;
    const float ox = v.x - c.x, oy = v.y - c.y;
    // Rotates the vertex's offset from position_ by angle a, keeping its distance to position_.
    v.x = c.x + std::sin(a) * oy + std::cos(a) * ox;
    v.y = c.y + std::cos(a) * oy - std::sin(a) * ox;
  });
}

void CCPageTurn3D::update(float t) {
  // ay holds at -100 until t = 0.25, then drops: at t = 1 it is -100 - 0.75² * 500 = -381.25.
  const float tt = std::max(0.0f, t - 0.25f);
  const float deltaAy = tt * tt * 500;
  const float ay = -100 - deltaAy;
  // theta falls from π/2 at t = 0 towards 0 at t = 1, following sqrt(t).
  const float deltaTheta = -kPi / 2 * std::sqrt(t);
  const float theta = kPi / 2 + deltaTheta;
  const float sinTheta = std::sin(theta);
  const float cosTheta = std::cos(theta);
  CCGrid3D* g = grid3D();
  if (!g) return;
  // Covers every vertex, border included, rewritten from the originals each frame.
  for (int i = 0; i <= gridSize_.x; ++i) {
    for (int j = 0; j <= gridSize_.y; ++j) {
      ccVertex3F p = g->originalVertex(ccg(i, j));
      // Each vertex is bent around a cone whose apex sits at (0, ay); R is the vertex's distance
      // from that apex.
      const float R = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
      const float r = R * sinTheta;
      const float alpha = std::asin(p.x / R);
      const float beta = alpha / sinTheta;
      const float cosBeta = std::cos(beta);
      // At t = 0, sinTheta = 1 and beta = alpha, so x = R sin(alpha) and y = ay + R cos(alpha)
      // give back the original point, with z at its floor.
      p.x = beta <= kPi ? r * std::sin(beta) : 0;
      p.y = R + ay - (r * (1 - cosBeta) * sinTheta);
      // z never drops below 0.5.
      p.z = std::max(0.5f, (r * (1 - cosBeta) * cosTheta) / 7);
      g->setVertex(ccg(i, j), p);
    }
  }
}

}  // namespace cb
