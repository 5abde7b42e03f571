// Life-cycle events become the delegate's calls in the platform's order,
// whether they come from SDL window events or are sent directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb::app {
namespace {

// Records each delegate callback as one short word, in call order, so a test checks a whole
// sequence with a single vector comparison. The observers in the notification test push the same
// words prefixed with "posted ", so both streams interleave in one list.
struct RecordingDelegate : ApplicationDelegate {
  std::vector<std::string> calls;
  void applicationWillResignActive() override { calls.push_back("resign"); }
  void applicationDidEnterBackground() override { calls.push_back("background"); }
  void applicationWillEnterForeground() override { calls.push_back("foreground"); }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
  void applicationWillTerminate() override { calls.push_back("terminate"); }
  void applicationDidReceiveMemoryWarning() override { calls.push_back("memory"); }
  void applicationSignificantTimeChange() override { calls.push_back("time"); }
};

// Application::shared() is one process-wide object that outlives each fixture. Calls stop reaching
// the delegate after reset(), as the notification test shows, so resetting in TearDown keeps the
// singleton from pointing at this fixture's member after it is destroyed.
class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    Application::shared().reset();
    Application::shared().setDelegate(&delegate);
  }
  void TearDown() override { Application::shared().reset(); }
  RecordingDelegate delegate;
};

TEST_F(ApplicationTest, EventSequencesGiveTheLifeCycleCalls) {
  using Type = platform::InputEvent::Type;
  // A case pairs a trace name, the raw event types fed in, and the delegate calls they must
  // produce.
  struct Case {
    const char* name;
    std::vector<Type> events;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"focus lost then back", {Type::FocusLost, Type::FocusGained}, {"resign", "active"}},
      {"minimised then restored",
       {Type::Hidden, Type::Shown},
       {"resign", "background", "foreground", "active"}},
      {"focus lost, then minimised", {Type::FocusLost, Type::Hidden}, {"resign", "background"}},
      {"shown while active does nothing", {Type::Shown, Type::FocusGained}, {}},
      {"hidden twice enters the background once", {Type::Hidden, Type::Hidden}, {"resign", "background"}},
      {"quit terminates once and ends the events",
       {Type::Quit, Type::Quit, Type::FocusLost},
       {"terminate"}},
      {"low memory warns", {Type::LowMemory}, {"memory"}},
      {"touches are not life-cycle events", {Type::TouchBegan, Type::KeyDown}, {}},
  };
  // SetUp runs once per TEST_F, not once per case, so each case resets the singleton itself.
  // Without this the "quit" case would leave the application terminated, and the later "low memory
  // warns" case would record nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application::shared().reset();
    Application::shared().setDelegate(&delegate);
    delegate.calls.clear();
    for (Type t : c.events) {
      // Value-initialised so every field but the type is zero. The life-cycle mapping looks only
      // at the type.
      platform::InputEvent e{};
      e.type = t;
      Application::shared().handleInputEvent(e);
    }
    EXPECT_EQ(delegate.calls, c.calls);
  }
}

// Those who follow the life cycle without being the delegate (the analytics
// agent, the audio manager) hear of each call right after the delegate.
TEST_F(ApplicationTest, EveryLifeCycleCallIsAlsoPosted) {
  // Each notification name is paired with the word its observer records.
  const std::pair<const char*, const char*> names[] = {
      {kAppWillResignActiveNotification, "resign"},        {kAppDidEnterBackgroundNotification, "background"},
      {kAppWillEnterForegroundNotification, "foreground"}, {kAppDidBecomeActiveNotification, "active"},
      {kAppWillTerminateNotification, "terminate"},        {kAppDidReceiveMemoryWarningNotification, "memory"},
      {kAppSignificantTimeChangeNotification, "time"},
  };
  // The tokens are kept so every observer can be removed at the end. The observers capture this,
  // so they must not stay in the default centre after the fixture is gone.
  std::vector<uint64_t> tokens;
  for (auto [name, call] : names)
    tokens.push_back(NotificationCenter::defaultCenter().addObserver(
        name, nullptr,
        [this, call = std::string(call)](Notification*) { delegate.calls.push_back("posted " + call); }));
  Application& app = Application::shared();
  // Traced: Hidden from Active gives resign then background, and Shown gives foreground then
  // active. FocusLost/FocusGained give resign/active, LowMemory gives memory, TimeChanged gives
  // time and Quit gives terminate. The final FocusLost comes after Quit and gives nothing.
  for (AppEvent e : {AppEvent::Hidden, AppEvent::Shown, AppEvent::FocusLost, AppEvent::FocusGained, AppEvent::LowMemory,
                     AppEvent::TimeChanged, AppEvent::Quit, AppEvent::FocusLost})
    app.handleEvent(e);
  const std::vector<std::string> expected = {
      "resign", "posted resign", "background", "posted background", "foreground", "posted foreground",
      "active", "posted active", "resign",     "posted resign",     "active",     "posted active",
      "memory", "posted memory", "time",       "posted time",       "terminate",  "posted terminate"};
  // The list has 18 entries: nine delegate calls, each followed at once by its posting.
  EXPECT_EQ(delegate.calls, expected);
  // Without a delegate (a headless tool) the notifications still go out.
  app.reset();
  delegate.calls.clear();
  // reset() also clears the termination left by Quit above. Here FocusLost from Active still posts
  // "posted resign", but with no delegate nothing else is recorded.
  app.handleEvent(AppEvent::FocusLost);
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"posted resign"});
  // Removes exactly the observers this test added.
  for (uint64_t t : tokens) NotificationCenter::defaultCenter().removeObserverToken(t);
}

// Starts Active, because SetUp's reset leaves it there. TimeChanged reports "time" but moves no
// state. Shown from Background runs both foreground and active and lands in Active.
TEST_F(ApplicationTest, StatesFollowTheEvents) {
  Application& app = Application::shared();
  EXPECT_EQ(app.state(), ApplicationState::Active);
  app.handleEvent(AppEvent::FocusLost);
  EXPECT_EQ(app.state(), ApplicationState::Inactive);
  app.handleEvent(AppEvent::Hidden);
  EXPECT_EQ(app.state(), ApplicationState::Background);
  app.handleEvent(AppEvent::TimeChanged);
  app.handleEvent(AppEvent::Shown);
  EXPECT_EQ(app.state(), ApplicationState::Active);
  EXPECT_EQ(delegate.calls,
            (std::vector<std::string>{"resign", "background", "time", "foreground", "active"}));
}

// The control callback receives whether the screen saver is enabled, the opposite of the
// idle-timer flag. Attaching it reports the current state (true), and disabling the idle timer
// reports false, giving {true, false}.
TEST_F(ApplicationTest, IdleTimerSwitchesTheScreenSaver) {
  std::vector<bool> saver;
  Application::shared().setScreenSaverControl([&](bool enabled) { saver.push_back(enabled); });
  Application::shared().setIdleTimerDisabled(true);
  EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
  // A backend attached after the switch learns the current state.
  std::vector<bool> late;
  // Replacing the control is reported to the new callback only. The old one keeps its two entries,
  // and the new one gets the current value false.
  Application::shared().setScreenSaverControl([&](bool enabled) { late.push_back(enabled); });
  EXPECT_EQ(saver, (std::vector<bool>{true, false}));
  EXPECT_EQ(late, (std::vector<bool>{false}));
}

TEST(WallClockJumpDetectorTest, OnlyJumpsBeyondTheThresholdCount) {
  WallClockJumpDetector d;
  EXPECT_FALSE(d.check(1000.0, 5.0));   // first reading sets the baseline
  EXPECT_FALSE(d.check(1001.0, 6.0));   // both moved together
  EXPECT_FALSE(d.check(1003.5, 7.0));   // 1.5 s of disagreement: drift, not a jump
  EXPECT_TRUE(d.check(4600.0, 8.0));    // set forward an hour
  EXPECT_FALSE(d.check(4601.0, 9.0));
  EXPECT_TRUE(d.check(1000.0, 10.0));   // and back
  // checkSystemClocks reads the real clocks. The first call only sets the baseline, and an
  // immediate second reading must not report a jump.
  WallClockJumpDetector system;
  EXPECT_FALSE(system.checkSystemClocks());  // first reading of the real clocks
  EXPECT_FALSE(system.checkSystemClocks());
}

}  // namespace
}  // namespace cb::app
