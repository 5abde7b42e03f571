/*
 * Turns a player level into a stage's speed, length and pillar ranges, and chooses each next
 * pillar from the TrovGen record. All draws go through rnd. nextPillar alternates sides in runs:
 * when a random side matches the previous one 1 to 3 times, the next 8 to 14 pillars alternate.
 */
#include "game/world/TrovGen.h"

#include <algorithm>
#include <cmath>

#include "game/foundation/TrovCommonUtil.h"
#include "game/world/TrovGenRandom.h"

namespace cb {

// 1.495 + 0.05 per level, capped at 3: level 10 gives 1.995, level 30 gives 2.995, and from level
// 31 on it is 3.
float TrovGenRules::speedRatioForLevel(uint32_t level) {
  return std::min(kSpeedRatioCap, static_cast<float>(level) * 0.05f + 1.495f);
}

// Adds 10 points every 20 levels to 200, capped at 240: level 45 gives 220, level 80 and above
// give 240.
uint32_t TrovGenRules::maxPillarHeightForLevel(uint32_t level) {
  return std::min<uint32_t>(200 + (level / 20) * 10, kPillarHeightCap);
}

void TrovGenRules::fillForLevel(TrovGen& gen, uint32_t level) {
  // Level 1 gives a distance of 2000 to 2700: a in 500..1000 times the level, plus 1500, plus b in
  // 0..200.
  const uint32_t a = rnd(500, 1000);
  const uint32_t b = rnd(0, 200);
  // In double: a huge level must not wrap around to a short stage.
  gen.distance = static_cast<float>(static_cast<double>(a) * level + 1500.0 + b);
  gen.speedRatio = speedRatioForLevel(level);
  gen.pillarHeight = {50, maxPillarHeightForLevel(level)};
  gen.pillarInterval = {100, 200};
}

TrovNextPillar TrovGenRules::nextPillar(TrovGen& gen) {
  TrovNextPillar next;
  // During an alternation run no side is drawn; the run counter only counts down.
  if (gen.crossCount > 0) {
    gen.crossCount -= 1;
    next.flip = !gen.prevFlip;
  } else {
    next.flip = TrovCommonUtil::randBool();
    if (next.flip == gen.prevFlip) {
      const uint32_t n = rnd(1, 3);
      gen.sameCount += 1;
      // This pillar still stays on the same side; the alternation starts
      // with the next one.
      if (gen.sameCount >= n) {
        gen.crossCount = rnd(8, 14);
        gen.sameCount = 0;
      }
    }
  }
  const bool sameSide = next.flip == gen.prevFlip;
  // A pillar on the same side gets a short height of 40 to 120. A pillar on the other side uses
  // the level's height range.
  next.height = static_cast<float>(sameSide ? rnd(40, 120) : rnd(gen.pillarHeight.min, gen.pillarHeight.max));
  float gap;
  if (sameSide) {
    gap = static_cast<float>(rnd(30, 80));
  } else {
    gap = static_cast<float>(rnd(gen.pillarInterval.min, gen.pillarInterval.max));
    // A floor and a ceiling pillar that would overlap vertically stand
    // further apart.
    const float overlap = next.height + gen.prevHeight - kScreenHeight;
    // For example, heights of 200 and 180 overlap by 60 on the 320-point screen, so the gap grows
    // by 60.
    if (overlap > 0) gap += overlap;
  }
  next.x = gen.prevX + gap;
  return next;
}

// On the same side the band runs from the taller pillar to the open edge. On opposite sides it is
// the vertical space left between them. When there is none, the band spans the height difference
// instead.
TrovGoldBand TrovGenRules::goldBand(float prevHeight, bool prevFlip, float height, bool flip, float winHeight) {
  TrovGoldBand g;
  if (flip == prevFlip) {
    const float higher = std::max(prevHeight, height);
    g.band = winHeight - higher;
    g.base = prevFlip ? 0 : higher;
  } else if (winHeight - prevHeight - height > 0) {
    g.band = winHeight - prevHeight - height;
    g.base = prevHeight;
  } else {
    // For example, prevHeight 200 on the floor and height 180 hanging give d = 20 and base 200 -
    // 20 = 180.
    const float d = std::fabs(prevHeight - height);
    g.band = d;
    g.base = prevFlip ? height - d : prevHeight - d;
  }
  return g;
}

}  // namespace cb
