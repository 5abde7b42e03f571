// The story worlds' gimmicks: the dark cave and its ghosts, the broken
// wings' timing, the bat's catch and flight, the narrow cave's gate and the
// extra star at the bats' last gate.
#include <cmath>

#include <memory>
#include <utility>

#include "game/foundation/AppController.h"
#include "game/world/TrovPillar.h"
#include "platform/app/Screen.h"
#include "tests/game/story/StoryFixture.h"

namespace cb::test {
namespace {

// Quest indices passed to startStory; each test casts the game it starts to the world class it
// expects (Red for the dark quest, Fire for the broken wings, Ice for the bats, Machine for the
// narrow cave), so a failed start and a wrong world both end in the null check.
constexpr unsigned kDarkQuest = 2, kNarrowQuest = 3, kBrokenQuest = 5, kBatQuest = 6;
// Bead numbers given as startStory's third argument; with kHeadlightBead the stage has a headlight
// that the ability touch switches.
constexpr unsigned kHeadlightBead = 2, kGhostBead = 6;
// The same left-half point the pilot's ability finger uses; every ability call in these tests goes
// through it.
const CGPoint kAbilityPoint = {100, 160};

// One headlight state per row, with the z-order and opacity the black layer must then have.
struct BlackCase {
  const char* name;
  unsigned bead;
  bool switchOn;
  int z;
  GLubyte opacity;
};

// No headlight and a switched-off headlight give the same layer, z 3 and fully opaque; only a lit
// headlight lowers it to z 2 and opacity 216.
TEST_F(StoryTest, TheBlackLayerFollowsTheHeadlight) {
  const BlackCase cases[] = {
      {"no headlight", 0, false, 3, 255},
      {"headlight off", kHeadlightBead, false, 3, 255},
      {"headlight on", kHeadlightBead, true, 2, 216},
  };
  for (const BlackCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* g = dynamic_cast<TrovGameStoryRed*>(startStory(kDarkQuest, 0, c.bead));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->mBlackLayerForHeadlight(), nullptr);
    // The dark stage carries three ghosts, whatever bead is given.
    EXPECT_EQ(g->mGhost()->count(), 3u);
    // The ability touch toggles the headlight, so it is sent only when the state differs from the
    // row's; without a headlight the row keeps the stage as it starts.
    if (g->mHeadlight() && g->mHeadlight()->isOn() != c.switchOn)
      g->activeAbilityFromTrovGameUIWithTouchedPosition(kAbilityPoint);
    EXPECT_EQ(g->mBlackLayerForHeadlight()->zOrder(), c.z);
    EXPECT_EQ(g->mBlackLayerForHeadlight()->opacity(), c.opacity);
    // The sunlight stays hidden in every row, lit or not.
    EXPECT_FALSE(g->mSunlight()->visible());
  }
}

TEST_F(StoryTest, AGhostPutsTheLightOutOnceAndNeverEndsTheRun) {
  auto* g = dynamic_cast<TrovGameStoryRed*>(startStory(kDarkQuest, 0, kHeadlightBead));
  ASSERT_NE(g, nullptr);
  // The run must be under way before the event, so that the following frames step the ghost.
  takeOffOnly(g);
  if (!g->mHeadlight()->isOn()) g->activeAbilityFromTrovGameUIWithTouchedPosition(kAbilityPoint);
  ASSERT_TRUE(g->mHeadlight()->isOn());
  const int before = countSounds("GhostAction.caf");
  // The event starts at the wings' own position, so the ghost touches them at once.
  g->activateEventWithPosition(g->mWings()->position());
  for (int i = 0; i < 3; ++i) {
    // The wings are pinned each frame so that falling does not carry them off the ghost during the
    // three steps.
    g->mWings()->setPosition(CGPointMake(50, 160));
    stepLogic();
  }
  EXPECT_FALSE(g->mHeadlight()->isOn());
  EXPECT_EQ(g->mBlackLayerForHeadlight()->opacity(), 255);
  // Exactly one ghost sound: the strike happens once per contact.
  EXPECT_EQ(countSounds("GhostAction.caf"), before + 1);
  // Switched on again while the same ghost still touches: it does not strike again.
  g->activeAbilityFromTrovGameUIWithTouchedPosition(kAbilityPoint);
  ASSERT_TRUE(g->mHeadlight()->isOn());
  // Switched on again, the layer returns to the lit opacity of the table above.
  EXPECT_EQ(g->mBlackLayerForHeadlight()->opacity(), 216);
  for (int i = 0; i < 3; ++i) {
    g->mWings()->setPosition(CGPointMake(50, 160));
    stepLogic();
  }
  EXPECT_TRUE(g->mHeadlight()->isOn());
  EXPECT_EQ(countSounds("GhostAction.caf"), before + 1);
  // The ghost only dims the cave; the event flag that the run's end depends on stays unset.
  EXPECT_FALSE(g->mDidEventOccured());
}

TEST_F(StoryTest, TheBrokenWingsWarnForASecondAndRunDoubleForFive) {
  auto* g = dynamic_cast<TrovGameStoryFire*>(startStory(kBrokenQuest, 0));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->mSmokeParticle(), nullptr);
  ASSERT_NE(g->mUI()->mRepairIcon(), nullptr);
  // One frame at 60 frames a second; every stepForBroken below advances the timers by this much.
  const float d = 1.0f / 60;
  const int crackles0 = countSounds("Wings_BrokenBeep.caf");
  // The event starts the warning (step 1) and the smoke, but the pace is still normal.
  g->activateEventWithPosition(CGPointZero);
  EXPECT_EQ(g->mBrokenStep(), 1u);
  EXPECT_TRUE(g->mSmokeParticle()->active());
  // The first crackle at once, then one every 0.3 s (18 frames, the 19th sounds).
  g->stepForBroken(d);
  EXPECT_EQ(countSounds("Wings_BrokenBeep.caf"), crackles0 + 1);
  // Frames 2 to 59: crackles sound on frames 1, 19, 37 and 55, four in all by frame 59.
  for (int i = 1; i < 59; ++i) g->stepForBroken(d);
  EXPECT_EQ(g->mBrokenStep(), 1u) << "59 frames: still warning";
  // While warning, the pace factor stays 1.
  EXPECT_FLOAT_EQ(g->mBrokenDelta(), 1.0f);
  EXPECT_EQ(countSounds("Wings_BrokenBeep.caf"), crackles0 + 4);
  // An event during the warning starts it over.
  g->activateEventWithPosition(CGPointZero);
  // Elapsed time restarts at 0, so the full second is counted again from here.
  EXPECT_FLOAT_EQ(g->mBrokenElapsed(), 0);
  for (int i = 0; i < 59; ++i) g->stepForBroken(d);
  EXPECT_EQ(g->mBrokenStep(), 1u);
  // 59 plus 2 frames is 61, past the one-second mark even with float rounding; 60 frames alone
  // might fall just short.
  for (int i = 0; i < 2; ++i) g->stepForBroken(d);
  EXPECT_EQ(g->mBrokenStep(), 2u) << "broken after a second";
  EXPECT_FLOAT_EQ(g->mBrokenDelta(), 2.0f);
  // The doubled pace reaches the scroll timing too, and the sound is turned down to 0.2 while
  // broken.
  EXPECT_FLOAT_EQ(g->scrollTimeRatio(), 2.0f);
  EXPECT_FLOAT_EQ(g->mSoundVolumn(), 0.2f);
  // An event while broken is ignored.
  g->activateEventWithPosition(CGPointZero);
  EXPECT_EQ(g->mBrokenStep(), 2u);
  // 299 frames of the 300 in five seconds; two more cross the limit.
  for (int i = 0; i < 299; ++i) g->stepForBroken(d);
  EXPECT_EQ(g->mBrokenStep(), 2u) << "299 frames: still broken";
  for (int i = 0; i < 2; ++i) g->stepForBroken(d);
  // Step 3 means repaired: the pace returns to 1 and the smoke stops.
  EXPECT_EQ(g->mBrokenStep(), 3u) << "repaired after five seconds";
  EXPECT_FLOAT_EQ(g->mBrokenDelta(), 1.0f);
  EXPECT_FALSE(g->mSmokeParticle()->active());
  // Repaired, it can break again.
  g->activateEventWithPosition(CGPointZero);
  // Unlike step 2, step 3 accepts a new event and starts the warning again.
  EXPECT_EQ(g->mBrokenStep(), 1u);
}

TEST_F(StoryTest, TheStageRunsAtDoublePaceWhileBrokenAndARetryMendsIt) {
  auto* g = dynamic_cast<TrovGameStoryFire*>(startStory(kBrokenQuest, 0));
  ASSERT_NE(g, nullptr);
  const GLubyte iconOpacity = g->mUI()->mRepairIcon()->opacity();
  takeOffOnly(g);
  g->activateEventWithPosition(CGPointZero);
  // 61 frames carry the wings past the one-second warning into step 2, as in the test above.
  for (int i = 0; i < 61; ++i) g->stepForBroken(1.0f / 60);
  ASSERT_EQ(g->mBrokenStep(), 2u);
  const float remain = g->mUI()->mRemainDistance();
  // Moved clear of the course so that the one frame below only scrolls.
  g->mWings()->setPosition(CGPointMake(50, 300));
  stepLogic();
  // 140 points a second at speed ratio 1, twice that while broken.
  EXPECT_NEAR(remain - g->mUI()->mRemainDistance(), 2 * 140 * g->mGen().speedRatio / 60, 0.01);
  // Game over stops the smoke at once, before any panel.
  g->gameOver();
  EXPECT_FALSE(g->mSmokeParticle()->active());
  // 90 frames give the fail panel time to appear.
  for (int i = 0; i < 90; ++i) stepLogic();
  TrovGameUIFail* fail = panel<TrovGameUIFail>(g);
  ASSERT_NE(fail, nullptr);
  g->retryFromTrovGameUIFail(fail);
  // The retry returns to idle (step 0) with normal pace, and the repair icon to its first opacity
  // with no action left running.
  EXPECT_EQ(g->mBrokenStep(), 0u);
  EXPECT_FLOAT_EQ(g->mBrokenDelta(), 1.0f);
  EXPECT_FALSE(g->mSmokeParticle()->active());
  EXPECT_EQ(g->mUI()->mRepairIcon()->opacity(), iconOpacity);
  EXPECT_EQ(g->mUI()->mRepairIcon()->numberOfRunningActions(), 0u);
}

TEST_F(StoryTest, OnlyTheBrokenWingsStagesHaveSmokeAndTheRepairIcon) {
  for (unsigned stage = 0; stage < kTrovExStoryCount; ++stage) {
    SCOPED_TRACE(stage);
    // The broken wings stages of this quest: 0, 3, 7, 9 and 10.
    const bool broken = stage == 0 || stage == 3 || stage == 7 || stage == 9 || stage == 10;
    auto* g = dynamic_cast<TrovGameStoryFire*>(startStory(kBrokenQuest, stage));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->mSmokeParticle() != nullptr, broken);
    EXPECT_EQ(g->mUI()->mRepairIcon() != nullptr, broken);
  }
  // Quest 1 is also a Fire world but no broken wings stage, so it has no smoke.
  auto* regular = dynamic_cast<TrovGameStoryFire*>(startStory(1, 0));
  ASSERT_NE(regular, nullptr);
  EXPECT_EQ(regular->mSmokeParticle(), nullptr);
  // A world event there still breaks the wings.
  regular->activateEventWithPosition(CGPointZero);
  // The same 61 frames break the wings there too; only the smoke and icon are missing.
  for (int i = 0; i < 61; ++i) regular->stepForBroken(1.0f / 60);
  EXPECT_FLOAT_EQ(regular->mBrokenDelta(), 2.0f);
}

struct BatCase {
  const char* name;
  CGPoint offset;  // of the bat from the wings
  // headlight starts with the headlight bead and lit, ghost makes the wings a ghost, and glow
  // false sets the area's opacity to 0 after the event.
  bool headlight, ghost, glow;
  bool caught, fled;
};

// Each row places the bat by offset from the wings and checks a single bat step: caught, fled, or
// neither.
TEST_F(StoryTest, TheBatIsCaughtOnContactAndFleesFromCloseOrFromTheLight) {
  const BatCase cases[] = {
      {"far, dark", {200, 0}, false, false, true, false, false},
      {"far, in the light", {200, 0}, true, false, true, false, true},
      {"beyond the light", {420, 0}, true, false, true, false, false},
      {"reached at 80 points", {80, 0}, false, false, true, true, false},
      {"close without contact", {60, 40}, false, false, false, false, true},
      {"close, ghost", {60, 40}, false, true, false, false, false},
      {"contact, ghost", {10, 0}, false, true, true, false, false},
      {"contact", {10, 0}, false, false, false, true, false},
  };
  for (const BatCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* g = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, 0, c.headlight ? kHeadlightBead : 0));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->mBat(), nullptr);
    // The bat stays hidden until the event brings it in.
    EXPECT_FALSE(g->mBat()->visible());
    if (c.headlight && !g->mHeadlight()->isOn()) g->activeAbilityFromTrovGameUIWithTouchedPosition(kAbilityPoint);
    g->mWings()->setGhost(c.ghost);
    const CGPoint w = g->mWings()->position();
    // The event puts the bat at the wings' position plus the row's offset.
    g->activateEventWithPosition(CGPointMake(w.x + c.offset.x, w.y + c.offset.y));
    if (!c.glow) g->mArea()->setOpacity(0);
    const unsigned bats = g->mUI()->mAcquiredBats();
    g->stepForBat(0, 0);
    EXPECT_EQ(g->mBat()->mDidCatched(), c.caught);
    EXPECT_EQ(g->mBat()->mDidRunaway(), c.fled);
    // The caught count rises by exactly one on a catch and not at all otherwise.
    EXPECT_EQ(g->mUI()->mAcquiredBats(), bats + (c.caught ? 1 : 0));
  }
}

// The bat is stepped after the pillars, and only when they did not end the
// run: a pillar and the bat met in one frame leave the bat where it was.
TEST_F(StoryTest, APillarThatEndsTheRunLeavesTheBatUncaught) {
  for (bool pillarInTheWay : {true, false}) {
    SCOPED_TRACE(pillarInTheWay ? "pillar and bat in one frame" : "bat alone");
    auto* g = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, 0));
    ASSERT_NE(g, nullptr);
    takeOffOnly(g);
    // With no velocity the wings stay where they are through the single frame below.
    g->mWings()->physics().mLinearVelocity = 0;
    // All pillars are hidden, so only the one placed below can meet the wings.
    for (Object* o : *g->mPillars()) static_cast<TrovPillar*>(o)->setVisible(false);
    if (pillarInTheWay) {
      // A floor pillar whose hit strip crosses the wings.
      auto* p = static_cast<TrovPillar*>(g->mPillars()->objectAtIndex(0));
      // The first activation shows where the hit strip lies for posX 100; the second shifts posX
      // by the difference, so the strip starts at the wings' middle x. Example: origin 90 at posX
      // 100 and wings' middle 60 give posX 70 and origin 60.
      p->activateWithPosX(100, false, 300);
      const CGRect wings = g->mWings()->hitRect();
      p->activateWithPosX(100 + CGRectGetMidX(wings) - p->hitRect().origin.x, false, 300);
      ASSERT_TRUE(TrovGame::isHitWithRect(g->wingsPillarRect(), p->hitRect()));
    }
    // The bat comes in on the wings, so without the pillar this frame catches it.
    g->activateEventWithPosition(g->mWings()->position());
    const unsigned bats = g->mUI()->mAcquiredBats();
    // One whole frame, in which the pillars are stepped before the bat.
    g->step(kFrame);
    EXPECT_EQ(g->mDidRunEnded(), pillarInTheWay);
    EXPECT_EQ(g->mBat()->mDidCatched(), !pillarInTheWay);
    EXPECT_EQ(g->mUI()->mAcquiredBats(), bats + (pillarInTheWay ? 0 : 1));
  }
}

// Story Red scrapes with its first cave sound only; the coin of the other
// Red modes is not tossed.
TEST_F(StoryTest, TheDarkCaveScrapesWithTheFirstSoundOnly) {
  TrovGameStory* g = startStory(kDarkQuest, 0);
  ASSERT_NE(g, nullptr);
  // The exit must not be shown yet, so the cave's own scrape applies.
  ASSERT_FALSE(g->mOutside() && g->mOutside()->mDidFullDisplayed());
  const float delay = g->mScratchSound_Cave().delay;
  sounds_.clear();
  // Each step is 1.5 times the sound's delay, longer than the delay, so each of the 40 steps plays
  // one scrape.
  for (int i = 0; i < 40; ++i) g->stepForScratchSound(delay * 1.5f);
  int first = 0, second = 0;
  for (const SoundCall& c : sounds_) {
    if (c.what != "play") continue;
    first += c.file == "Scratch_Red1.caf";
    second += c.file == "Scratch_Red2.caf";
  }
  // All 40 scrapes are the first sound; a coin toss would have spread them over both.
  EXPECT_EQ(first, 40);
  EXPECT_EQ(second, 0);
}

TEST_F(StoryTest, ACaughtBatRidesAlongAndARetryBringsItBack) {
  // Stage 4 is one of the bat stages.
  auto* g = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, 4));
  ASSERT_NE(g, nullptr);
  takeOffOnly(g);
  g->activateEventWithPosition(g->mWings()->position());
  // One frame with the bat on the wings catches it.
  stepLogic();
  ASSERT_TRUE(g->mBat()->mDidCatched());
  for (int i = 0; i < 10; ++i) stepLogic();
  // Moved onto the wings before they take their own step of the frame.
  EXPECT_EQ(g->mBat()->position().x, g->mWings()->position().x);
  EXPECT_NEAR(g->mBat()->position().y, g->mWings()->position().y, 5);
  g->gameOver();
  for (int i = 0; i < 90; ++i) stepLogic();
  g->retryFromTrovGameUIFail(panel<TrovGameUIFail>(g));
  EXPECT_FALSE(g->mBat()->visible());
  // After the retry a bat started away from the wings is not caught.
  g->activateEventWithPosition(CGPointMake(400, 100));
  EXPECT_FALSE(g->mBat()->mDidCatched());
}

TEST_F(StoryTest, OnlyTheBatStagesHaveABat) {
  for (unsigned stage = 0; stage < kTrovExStoryCount; ++stage) {
    SCOPED_TRACE(stage);
    auto* g = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, stage));
    ASSERT_NE(g, nullptr);
    // The bat stages of the bats' quest: 0, 4 and 9.
    EXPECT_EQ(g->mBat() != nullptr, stage == 0 || stage == 4 || stage == 9);
  }
}

TEST_F(StoryTest, TheBatsLastStageHoldsAStarAtTheGateAfterEveryReset) {
  auto* g = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, 10));
  ASSERT_NE(g, nullptr);
  auto starAtGate = [&] {
    const CGPoint gate = g->mGate()->position();
    for (Object* o : *g->mStars()) {
      auto* s = static_cast<TrovStar*>(o);
      const CGRect r = s->hitRect();
      // A visible star centred within 1 point of the gate's x and within 4 points of 30 points
      // beyond its y.
      if (s->visible() && std::fabs(CGRectGetMidX(r) - gate.x) < 1 && std::fabs(CGRectGetMidY(r) - gate.y - 30) < 4)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(starAtGate());
  takeOffOnly(g);
  g->gameOver();
  for (int i = 0; i < 90; ++i) stepLogic();
  g->retryFromTrovGameUIFail(panel<TrovGameUIFail>(g));
  EXPECT_TRUE(starAtGate());
  // Not on the other stages.
  auto* other = dynamic_cast<TrovGameStoryIce*>(startStory(kBatQuest, 9));
  ASSERT_NE(other, nullptr);
  for (Object* o : *other->mStars()) {
    auto* s = static_cast<TrovStar*>(o);
    if (s->visible()) {
      EXPECT_NE(CGRectGetMidX(s->hitRect()), other->mGate()->position().x);
    }
  }
}

TEST_F(StoryTest, TheNarrowCavesClosedGateOnResetAndTheUsualOneFromTheExit) {
  auto* g = dynamic_cast<TrovGameStoryMachine*>(startStory(kNarrowQuest, 8));
  ASSERT_NE(g, nullptr);
  auto* gate = dynamic_cast<TrovGateMachine*>(g->mGate());
  ASSERT_NE(gate, nullptr);
  // Stage 8 starts with the closed gate: interval 5 and no random shift.
  EXPECT_FLOAT_EQ(gate->mInterval(), 5);
  EXPECT_FLOAT_EQ(gate->mRandPosValue(), 0);
  // A failure inside the cave: the stage again, with the closed gate.
  takeOffOnly(g);
  g->gameOver();
  for (int i = 0; i < 90; ++i) stepLogic();
  g->retryFromTrovGameUIFail(panel<TrovGameUIFail>(g));
  EXPECT_FLOAT_EQ(gate->mInterval(), 5);
  // A failure at the exit: the usual gate.
  takeOffOnly(g);
  // Marking the exit as fully shown makes the next retry count as a failure at the exit.
  g->mOutside()->setMDidFullDisplayed(true);
  g->gameOver();
  for (int i = 0; i < 90; ++i) stepLogic();
  g->retryFromTrovGameUIFail(panel<TrovGameUIFail>(g));
  // From the exit the gate returns to interval 70 and random shift 40.
  EXPECT_FLOAT_EQ(gate->mInterval(), 70);
  EXPECT_FLOAT_EQ(gate->mRandPosValue(), 40);
  // Other stages keep the usual gate.
  auto* other = dynamic_cast<TrovGameStoryMachine*>(startStory(kNarrowQuest, 7));
  ASSERT_NE(other, nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<TrovGateMachine*>(other->mGate())->mInterval(), 70);
}

// The shrunk wings' own collision: a pillar that grazes the outer two points
// of the wings' box meets them everywhere but in the narrow cave.
TEST_F(StoryTest, TheShrunkWingsSlipPastAPillarGrazingTheirEdgeInTheNarrowCave) {
  // Quest 0 stands for any other world, where the grazing pillar must still meet the wings.
  for (unsigned quest : {kNarrowQuest, 0u}) {
    SCOPED_TRACE(quest);
    TrovGameStory* g = startStory(quest, 1);
    ASSERT_NE(g, nullptr);
    takeOffOnly(g);
    g->mWings()->physics().mLinearVelocity = 0;
    // Only shrunk wings get the narrow cave's smaller pillar box.
    g->mWings()->setMicro(true);
    for (Object* o : *g->mPillars()) static_cast<TrovPillar*>(o)->setVisible(false);
    auto* p = static_cast<TrovPillar*>(g->mPillars()->objectAtIndex(0));
    p->activateWithPosX(100, false, 300);
    const CGRect full = g->mWings()->hitRect();
    // The pillar's 2-point strip overlaps the box's right edge by 1.5 points.
    p->activateWithPosX(100 + CGRectGetMaxX(full) - 1.5f - p->hitRect().origin.x, false, 300);
    ASSERT_TRUE(TrovGame::isHitWithRect(full, p->hitRect()));
    // True: the pillar met the wings (each world then reacts in its own way).
    EXPECT_EQ(g->stepForPillar(0, 0), quest != kNarrowQuest);
  }
}

TEST_F(StoryTest, TheShrunkWingsPassFourPointsNarrowerGapsInTheNarrowCave) {
  for (unsigned quest : {kNarrowQuest, 0u}) {
    SCOPED_TRACE(quest);
    TrovGameStory* g = startStory(quest, 1);
    ASSERT_NE(g, nullptr);
    g->mWings()->setMicro(true);
    const CGRect full = g->mWings()->hitRect();
    const CGRect used = g->wingsPillarRect();
    // 2 points in on each side, so 4 points narrower and lower in the narrow cave and unchanged
    // elsewhere.
    const float inset = quest == kNarrowQuest ? 2 : 0;
    EXPECT_FLOAT_EQ(used.size.width, full.size.width - 2 * inset);
    EXPECT_FLOAT_EQ(used.size.height, full.size.height - 2 * inset);
  }
}

}  // namespace
}  // namespace cb::test

namespace cb::test {
namespace {

struct GlareCase {
  const char* name;
  // after is how long the app stayed away, compared with the five-minute limit.
  double after;  // seconds away
  double drop;   // how much darker on return
  bool solved;
};

TEST_F(StoryTest, TheGlareGoesOnlyWithADarkerScreenWithinFiveMinutes) {
  // A fixed brightness provider lets the test set the screen brightness that the app records and
  // checks.
  app::Screen::main().setBrightnessProvider(std::make_unique<app::ValueBrightness>(0.8));
  // The app controller records the brightness on leaving and checks it on return.
  Ref<AppController> app = adopt(new AppController());
  const GlareCase cases[] = {
      {"dimmed by 0.1", 60, 0.1, false},
      {"dimmed by 0.11", 60, 0.11, true},
      {"back after 301 s", 301, 0.5, false},
  };
  for (const GlareCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Backlight data is reset per case so no earlier record carries over.
    gameData()->backlight = TrovBacklightData{};
    auto* g = dynamic_cast<TrovGameStoryForest*>(startStory(kTrovGlaringQuest, 0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tag(), TrovGlaringLayer::kTag);
    ASSERT_NE(g->mGlaringSprite(), nullptr);
    EXPECT_TRUE(g->mGlaringSprite()->visible());
    EXPECT_EQ(g->mGlaringSprite()->zOrder(), 4);
    // Starting the glaring stage sets the check pending.
    EXPECT_TRUE(gameData()->backlight.check);
    // Leaving records the brightness; coming back checks it.
    app::Screen::main().setBrightness(0.8);
    app->recordBacklightLevel();
    EXPECT_FLOAT_EQ(gameData()->backlight.level, 0.8f);
    // Moves the wall clock forward by the row's time away.
    wall_.advance(c.after);
    // From 0.8, a drop of 0.1 does not solve the glare and 0.11 does; after 301 s even a drop of
    // 0.5 does not.
    app::Screen::main().setBrightness(gameData()->backlight.level - c.drop);
    const int sounds = countSounds("Story_Glaring.caf");
    app->checkBacklight();
    EXPECT_EQ(gameData()->backlight.check, !c.solved);
    // 90 frames, 1.5 s, outlast the 1.4 s fade.
    for (int i = 0; i < 90; ++i) stepLogic();
    EXPECT_EQ(g->mGlaringSprite()->visible(), !c.solved) << "faded in 1.4 s";
    EXPECT_EQ(countSounds("Story_Glaring.caf") - sounds, c.solved ? 1 : 0);
  }
  // The provider is removed so later tests do not read this fixed brightness.
  app::Screen::main().setBrightnessProvider(nullptr);
}

TEST_F(StoryTest, OnlyTheGlaringCavesMainStageHasTheGlareAndItStaysPendingAcrossQuitting) {
  // Glaring quest stages 1 and 10 and quest 0 stage 0: none of them has the glare, yet each starts
  // as a Forest world.
  for (auto [quest, stage] : {std::pair{7u, 1u}, std::pair{7u, 10u}, std::pair{0u, 0u}}) {
    SCOPED_TRACE(TrovStoryLevel::fileName(quest, stage));
    gameData()->backlight.check = false;
    auto* g = dynamic_cast<TrovGameStoryForest*>(startStory(quest, stage));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->mGlaringSprite(), nullptr);
    EXPECT_NE(g->tag(), TrovGlaringLayer::kTag);
    EXPECT_FALSE(gameData()->backlight.check);
  }
  // Starting the glaring main stage sets the check again before saving.
  ASSERT_NE(startStory(kTrovGlaringQuest, 0), nullptr);
  ASSERT_TRUE(TrovDataManager::dm()->save());
  AutoreleasePool pool;
  // Loading a new manager from the saved folder stands in for the next launch.
  TrovDataManager* relaunched = TrovDataManager::managerWithFolder(Folders::library());
  ASSERT_NE(relaunched, nullptr);
  // The pending check survives the save, so the next launch reopens the glaring stage.
  EXPECT_TRUE(relaunched->gameData()->backlight.check) << "the next launch opens the stage";
}

}  // namespace
}  // namespace cb::test
