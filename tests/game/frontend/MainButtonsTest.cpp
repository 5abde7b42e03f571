// The main buttons: the start alerts and their chain, the settings fan, the
// sound toggle, the mode buttons through the touch path, the social links,
// and the skewer.
#include <cmath>

#include "engine/touch/CCTouchDispatcher.h"
#include "game/frontend/TrovLounge.h"
#include "game/frontend/TrovMainButtons.h"
#include "platform/services/Folders.h"
#include "platform/services/Localization.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {
namespace {

// Used by Near, which compares each axis separately against this tolerance.
constexpr float kPositionTolerance = 1.0f;  // eased moves may end a fraction of a frame early

class MainButtonsTest : public FrontendTest {
 protected:
  // Mode 0 makes the hub open on the main buttons.
  TrovMainButtons* openButtons() {
    game()->gameMode = 0;
    openHub();
    return panel<TrovMainButtons>();
  }
  // The start alerts on the panel, bottom to top, by tag.
  std::vector<int> alertTags(TrovMainButtons* b) {
    std::vector<int> tags;
    for (Object* o : *b->children())
      if (auto* a = dynamic_cast<TrovAlertLayer*>(o)) tags.push_back(a->tag());
    return tags;
  }
  // The last alert among the children is the one on top.
  TrovAlertLayer* topAlert(TrovMainButtons* b) {
    TrovAlertLayer* top = nullptr;
    for (Object* o : *b->children())
      if (auto* a = dynamic_cast<TrovAlertLayer*>(o)) top = a;
    return top;
  }
  // The rewardSend flag of story 8 is what turns the extended stories on in these tests.
  void enableExtendedStories() { story()->story[8].rewardSend = true; }
  void clearAllStories() {
    // Setting rewardGolds on every main story counts as all of them being cleared.
    for (size_t i = 0; i < kTrovMainStoryCount; ++i) story()->story[i].rewardGolds = true;
  }
};

// Passes only when both x and y are within the tolerance; on failure it prints both points.
testing::AssertionResult Near(CGPoint actual, CGPoint expected) {
  if (std::fabs(actual.x - expected.x) <= kPositionTolerance && std::fabs(actual.y - expected.y) <= kPositionTolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not near (" << expected.x << ", "
                                     << expected.y << ")";
}

TEST_F(MainButtonsTest, StartAlertsFollowTheirFlags) {
  struct Row {
    const char* name;
    bool infinityEnabled, infinityOpenAlert, bossAlertSeen, starAlertSeen;
    bool extended, allCleared;
    std::vector<int> alerts;  // bottom to top
    bool unlocksExtendedOne;
  };
  // Tags are 3 for infinity, 4 for boss and 5 for star. When infinity is enabled only its alert is
  // considered, even with extended stories on and all stories cleared. The star alert needs both
  // extended stories and every story cleared.
  const Row rows[] = {
      {"nothing unlocked", false, false, false, false, false, false, {}, false},
      {"infinity unlocked, first visit", true, false, false, false, true, true, {3}, false},
      {"infinity unlocked, alert seen: boss and star alerts are not considered",
       true,
       true,
       false,
       false,
       true,
       true,
       {},
       false},
      {"extended stories, first visit", false, false, false, false, true, false, {4}, true},
      {"extended stories and every story cleared", false, false, false, false, true, true, {4, 5}, true},
      {"boss alert seen, every story cleared", false, false, true, false, true, true, {5}, false},
      {"both seen", false, false, true, true, true, true, {}, false},
      {"stories cleared but extended stories off", false, false, false, false, false, true, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovDataManager::dm()->reset();
    game()->infinity.enabled = row.infinityEnabled;
    game()->infinity.openAlert = row.infinityOpenAlert;
    game()->didSeenBossAlert = row.bossAlertSeen;
    game()->didSeenStarAlert = row.starAlertSeen;
    if (row.extended) enableExtendedStories();
    if (row.allCleared) clearAllStories();
    TrovMainButtons* b = openButtons();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(alertTags(b), row.alerts);
    // Each flag is set as its alert shows, and stays set.
    EXPECT_EQ(game()->infinity.openAlert, row.infinityOpenAlert || row.infinityEnabled);
    // These flags are checked only without infinity, because with infinity enabled the boss and
    // star alerts are never considered.
    if (!row.infinityEnabled) {
      EXPECT_EQ(game()->didSeenBossAlert, row.bossAlertSeen || row.extended);
      EXPECT_EQ(game()->didSeenStarAlert, row.starAlertSeen || (row.extended && row.allCleared));
    }
    // Every story's extended stage 1 is unlocked only when the boss alert appears on this visit,
    // not when it was seen before.
    for (size_t i = 0; i < kTrovStoryCount; ++i)
      EXPECT_EQ(story()->story[i].exStory[1].isUnlock, row.unlocksExtendedOne);
    // While an alert is up the panel's touches are off.
    EXPECT_EQ(b->mIsTouchBlocked(), !row.alerts.empty());
    EXPECT_EQ(b->mSetting()->mIsTouchBlocked(), !row.alerts.empty());
  }
}

TEST_F(MainButtonsTest, TheReviewAlertFollowsUnlockAlertsUntilConfirmed) {
  struct Row {
    const char* name;
    int first;  // the unlock alert dismissed
    bool reviewWritten;
    bool reviewFollows;
  };
  // Review alert tag 6 follows the boss alert even when a review was already written; after the
  // infinity alert it shows only while no review has been written.
  const Row rows[] = {
      {"infinity alert, no review yet", 3, false, true},
      {"infinity alert, review written", 3, true, false},
      {"boss alert, no review yet", 4, false, true},
      {"boss alert, review written: asks again", 4, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovDataManager::dm()->reset();
    game()->didReviewWritten = row.reviewWritten;
    if (row.first == 3) game()->infinity.enabled = true;
    else enableExtendedStories();
    TrovMainButtons* b = openButtons();
    ASSERT_EQ(alertTags(b), std::vector<int>{row.first});
    b->clickedButtonFromTrovAlertLayer(topAlert(b), TrovAlertLayer::kYes);
    if (row.reviewFollows) {
      EXPECT_EQ(alertTags(b), std::vector<int>{6});
      EXPECT_TRUE(b->mIsTouchBlocked());
    } else {
      EXPECT_TRUE(alertTags(b).empty());
      EXPECT_FALSE(b->mIsTouchBlocked());
    }
  }
}

TEST_F(MainButtonsTest, ConfirmingTheReviewOpensTheReviewPageOnce) {
  enableExtendedStories();
  TrovMainButtons* b = openButtons();
  // Confirming the boss alert brings up the review alert (tag 6).
  b->clickedButtonFromTrovAlertLayer(topAlert(b), TrovAlertLayer::kYes);  // boss alert
  // Cancelling leaves the flag, so the next unlock asks again.
  b->clickedButtonFromTrovAlertLayer(topAlert(b), TrovAlertLayer::kNo);
  EXPECT_FALSE(game()->didReviewWritten);
  EXPECT_TRUE(openedLinks().empty());
  EXPECT_FALSE(b->mIsTouchBlocked());
  // Called directly to bring the review alert back after it was cancelled.
  b->createReviewAlert();
  b->clickedButtonFromTrovAlertLayer(topAlert(b), TrovAlertLayer::kYes);
  EXPECT_TRUE(game()->didReviewWritten);
  ASSERT_EQ(openedLinks().size(), 1u);
  // Confirming records the review and opens exactly one link, with an https scheme.
  EXPECT_EQ(TrovLinks::schemeOf(openedLinks()[0]), "https");
  EXPECT_FALSE(b->mIsTouchBlocked());
  EXPECT_TRUE(alertTags(b).empty());
}

TEST_F(MainButtonsTest, TheSettingsFanOpensAndClosesToItsSlots) {
  TrovMainButtons* b = openButtons();
  // Buttons are built when the panel opens, so the panel is reopened after the install for the
  // messenger button to exist.
  installApp("natterlink");  // the messenger is installed: rebuild
  b = openButtons();
  ASSERT_NE(b->mNatter(), nullptr);
  EXPECT_EQ(b->mWeibo(), nullptr);
  TrovRoundButton* fan[] = {b->mNatter(), b->mFacebook(), b->mTwitter(), b->mSound(), b->mHelp(), b->mInfo()};
  // While the fan is closed, every fan button sits at the settings button's spot (30, 28).
  for (TrovRoundButton* f : fan) EXPECT_TRUE(Near(f->position(), {30, 28}));
  b->enabledSettings();
  EXPECT_TRUE(b->mDidSettingEnabled());
  // Half way (0.1 s): the one-step buttons are in their slots; the others
  // move together 50 points a step, the messenger, Facebook and Twitter in
  // their second step.
  frames(6);
  EXPECT_TRUE(Near(b->mSound()->position(), {30, 78}));
  EXPECT_TRUE(Near(b->mHelp()->position(), {80, 28}));
  // The messenger, Facebook and Twitter still share a y-coordinate in their second step, between
  // 78 and 128, while info has moved along x by the same amount.
  const float y = b->mNatter()->position().y;
  EXPECT_GT(y, 78);
  EXPECT_LE(y, 128 + kPositionTolerance);
  EXPECT_FLOAT_EQ(b->mFacebook()->position().y, y);
  EXPECT_FLOAT_EQ(b->mTwitter()->position().y, y);
  EXPECT_FLOAT_EQ(b->mInfo()->position().x, 30 + (y - 28));
  frames(8);
  // The slots are 50 points apart. The messenger ends 4 steps up at 228, Facebook 3 steps up at
  // 178, Twitter 2 steps up at 128, and info 2 steps right at 130.
  const CGPoint open[] = {{30, 228}, {30, 178}, {30, 128}, {30, 78}, {80, 28}, {130, 28}};
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(Near(fan[i]->position(), open[i])) << i;
  EXPECT_TRUE(Near(b->mSetting()->position(), {30, 28}));
  // A second call toggles the fan closed, and every button returns to (30, 28).
  b->enabledSettings();
  EXPECT_FALSE(b->mDidSettingEnabled());
  frames(8);
  for (TrovRoundButton* f : fan) EXPECT_TRUE(Near(f->position(), {30, 28}));
}

TEST_F(MainButtonsTest, TouchesAreIgnoredWhileTheFanMoves) {
  TrovMainButtons* b = openButtons();
  CCSprite* arcade = static_cast<CCSprite*>(b->mMainButtons()->objectAtIndex(TrovMainButtons::kArcadeButton));
  const CGPoint arcadeAt = onScreen(arcade);
  b->enabledSettings();
  // Within the 0.1 s lock a tap on the arcade button does nothing.
  tap(arcadeAt, 1);
  EXPECT_EQ(panel<TrovMainButtons>(), b);
  EXPECT_EQ(game()->gameMode, 0u);
  // Eight frames is past the lock, so the same tap now opens the lounge in mode 4.
  frames(8);
  tap(arcadeAt);
  EXPECT_NE(panel<TrovLounge>(), nullptr);
  EXPECT_EQ(game()->gameMode, 4u);
  // Closing locks for 0.2 s.
  TrovMainButtons* again = openButtons();
  again->enabledSettings();
  // Ten frames lets the fan open fully before it is closed.
  frames(10);
  again->enabledSettings();
  frames(6);  // 0.1 s of the 0.2 s
  tap(onScreen(static_cast<CCNode*>(again->mMainButtons()->objectAtIndex(TrovMainButtons::kArcadeButton))), 1);
  EXPECT_EQ(panel<TrovMainButtons>(), again);
  frames(10);
  // Once the 0.2 s closing lock is over, the dispatcher sends events again.
  EXPECT_TRUE(director_->touchDispatcher()->dispatchEvents());
}

TEST_F(MainButtonsTest, TheSoundButtonTogglesTheSavedVolume) {
  game()->volumn = 0;
  TrovMainButtons* b = openButtons();
  // A saved volume of 0 shows the sound-off icon when the panel opens.
  EXPECT_TRUE(b->mSoundOffIcon()->visible());
  b->enabledSettings();
  // Fourteen frames brings the sound button to its open slot before its screen position is taken.
  frames(14);
  const CGPoint sound = onScreen(b->mSound());
  tap(sound);
  // Each tap switches the volume between 0 and 1 and updates the icon to match.
  EXPECT_EQ(game()->volumn, 1.0f);
  EXPECT_FALSE(b->mSoundOffIcon()->visible());
  tap(sound);
  EXPECT_EQ(game()->volumn, 0.0f);
  EXPECT_TRUE(b->mSoundOffIcon()->visible());
  // Kept on disk without waiting for the game to be left.
  TrovDataManager::dm()->waitForBackgroundSaves();
  // A separate manager reads the library folder from disk, which shows the value was written and
  // is not only held in memory.
  AutoreleasePool pool;
  EXPECT_EQ(TrovDataManager::managerWithFolder(Folders::library())->gameData()->volumn, 0.0f);
}

TEST_F(MainButtonsTest, ModeButtonsThroughTheTouchPath) {
  struct Row {
    unsigned button;
    bool infinityEnabled;
    uint32_t mode;  // after the tap; 0: nothing happened
  };
  // A bare panel is registered under the story panel's name so the story button has something to
  // open; it is unregistered at the end of the test.
  TrovMain::registerPanel("TrovStory", [](TrovMain*) { return TrovLayer::node(); });
  // Story sets mode 3, arcade 4 and infinity 5. The infinity button does nothing while infinity is
  // disabled.
  const Row rows[] = {{TrovMainButtons::kStoryButton, false, 3},
                      {TrovMainButtons::kArcadeButton, false, 4},
                      {TrovMainButtons::kInfinityButton, true, 5},
                      {TrovMainButtons::kInfinityButton, false, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    TrovDataManager::dm()->reset();
    game()->infinity.enabled = row.infinityEnabled;
    // openAlert is set so that no infinity alert blocks touches when the panel opens.
    game()->infinity.openAlert = true;
    TrovMainButtons* b = openButtons();
    auto* s = static_cast<CCSprite*>(b->mMainButtons()->objectAtIndex(row.button));
    tap(onScreen(s));
    EXPECT_EQ(game()->gameMode, row.mode);
    // The panel is replaced whenever a mode is chosen, and stays the same only when nothing
    // happened.
    EXPECT_EQ(panel<TrovMainButtons>() == b, row.mode == 0);
  }
  TrovMain::unregisterPanel("TrovStory");
}

TEST_F(MainButtonsTest, ADragOffAModeButtonDoesNotChooseIt) {
  TrovMainButtons* b = openButtons();
  auto* arcade = static_cast<CCSprite*>(b->mMainButtons()->objectAtIndex(TrovMainButtons::kArcadeButton));
  const CGPoint at = onScreen(arcade);
  TouchScript s;
  // The finger goes down on the button but is lifted 200 points to the left, so the release falls
  // outside it.
  s.down(0, 1, at).move(1, 1, {at.x - 200, at.y}).up(2, 1, {at.x - 200, at.y});
  s.play(director_->view(), 3, [&] { frames(1); });
  EXPECT_EQ(panel<TrovMainButtons>(), b);
  EXPECT_EQ(game()->gameMode, 0u);
}

TEST_F(MainButtonsTest, SocialButtonsOpenTheirWebPagesOnly) {
  installApp("natterlink");
  std::string natter;
  TrovLinks::setNatterSender([&](const std::string& message, const std::string& url) {
    natter = message + "|" + url;
    return true;
  });
  TrovMainButtons* b = openButtons();
  b->clickedButtonFromTrovRoundButton(b->mTwitter());
  b->clickedButtonFromTrovRoundButton(b->mFacebook());
  b->clickedButtonFromTrovRoundButton(b->mNatter());
  // Twitter and Facebook open web pages, in the order they were tapped. The messenger goes through
  // the sender, so only two links are opened.
  ASSERT_EQ(openedLinks().size(), 2u);
  EXPECT_EQ(openedLinks()[0], "https://twitter.com/cinderbramble");
  EXPECT_EQ(openedLinks()[1], "https://www.facebook.com/cinderbramble");
  EXPECT_NE(natter.find("https://"), std::string::npos);
  // With the Facebook application's scheme registered, its own link.
  installApp("fb");
  b->clickedButtonFromTrovRoundButton(b->mFacebook());
  ASSERT_EQ(appLinks_.size(), 1u);
  EXPECT_EQ(appLinks_.back(), "fb://profile/cinderbramble");
  EXPECT_EQ(openedLinks().size(), 2u);
  TrovLinks::setNatterSender(nullptr);
}

TEST_F(MainButtonsTest, TheMessengerSendsAnEmptyMessageWhenTheTableHasNone) {
  // The destructor restores the string table when the test leaves, even after a failed assertion.
  struct Reload {
    ~Reload() { StringTable::reloadMain(); }
  } reload;
  installApp("natterlink");
  std::vector<std::string> messages;
  TrovLinks::setNatterSender([&](const std::string& message, const std::string&) {
    messages.push_back(message);
    return true;
  });
  TrovMainButtons* b = openButtons();
  ASSERT_NE(b->mNatter(), nullptr);
  // With no NatterMessage entry in the table, the message sent is empty.
  b->clickedButtonFromTrovRoundButton(b->mNatter());
  ASSERT_TRUE(StringTable::main().loadText("\"NatterMessage\" = \"Fly with me\";"));
  b->clickedButtonFromTrovRoundButton(b->mNatter());
  EXPECT_EQ(messages, (std::vector<std::string>{"", "Fly with me"}));
  TrovLinks::setNatterSender(nullptr);
}

// With the debug overlay on, the mode buttons' touch areas are outlined in white.
TEST_F(MainButtonsTest, TheDebugOverlayOutlinesTheModeButtons) {
  // Infinity is enabled so all three mode buttons are visible, which the loop asserts.
  game()->infinity.enabled = true;
  TrovMainButtons* b = openButtons();
  ASSERT_NE(b, nullptr);
  frames(60);
  std::vector<CGPoint> probes;
  for (unsigned i = 0; i < 3; ++i) {
    auto* s = static_cast<CCSprite*>(b->mMainButtons()->objectAtIndex(i));
    ASSERT_TRUE(s->visible());
    const CGRect box = s->boundingBox();
    // Two probes per button, at the middle of its left edge and the middle of its bottom edge,
    // converted to world space.
    probes.push_back(b->convertToWorldSpace(CGPointMake(box.origin.x, CGRectGetMidY(box))));
    probes.push_back(b->convertToWorldSpace(CGPointMake(CGRectGetMidX(box), box.origin.y)));
  }
  expectDebugOutlinesAt(probes, [&] { b->addDebugDraw(); });
}

TEST_F(MainButtonsTest, ConfiguredLinksMustBeWebAddresses) {
  struct Row {
    const char* url;
    bool opened;
  };
  // Only http and https, in any letter case, with a non-empty host and no spaces or control
  // characters, are opened.
  const Row rows[] = {{"https://twitter.com/maker", true},
                      {"http://example.org/page?x=1", true},
                      {"HTTPS://EXAMPLE.ORG", true},
                      {"file:///etc/passwd", false},
                      {"javascript:alert(1)", false},
                      {"https://", false},
                      {"https:///path", false},
                      {"https://a b", false},
                      {"https://x.org/;rm -rf ~\n", false},
                      {"ftp://example.org", false},
                      {"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    // Reset each row, so the count covers only this row's link.
    ui::LinkOpener::shared().reset();
    EXPECT_EQ(TrovLinks::openWebLink(row.url), row.opened);
    EXPECT_EQ(openedLinks().size(), row.opened ? 1u : 0u);
  }
}

TEST_F(MainButtonsTest, TheMessengerButtonFollowsLanguageAndScheme) {
  struct Row {
    const char* language;
    bool natterInstalled;
    bool weibo, natter;
  };
  // The zh languages, simplified and traditional, show Weibo whether or not the messenger is
  // installed. Other languages show the messenger only when it is installed.
  const Row rows[] = {{"zh_CN.UTF-8", true, true, false},   {"zh-Hant", false, true, false},
                      {"zh_TW.UTF-8", true, true, false},   {"en_GB.UTF-8", true, false, true},
                      {"en_US.UTF-8", false, false, false}, {"fr", false, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    settings_->set(settings::kPreferredLanguage.name, std::string(row.language));
    // Unregistered so that the previous row's install does not carry over.
    ui::LinkOpener::shared().unregisterScheme("natterlink");
    if (row.natterInstalled) installApp("natterlink");
    TrovMainButtons* b = openButtons();
    EXPECT_EQ(b->mWeibo() != nullptr, row.weibo);
    EXPECT_EQ(b->mNatter() != nullptr, row.natter);
  }
}

TEST_F(MainButtonsTest, TheSkewerStacksIngredientsUnderItsTopPiece) {
  struct Row {
    const char* name;
    std::vector<int32_t> stacked;  // oldest first
    int32_t height;
    float topY;         // the top piece
    const char* label;  // nullptr: no label
  };
  // With nothing stacked, the top piece sits at -5 above five wing sprites. Otherwise it sits one
  // margin above the last ingredient: index 3 gives -20 + 34 = 14, and nine pieces give -20 + 240
  // + 32 = 252.
  const Row rows[] = {
      {"nothing stacked", {}, 0, -5, nullptr},
      {"one ingredient", {3}, 12, -20 + 34, "12ft"},
      // Nine stand 8 x 30 above the first; index 7 on top leaves 32 points.
      {"nine ingredients", {0, 1, 2, 3, 4, 5, 6, 8, 7}, 1234567, -20 + 240 + 32, "1,234,567ft"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovDataManager::dm()->reset();
    game()->skewer.filledCount = static_cast<int32_t>(row.stacked.size());
    game()->skewer.height = row.height;
    // The buffer holds ingredient indices, oldest first, matching the stacked list.
    for (size_t i = 0; i < row.stacked.size(); ++i) game()->skewer.buffer[i] = row.stacked[i];
    TrovMainButtons* b = openButtons();
    TrovMainSkewer* skewer = b->skewer();
    ASSERT_NE(skewer, nullptr);
    EXPECT_EQ(skewer->position().x, 130);
    ASSERT_NE(skewer->topPiece(), nullptr);
    EXPECT_EQ(skewer->topPiece()->position().y, row.topY);
    int ingredients = 0, wings = 0;
    for (Object* o : *skewer->children()) {
      auto* s = dynamic_cast<CCSprite*>(o);
      // Skips non-sprites, the top piece and labels, so only stacked pieces are counted.
      if (!s || s == skewer->topPiece() || dynamic_cast<TrovShadowLabel*>(o)) continue;
      // Ingredients are fully opaque; any other opacity is counted as a wing.
      if (s->opacity() == 255) {
        // Each ingredient sits 30 points above the previous one, starting at -20.
        EXPECT_EQ(s->position().y, -20 + 30 * ingredients) << ingredients;
        ++ingredients;
      } else {
        ++wings;
      }
    }
    EXPECT_EQ(ingredients, static_cast<int>(row.stacked.size()));
    EXPECT_EQ(wings, row.stacked.empty() ? 5 : 0);
    if (row.label) {
      ASSERT_NE(skewer->heightLabel(), nullptr);
      EXPECT_EQ(skewer->heightLabel()->string(), row.label);
      // The label sits 39 points above the top piece; for one ingredient this is 14 + 39 = 53.
      EXPECT_EQ(skewer->heightLabel()->position().y, row.topY + 39);
    } else {
      EXPECT_EQ(skewer->heightLabel(), nullptr);
    }
  }
}

TEST_F(MainButtonsTest, TheSkewerMarginTable) {
  // Indices 9 and 10 have no margin.
  const float margins[] = {34, 33, 34, 34, 35, 34, 34, 32, 34, 0, 0};
  for (unsigned i = 0; i < 11; ++i) EXPECT_EQ(TrovMainSkewer::treeMarginAtIngredientIndex(i), margins[i]) << i;
}

TEST_F(MainButtonsTest, TheRowOfRoundButtonsKeepsToTheRightEdge) {
  TrovMainButtons* b = openButtons();
  // The round buttons sit on y = 28, 60 points apart: 270, 330, 390, 450.
  EXPECT_TRUE(Near(b->mStore()->position(), {270, 28}));
  EXPECT_TRUE(Near(b->mLeader()->position(), {330, 28}));
  EXPECT_TRUE(Near(b->mAchievement()->position(), {390, 28}));
  EXPECT_TRUE(Near(b->mTrailer()->position(), {450, 28}));
  // The infinity button stands beside the story button, hidden until unlocked.
  auto* infinity = static_cast<CCSprite*>(b->mMainButtons()->objectAtIndex(TrovMainButtons::kInfinityButton));
  // This point is (440, 232). The button is hidden because infinity is not enabled in the default
  // data.
  EXPECT_TRUE(Near(infinity->position(), {480 - 152 + 112, 240 - 8}));
  EXPECT_FALSE(infinity->visible());
}

TEST_F(MainButtonsTest, LeaderboardAndAchievementButtonsPostTheirNotifications) {
  std::vector<std::string> posted;
  NotificationCenter& nc = NotificationCenter::defaultCenter();
  uint64_t a = nc.addObserver("Noti_Leaderboard", nullptr, [&](Notification*) { posted.push_back("leader"); });
  uint64_t c = nc.addObserver("Noti_Achievement", nullptr, [&](Notification*) { posted.push_back("achievement"); });
  TrovMainButtons* b = openButtons();
  tap(onScreen(b->mLeader()));
  tap(onScreen(b->mAchievement()));
  // The observers are removed before the check so their callbacks, which capture posted, cannot
  // outlive it.
  nc.removeObserverToken(a);
  nc.removeObserverToken(c);
  EXPECT_EQ(posted, (std::vector<std::string>{"leader", "achievement"}));
}

}  // namespace
}  // namespace cb::test
