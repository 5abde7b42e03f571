/*
 * Turns the manifest's level plan into story stage files and the staff roll into cloud positions.
 * layOutLevel places pillars first, then stars, monsters, bubbles and world events in the gaps
 * between pillars, all drawn from one seeded sequence, and then sorts the items by x. writeLevels
 * lays out and archives each quest's stages one at a time. staffRollPoints rasterizes the roll's
 * words in a small font and turns each well-covered pixel into a course position, which
 * staffRollJson prints as text.
 */
#include "tools/resources/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "platform/text/Font.h"

namespace cb::resources {

namespace {

constexpr float kFirstPillar = 420;   // points from the start: room to take off
constexpr float kEndClearance = 240;  // no pillar this close to the end
constexpr float kMinPillar = 80, kMaxPillar = 190;
constexpr float kSpeedStep = 0.03f;  // each later stage scrolls a little faster
constexpr float kSkyMiddle = 160;    // points above the floor, mid-screen
constexpr const char* kStaffRollFont = "Nougat";

// A fixed pseudo-random sequence per stage.
struct Steps {
  uint32_t state;
  float next() {  // 0..1
    // A linear congruential step modulo 2^32; next keeps the top 24 bits of the state, so its
    // results lie in [0, 1) and never reach 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
  }
};

}  // namespace

Level layOutLevel(const LevelPlan& plan, const LevelQuest& quest, int stage) {
  Level level;
  // Stage 0 runs at 1 and stage 5 at 1.15.
  level.speed = 1 + kSpeedStep * static_cast<float>(stage);
  // The seed depends only on quest and stage (quest 2, stage 3 seeds 2004), so a stage repeats
  // exactly only while the order of the next() calls below stays the same; any added or reordered
  // draw shifts every later item.
  Steps steps{static_cast<uint32_t>(quest.quest * 1000 + stage + 1)};
  // With the header defaults, stage 2 is 2400 + 200 * 2 = 2800 points long.
  const float length = plan.firstLength + plan.growth * static_cast<float>(stage);

  std::vector<float> pillars;
  // Each step is the spacing plus up to 30 points either way; the step's draw comes after the
  // height draw in the body.
  for (float x = kFirstPillar; x < length - kEndClearance; x += plan.pillarSpacing + (steps.next() - 0.5f) * 60) {
    // Every second pillar (indices 1, 3, ...) is flipped.
    const bool flip = pillars.size() % 2 == 1;
    // Heights stay below 140 at stage 0 and below 190 from stage 10 on; stage 4 draws from 80 up
    // to 160.
    const float tallest = std::min(kMaxPillar, 140 + 5 * static_cast<float>(stage));
    level.items.push_back({0, std::round(x), std::round(kMinPillar + steps.next() * (tallest - kMinPillar)), flip});
    pillars.push_back(std::round(x));
  }
  // Everything else sits between two pillars, clear of both.
  auto gap = [&](size_t i) {
    // Gap i is the midpoint of pillars i and i+1; the last gap runs from the last pillar to 100
    // points short of the end, and with no pillars the single gap is centred on 0 to length - 100.
    const float a = pillars.empty() ? 0 : pillars[std::min(i, pillars.size() - 1)];
    const float b = i + 1 < pillars.size() ? pillars[i + 1] : length - 100;
    return std::round((a + b) / 2);
  };
  // One gap per pillar, and one even when there are none, so the divisions below never divide by
  // zero.
  const size_t gaps = std::max<size_t>(1, pillars.size());
  // Stages past the end of the list get no stars.
  const int stars = static_cast<size_t>(stage) < quest.stars.size() ? quest.stars[static_cast<size_t>(stage)] : 0;
  std::vector<int> inGap(gaps, 0);
  for (int i = 0; i < stars; ++i) {
    // Short rows of stars in the gaps, rising and falling along the course.
    const size_t g = static_cast<size_t>(i) * gaps / static_cast<size_t>(stars);
    const int k = inGap[g]++;
    // Within a gap, stars step 20 points from 40 before the midpoint; a sixth star in one gap
    // lands on the first star's x again.
    level.items.push_back({1, gap(g) - 40 + 20 * static_cast<float>(k % 5),
                           std::round(kSkyMiddle + 50 * std::sin(static_cast<float>(i) * 0.7f)), false});
  }
  // Monsters (type 2) go in gaps 3, 8, 13, ...; fewer than four gaps give none.
  for (size_t g = 3; g < gaps; g += 5)
    level.items.push_back({2, gap(g) + 40, std::round(100 + steps.next() * 120), false});
  // Bubbles (type 4) go every third of the gaps: 9 gaps give gaps 3 and 6. With under 3 gaps the
  // step falls back to 1 and every gap gets one.
  for (size_t g = gaps / 3; g < gaps; g += std::max<size_t>(1, gaps / 3))
    level.items.push_back({4, gap(g) - 60, std::round(120 + steps.next() * 80), false});
  const bool hasEvents = quest.eventStages.empty() || std::find(quest.eventStages.begin(), quest.eventStages.end(),
                                                                stage) != quest.eventStages.end();
  for (int e = 0; hasEvents && e < quest.events; ++e) {
    // (e+1)/(events+1) stays below 1, so g is always a valid gap; 2 events over 9 gaps use gaps 3
    // and 6.
    const size_t g = (static_cast<size_t>(e) + 1) * gaps / (static_cast<size_t>(quest.events) + 1);
    level.items.push_back({3, gap(g), kSkyMiddle, false});
  }
  // The sort is stable, so items at equal x keep the order they were added in: pillars, stars,
  // monsters, bubbles, events.
  std::stable_sort(level.items.begin(), level.items.end(),
                   [](const LevelItem& a, const LevelItem& b) { return a.x < b.x; });
  return level;
}

std::vector<std::pair<float, float>> staffRollPoints(const StaffRoll& roll) {
  // The words drawn small in the game's font; every well-covered pixel is a cloud.
  constexpr float kPixelsHigh = 9;
  constexpr int kCovered = 128;
  std::vector<std::pair<float, float>> points;
  // The pool releases the font and other autoreleased objects when the function returns.
  AutoreleasePool pool;
  Font* font = Font::fontWithName(kStaffRollFont, kPixelsHigh);
  // A missing font or empty words give no points.
  if (!font || roll.words.empty()) return points;
  std::u32string chars;
  std::vector<float> pens;
  float pen = 0;
  // Each byte becomes one character code of the same value; multi-byte text is not combined.
  for (unsigned char c : roll.words) {
    chars.push_back(c);
    // Pens are rounded to whole pixels so glyph columns fall on the cloud grid.
    pens.push_back(std::round(pen));
    pen += font->advanceForCharacter(c);
  }
  // A descender of -1.5 gives 2 rows below the baseline.
  const int descent = static_cast<int>(std::ceil(-font->descender()));
  font->rasterizeCharacters(chars, pens.data(), 1, [&](size_t i, const GlyphBitmap& g) {
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.width; ++c) {
        if (g.coverage[r * g.pitch + c] < kCovered) continue;
        const int column = static_cast<int>(pens[i]) + g.left + c;
        const int fromBottom = g.top - r + descent - 1;  // rows above the lowest descender
        // A pixel in column 3 with cell 26 and start 600 lands at x 678.
        points.emplace_back(roll.start + static_cast<float>(column) * roll.cell,
                            roll.base + static_cast<float>(fromBottom) * roll.cell);
      }
  });
  // Sorting gives x-then-y order; unique then drops pixels counted twice where glyphs overlap.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

std::string staffRollJson(const StaffRoll& roll) {
  std::string out = "{\n  \"Meta\": [";
  const std::vector<std::pair<float, float>> points = staffRollPoints(roll);
  for (size_t i = 0; i < points.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    // Coordinates are truncated toward zero, not rounded.
    out += "\"{" + std::to_string(static_cast<int>(points[i].first)) + ", " +
           std::to_string(static_cast<int>(points[i].second)) + "}\"";
  }
  // No points still give a well-formed document with an empty list.
  return out + "\n  ]\n}\n";
}

bool writeLevels(const std::string& dir, const LevelPlan& plan, std::string* error) {
  for (const LevelQuest& quest : plan.quests) {
    for (size_t stage = 0; stage < quest.stars.size(); ++stage) {
      // One pool per stage, so each stage's dictionaries and archive are released before the next
      // stage starts.
      AutoreleasePool pool;
      const Level level = layOutLevel(plan, quest, static_cast<int>(stage));
      Array* meta = Array::array();
      for (const LevelItem& item : level.items) {
        Dictionary* d = Dictionary::dictionary();
        d->setObject(Number::numberWithInt(item.type), "Type");
        d->setObject(Number::numberWithFloat(item.x), "X");
        d->setObject(Number::numberWithFloat(item.y), "Y");
        d->setObject(Number::numberWithBool(item.flip), "IsFlip");
        meta->addObject(d);
      }
      KeyedArchiver* archiver = KeyedArchiver::archiver();
      archiver->encodeFloat(level.speed, "Speed");
      archiver->encodeObject(meta, "Meta");
      // Quest 2, stage 0 gives "Story2_0.dat".
      const std::string name = "Story" + std::to_string(quest.quest) + "_" + std::to_string(stage) + ".dat";
      Data* data = archiver->finishEncoding() ? archiver->encodedData() : nullptr;
      // Writing stops at the first failure; files already written stay, and the message is set
      // only when error is not null.
      if (!data || !data->writeToFile(dir + "/" + name, false)) {
        if (error) *error = "cannot write " + name;
        return false;
      }
    }
  }
  return true;
}

}  // namespace cb::resources
