/*
 * Checks, on the fixture's manual clock, how the director delivers frame deltas, pauses and
 * resumes, and switches scenes on its stack. It also checks the director's projections and point
 * conversions, the fill and corner colours of colour and gradient layers, and when a touch-enabled
 * layer is registered. LoggingScene and LoggingTransition write their life-cycle calls into the
 * fixture's `log`, so each test can compare the exact call order the director produced. Scene
 * switches queued by push, replace or pop only take effect at the next drawn frame: through
 * `drawScene` or a clock step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "engine/scene/CCScheduler.h"
#include "engine/scene/CCTransitionScene.h"
#include "engine/gl/MatrixStack.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "tests/support/DirectorFixture.h"
#include "tests/support/LoggingScene.h"

using namespace cb;
using cb::test::DirectorTest;
using cb::test::LoggingScene;
using cb::test::PixelNear;

namespace {

// A transition scene that writes "T.enter" and "T.exit" to a log owned by the caller, then runs
// CCScene's own handler.
class LoggingTransition : public CCTransitionScene {
  CB_OBJECT(LoggingTransition)
 public:
  static LoggingTransition* make(std::vector<std::string>* log) {
    // The init lambda stores the log pointer before `init()` runs, and its result is handed back
    // to `createAutoreleased`.
    return createAutoreleased<LoggingTransition>([&](LoggingTransition* s) {
      s->log_ = log;
      return s->init();
    });
  }
  void onEnter() override {
    log_->push_back("T.enter");
    CCScene::onEnter();
  }
  void onExit() override {
    log_->push_back("T.exit");
    CCScene::onExit();
  }

 private:
  // Not owned: it points at the test fixture's `log`, which must outlive the transition.
  std::vector<std::string>* log_ = nullptr;
};

// The log outlives the test body: the director's end in tear-down still calls
// the scenes.
class SceneLog : public DirectorTest {
 protected:
  std::vector<std::string> log;
};

}  // namespace

TEST_F(SceneLog, DeltaTimeRulesOnTheManualClock) {
  attachView(480, 320);
  LoggingScene* scene = LoggingScene::make("A", &log);
  director_->runWithScene(scene);  // draws one frame at once, with dt 0
  // The update is scheduled after `runWithScene`, so that call's dt-0 frame never reaches `dts`.
  // Only clock frames are recorded.
  director_->scheduler()->scheduleUpdateForTarget(scene, 0, false);
  director_->startAnimation();
  stepFrames(2);
  // The first clock frame follows runWithScene's frame with no timestamp yet.
  ASSERT_EQ(scene->dts.size(), 2u);
  EXPECT_EQ(scene->dts[0], 0.0f);
  EXPECT_FLOAT_EQ(scene->dts[1], 1.0f / 60);
  // The flag only covers the next frame: that frame's delta is 0 whatever time has passed.
  director_->setNextDeltaTimeZero(true);
  stepFrames(1);
  EXPECT_EQ(scene->dts.back(), 0.0f);
  // A stop/start pair does not forget the last timestamp: the gap is delivered.
  director_->stopAnimation();
  wall_.advance(0.5);
  // While stopped, a clock step draws nothing and records no update.
  clock_->step();  // not running: nothing
  director_->startAnimation();
  stepFrames(1);
  // The last timestamp was taken before the stop, so this delta spans the 0.5 s wall gap and comes
  // out above 0.5.
  EXPECT_GT(scene->dts.back(), 0.5f);
  // Unscheduled here so the scheduler stops calling the scene before tear-down ends the director.
  director_->scheduler()->unscheduleUpdateForTarget(scene);
}

TEST_F(SceneLog, PauseDrawsFourFramesASecondAndStopsLogic) {
  attachView(480, 320);
  LoggingScene* scene = LoggingScene::make("A", &log);
  director_->runWithScene(scene);
  director_->scheduler()->scheduleUpdateForTarget(scene, 0, false);
  director_->startAnimation();
  stepFrames(1);
  size_t updates = scene->dts.size();
  // Pausing sets a 0.25 s interval: 4 frames a second. The clock then fires every 15 ticks,
  // because 0.25 × 60 = 15.
  director_->pause();
  director_->pause();  // a second pause keeps the first saved interval
  EXPECT_DOUBLE_EQ(director_->animationInterval(), 0.25);
  EXPECT_EQ(clock_->frameInterval(), 15);
  unsigned frames = director_->totalFrames();
  // Each step is now 0.25 s, so 4 steps are one second. Frames are still counted, but no update
  // reaches the scene.
  stepFrames(4);  // one second
  EXPECT_EQ(director_->totalFrames(), frames + 4);
  EXPECT_EQ(scene->dts.size(), updates);

  // Scene switches still happen while paused.
  LoggingScene* b = LoggingScene::make("B", &log);
  // The switch is queued and applied by the next drawn frame, even while paused.
  director_->replaceScene(b);
  stepFrames(1);
  EXPECT_EQ(director_->runningScene(), b);

  // Resume restores the interval saved by the first pause, 1/60. Had the second pause saved 0.25,
  // this would stay at 0.25.
  director_->resume();
  EXPECT_DOUBLE_EQ(director_->animationInterval(), 1.0 / 60);
  EXPECT_EQ(clock_->frameInterval(), 1);
  // Resume zeroes the stored delta.
  EXPECT_EQ(director_->deltaTime(), 0.0f);
  director_->scheduler()->unscheduleUpdateForTarget(scene);
}

TEST_F(SceneLog, SceneStackLifeCycles) {
  attachView(480, 320);
  LoggingScene* a = LoggingScene::make("A", &log);
  LoggingScene* b = LoggingScene::make("B", &log);
  LoggingScene* c = LoggingScene::make("C", &log);
  director_->runWithScene(a);
  EXPECT_EQ(log, (std::vector<std::string>{"A.enter", "A.enterDone"}));

  log.clear();
  // A push keeps A on the stack beneath B. So A gets exitStart and exit below, but no cleanup.
  director_->pushScene(b);
  EXPECT_EQ(director_->runningScene(), a);  // switches at the next frame
  director_->drawScene();
  EXPECT_EQ(log, (std::vector<std::string>{"A.exitStart", "A.exit", "B.enter", "B.enterDone"}));

  log.clear();
  // A replace takes B off the stack, so B is also cleaned up.
  director_->replaceScene(c);
  director_->drawScene();
  EXPECT_EQ(log, (std::vector<std::string>{"B.exitStart", "B.exit", "B.cleanup", "C.enter", "C.enterDone"}));

  log.clear();
  // A pop cleans up C and re-enters A, which was kept below it.
  director_->popScene();
  director_->drawScene();
  EXPECT_EQ(log, (std::vector<std::string>{"C.exitStart", "C.exit", "C.cleanup", "A.enter", "A.enterDone"}));
  EXPECT_EQ(director_->runningScene(), a);

  log.clear();
  director_->popScene();  // the last scene: the director ends
  EXPECT_EQ(director_->runningScene(), nullptr);
  EXPECT_EQ(director_->view(), nullptr);
  // Nothing is left to switch to, so no enter follows the last scene's exit.
  EXPECT_EQ(log, (std::vector<std::string>{"A.exitStart", "A.exit", "A.cleanup"}));
}

TEST_F(SceneLog, TransitionsSkipTheCallsTheyMakeThemselves) {
  attachView(480, 320);
  director_->runWithScene(LoggingScene::make("A", &log));
  log.clear();
  // The transition is made with `init()` alone and has no inner scene. Only the director's own
  // calls reach the log.
  director_->replaceScene(LoggingTransition::make(&log));
  director_->drawScene();
  // Into a transition: the outgoing scene gets no exit calls here.
  EXPECT_EQ(log, (std::vector<std::string>{"T.enter"}));
  log.clear();
  director_->replaceScene(LoggingScene::make("B", &log));
  director_->drawScene();
  // Out of a transition: the incoming scene gets no enter calls here.
  EXPECT_EQ(log, (std::vector<std::string>{"T.exit"}));
}

TEST_F(SceneLog, PopToRootExitsEveryUpperScene) {
  attachView(480, 320);
  LoggingScene* a = LoggingScene::make("A", &log);
  director_->runWithScene(a);
  director_->pushScene(LoggingScene::make("B", &log));
  director_->drawScene();
  director_->pushScene(LoggingScene::make("C", &log));
  director_->drawScene();
  log.clear();
  // The calls come at once, before any draw. Only C was running, so B, lower on the stack, gets
  // only cleanup.
  director_->popToRootScene();
  EXPECT_EQ(log, (std::vector<std::string>{"C.exitStart", "C.exit", "C.cleanup", "B.cleanup"}));
  // The running scene itself changes at the next drawn frame.
  director_->drawScene();
  EXPECT_EQ(director_->runningScene(), a);
  EXPECT_EQ(director_->sceneStackCount(), 1u);
}

TEST_F(DirectorTest, ProjectionsAndConversions) {
  // A content scale of 2 doubles the pixel size: 320 × 480 points become 640 × 960 pixels.
  attachView(320, 480, 2);
  EXPECT_EQ(director_->winSize(), CGSizeMake(320, 480));
  EXPECT_EQ(director_->winSizeInPixels(), CGSizeMake(640, 960));
  director_->setProjection(kCCDirectorProjection2D);
  kmMat4 p;
  matrixGet(kMatrixModeProjection, &p);
  // The 2D projection spans 0..320 by 0..480 points.
  EXPECT_NEAR(p.mat[0] * 320 + p.mat[12], 1.0f, 1e-6);
  EXPECT_NEAR(p.mat[5] * 480 + p.mat[13], 1.0f, 1e-6);
  EXPECT_NEAR(p.mat[12], -1.0f, 1e-6);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The viewport is set in pixels, not points.
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 960);

  director_->setProjection(kCCDirectorProjection3D);
  // The eye distance is derived from the pixel height: 960 / 1.1566 / 2 ≈ 415.
  EXPECT_NEAR(director_->getZEye(), 960 / 1.1566f / 2, 1e-3);

  struct Row {
    CGPoint ui, gl;
  } rows[] = {{{0, 0}, {0, 480}}, {{10, 470}, {10, 10}}, {{319, 240}, {319, 240}}};
  // Only y flips, as 480 − y: (10, 470) becomes (10, 10), and the middle row y = 240 stays put.
  for (auto& r : rows) EXPECT_EQ(director_->convertToGL(r.ui), r.gl);
  director_->setContentScaleFactor(1);
  attachView(480, 480);
  // At scale 1 and height 480, y = 480 − 20.3 = 459.7 comes back as 459, while x keeps its
  // fraction.
  EXPECT_EQ(director_->convertToUI({10.7f, 20.3f}), CGPointMake(10.7f, 459));
}

TEST_F(DirectorTest, ColourAndGradientLayersFillTheWindow) {
  attachView(64, 32);
  director_->setProjection(kCCDirectorProjection2D);
  CCScene* scene = CCScene::node();
  director_->runWithScene(scene);
  scene->addChild(CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255)), 0, 0);
  director_->drawScene();
  // Pixels near opposite corners of the 64 × 32 window prove that the layer covers the whole
  // window.
  EXPECT_TRUE(PixelNear(pixel(1, 1), {255, 0, 0, 255}));
  EXPECT_TRUE(PixelNear(pixel(62, 30), {255, 0, 0, 255}));

  scene->removeAllChildrenWithCleanup(true);
  // White at the top fading to black at the bottom.
  scene->addChild(CCLayerGradient::layerWithColor(ccc4(255, 255, 255, 255), ccc4(0, 0, 0, 255)), 0, 0);
  director_->drawScene();
  auto top = pixel(32, 31), bottom = pixel(32, 0), middle = pixel(32, 16);
  EXPECT_GT(top[0], 245);
  EXPECT_LT(bottom[0], 10);
  // Row 16 lies about halfway, so its red sits near 128, within 12.
  EXPECT_NEAR(middle[0], 128, 12);
}

// A GL-only fixture: the layers' tables are read without running a scene.
class Layers : public cb::test::GLTest {};

TEST_F(Layers, ColourAndGradientCornerTables) {
  // Colour bytes are stored normalised: 255 gives 1.0 and alpha 128 gives 128/255, at each of the
  // four corners.
  CCLayerColor* c = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 128), 10, 20);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c->squareColors()[i].r, 1.0f);
    EXPECT_FLOAT_EQ(c->squareColors()[i].a, 128 / 255.0f);
  }
  // The layer is 10 × 20, so corner 3, the far corner, is (10, 20).
  EXPECT_EQ(c->squareVertices()[3].x, 10);
  EXPECT_EQ(c->squareVertices()[3].y, 20);

  CCLayerGradient* g = CCLayerGradient::layerWithColor(ccc4(255, 255, 255, 255), ccc4(0, 0, 0, 255));
  // Along (0, -1): top edge (corners 2, 3) white, bottom (0, 1) black.
  EXPECT_NEAR(g->squareColors()[2].r, 1, 1e-6);
  EXPECT_NEAR(g->squareColors()[3].r, 1, 1e-6);
  EXPECT_NEAR(g->squareColors()[0].r, 0, 1e-6);
  EXPECT_NEAR(g->squareColors()[1].r, 0, 1e-6);

  g->setCompressedInterpolation(false);
  // With vector (1, −1), corner 2 is the pure start colour and corner 1 the pure end colour.
  // Corners 0 and 3 get the average, 0.5.
  g->setVector({1, -1});
  // Diagonal without compression: the far corners are exact, the others halfway.
  EXPECT_NEAR(g->squareColors()[2].r, 1, 1e-6);
  EXPECT_NEAR(g->squareColors()[1].r, 0, 1e-6);
  EXPECT_NEAR(g->squareColors()[0].r, 0.5, 1e-6);
  EXPECT_NEAR(g->squareColors()[3].r, 0.5, 1e-6);

  g->setOpacity(128);
  // Opacity 128 on a start alpha of 255 gives a corner alpha of 128/255.
  EXPECT_NEAR(g->squareColors()[2].a, 128 / 255.0f, 1e-6);

  g->setVector({0, 0});  // no direction: solid start colour
  EXPECT_FLOAT_EQ(g->squareColors()[0].r, 1.0f);
}

TEST_F(DirectorTest, TouchEnabledLayersRegisterOnlyWhileRunning) {
  attachView(480, 320);
  CCScene* scene = CCScene::node();
  CCLayer* layer = CCLayer::node();
  // A plain layer takes the window size and ignores its anchor for positioning.
  EXPECT_EQ(layer->contentSize(), CGSizeMake(480, 320));
  EXPECT_TRUE(layer->ignoreAnchorPointForPosition());
  layer->setIsTouchEnabled(true);
  CCTouchDispatcher* dispatcher = director_->touchDispatcher();
  // The flag alone does not register the layer: it is not running yet.
  EXPECT_EQ(dispatcher->findHandler(layer), nullptr);
  scene->addChild(layer, 0, 0);
  director_->runWithScene(scene);
  // Entering the running scene registers it, and turning the flag off while running unregisters it
  // at once.
  EXPECT_NE(dispatcher->findHandler(layer), nullptr);
  layer->setIsTouchEnabled(false);
  EXPECT_EQ(dispatcher->findHandler(layer), nullptr);
  // With no override, the layer's touch-began handler returns true even for null touch and event.
  EXPECT_TRUE(layer->ccTouchBegan(nullptr, nullptr));
}
