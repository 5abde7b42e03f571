// The director's pause is held by owners: the life cycle, the promotion
// banner, the guide screen, full-screen ads. One owner's resume never wakes a
// director another still holds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/scene/CCDirector.h"

using namespace cb;

namespace {

// This is the owner name that plain pause() and resume() act on, as
// PlainPauseAndResumeAreTheLifeCyclesHold checks.
constexpr const char* kLife = CCDirector::kLifeCyclePauseOwner;

struct Op {
  const char* owner;
  bool pause;     // else resume
  bool expected;  // isPaused() afterwards
};

struct Case {
  const char* name;
  std::vector<Op> ops;
};

class PauseOwners : public testing::Test {
 protected:
  void SetUp() override {
    director = adopt(new CCDirector());
    ASSERT_TRUE(director->init());
  }
  Ref<CCDirector> director;
};

}  // namespace

// Each case replays its ops in order and checks isPaused() after every one. The director stays
// paused while any owner still holds, and a resume from an owner not holding is ignored.
TEST_F(PauseOwners, Interleavings) {
  const Case cases[] = {
      {"focus lost and regained while the banner is up",
       {{"banner", true, true}, {kLife, true, true}, {kLife, false, true}, {"banner", false, false}}},
      {"the banner closes while the window has no focus",
       {{kLife, true, true}, {"banner", true, true}, {"banner", false, true}, {kLife, false, false}}},
      {"the guide opens over the banner and closes after it",
       {{"banner", true, true}, {"guide", true, true}, {"banner", false, true}, {"guide", false, false}}},
      {"an ad over the guide, the window loses and regains focus",
       {{"guide", true, true},
        {"ad", true, true},
        {kLife, true, true},
        {kLife, false, true},
        {"ad", false, true},
        {"guide", false, false}}},
      {"an owner pausing twice holds it once",
       {{"banner", true, true}, {"banner", true, true}, {"banner", false, false}}},
      {"a resume by an owner that never paused changes nothing",
       {{"guide", true, true}, {"banner", false, true}, {kLife, false, true}, {"guide", false, false}}},
      {"a resume with nothing held changes nothing", {{"banner", false, false}, {kLife, false, false}}},
  };
  for (const Case& c : cases) {
    // Calling SetUp again gives each case a new director, so owners held at the end of one case
    // cannot leak into the next.
    SetUp();
    int step = 0;
    for (const Op& op : c.ops) {
      if (op.pause) director->pause(op.owner);
      else director->resume(op.owner);
      // The message names the case and the zero-based step; for example, step 2 of the first case
      // is the life cycle's resume while the banner is still up.
      EXPECT_EQ(director->isPaused(), op.expected) << c.name << ", step " << step;
      ++step;
    }
  }
}

TEST_F(PauseOwners, PlainPauseAndResumeAreTheLifeCyclesHold) {
  director->pause();
  EXPECT_TRUE(director->isPausedBy(kLife));
  director->pause("banner");
  // The argument-free resume releases only the life cycle's hold, so the banner keeps the director
  // paused and is the one owner left.
  director->resume();
  EXPECT_TRUE(director->isPaused());
  EXPECT_EQ(director->pauseOwners(), std::vector<std::string>{"banner"});
  director->resume("banner");
  EXPECT_FALSE(director->isPaused());
}

// The interval falls to 0.25 on the first pause and a second owner leaves it there. The 1/60 set
// before comes back only when the last owner resumes.
TEST_F(PauseOwners, TheFrameIntervalDropsOnceAndComesBackWhenTheLastOwnerLetsGo) {
  const double normal = 1.0 / 60;
  director->setAnimationInterval(normal);
  director->pause("banner");
  EXPECT_DOUBLE_EQ(director->animationInterval(), 0.25);  // four frames a second while paused
  director->pause("guide");
  EXPECT_DOUBLE_EQ(director->animationInterval(), 0.25);
  director->resume("banner");
  EXPECT_DOUBLE_EQ(director->animationInterval(), 0.25);
  director->resume("guide");
  EXPECT_DOUBLE_EQ(director->animationInterval(), normal);
  // After that final resume the director reports a zero delta time.
  EXPECT_FLOAT_EQ(director->deltaTime(), 0);
}
