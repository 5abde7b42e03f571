/*
 * Tests scene transitions driven by the director: the order of lifecycle callbacks, touch dispatch
 * switching off only while a transition runs, the frame in which the swap happens, and sampled
 * pixels midway through several kinds. The fixture starts with a red logging scene, A, running and
 * a blue one, B, waiting. Both log to log_, which SetUp clears so that each test sees only
 * transition events. FinishProbe records when finish runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/CCCamera.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "engine/extras/CCTransition.h"
#include "engine/extras/CCTransitionProgress.h"
#include "tests/engine/extras/ExtrasSupport.h"
#include "tests/support/LoggingScene.h"

using namespace cb;
using namespace cb::test;

namespace {

// Notes the frame in which the animation finished.
class FinishProbe : public CCTransitionMoveInL {
  CB_OBJECT(FinishProbe)
 public:
  // Gives the probe a transitionWithDuration factory that returns a FinishProbe.
  CB_TRANSITION_FACTORY(FinishProbe)
  void finish() override {
    // Set before the base finish runs, so the flag is already true in the frame where the
    // animation ends.
    finished = true;
    CCTransitionMoveInL::finish();
  }
  bool finished = false;
};

class TransitionTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attachView(480, 320);
    out_ = colourScene<LoggingScene>(kRed, LoggingScene::make("A", &log_));
    in_ = colourScene<LoggingScene>(kBlue, LoggingScene::make("B", &log_));
    director_->runWithScene(out_);
    director_->startAnimation();
    log_.clear();
  }
  // Reads whether the director's touch dispatcher is passing events on.
  bool touchesOn() const { return director_->touchDispatcher()->dispatchEvents(); }

  // The log outlives the test body: tear-down still calls the scenes.
  std::vector<std::string> log_;
  LoggingScene* out_ = nullptr;
  LoggingScene* in_ = nullptr;
};

TEST_F(TransitionTest, LifeCycleOrderAndTouchesOffOnlyWhileRunning) {
  CCTransitionScene* t = CCTransitionMoveInL::transitionWithDuration(0.25f, in_);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->outScene(), out_);
  // Made but not yet running: touches stay on.
  EXPECT_TRUE(touchesOn());
  director_->replaceScene(t);
  stepFrames(1);
  // After the first frame the outgoing scene has started exiting and the incoming scene has
  // entered, and touches are off.
  EXPECT_EQ(log_, (std::vector<std::string>{"A.exitStart", "B.enter"}));
  EXPECT_FALSE(touchesOn());
  ASSERT_GT(stepUntilRunning(in_, 60), 0);
  EXPECT_TRUE(touchesOn());
  // By the time B is running, A has exited, B has finished entering and A has been cleaned up, in
  // that order.
  EXPECT_EQ(log_, (std::vector<std::string>{"A.exitStart", "B.enter", "A.exit", "B.enterDone", "A.cleanup"}));
  // The outgoing scene is left visible after the swap.
  EXPECT_TRUE(out_->visible());
}

TEST_F(TransitionTest, ZeroDurationSwapsOneFrameAfterFinishing) {
  FinishProbe* t = FinishProbe::transitionWithDuration(0, in_);
  director_->replaceScene(t);
  int frames = 0;
  // Capped at 10 frames, so a finish that never comes fails the assertion below instead of looping
  // forever.
  while (!t->finished && frames < 10) {
    stepFrames(1);
    ++frames;
  }
  ASSERT_TRUE(t->finished);
  // In the frame where finish ran, the transition is still the running scene.
  EXPECT_EQ(director_->runningScene(), t);
  stepFrames(1);
  EXPECT_EQ(director_->runningScene(), in_);
}

TEST_F(TransitionTest, MoveInShowsBothScenesMidway) {
  director_->replaceScene(CCTransitionMoveInL::transitionWithDuration(1, in_));
  stepFrames(31);  // the first frame starts it; 30 more are half of the second
  // Eased out at rate 2, the incoming scene has covered sqrt(0.5) of the way.
  const float edge = 480 * (std::sqrt(0.5f) - 1) + 480;
  EXPECT_TRUE(PixelNear(pixel(int(edge) - 10, 160), kBlue));
  EXPECT_TRUE(PixelNear(pixel(int(edge) + 10, 160), kRed));
}

TEST_F(TransitionTest, FadePassesThroughTheColour) {
  // The colour layer blends (ONE, ONE_MINUS_SRC_ALPHA): its green shows in
  // full while the scene below darkens with the layer's opacity.
  director_->replaceScene(CCTransitionFade::transitionWithDuration(1, in_, ccc3(0, 255, 0)));
  // At 16 frames, about a quarter of the way, the outgoing red is roughly halved while green is
  // full and blue is absent.
  stepFrames(16);  // a quarter: half way into the colour over the outgoing scene
  Rgba p = pixel(240, 160);
  EXPECT_GT(p[0], 64);
  EXPECT_LT(p[0], 192);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  stepFrames(30);  // three quarters: half way out of the colour over the incoming scene
  p = pixel(240, 160);
  // At three quarters red is gone, green is still full and the incoming blue is about half.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_GT(p[2], 64);
  EXPECT_LT(p[2], 192);
}

TEST_F(TransitionTest, CrossFadeMixesTheSnapshots) {
  director_->replaceScene(CCTransitionCrossFade::transitionWithDuration(1, in_));
  stepFrames(31);
  const Rgba p = pixel(240, 160);
  // Midway each snapshot contributes about half: red and blue each lie near 128, and green stays
  // 0.
  EXPECT_GT(p[0], 96);
  EXPECT_LT(p[0], 160);
  EXPECT_EQ(p[1], 0);
  EXPECT_GT(p[2], 96);
  EXPECT_LT(p[2], 160);
  // Changes made now do not show: the snapshots were taken at the start.
  in_->setVisible(false);
  stepFrames(1);
  EXPECT_GT(pixel(240, 160)[2], 96);
  // Puts the incoming scene's visibility back after the check.
  in_->setVisible(true);
}

TEST_F(TransitionTest, ProgressWipesUncoverTheIncomingScene) {
  director_->replaceScene(CCTransitionProgressHorizontal::transitionWithDuration(1, in_));
  stepFrames(31);
  // The outgoing snapshot shrinks towards the right edge.
  EXPECT_TRUE(PixelNear(pixel(40, 160), kBlue));
  EXPECT_TRUE(PixelNear(pixel(440, 160), kRed));
  ASSERT_GT(stepUntilRunning(in_, 60), 0);

  // Goes back to the red scene, so here red is the incoming scene and blue the outgoing one.
  director_->replaceScene(CCTransitionProgressInOut::transitionWithDuration(1, out_));
  stepFrames(31);
  // The incoming snapshot grows from the centre over the outgoing scene.
  EXPECT_TRUE(PixelNear(pixel(240, 160), kRed));
  EXPECT_TRUE(PixelNear(pixel(10, 10), kBlue));
}

// Every kind runs to the swap and leaves the incoming scene at rest.
TEST_F(TransitionTest, EveryKindEndsWithTheIncomingSceneAtRest) {
  using Make = std::function<CCTransitionScene*(float, CCScene*)>;
  struct Row {
    const char* name;
    Make make;
    bool inOnTop;
  };
  // Each row gives a kind, its factory and whether that kind draws the incoming scene on top.
  const Row rows[] = {
      {"RotoZoom", [](float t, CCScene* s) { return CCTransitionRotoZoom::transitionWithDuration(t, s); }, true},
      {"JumpZoom", [](float t, CCScene* s) { return CCTransitionJumpZoom::transitionWithDuration(t, s); }, true},
      {"MoveInL", [](float t, CCScene* s) { return CCTransitionMoveInL::transitionWithDuration(t, s); }, true},
      {"MoveInR", [](float t, CCScene* s) { return CCTransitionMoveInR::transitionWithDuration(t, s); }, true},
      {"MoveInT", [](float t, CCScene* s) { return CCTransitionMoveInT::transitionWithDuration(t, s); }, true},
      {"MoveInB", [](float t, CCScene* s) { return CCTransitionMoveInB::transitionWithDuration(t, s); }, true},
      {"SlideInL", [](float t, CCScene* s) { return CCTransitionSlideInL::transitionWithDuration(t, s); }, false},
      {"SlideInR", [](float t, CCScene* s) { return CCTransitionSlideInR::transitionWithDuration(t, s); }, true},
      {"SlideInT", [](float t, CCScene* s) { return CCTransitionSlideInT::transitionWithDuration(t, s); }, false},
      {"SlideInB", [](float t, CCScene* s) { return CCTransitionSlideInB::transitionWithDuration(t, s); }, true},
      {"ShrinkGrow", [](float t, CCScene* s) { return CCTransitionShrinkGrow::transitionWithDuration(t, s); },
       true},
      {"FlipX",
       [](float t, CCScene* s) { return CCTransitionFlipX::transitionWithDuration(t, s, kOrientationRightOver); },
       true},
      {"FlipY",
       [](float t, CCScene* s) { return CCTransitionFlipY::transitionWithDuration(t, s, kOrientationDownOver); },
       true},
      {"FlipAngular", [](float t, CCScene* s) { return CCTransitionFlipAngular::transitionWithDuration(t, s); }, true},
      {"ZoomFlipX", [](float t, CCScene* s) { return CCTransitionZoomFlipX::transitionWithDuration(t, s); }, true},
      {"ZoomFlipY",
       [](float t, CCScene* s) { return CCTransitionZoomFlipY::transitionWithDuration(t, s, kOrientationUpOver); },
       true},
      {"ZoomFlipAngular",
       [](float t, CCScene* s) {
         return CCTransitionZoomFlipAngular::transitionWithDuration(t, s, kOrientationRightOver);
       },
       true},
      {"Fade", [](float t, CCScene* s) { return CCTransitionFade::transitionWithDuration(t, s); }, true},
      {"CrossFade", [](float t, CCScene* s) { return CCTransitionCrossFade::transitionWithDuration(t, s); }, true},
      {"RadialCCW",
       [](float t, CCScene* s) { return CCTransitionProgressRadialCCW::transitionWithDuration(t, s); }, false},
      {"RadialCW", [](float t, CCScene* s) { return CCTransitionProgressRadialCW::transitionWithDuration(t, s); },
       false},
      {"Horizontal",
       [](float t, CCScene* s) { return CCTransitionProgressHorizontal::transitionWithDuration(t, s); }, false},
      {"Vertical", [](float t, CCScene* s) { return CCTransitionProgressVertical::transitionWithDuration(t, s); },
       false},
      {"InOut", [](float t, CCScene* s) { return CCTransitionProgressInOut::transitionWithDuration(t, s); }, false},
      {"OutIn", [](float t, CCScene* s) { return CCTransitionProgressOutIn::transitionWithDuration(t, s); }, false},
  };
  CCScene* from = out_;
  CCScene* to = in_;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row runs a 0.2-second transition, and swapping from and to at the end of the loop sends
    // the next row back the other way.
    CCTransitionScene* t = row.make(0.2f, to);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->inSceneOnTop(), row.inOnTop);
    director_->replaceScene(t);
    // Three frames in, the transition is running, so touches must be off.
    stepFrames(3);
    EXPECT_FALSE(touchesOn());
    ASSERT_GT(stepUntilRunning(to, 60), 0);
    EXPECT_TRUE(touchesOn());
    EXPECT_TRUE(to->visible());
    // The incoming scene must be left with no offset, scaling, rotation or camera change from the
    // transition.
    EXPECT_EQ(to->position(), CGPointMake(0, 0));
    EXPECT_EQ(to->scale(), 1);
    EXPECT_EQ(to->rotation(), 0);
    EXPECT_FALSE(to->camera()->dirty());
    EXPECT_TRUE(PixelNear(pixel(240, 160), to == in_ ? kBlue : kRed));
    // The helper children tagged by the fade and progress kinds must be gone once the swap is
    // done.
    EXPECT_EQ(t->getChildByTag(CCTransitionFade::kSceneFadeTag), nullptr);
    EXPECT_EQ(t->getChildByTag(CCTransitionProgress::kSceneRadialTag), nullptr);
    std::swap(from, to);
  }
}

TEST_F(TransitionTest, FlipHidesTheIncomingSceneForTheFirstHalf) {
  director_->replaceScene(CCTransitionFlipX::transitionWithDuration(1, in_, kOrientationLeftOver));
  // At 16 frames, about a quarter of the way, the incoming scene is still hidden and the outgoing
  // scene's camera has turned.
  stepFrames(16);
  EXPECT_FALSE(in_->visible());
  float x = 0, y = 0, z = 0;
  out_->camera()->eyeX(&x, &y, &z);
  EXPECT_LT(x, 0);  // the left side comes over: the eye turns towards -x
  // At 42 frames, about 0.7 of the way, the scenes have traded visibility.
  stepFrames(26);
  EXPECT_TRUE(in_->visible());
  EXPECT_FALSE(out_->visible());
}

}  // namespace
