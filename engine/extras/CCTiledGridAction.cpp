/*
 * Grid actions that move, hide or reshape the tiles of a CCTiledGrid3D, one class per effect. Each
 * update starts from every tile's original quad and writes a new one with setTile, so effects
 * never build up across frames and t can move either way. Tiles are visited column by column
 * through eachTile, and tile number n means column n / gridSize_.y, row n % gridSize_.y; the
 * shuffle and turn-off actions rely on that numbering. Those two draw their random order in
 * startWithTarget, reseeding first unless the seed is -1.
 */
#include "engine/extras/CCTiledGridAction.h"

#include <cmath>
#include <cstdio>

#include "engine/actions/detail/ActionSupport.h"
#include "engine/base/EngineRandom.h"
#include "engine/scene/CCDirector.h"

namespace cb {

namespace {

constexpr float kPi = 3.14159274f;
// Seed value meaning "do not reseed"; it matches the -1 default of seed_ in the header.
constexpr int kNoSeed = -1;

// The offset is a draw reduced modulo 2 * range, then shifted down by range. A range below 1 would
// make the modulus zero, which is why checkRange runs at init.
float randomOffset(int range) { return static_cast<float>(engineRandom() % (2 * range) - range); }

// Offsets in the order x of the four corners, then y, then (optionally) z.
void shake(ccQuad3& q, int range, bool withZ) {
  // The fixed corner order keeps the sequence of draws the same; each call uses 8 draws, or 12
  // with z.
  ccVertex3F* corners[4] = {&q.bl, &q.br, &q.tl, &q.tr};
  for (ccVertex3F* c : corners) c->x += randomOffset(range);
  for (ccVertex3F* c : corners) c->y += randomOffset(range);
  if (withZ)
    for (ccVertex3F* c : corners) c->z += randomOffset(range);
}

// x is the outer loop and y the inner one, so the k-th call is tile (k / size.y, k % size.y).
// getDelta and both shuffled updates depend on this numbering. A side of zero or less visits
// nothing.
template <class F>
void eachTile(ccGridSize size, F&& f) {
  for (int i = 0; i < size.x; ++i)
    for (int j = 0; j < size.y; ++j) f(ccg(i, j));
}

// Adds the same offset to all four corners, so the tile moves without changing shape.
void addToQuad(ccQuad3& q, float dx, float dy, float dz) {
  for (ccVertex3F* c : {&q.bl, &q.br, &q.tl, &q.tr}) {
    c->x += dx;
    c->y += dy;
    c->z += dz;
  }
}

// A shuffled order of every tile's number; seeds the stream first unless told not to.
std::vector<int> shuffledOrder(int seed, unsigned count) {
  if (seed != kNoSeed) seedRandom(static_cast<uint64_t>(seed));
  std::vector<int> order(count);
  // Starting from the identity 0..count-1 makes the result a permutation: each tile number appears
  // exactly once. A count of 0 gives an empty order.
  for (unsigned k = 0; k < count; ++k) order[k] = static_cast<int>(k);
  CCShuffleTiles::shuffle(order.data(), count);
  return order;
}

// Runs before initWithSize, so a rejected range never reaches the grid setup.
bool checkRange(int range, const char* who) {
  if (range >= 1) return true;
  std::fprintf(stderr, "%s: the range must be at least 1\n", who);
  return false;
}

}  // namespace

// ---- shaky and shattered ----------------------------------------------------------

CCShakyTiles3D* CCShakyTiles3D::actionWithRange(int range, bool shakeZ, ccGridSize size, float duration) {
  return createAutoreleased<CCShakyTiles3D>(
      [&](CCShakyTiles3D* a) { return a->initWithRange(range, shakeZ, size, duration); });
}

bool CCShakyTiles3D::initWithRange(int range, bool shakeZ, ccGridSize size, float duration) {
  if (!checkRange(range, "CCShakyTiles3D") || !initWithSize(size, duration)) return false;
  randrange_ = range;
  shakeZ_ = shakeZ;
  return true;
}

// Rebuilt from the stored parameters through init; no running state carries over.
CCShakyTiles3D* CCShakyTiles3D::copy() const {
  return detail::newAction<CCShakyTiles3D>(
      [&](CCShakyTiles3D* a) { return a->initWithRange(randrange_, shakeZ_, gridSize_, duration_); });
}

// t is unused. Each frame draws fresh offsets around the original corners, so tiles jitter instead
// of drifting. With no grid the update does nothing.
void CCShakyTiles3D::update(float) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  eachTile(gridSize_, [&](ccGridSize pos) {
    ccQuad3 q = g->originalTile(pos);
    shake(q, randrange_, shakeZ_);
    g->setTile(pos, q);
  });
}

CCShatteredTiles3D* CCShatteredTiles3D::actionWithRange(int range, bool shatterZ, ccGridSize size, float duration) {
  return createAutoreleased<CCShatteredTiles3D>(
      [&](CCShatteredTiles3D* a) { return a->initWithRange(range, shatterZ, size, duration); });
}

bool CCShatteredTiles3D::initWithRange(int range, bool shatterZ, ccGridSize size, float duration) {
  if (!checkRange(range, "CCShatteredTiles3D") || !initWithSize(size, duration)) return false;
  // Cleared here so a copy, which goes through this init, shatters again on its own first update.
  once_ = false;
  randrange_ = range;
  shatterZ_ = shatterZ;
  return true;
}

CCShatteredTiles3D* CCShatteredTiles3D::copy() const {
  return detail::newAction<CCShatteredTiles3D>(
      [&](CCShatteredTiles3D* a) { return a->initWithRange(randrange_, shatterZ_, gridSize_, duration_); });
}

void CCShatteredTiles3D::update(float) {
  if (once_) return;
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  eachTile(gridSize_, [&](ccGridSize pos) {
    ccQuad3 q = g->originalTile(pos);
    shake(q, randrange_, shatterZ_);
    g->setTile(pos, q);
  });
  // Set only after a grid was found, so an update without a grid leaves the shatter pending.
  once_ = true;
}

// ---- shuffle ----------------------------------------------------------------------

CCShuffleTiles* CCShuffleTiles::actionWithSeed(int seed, ccGridSize size, float duration) {
  return createAutoreleased<CCShuffleTiles>([&](CCShuffleTiles* a) { return a->initWithSeed(seed, size, duration); });
}

bool CCShuffleTiles::initWithSeed(int seed, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  seed_ = seed;
  // Both are rebuilt in startWithTarget. While they are empty, update's size guard skips every
  // call.
  tilesOrder_.clear();
  tiles_.clear();
  return true;
}

CCShuffleTiles* CCShuffleTiles::copy() const {
  return detail::newAction<CCShuffleTiles>(
      [&](CCShuffleTiles* a) { return a->initWithSeed(seed_, gridSize_, duration_); });
}

void CCShuffleTiles::shuffle(int* array, unsigned count) {
  // Works from the back: slot i swaps with the slot picked by the draw modulo i + 1. The signed
  // index lets a count of 0 start at -1 and skip the loop instead of wrapping.
  for (long i = static_cast<long>(count) - 1; i >= 0; --i) {
    const long j = engineRandom() % (i + 1);
    std::swap(array[i], array[j]);
  }
}

ccGridSize CCShuffleTiles::getDelta(ccGridSize pos) const {
  // Index x * rows + y follows eachTile's numbering. The stored n is the destination, decoded the
  // same way, and the result is destination minus source. On a 3x2 grid, pos (1,0) is index 2; if
  // it holds 5, the target is (2,1) and the delta is (1,1). tilesOrder_ must have been filled by
  // startWithTarget.
  const int n = tilesOrder_[size_t(pos.x) * size_t(gridSize_.y) + size_t(pos.y)];
  return ccg(n / gridSize_.y - pos.x, n % gridSize_.y - pos.y);
}

void CCShuffleTiles::placeTile(ccGridSize pos, const Tile& tile) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  ccQuad3 q = g->originalTile(pos);
  // position is an offset counted in cells, and multiplying by the grid step converts it to the
  // quad's units.
  const CGPoint step = g->step();
  // Whole pixels, truncated towards zero.
  const auto dx = static_cast<float>(static_cast<int>(tile.position.x * step.x));
  const auto dy = static_cast<float>(static_cast<int>(tile.position.y * step.y));
  addToQuad(q, dx, dy, 0);
  g->setTile(pos, q);
}

void CCShuffleTiles::startWithTarget(Object* target) {
  CCTiledGrid3DAction::startWithTarget(target);
  tilesCount_ = static_cast<unsigned>(gridSize_.x * gridSize_.y);
  // Each start draws a new order, so with a fixed seed every run repeats the same shuffle.
  tilesOrder_ = shuffledOrder(seed_, tilesCount_);
  tiles_.clear();
  tiles_.reserve(tilesCount_);
  // tiles_ is filled in eachTile order, so tiles_[k] belongs to the k-th visited cell, which
  // update relies on.
  eachTile(gridSize_, [&](ccGridSize pos) {
    const CGPoint start = CGPointMake(static_cast<float>(pos.x), static_cast<float>(pos.y));
    tiles_.push_back({start, start, getDelta(pos)});
  });
}

void CCShuffleTiles::update(float t) {
  if (tiles_.size() < size_t(gridSize_.x) * size_t(gridSize_.y)) return;  // not started
  size_t k = 0;
  eachTile(gridSize_, [&](ccGridSize pos) {
    Tile& tile = tiles_[k++];
    // The offset grows linearly with t. At t = 0.5 each tile is halfway along its delta; at t = 1
    // it sits on its destination cell.
    tile.position = CGPointMake(static_cast<float>(tile.delta.x) * t, static_cast<float>(tile.delta.y) * t);
    placeTile(pos, tile);
  });
}

// ---- fade-out sweeps -------------------------------------------------------------

float CCFadeOutTRTiles::testFunc(ccGridSize pos, float time) const {
  // The threshold grows with t. On a 4x3 grid at t = 0.5, n = 3.5: tile (2,1) gives (3/3.5)^6 ≈
  // 0.40 and is shrunk, while (3,2) gives more than 1 and stays whole. The sixth power keeps the
  // shrinking band narrow.
  const float n = static_cast<float>(gridSize_.x) * time + static_cast<float>(gridSize_.y) * time;
  // At t = 0 every tile is whole, and the division by zero is avoided.
  if (n == 0) return 1;
  return std::pow(static_cast<float>(pos.x + pos.y) / n, 6.0f);
}

void CCFadeOutTRTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }

// A zeroed quad collapses all four corners onto one point.
void CCFadeOutTRTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

void CCFadeOutTRTiles::transformTile(ccGridSize pos, float distance) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  ccQuad3 q = g->originalTile(pos);
  const CGPoint step = g->step();
  // Each edge moves inward by half a step times 1 - distance. With distance 0.5 and a step of 40,
  // every edge moves 10, halving the tile about its centre.
  const float dx = step.x / 2 * (1 - distance);
  const float dy = step.y / 2 * (1 - distance);
  q.bl.x += dx, q.bl.y += dy;
  q.br.x -= dx, q.br.y += dy;
  q.tl.x += dx, q.tl.y -= dy;
  q.tr.x -= dx, q.tr.y -= dy;
  g->setTile(pos, q);
}

void CCFadeOutTRTiles::update(float t) {
  eachTile(gridSize_, [&](ccGridSize pos) {
    const float d = testFunc(pos, t);
    // Only an exact 0 turns a tile off; a tiny positive value still goes through transformTile and
    // leaves a small quad.
    if (d == 0)
      turnOffTile(pos);
    else if (d < 1)
      transformTile(pos, d);
    else
      turnOnTile(pos);
  });
}

float CCFadeOutBLTiles::testFunc(ccGridSize pos, float time) const {
  // The origin tile would divide by zero, so it stays whole for every t.
  if (pos.x + pos.y == 0) return 1;
  // n shrinks from X + Y to 0, so tiles with a larger x + y drop below 1 first. At t = 1 every
  // tile except the origin gives 0 and is turned off.
  const float n = static_cast<float>(gridSize_.x) * (1 - time) + static_cast<float>(gridSize_.y) * (1 - time);
  return std::pow(n / static_cast<float>(pos.x + pos.y), 6.0f);
}

float CCFadeOutUpTiles::testFunc(ccGridSize pos, float time) const {
  // x is ignored. Row 0 gives 0 as soon as t > 0, so it is the first row turned off.
  const float n = static_cast<float>(gridSize_.y) * time;
  if (n == 0) return 1;
  return std::pow(static_cast<float>(pos.y) / n, 6.0f);
}

void CCFadeOutUpTiles::transformTile(ccGridSize pos, float distance) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  ccQuad3 q = g->originalTile(pos);
  // Only the top and bottom edges move in, so a tile flattens toward a horizontal line but keeps
  // its width.
  const float dy = g->step().y / 2 * (1 - distance);
  q.bl.y += dy;
  q.br.y += dy;
  q.tl.y -= dy;
  q.tr.y -= dy;
  g->setTile(pos, q);
}

float CCFadeOutDownTiles::testFunc(ccGridSize pos, float time) const {
  // Row 0 would divide by zero, so it stays whole. Higher rows fall below 1 first as Y * (1 - t)
  // shrinks.
  if (pos.y == 0) return 1;
  return std::pow(static_cast<float>(gridSize_.y) * (1 - time) / static_cast<float>(pos.y), 6.0f);
}

// ---- turn-off -------------------------------------------------------------------

CCTurnOffTiles* CCTurnOffTiles::actionWithSize(ccGridSize size, float duration) {
  return createAutoreleased<CCTurnOffTiles>([&](CCTurnOffTiles* a) { return a->initWithSize(size, duration); });
}

CCTurnOffTiles* CCTurnOffTiles::actionWithSeed(int seed, ccGridSize size, float duration) {
  return createAutoreleased<CCTurnOffTiles>([&](CCTurnOffTiles* a) { return a->initWithSeed(seed, size, duration); });
}

// initWithSeed calls the base initWithSize by its qualified name; an unqualified call would reach
// this override again and recurse.
bool CCTurnOffTiles::initWithSize(ccGridSize size, float duration) { return initWithSeed(kNoSeed, size, duration); }

bool CCTurnOffTiles::initWithSeed(int seed, ccGridSize size, float duration) {
  if (!CCTiledGrid3DAction::initWithSize(size, duration)) return false;
  seed_ = seed;
  tilesOrder_.clear();
  return true;
}

CCTurnOffTiles* CCTurnOffTiles::copy() const {
  return detail::newAction<CCTurnOffTiles>(
      [&](CCTurnOffTiles* a) { return a->initWithSeed(seed_, gridSize_, duration_); });
}

void CCTurnOffTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }
void CCTurnOffTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

void CCTurnOffTiles::startWithTarget(Object* target) {
  CCTiledGrid3DAction::startWithTarget(target);
  tilesCount_ = static_cast<unsigned>(gridSize_.x * gridSize_.y);
  tilesOrder_ = shuffledOrder(seed_, tilesCount_);
}

void CCTurnOffTiles::update(float t) {
  // The number of tiles turned off is tilesCount_ * t, truncated: with 12 tiles at t = 0.5, 6 are
  // off. Every tile is rewritten on each update, so a falling t turns tiles back on.
  const auto l = static_cast<unsigned>(static_cast<float>(tilesCount_) * t);
  // The size bound makes an update before startWithTarget do nothing.
  for (unsigned k = 0; k < tilesCount_ && k < tilesOrder_.size(); ++k) {
    const int n = tilesOrder_[k];
    const ccGridSize pos = ccg(n / gridSize_.y, n % gridSize_.y);
    if (k < l)
      turnOffTile(pos);
    else
      turnOnTile(pos);
  }
}

// ---- waves and jumps --------------------------------------------------------------

CCWavesTiles3D* CCWavesTiles3D::actionWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  return createAutoreleased<CCWavesTiles3D>(
      [&](CCWavesTiles3D* a) { return a->initWithWaves(waves, amplitude, size, duration); });
}

bool CCWavesTiles3D::initWithWaves(int waves, float amplitude, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  waves_ = waves;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCWavesTiles3D* CCWavesTiles3D::copy() const {
  return detail::newAction<CCWavesTiles3D>(
      [&](CCWavesTiles3D* a) { return a->initWithWaves(waves_, amplitude_, gridSize_, duration_); });
}

void CCWavesTiles3D::update(float t) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  eachTile(gridSize_, [&](ccGridSize pos) {
    ccQuad3 q = g->originalTile(pos);
    // The phase combines time with the x + y of the bottom-left corner, so tiles in different
    // places sit at different heights; t = 1 completes waves_ full cycles.
    const float z = std::sin(kPi * t * static_cast<float>(waves_) * 2 + (q.bl.y + q.bl.x) * 0.01f) * amplitude_ *
                    amplitudeRate_;
    // All four corners get the same z, so the tile rises flat without tilting.
    q.bl.z = q.br.z = q.tl.z = q.tr.z = z;
    g->setTile(pos, q);
  });
}

CCJumpTiles3D* CCJumpTiles3D::actionWithJumps(int jumps, float amplitude, ccGridSize size, float duration) {
  return createAutoreleased<CCJumpTiles3D>(
      [&](CCJumpTiles3D* a) { return a->initWithJumps(jumps, amplitude, size, duration); });
}

bool CCJumpTiles3D::initWithJumps(int jumps, float amplitude, ccGridSize size, float duration) {
  if (!initWithSize(size, duration)) return false;
  jumps_ = jumps;
  amplitude_ = amplitude;
  amplitudeRate_ = 1;
  return true;
}

CCJumpTiles3D* CCJumpTiles3D::copy() const {
  return detail::newAction<CCJumpTiles3D>(
      [&](CCJumpTiles3D* a) { return a->initWithJumps(jumps_, amplitude_, gridSize_, duration_); });
}

void CCJumpTiles3D::update(float t) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  const float jumps = static_cast<float>(jumps_);
  const float sinz = std::sin(kPi * t * jumps * 2) * amplitude_ * amplitudeRate_;
  // This is sin(a + π), which equals -sinz, so neighbouring tiles move in opposite directions.
  const float sinz2 = std::sin(kPi * (t * jumps * 2 + 1)) * amplitude_ * amplitudeRate_;
  eachTile(gridSize_, [&](ccGridSize pos) {
    ccQuad3 q = g->originalTile(pos);
    addToQuad(q, 0, 0, (pos.x + pos.y) % 2 == 0 ? sinz : sinz2);
    g->setTile(pos, q);
  });
}

// ---- splits ---------------------------------------------------------------------

CCSplitRows* CCSplitRows::actionWithRows(int rows, float duration) {
  return createAutoreleased<CCSplitRows>([&](CCSplitRows* a) { return a->initWithRows(rows, duration); });
}

bool CCSplitRows::initWithRows(int rows, float duration) {
  rows_ = rows;
  // The grid is one column of rows_ tiles; rows_ is kept so copy can rebuild the same grid.
  return initWithSize(ccg(1, rows), duration);
}

CCSplitRows* CCSplitRows::copy() const {
  return detail::newAction<CCSplitRows>([&](CCSplitRows* a) { return a->initWithRows(rows_, duration_); });
}

void CCSplitRows::startWithTarget(Object* target) {
  CCTiledGrid3DAction::startWithTarget(target);
  // Read once per start; the window width in pixels is the full travel distance.
  winSize_ = CCDirector::sharedDirector()->winSizeInPixels();
}

void CCSplitRows::update(float t) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  for (int j = 0; j < gridSize_.y; ++j) {
    ccQuad3 q = g->originalTile(ccg(0, j));
    // Even rows move left and odd rows move right; at t = 1 each has moved one full window width.
    const float direction = j % 2 == 0 ? -1.0f : 1.0f;
    addToQuad(q, direction * winSize_.width * t, 0, 0);
    g->setTile(ccg(0, j), q);
  }
}

CCSplitCols* CCSplitCols::actionWithCols(int cols, float duration) {
  return createAutoreleased<CCSplitCols>([&](CCSplitCols* a) { return a->initWithCols(cols, duration); });
}

bool CCSplitCols::initWithCols(int cols, float duration) {
  cols_ = cols;
  // The grid is one row of cols_ tiles; cols_ is kept for copy.
  return initWithSize(ccg(cols, 1), duration);
}

CCSplitCols* CCSplitCols::copy() const {
  return detail::newAction<CCSplitCols>([&](CCSplitCols* a) { return a->initWithCols(cols_, duration_); });
}

void CCSplitCols::startWithTarget(Object* target) {
  CCTiledGrid3DAction::startWithTarget(target);
  winSize_ = CCDirector::sharedDirector()->winSizeInPixels();
}

void CCSplitCols::update(float t) {
  CCTiledGrid3D* g = tiledGrid();
  if (!g) return;
  for (int i = 0; i < gridSize_.x; ++i) {
    ccQuad3 q = g->originalTile(ccg(i, 0));
    // Even columns move down and odd columns move up, by the window height times t.
    const float direction = i % 2 == 0 ? -1.0f : 1.0f;
    addToQuad(q, 0, direction * winSize_.height * t, 0);
    g->setTile(ccg(i, 0), q);
  }
}

}  // namespace cb
