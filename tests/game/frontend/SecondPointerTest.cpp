// The mouse as two fingers on a desktop: the left button follows the
// pointer, the right button holds a finger where it was pressed; both reach
// a running stage at once.
#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/TrovGameArcade.h"
#include "platform/gl/MousePointers.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

using platform::InputEvent;
using platform::MousePointers;
using Type = InputEvent::Type;

// One expected event: its type, the touch id it must carry and the point it must report. The table
// below uses id 1 for the left button and 2 for the right.
struct Expected {
  Type type;
  intptr_t finger;
  float x, y;
};

TEST(SecondPointer, ButtonsAndMotionBecomeTwoFingers) {
  // A scripted mouse step. Lose stands for the window losing focus, and the loop ignores its
  // button and point.
  struct Action {
    enum Kind { Press, Release, Move, Lose } kind;
    MousePointers::Button button;
    float x, y;
  };
  using B = MousePointers::Button;
  struct Row {
    const char* name;
    std::vector<Action> actions;
    std::vector<Expected> events;
  };
  // In the third row, the move to (100,160) while only the right button is held emits nothing.
  // Finger 2 then ends at the release point (110,150), not at (400,160) where it began. In the
  // fourth row, releasing a left button that was never pressed emits nothing either.
  const Row rows[] = {
      {"left alone is one finger that follows",
       {{Action::Press, B::Left, 10, 20}, {Action::Move, B::Left, 30, 40}, {Action::Release, B::Left, 30, 40}},
       {{Type::TouchBegan, 1, 10, 20}, {Type::TouchMoved, 1, 30, 40}, {Type::TouchEnded, 1, 30, 40}}},
      {"moving with no button held is no touch", {{Action::Move, B::Left, 5, 5}}, {}},
      {"the right finger stays where it was pressed",
       {{Action::Press, B::Right, 400, 160},
        {Action::Move, B::Left, 100, 160},
        {Action::Press, B::Left, 100, 160},
        {Action::Move, B::Left, 110, 150},
        {Action::Release, B::Left, 110, 150},
        {Action::Release, B::Right, 110, 150}},
       {{Type::TouchBegan, 2, 400, 160},
        {Type::TouchBegan, 1, 100, 160},
        {Type::TouchMoved, 1, 110, 150},
        {Type::TouchEnded, 1, 110, 150},
        {Type::TouchEnded, 2, 110, 150}}},
      {"a second press of a held button is ignored",
       {{Action::Press, B::Right, 1, 1}, {Action::Press, B::Right, 2, 2}, {Action::Release, B::Left, 3, 3}},
       {{Type::TouchBegan, 2, 1, 1}}},
      {"losing the window cancels both where they were",
       {{Action::Press, B::Right, 400, 100},
        {Action::Press, B::Left, 50, 60},
        {Action::Lose, B::Left, 0, 0},
        {Action::Release, B::Left, 0, 0}},
       {{Type::TouchBegan, 2, 400, 100},
        {Type::TouchBegan, 1, 50, 60},
        {Type::TouchCancelled, 1, 50, 60},
        {Type::TouchCancelled, 2, 400, 100}}},
  };
  // A new MousePointers and output vector per row keep held buttons from carrying over between
  // rows.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MousePointers mouse;
    std::vector<InputEvent> out;
    for (const Action& a : row.actions) {
      // Press and Release go through one call whose flag tells them apart. Every step passes
      // timestamp 0.
      if (a.kind == Action::Press || a.kind == Action::Release)
        mouse.button(a.button, a.kind == Action::Press, a.x, a.y, 0, out);
      else if (a.kind == Action::Move) mouse.motion(a.x, a.y, 0, out);
      else mouse.cancelAll(out);
    }
    // A count mismatch stops the test here, so the index loop below never reads past either
    // vector.
    ASSERT_EQ(out.size(), row.events.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // The streamed index names which event differed.
      EXPECT_EQ(out[i].type, row.events[i].type) << i;
      EXPECT_EQ(out[i].touchId, row.events[i].finger) << i;
      EXPECT_EQ(out[i].x, row.events[i].x) << i;
      EXPECT_EQ(out[i].y, row.events[i].y) << i;
    }
  }
}

class SecondPointerStageTest : public FrontendTest {};

TEST_F(SecondPointerStageTest, TheHeldRightFingerKeepsFlyingWhileTheLeftOneTaps) {
  // Scenes are registered before replaceScene looks one up by name.
  TrovGameArcade::registerScenes();
  game()->gameMode = 4;
  game()->mapType = 0;
  director_->replaceScene(TrovSceneRegistry::sceneNamed("TrovGameRed"));
  // Two frames let the replacement run before its stage is fetched.
  frames(2);
  TrovGame* stage = trovGameInScene(director_->runningScene());
  ASSERT_NE(stage, nullptr);
  MousePointers mouse;
  std::vector<InputEvent> events;
  // Each send delivers the batch, clears it so no event is handed over twice, then runs a frame so
  // the stage reacts before the checks.
  auto send = [&] {
    director_->view()->handleInputEvents(events);
    events.clear();
    frames(1);
  };
  // View points, origin top left: the right half, then the left half.
  mouse.button(MousePointers::Button::Right, true, 400, 160, 0, events);
  // The right press alone begins the game and starts flying.
  send();
  EXPECT_TRUE(stage->mDidGameBegan());
  EXPECT_TRUE(stage->mUI()->mIsRightTouched());
  EXPECT_TRUE(stage->mWings()->mIsFlying());
  // The left finger goes down, moves and lifts in the left half while the right one stays held.
  mouse.button(MousePointers::Button::Left, true, 100, 160, 0, events);
  send();
  mouse.motion(120, 150, 0, events);
  send();
  mouse.button(MousePointers::Button::Left, false, 120, 150, 0, events);
  send();
  EXPECT_TRUE(stage->mUI()->mIsRightTouched()) << "the left finger did not lift the right one";
  EXPECT_TRUE(stage->mWings()->mIsFlying());
  // Releasing the right button ends finger 2 at the left finger's last point, and flying stops.
  mouse.button(MousePointers::Button::Right, false, 120, 150, 0, events);
  send();
  EXPECT_FALSE(stage->mUI()->mIsRightTouched());
  EXPECT_FALSE(stage->mWings()->mIsFlying());
}

}  // namespace
}  // namespace cb::test
