// The pilot on stages made of plain rectangles: it must thread generated
// pillar rows without a contact, pass a gate's opening, and drop onto the
// tip of a tree from high enough, at every speed and bead signal.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/modes/TrovAutopilot.h"

namespace cb::test {
namespace {

constexpr float kH = 320, kW = 480, kDt = 1.0f / 60;

bool overlaps(const CGRect& a, const CGRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// A row of pillars laid like the game's: runs on one side with short gaps,
// changes of side with wide ones, the crossing heights kept apart.
std::vector<CGRect> pillarRow(unsigned seed, int count, float firstX) {
  std::mt19937 rng(seed);
  auto rand = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<CGRect> row;
  float x = firstX, prevH = 0;
  bool prevFlip = false;
  for (int i = 0; i < count; ++i) {
    bool flip = rand(0, 1) == 1;
    float h = 0, gap = 0;
    if (flip == prevFlip) {
      h = static_cast<float>(rand(40, 120));
      gap = static_cast<float>(rand(30, 80));
    } else {
      h = static_cast<float>(rand(50, 200));
      gap = static_cast<float>(rand(100, 200));
      if (h + prevH > 320) gap += h + prevH - 320;
    }
    x += gap;
    row.push_back(flip ? CGRectMake(x, kH - h, 2, h) : CGRectMake(x, 0, 2, h));
    prevH = h;
    prevFlip = flip;
  }
  return row;
}

struct Flight {
  int contacts = 0;
  int scrapeFrames = 0, longestScrape = 0;
  int frames = 0;
};

// Flies past the whole row, stepping the rectangles and the wings as the
// game does, and counts every contact.
Flight flyRow(const std::vector<CGRect>& pillars, float vx, unsigned signal) {
  TrovAutopilot pilot;
  TrovAutopilotView view;
  view.wings.setSignal(signal);
  view.wings.setFlying(true);
  std::vector<CGRect> now = pillars;
  Flight f;
  int scrape = 0;
  while (!now.empty() && now.back().origin.x > -20 && f.frames < 60 * 120) {
    view.obstacles.clear();
    for (const CGRect& r : now) view.obstacles.push_back(TrovAutopilotObstacle::pillar(r, vx, kH));
    const bool fly = pilot.fly(view);
    const CGRect before = trovWingsHitRect(CGPointMake(view.wingsX, view.wings.y), 1, false);
    for (CGRect& r : now) r.origin.x += vx * kDt;
    for (const CGRect& r : now)
      if (overlaps(before, r)) ++f.contacts;
    TrovAutopilot::stepWings(view.wings, fly, kDt, kH);
    scrape = (view.wings.y <= TrovAutopilot::kEdge || view.wings.y >= kH - TrovAutopilot::kEdge) ? scrape + 1 : 0;
    f.longestScrape = std::max(f.longestScrape, scrape);
    ++f.frames;
  }
  return f;
}

TEST(AutopilotTest, ThreadsGeneratedPillarRowsAtSeveralSpeedsAndSignals) {
  struct Case {
    unsigned seed;
    float speedRatio;
    unsigned signal;
  };
  const Case cases[] = {{1, 1.545f, 0}, {2, 1.545f, 0}, {3, 2.0f, 1}, {4, 2.5f, 2}, {5, 3.0f, 0}, {6, 3.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " ratio " << c.speedRatio << " signal " << c.signal);
    const Flight f = flyRow(pillarRow(c.seed, 30, kW), -140 * c.speedRatio, c.signal);
    EXPECT_EQ(f.contacts, 0);
    // Scraping kills after 0.2 s: the pilot never leans on an edge that long.
    EXPECT_LT(f.longestScrape, 10);
  }
}

// A tree of the given height coming in from the right at the stage's speed.
struct Drop {
  bool stabbed = false, bumped = false;
  float highRecord = 0;
};

Drop landOnTree(float treeHeight, float speedRatio, unsigned signal, float startY) {
  TrovAutopilot pilot;
  TrovAutopilotView view;
  view.wings.setSignal(signal);
  view.wings.y = startY;
  view.wings.setFlying(true);
  view.hasTree = view.landing = true;
  view.treeVx = -140 * speedRatio;
  float treeX = 500;
  Drop d;
  for (int frame = 0; frame < 60 * 10 && treeX > -100; ++frame) {
    view.treeHitRect = CGRectMake(treeX + 3, 0, 4, treeHeight - 10);
    view.treeStabRect = CGRectMake(treeX + 3, treeHeight - 10, 4, 10);
    const bool fly = pilot.fly(view);
    TrovAutopilot::stepWings(view.wings, fly, kDt, kH);
    treeX += view.treeVx * kDt;
    const CGPoint p = CGPointMake(view.wingsX, view.wings.y);
    if (overlaps(trovWingsHitRect(p, 1, false), CGRectMake(treeX + 3, 0, 4, treeHeight - 10))) {
      d.bumped = true;
      break;
    }
    if (overlaps(trovWingsStabRect(p), CGRectMake(treeX + 3, treeHeight - 10, 4, 10)) &&
        view.wings.mHeightHighRecord > treeHeight + TrovAutopilot::kStabClearance) {
      d.stabbed = true;
      d.highRecord = view.wings.mHeightHighRecord;
      break;
    }
  }
  return d;
}

TEST(AutopilotTest, DropsOntoTheTipFromHighEnough) {
  struct Case {
    float treeHeight, speedRatio;
    unsigned signal;
    float startY;
  };
  const Case cases[] = {{160, 1.545f, 0, 160}, {120, 1.545f, 0, 60}, {220, 1.545f, 1, 300},
                        {180, 3.0f, 2, 100},   {200, 2.2f, 0, 40},   {140, 3.0f, 0, 280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tree " << c.treeHeight << " ratio " << c.speedRatio << " signal " << c.signal);
    const Drop d = landOnTree(c.treeHeight, c.speedRatio, c.signal, c.startY);
    EXPECT_TRUE(d.stabbed);
    EXPECT_FALSE(d.bumped);
    if (d.stabbed) {
      EXPECT_GT(d.highRecord, c.treeHeight + TrovAutopilot::kStabClearance);
    }
  }
}

TEST(AutopilotTest, ADropFromTooLowDoesNotCountAsAStab) {
  // Released level with the tip: the stab zone is met on the way down, but
  // only a drop that rose more than 10 above it counts; the lower one ends on
  // the trunk.
  TrovAutopilotView view;
  view.hasTree = true;
  view.treeVx = -200;
  view.treeHitRect = CGRectMake(60, 0, 4, 150);
  view.treeStabRect = CGRectMake(60, 150, 4, 10);
  const struct {
    float releasedAt;
    int outcome;
  } cases[] = {{168, -1}, {175, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.releasedAt);
    view.wings.y = c.releasedAt;
    view.wings.mHeightHighRecord = c.releasedAt;
    EXPECT_EQ(TrovAutopilot::dropOutcome(view, view.wings, 120), c.outcome);
  }
}

TEST(AutopilotTest, PassesAGateOpeningAndAvoidsAMonster) {
  // The gate: solid cliffs above 200 and below 120 with the lips just inside.
  TrovAutopilot pilot;
  TrovAutopilotView view;
  view.wings.y = 60;
  const float vx = -216;
  std::vector<TrovAutopilotObstacle> stage;
  TrovAutopilotObstacle top;
  top.rect = CGRectMake(400, 200, 94, 120);
  top.vx = vx;
  top.lo = 130;
  top.hi = 185;
  TrovAutopilotObstacle bottom = top;
  bottom.rect = CGRectMake(400, 0, 94, 120);
  TrovAutopilotObstacle lip = top;
  lip.hard = false;
  lip.rect = CGRectMake(400, 192, 94, 8);
  TrovAutopilotObstacle mob;
  mob.rect = CGRectMake(250, 50, 26, 20);
  mob.vx = -1.5f * 210;
  mob.drift = 20;
  stage = {top, bottom, lip, mob};
  int contacts = 0;
  for (int frame = 0; frame < 200; ++frame) {
    view.obstacles = stage;
    const bool fly = pilot.fly(view);
    const CGRect before = trovWingsHitRect(CGPointMake(view.wingsX, view.wings.y), 1, false);
    for (TrovAutopilotObstacle& o : stage) o.rect.origin.x += o.vx * kDt;
    TrovAutopilot::stepWings(view.wings, fly, kDt, kH);
    const CGRect after = trovWingsHitRect(CGPointMake(view.wingsX, view.wings.y), 1, false);
    for (const TrovAutopilotObstacle& o : stage)
      if (o.hard && (overlaps(before, o.rect) || overlaps(after, o.rect))) ++contacts;
  }
  EXPECT_EQ(contacts, 0);
}

TEST(AutopilotTest, HoldsTheAskedAltitudeAndReadsAClimbingMonster) {
  // Nothing in the way: the wings settle where they are asked to cruise.
  {
    TrovAutopilot pilot;
    TrovAutopilotView view;
    view.cruiseAltitude = 250;
    for (int frame = 0; frame < 180; ++frame) TrovAutopilot::stepWings(view.wings, pilot.fly(view), kDt, kH);
    EXPECT_NEAR(view.wings.y, 250, 15);
  }
  // A monster climbing as it comes, aimed at the wings' altitude: seen where
  // it is now it would pass below them.
  TrovAutopilot pilot;
  TrovAutopilotView view;
  TrovAutopilotObstacle mob;
  mob.rect = CGRectMake(300, 20, 26, 20);
  mob.vx = -200;
  mob.vy = 110;
  int contacts = 0;
  for (int frame = 0; frame < 120; ++frame) {
    view.obstacles = {mob};
    const bool fly = pilot.fly(view);
    mob.rect.origin.x += mob.vx * kDt;
    mob.rect.origin.y += mob.vy * kDt;
    TrovAutopilot::stepWings(view.wings, fly, kDt, kH);
    if (overlaps(trovWingsHitRect(CGPointMake(view.wingsX, view.wings.y), 1, false), mob.rect)) ++contacts;
  }
  EXPECT_EQ(contacts, 0);
}

}  // namespace
}  // namespace cb::test
