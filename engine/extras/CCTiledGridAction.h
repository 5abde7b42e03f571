// Tile effects on a CCTiledGrid3D: tiles shake, shatter, swap places, fade
// out in sweeps, vanish in random order, bob, jump or slide apart. Random
// draws come from the engine's seeded stream.
#pragma once

#include <vector>

#include "engine/extras/CCGridAction.h"

namespace cb {

// Jitters every tile's corners by fresh random offsets on each update, in z too when asked.
class CCShakyTiles3D : public CCTiledGrid3DAction {
  CB_OBJECT(CCShakyTiles3D)
 public:
  static CCShakyTiles3D* actionWithRange(int range, bool shakeZ, ccGridSize size, float duration);
  // The range is a modulus: it must be at least 1.
  bool initWithRange(int range, bool shakeZ, ccGridSize size, float duration);
  CCShakyTiles3D* copy() const override;
  void update(float t) override;

 private:
  // Half-width of the jitter and the base of its modulus, which is why init rejects values below
  // 1.
  int randrange_ = 0;
  bool shakeZ_ = false;
};

// Jitters every tile once, as CCShakyTiles3D does, then leaves the tiles where they fell.
class CCShatteredTiles3D : public CCTiledGrid3DAction {
  CB_OBJECT(CCShatteredTiles3D)
 public:
  static CCShatteredTiles3D* actionWithRange(int range, bool shatterZ, ccGridSize size, float duration);
  bool initWithRange(int range, bool shatterZ, ccGridSize size, float duration);
  CCShatteredTiles3D* copy() const override;
  // Shatters on the first update and holds that state.
  void update(float t) override;

 private:
  int randrange_ = 0;
  // Set by the first update that finds a grid; cleared by init.
  bool once_ = false;
  bool shatterZ_ = false;
};

// Per-tile state of CCShuffleTiles, stored in the tile visiting order.
struct Tile {
  // Current offset in cells, rewritten by each update as delta * t.
  CGPoint position;
  CGPoint startPosition;
  // Distance in cells from the tile's own cell to its destination.
  ccGridSize delta;
};

// Slides each tile toward a randomly chosen cell and reaches it at t = 1. The destinations form a
// permutation, so at the end each cell holds exactly one tile.
class CCShuffleTiles : public CCTiledGrid3DAction {
  CB_OBJECT(CCShuffleTiles)
 public:
  static CCShuffleTiles* actionWithSeed(int seed, ccGridSize size, float duration);
  // A seed of -1 continues the current random sequence.
  bool initWithSeed(int seed, ccGridSize size, float duration);
  CCShuffleTiles* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

  // Shuffles count ints in place from engineRandom; CCTurnOffTiles also gets its order from it.
  static void shuffle(int* array, unsigned count);
  ccGridSize getDelta(ccGridSize pos) const;
  void placeTile(ccGridSize pos, const Tile& tile);
  const std::vector<int>& tilesOrder() const { return tilesOrder_; }

 private:
  // -1 means the stream is not reseeded at start.
  int seed_ = -1;
  unsigned tilesCount_ = 0;
  // Destination tile number for each tile number; a permutation of 0..count-1 after start.
  std::vector<int> tilesOrder_;
  std::vector<Tile> tiles_;
};

// Shrinks tiles away in a sweep decided by testFunc. Subclasses change only the sweep or the
// direction of the shrink.
class CCFadeOutTRTiles : public CCTiledGrid3DAction {
  CB_OBJECT(CCFadeOutTRTiles)
 public:
  CB_GRID_ACTION_BASICS(CCFadeOutTRTiles)
  void update(float t) override;
  // 0 = off, 1 and above = whole, between = shrunk by that much.
  virtual float testFunc(ccGridSize pos, float time) const;
  void turnOnTile(ccGridSize pos);
  void turnOffTile(ccGridSize pos);
  // Virtual so the up and down sweeps can shrink tiles vertically only.
  virtual void transformTile(ccGridSize pos, float distance);
};

class CCFadeOutBLTiles : public CCFadeOutTRTiles {
  CB_OBJECT(CCFadeOutBLTiles)
 public:
  CB_GRID_ACTION_BASICS(CCFadeOutBLTiles)
  float testFunc(ccGridSize pos, float time) const override;
};

class CCFadeOutUpTiles : public CCFadeOutTRTiles {
  CB_OBJECT(CCFadeOutUpTiles)
 public:
  CB_GRID_ACTION_BASICS(CCFadeOutUpTiles)
  float testFunc(ccGridSize pos, float time) const override;
  void transformTile(ccGridSize pos, float distance) override;
};

// Keeps the vertical shrink of CCFadeOutUpTiles and changes only the sweep.
class CCFadeOutDownTiles : public CCFadeOutUpTiles {
  CB_OBJECT(CCFadeOutDownTiles)
 public:
  CB_GRID_ACTION_BASICS(CCFadeOutDownTiles)
  float testFunc(ccGridSize pos, float time) const override;
};

// Turns tiles off one by one in a random order; t sets how many of them are off.
class CCTurnOffTiles : public CCTiledGrid3DAction {
  CB_OBJECT(CCTurnOffTiles)
 public:
  static CCTurnOffTiles* actionWithSize(ccGridSize size, float duration);
  static CCTurnOffTiles* actionWithSeed(int seed, ccGridSize size, float duration);
  bool initWithSize(ccGridSize size, float duration) override;  // seed -1
  bool initWithSeed(int seed, ccGridSize size, float duration);
  CCTurnOffTiles* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  void turnOnTile(ccGridSize pos);
  void turnOffTile(ccGridSize pos);

 private:
  int seed_ = -1;
  unsigned tilesCount_ = 0;
  // Random order of tile numbers, drawn again at each start.
  std::vector<int> tilesOrder_;
};

// Raises tiles flat in z along a travelling sine wave, scaled by amplitude and the amplitude rate.
class CCWavesTiles3D : public CCTiledGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCWavesTiles3D)
 public:
  static CCWavesTiles3D* actionWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  bool initWithWaves(int waves, float amplitude, ccGridSize size, float duration);
  CCWavesTiles3D* copy() const override;
  void update(float t) override;

 private:
  int waves_ = 0;
};

// Bounces tiles in z in a checkerboard pattern, each tile moving opposite to its neighbours.
class CCJumpTiles3D : public CCTiledGrid3DAction, public CCAmplitudeAction {
  CB_OBJECT(CCJumpTiles3D)
 public:
  static CCJumpTiles3D* actionWithJumps(int jumps, float amplitude, ccGridSize size, float duration);
  bool initWithJumps(int jumps, float amplitude, ccGridSize size, float duration);
  CCJumpTiles3D* copy() const override;
  void update(float t) override;

 private:
  int jumps_ = 0;
};

// Splits the target into rows that slide apart horizontally in alternating directions.
class CCSplitRows : public CCTiledGrid3DAction {
  CB_OBJECT(CCSplitRows)
 public:
  static CCSplitRows* actionWithRows(int rows, float duration);
  bool initWithRows(int rows, float duration);
  CCSplitRows* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 private:
  int rows_ = 0;
  // Captured in startWithTarget.
  CGSize winSize_;
};

// Splits the target into columns that slide apart vertically in alternating directions.
class CCSplitCols : public CCTiledGrid3DAction {
  CB_OBJECT(CCSplitCols)
 public:
  static CCSplitCols* actionWithCols(int cols, float duration);
  bool initWithCols(int cols, float duration);
  CCSplitCols* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;

 private:
  int cols_ = 0;
  CGSize winSize_;
};

}  // namespace cb
