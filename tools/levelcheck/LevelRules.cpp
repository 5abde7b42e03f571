/*
 * Checks a story level's items against the rules a stage must keep, and reports each broken rule
 * as one text line. checkLevel first counts the items by type and checks their x order, then
 * compares the star count with expectedStars and the world events with what the quest and stage
 * need. It then uses mostInSpan to check that no screen-wide span holds more objects of a kind
 * than the world's pools, and checks that pillars leave a passage. checkLevelFile loads one file
 * into checkLevel, and checkLevelDirectory runs it over every quest and stage file name.
 */
#include "tools/levelcheck/LevelRules.h"

#include <algorithm>
#include <cstdio>

#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovQuests.h"
#include "game/modes/story/TrovGameStory.h"

namespace cb::levelcheck {

namespace {

// Pillar heights are measured against this height, both from the floor and from the ceiling.
constexpr float kWindowHeight = 320;
// Objects stay in play a little past the left edge.
constexpr float kBeyondLeftEdge = 100;
// One screen width to check pools against; `column` picks which entry of each pool table applies
// to that width.
struct Window {
  float width;
  int column;  // of the pool tables
};
constexpr Window kWindows[] = {{480, 0}, {568, 1}};

// Output longer than the 160-byte buffer is cut short by snprintf. Every argument is passed as a
// double, so each conversion in `fmt` must be a floating one such as %.0f.
std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// The most items of `type` whose x lie within one span of `span` points.
unsigned mostInSpan(const TrovStoryMetaData& level, int type, float span, float* at) {
  // Only the x positions matter, so they are sorted to let a sliding window count the items.
  std::vector<float> xs;
  for (const TrovStoryMetaItem& i : level.items)
    if (i.type == type) xs.push_back(i.x);
  std::sort(xs.begin(), xs.end());
  unsigned most = 0;
  size_t first = 0;
  for (size_t last = 0; last < xs.size(); ++last) {
    while (xs[last] - xs[first] >= span) ++first;
    // `*at` is written only when a new maximum is found, so it keeps the caller's value when there
    // are no items of `type`.
    if (last - first + 1 > most) {
      most = static_cast<unsigned>(last - first + 1);
      *at = xs[first];
    }
  }
  return most;
}

}  // namespace

unsigned expectedStars(unsigned quest, unsigned stage) {
  const TrovStoryData defaults = trovDefaultStoryData();
  // Out-of-range indices yield 0 rather than reading past the default story tables.
  if (quest >= kTrovStoryCount || stage >= kTrovExStoryCount) return 0;
  const unsigned max = defaults.story[quest].exStory[stage].starMax;
  // The last stage of the bats' quest adds one star at its gate.
  const bool gateStar = quest == kTrovBatQuest && stage == TrovGameStoryIce::kExtraStarStage;
  // Only on that gate stage is the file's count one less than starMax, and a starMax of 0 stays 0.
  return gateStar && max > 0 ? max - 1 : max;
}

std::vector<std::string> checkLevel(unsigned quest, unsigned stage, const TrovStoryMetaData& level) {
  std::vector<std::string> broken;
  const TrovQuest* q = trovQuest(quest);
  // A null quest or an index outside the shipped range ends the check at once, since the later
  // rules index tables by quest and stage.
  if (!q || quest >= kQuests || stage >= kStages) {
    broken.push_back("stage: no story stage " + std::to_string(quest) + "-" + std::to_string(stage));
    return broken;
  }
  unsigned counts[5] = {};
  for (size_t i = 0; i < level.items.size(); ++i) {
    const TrovStoryMetaItem& item = level.items[i];
    // An unknown type is reported and not counted, because `counts` has one slot for each of the
    // five types 0 to 4.
    if (item.type < 0 || item.type > 4) {
      broken.push_back(format("type: item %.0f has the unknown type %.0f", static_cast<double>(i), item.type));
      continue;
    }
    ++counts[item.type];
    // Items must come in rising x order. Equal x values pass. An item of unknown type is not
    // checked itself, but the next item is still compared with it.
    if (i > 0 && item.x < level.items[i - 1].x)
      broken.push_back(format("order: item %.0f at x %.0f comes before x %.0f", static_cast<double>(i), item.x,
                              level.items[i - 1].x));
  }
  const unsigned stars = expectedStars(quest, stage);
  if (counts[kTrovStoryStar] != stars)
    broken.push_back(format("stars: %.0f stars, the stage counts %.0f", counts[kTrovStoryStar], stars));

  // World events: ghosts in the dark cave, breaks on the broken-wings stages,
  // three bats on a bat stage, none elsewhere.
  const unsigned events = counts[kTrovStoryEvent];
  unsigned least = 0;
  const char* what = "";
  if (quest == kTrovQuestDarkCave) {
    least = 1, what = "ghosts";
  } else if (TrovGameStoryFire::isBrokenWingsStage(quest, stage)) {
    least = 1, what = "breaks of the wings";
  } else if (quest == kTrovBatQuest && TrovDataManager::isStoryOfCaptureTheBatsAtIndex(stage)) {
    least = TrovGameStory::kBatsToCatch, what = "bats";
  }
  // On a stage that needs no events, any event is an error. Otherwise only having too few is an
  // error, so extra ghosts, breaks or bats pass.
  if (least == 0 && events > 0) {
    broken.push_back(format("events: %.0f world events on a stage without any", events));
  } else if (events < least) {
    broken.push_back(format("events: %.0f world events, the stage needs %.0f ", events, least) + what);
  }

  // Pools: what is in view at once must have a free object.
  const TrovGameStory::Pools* pools = TrovGameStory::poolsOfWorld(q->mapType);
  for (const Window& w : kWindows) {
    // The span covers the screen width plus the distance objects stay in play past the left edge.
    // For the 480-point window this is 580, so at most pools->stars[0] stars may lie within any
    // 580 points of x.
    const float span = w.width + kBeyondLeftEdge;
    const struct {
      int type;
      unsigned pool;
      const char* name;
    } kinds[] = {{kTrovStoryPillar, pools->pillars[w.column], "pillars"},
                 {kTrovStoryStar, pools->stars[w.column], "stars"},
                 {kTrovStoryBubble, pools->bubbles[w.column], "bubbles"},
                 {kTrovStoryMob, TrovGameStory::kMobs, "monsters"}};
    for (const auto& k : kinds) {
      float at = 0;
      const unsigned most = mostInSpan(level, k.type, span, &at);
      if (most > k.pool)
        broken.push_back(format("crowded: %.0f ", most) + k.name + format(" within %.0f points from x %.0f", span, at) +
                         format(", the pool holds %.0f", k.pool));
    }
  }

  // A way through: every pillar leaves room, and neighbours of opposite
  // sides leave a band between them.
  const TrovStoryMetaItem* previous = nullptr;
  for (const TrovStoryMetaItem& p : level.items) {
    if (p.type != kTrovStoryPillar) continue;
    // A pillar of height y leaves 320 - y points, so any height above 260 fails, and so does a
    // height that is zero, negative or NaN.
    if (!(p.y > 0) || kWindowHeight - p.y < kPassage)
      broken.push_back(
          format("passage: the pillar at x %.0f is %.0f high, leaving less than %.0f points", p.x, p.y, kPassage));
    // Only pillars are compared here, and only when one stands on the floor and the other hangs
    // from the ceiling. For example, a floor pillar 150 high and a ceiling pillar 120 high give
    // floorTop 150 and ceilingBottom 200, leaving 50 points, which fails against 60.
    if (previous && previous->isFlip != p.isFlip && p.x - previous->x < kNearPillars) {
      const float floorTop = previous->isFlip ? p.y : previous->y;
      const float ceilingBottom = kWindowHeight - (previous->isFlip ? previous->y : p.y);
      if (ceilingBottom - floorTop < kPassage)
        broken.push_back(format("passage: the pillars at x %.0f and %.0f leave %.0f points between them", previous->x,
                                p.x, ceilingBottom - floorTop));
    }
    previous = &p;
  }
  return broken;
}

std::vector<std::string> checkLevelFile(const std::string& path, unsigned quest, unsigned stage) {
  TrovStoryMetaData level;
  std::string error;
  // A file that cannot be loaded gives this single line, and none of the other rules are checked.
  if (!TrovStoryLevel::loadFile(path, &level, &error)) return {"unreadable: " + error};
  return checkLevel(quest, stage, level);
}

std::vector<std::string> checkLevelDirectory(const std::string& dir) {
  std::vector<std::string> broken;
  for (unsigned quest = 0; quest < kQuests; ++quest) {
    // Each quest and stage pair maps to one file name. Any problem is reported with that name in
    // front, including a missing file, which shows up as unreadable.
    for (unsigned stage = 0; stage < kStages; ++stage) {
      const std::string name = TrovStoryLevel::fileName(quest, stage);
      for (const std::string& line : checkLevelFile(dir + "/" + name, quest, stage))
        broken.push_back(name + ": " + line);
    }
  }
  return broken;
}

}  // namespace cb::levelcheck
