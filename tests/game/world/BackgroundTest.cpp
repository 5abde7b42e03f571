// The backdrop: the tile row and its wrap, a missing tile, the cliff, the
// shadow band's texture, the moai's pupil and the hammered machine faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/CCTexture2D.h"
#include "game/world/TrovBG.h"
#include "platform/foundation/Random.h"
#include "tests/game/world/WorldFixture.h"

namespace cb {
namespace {

using test::kStep;

class BackgroundTest : public test::GameTest {};

float xOf(CCArray* a, unsigned i) { return static_cast<CCNode*>(a->objectAtIndex(i))->position().x; }

TEST_F(BackgroundTest, TileRowCoversTheScreenPlusOneAndWrapsSeamlessly) {
  AutoreleasePool pool;
  test::addFrame("Red_Back.png", CGSizeMake(256, 200));
  test::addFrame("Red_Cliff.png", CGSizeMake(100, 150));
  TrovBGRed* bg = TrovBGRed::node();
  scene_->addChild(bg, -2);
  bg->resetWithSpeedRatio(1);
  ASSERT_EQ(bg->mTiles()->count(), 3u);
  EXPECT_FLOAT_EQ(bg->mEndXOfTiles(), 512);
  for (unsigned i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(xOf(bg->mTiles(), i), 256.0f * i);
  // Tile 0 at -255: one second at 28/s... placed by hand, one step takes it to -1 right edge.
  auto* tile0 = static_cast<CCNode*>(bg->mTiles()->objectAtIndex(0));
  tile0->setPosition(CGPointMake(-257 + 28 * kStep, 0));
  bg->step(kStep);
  EXPECT_NEAR(tile0->position().x, 511, 1e-3);
  // Speeds: tiles 28, props 70, cliff 140 points per second.
  EXPECT_FLOAT_EQ(bg->mTileScrollX(), -28);
  EXPECT_FLOAT_EQ(bg->mPropScrollX(), -70);
  EXPECT_FLOAT_EQ(bg->mCliffScrollX(), -140);
  // The cliff scrolls away once and stays hidden.
  EXPECT_FLOAT_EQ(bg->mCliff()->position().x, -20 - 140 * kStep);
  for (int i = 0; i < 60 && bg->mCliff()->visible(); ++i) bg->step(kStep);
  EXPECT_FALSE(bg->mCliff()->visible());
}

TEST_F(BackgroundTest, MissingOrEmptyTileIsOneTileLoggedOnce) {
  AutoreleasePool pool;
  test::addFrame("Ice_Back.png", CGSizeMake(0, 200));
  testing::internal::CaptureStderr();
  TrovBGIce* ice = TrovBGIce::node();    // zero width
  TrovBGFire* fire = TrovBGFire::node();  // no frame at all
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(ice, nullptr);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(ice->mTiles()->count(), 1u);
  EXPECT_EQ(fire->mTiles()->count(), 1u);
  size_t mentions = 0;
  for (size_t at = log.find("no width"); at != std::string::npos; at = log.find("no width", at + 1)) ++mentions;
  EXPECT_LE(mentions, 1u);
  ice->resetWithSpeedRatio(1);
  for (int i = 0; i < 10; ++i) ice->step(kStep);
  EXPECT_TRUE(std::isfinite(xOf(ice->mTiles(), 0)));
}

TEST_F(BackgroundTest, ShadowBandScrollsItsTextureAndRepeats) {
  AutoreleasePool pool;
  CCTexture2D* tex = test::makeTexture("shadow-band", 64, 32);
  TrovWingsShadow* shadow = TrovWingsShadow::shadowWithTexture(tex, CGPointMake(1.21f, 1.1f));
  ASSERT_NE(shadow, nullptr);
  scene_->addChild(shadow);
  EXPECT_EQ(shadow->vertices()[4], CGPointMake(64 * 1.1f, 0));
  EXPECT_EQ(shadow->vertices()[5], CGPointMake(64 * 1.21f, 32));
  struct Case {
    float ratio;
    int steps;
  };
  for (Case c : {Case{1, 60}, Case{1, 300}, Case{0.5f, 120}}) {
    shadow->resetWithSpeedRatio(c.ratio);
    for (int i = 0; i < c.steps; ++i) shadow->step(kStep);
    const float p = -4.76f * c.ratio * c.steps * kStep;
    const CGPoint* t = shadow->texCoords();
    EXPECT_NEAR(t[0].x, p, 1e-3) << c.ratio << " " << c.steps;
    EXPECT_NEAR(t[3].x, p + 1, 1e-3);
    EXPECT_NEAR(t[4].x, p + 1.1f, 1e-3);
    EXPECT_NEAR(t[5].x, p + 1.21f, 1e-3);
    EXPECT_FLOAT_EQ(t[5].y, 1);
  }
  // Coordinates past 1.0 repeat the image.
  GLint wrapS = 0, wrapT = 0;
  glBindTexture(GL_TEXTURE_2D, tex->name());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  EXPECT_EQ(wrapS, GL_REPEAT);
  EXPECT_EQ(wrapT, GL_REPEAT);
  stepFrames(1);  // draws without GL errors
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BackgroundTest, MoaiPupilFollowsTheWingsWithinFivePoints) {
  AutoreleasePool pool;
  test::addFrame("Forest_Moai.png", CGSizeMake(150, 300));
  TrovBGForest* bg = TrovBGForest::node();
  bg->resetWithSpeedRatio(1);
  TrovBGForestMoai* moai = bg->moai();
  moai->setPosition(CGPointMake(100, 0));
  const CGPoint eye = CGPointMake(174, 254);  // in the layer
  struct Case {
    CGPoint wings;
    CGPoint pupil;  // in the moai
  };
  const Case cases[] = {
      {{176, 257}, {76, 257}},                      // within 5: exactly on the wings
      {{174, 254}, {73, 253}},                      // on the centre: nudged one point
      {{274, 254}, {79, 253.95f}},                  // far right, almost level
      {{74, 254}, {69, 253.95f}},                   // far left
      {{174, 354}, {73.95f, 259}},                  // far above
      {{174 + 30, 254 + 40}, {74 + 3, 254 + 4}},    // 3-4-5 direction
      {{174 - 30, 254 - 40}, {74 - 3, 254 - 4}},
  };
  for (const Case& c : cases) {
    bg->calcMoaiEye(c.wings);
    CGPoint p = moai->mEye()->position();
    EXPECT_NEAR(p.x, c.pupil.x, 0.06) << c.wings.x << "," << c.wings.y;
    EXPECT_NEAR(p.y, c.pupil.y, 0.06) << c.wings.x << "," << c.wings.y;
    float off = std::hypot(p.x + 100 - eye.x, p.y - eye.y);
    EXPECT_LE(off, 5.001f);
  }
  // Wings below the screen leave the pupil where it is.
  CGPoint before = moai->mEye()->position();
  bg->calcMoaiEye(CGPointMake(0, -1));
  EXPECT_EQ(moai->mEye()->position(), before);
}

TEST_F(BackgroundTest, MachineFaceThatWrapsBeforeTheBlowStartsItsHammerAgain) {
  AutoreleasePool pool;
  test::makeFrames("Machine_Screen%d.png", 0, 3, CGSizeMake(90, 60));
  TrovBGMachine* bg = TrovBGMachine::node();
  scene_->addChild(bg, -2);
  bg->resetWithSpeedRatio(1);
  TrovBGMachineProp* face = bg->machineProp(0);
  bg->step(kStep);
  EXPECT_TRUE(face->mAnimationBegan());
  stepFrames(60);  // half way through the wait
  face->setPosition(CGPointMake(-101, 0));
  bg->step(kStep);  // wraps: reset, hammer back up
  EXPECT_FALSE(face->mAnimationBegan());
  EXPECT_FLOAT_EQ(face->position().x, 580);
  EXPECT_FLOAT_EQ(face->mHammer()->position().y, 320);
  bg->step(kStep);
  EXPECT_TRUE(face->mAnimationBegan());
  // 2.5 s wait, 0.3 s fall, 0.02 s, then the 0.05 s blow.
  stepFrames(140);
  EXPECT_FALSE(face->mDidFaceChanged());
  stepFrames(40);
  EXPECT_TRUE(face->mDidFaceChanged());
  EXPECT_TRUE(face->mEyeLeft()->visible());
  // The struck face no longer flickers.
  float index = face->mFrameIndex();
  for (int i = 0; i < 10; ++i) bg->step(kStep);
  EXPECT_EQ(face->mFrameIndex(), index);
}

// The blow's actions are kept and run again: every blow after a wrap moves
// the hammer, face and gear as the first did, and a prop that goes away takes
// its pending calls with it.
TEST_F(BackgroundTest, MachineBlowsAfterAWrapMoveLikeTheFirstAndEndWithTheProp) {
  AutoreleasePool pool;
  test::makeFrames("Machine_Screen%d.png", 0, 3, CGSizeMake(90, 60));
  Ref<TrovBGMachine> bg;
  {
    AutoreleasePool made;
    bg = Ref<TrovBGMachine>(TrovBGMachine::node());
  }
  scene_->addChild(bg.get(), -2);
  bg->resetWithSpeedRatio(1);
  TrovBGMachineProp* face = bg->machineProp(0);
  struct Pose {
    CGPoint hammer, face, gear;
    float gearRotation, eyeScaleX;
  };
  auto blow = [&] {
    std::vector<Pose> poses;
    bg->step(kStep);
    for (int i = 0; i < 200; ++i) {
      stepFrames(1);
      if (i >= 160) {
        poses.push_back({face->mHammer()->position(), face->mFace()->position(),
                         static_cast<CCNode*>(face->children()->objectAtIndex(1))->position(),
                         static_cast<CCNode*>(face->children()->objectAtIndex(1))->rotation(),
                         face->mEyeLeft()->scaleX()});
      }
    }
    return poses;
  };
  const std::vector<Pose> first = blow();
  ASSERT_TRUE(face->mDidFaceChanged());
  face->setPosition(CGPointMake(-101, 0));
  bg->step(kStep);  // wraps: reset
  ASSERT_FALSE(face->mAnimationBegan());
  const std::vector<Pose> second = blow();
  ASSERT_TRUE(face->mDidFaceChanged());
  ASSERT_EQ(first.size(), second.size());
  bool hammerStruck = false;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].hammer, second[i].hammer) << "frame " << i;
    EXPECT_EQ(first[i].face, second[i].face) << "frame " << i;
    EXPECT_EQ(first[i].gear, second[i].gear) << "frame " << i;
    EXPECT_EQ(first[i].gearRotation, second[i].gearRotation) << "frame " << i;
    EXPECT_EQ(first[i].eyeScaleX, second[i].eyeScaleX) << "frame " << i;
    hammerStruck = hammerStruck || second[i].hammer.y < 102;
  }
  EXPECT_TRUE(hammerStruck) << "the hammer came down onto the face";
  EXPECT_FLOAT_EQ(second.back().hammer.y, 102);
  EXPECT_FLOAT_EQ(second.back().face.y, 60);

  // Gone in the middle of the next fall: its hammer has no call left to make.
  face->setPosition(CGPointMake(-101, 0));
  bg->step(kStep);
  bg->step(kStep);
  stepFrames(160);
  Ref<CCSprite> hammer(face->mHammer());
  ASSERT_GT(hammer->numberOfRunningActions(), 0u);
  scene_->removeChild(bg.get(), false);
  bg = nullptr;
  EXPECT_EQ(hammer->numberOfRunningActions(), 0u);
}

TEST_F(BackgroundTest, PropsWrapByTheirOwnRules) {
  AutoreleasePool pool;
  test::addFrame("Fire_Column.png", CGSizeMake(40, 200));
  test::addFrame("Ice_Column.png", CGSizeMake(100, 280));
  test::makeFrames("Red_Egg%d.png", 0, 2, CGSizeMake(30, 40));
  // Fire: wraps only when the unscaled right edge is 100 points off screen.
  TrovBGFire* fire = TrovBGFire::node();
  fire->resetWithSpeedRatio(1);
  auto* column = static_cast<CCSprite*>(fire->mProps()->objectAtIndex(0));
  column->setPosition(CGPointMake(-138, 0));  // right edge at -99.2 after the step
  fire->step(kStep);
  EXPECT_LT(column->position().x, 0);
  column->setPosition(CGPointMake(-141 + 70 * kStep, 0));  // -101 after the step
  fire->step(kStep);
  EXPECT_FLOAT_EQ(column->position().x, 680);
  EXPECT_GE(column->scale(), 1.6f);
  EXPECT_LE(column->scale(), 2.0f + 1e-5f);
  // Ice: the icicle takes one of the three places of its column's side.
  TrovBGIce* ice = TrovBGIce::node();
  for (int i = 0; i < 10; ++i) {
    ice->resetWithSpeedRatio(1);
    for (unsigned k = 0; k < 2; ++k) {
      auto* col = static_cast<CCSprite*>(ice->mProps()->objectAtIndex(k));
      auto* icicle = static_cast<CCNode*>(col->children()->objectAtIndex(0));
      const float ys[] = {242, 179, 35};
      const float plain[][2] = {{78, 104}, {69, -16}, {75, -10}};
      const float flipped[][2] = {{57, -104}, {66, 20}, {60, -10}};
      int found = -1;
      for (int j = 0; j < 3; ++j) {
        const float* e = col->flipX() ? flipped[j] : plain[j];
        if (icicle->position() == CGPointMake(e[0], ys[j]) && icicle->rotation() == e[1]) found = j;
      }
      EXPECT_GE(found, 0) << "column " << k;
    }
  }
  // Red: an egg that wraps while the last one is far to the left comes back no nearer than winWidth.
  TrovBGRed* red = TrovBGRed::node();
  red->resetWithSpeedRatio(1);
  for (unsigned k = 0; k < 3; ++k) {
    static_cast<CCNode*>(red->mProps()->objectAtIndex(k))->setPosition(CGPointMake(-31.0f - 10 * k, 100));
  }
  red->step(kStep);
  auto* egg0 = static_cast<CCNode*>(red->mProps()->objectAtIndex(0));
  EXPECT_GE(egg0->position().x, 480);
  EXPECT_EQ(red->mLastPropIndex(), 2u);  // each wrapped egg became the last in turn
}

// The three Red eggs are the three egg pictures in a shuffled order, and
// each floats on an ease: quickly away from where it set off, slowly into
// the turn a second later, then back the other way from where it turned.
TEST_F(BackgroundTest, RedEggsAreTheThreePicturesAndFloatOnAnEase) {
  AutoreleasePool pool;
  for (int i = 0; i < 3; ++i) test::addFrame("Red_Egg" + std::to_string(i) + ".png", CGSizeMake(30.0f + i, 40));
  seedRandom(3);
  TrovBGRed* red = TrovBGRed::node();
  std::vector<float> widths;
  for (unsigned k = 0; k < 3; ++k)
    widths.push_back(static_cast<CCNode*>(red->mProps()->objectAtIndex(k))->contentSize().width);
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (std::vector<float>{30, 31, 32}));

  auto* egg = static_cast<TrovBGRedProp*>(red->mProps()->objectAtIndex(0));
  egg->setLevitateWithPosition(CGPointMake(100, 100));
  const float m = egg->mLevitationMovement();
  EXPECT_GE(m, 4);
  EXPECT_LE(m, 8);
  const bool up = egg->mIsLevitationUp();
  const float sign = up ? 1.0f : -1.0f;
  // y after step k of 1/60 s: 100 +- (1 - t^2) m, t = 1 - k/60.
  float last = 100, firstMove = 0, lastMove = 0;
  for (int k = 1; k <= 59; ++k) {
    egg->levitation(kStep);
    const float t = 1 - static_cast<float>(k) / 60;
    const float y = egg->position().y;
    EXPECT_NEAR(y, 100 + sign * (1 - t * t) * m, 1e-3) << "step " << k;
    EXPECT_FLOAT_EQ(egg->position().x, 100);
    if (k == 1) firstMove = std::fabs(y - last);
    lastMove = std::fabs(y - last);
    last = y;
  }
  EXPECT_GT(firstMove, 30 * lastMove);  // (1 - (59/60)^2) against (2^2 - 1) / 60^2: about 40 times
  // The turn: within two more steps it stands m away and sets off back.
  for (int k = 0; k < 2 && egg->mIsLevitationUp() == up; ++k) egg->levitation(kStep);
  ASSERT_NE(egg->mIsLevitationUp(), up);
  const float turn = egg->mFirstY();
  EXPECT_NEAR(turn, 100 + sign * m, 0.01f);
  for (int k = 0; k < 30; ++k) red->stepForChangeFrames(kStep);  // the float goes on while the stage stands still
  EXPECT_NEAR(egg->position().y, turn - sign * 0.75f * m, 0.1f);
  EXPECT_FLOAT_EQ(egg->position().x, 100);
}

}  // namespace
}  // namespace cb
