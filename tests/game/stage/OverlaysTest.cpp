// The pause, fail and success overlays over a run: what each books in the
// save data when it opens, the count-ups frame by frame, the one-touch skip,
// the sound switch and what every button tells the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/AppController.h"
#include "game/foundation/TrovServices.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/world/TrovGameUIFail.h"
#include "game/world/TrovGameUIPause.h"
#include "game/world/TrovGameUISuccess.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Random.h"
#include "platform/services/Folders.h"
#include "engine/files/CCFileUtils.h"
#include "engine/render/CCLabelBMFont.h"
#include "platform/foundation/ResourceBundle.h"
#include "tests/engine/render/LabelSupport.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/game/foundation/RecordingSound.h"
#include "tests/game/world/WorldFixture.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// Overlay layout is checked against a 480 × 320 screen.
constexpr float kOverlayW = 480, kOverlayH = 320;
// The tree the success tests land on: its top at y 200, so the rungs of the
// ladder sit at 208.3 + 16.7 i.
const CGRect kTree = CGRectMake(200, 0, 10, 200);

// The number font: every glyph 8 x 16 pixels, 10 apart.
constexpr int kGlyphAdvance = 10;

// Music pauses reach no audio device in these tests.
class QuietSoundFacade : public test::RecordingSoundFacade {
 public:
  QuietSoundFacade() : RecordingSoundFacade(false) {}
  // Records the pause only when a log is attached and does not call the base facade.
  void pauseBackgroundMusic() override {
    if (log) log->push_back({"pauseMusic", "", 0});
  }
};

// Writes a bitmap font of 17 glyphs, 12 to a row, 10 apart and 20 between rows. Each char id is
// the character's byte value. For example 'x', at index 13, lands at x (13 % 12) × 10 = 10 and y
// (13 / 12) × 20 = 20.
void writeNumberFont(const test::TempDir& dir) {
  const std::string chars = " 0123456789,+xftm";
  std::string fnt = test::fntText(20, "NougatBMFont.png", {});
  std::string lines;
  for (size_t i = 0; i < chars.size(); ++i) {
    const int x = static_cast<int>(i % 12) * kGlyphAdvance, y = static_cast<int>(i / 12) * 20;
    lines += "char id=" + std::to_string(static_cast<unsigned char>(chars[i])) + " x=" + std::to_string(x) +
             " y=" + std::to_string(y) +
             " width=8 height=16 xoffset=1 yoffset=2 xadvance=" + std::to_string(kGlyphAdvance) + " page=0 chnl=0\n";
  }
  // The char lines go in right before the kernings block of the generated text.
  fnt.insert(fnt.find("kernings"), lines);
  dir.write("res/NougatBMFont.fnt", fnt);
  // A plain white 128 × 128 RGBA page backs all the glyphs.
  ASSERT_TRUE(test::writePNG(dir.file("res/NougatBMFont.png"), 128, 128, PNG_FORMAT_RGBA,
                             std::vector<uint8_t>(128 * 128 * 4, 255)));
}

class OverlaysTest : public test::GameTest,
                     public TrovGameUIPauseDelegate,
                     public TrovGameUIFailDelegate,
                     public TrovGameUISuccessDelegate {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    GameTest::SetUp();
    Folders::setDataDirectory(dir_.file("data"));
    TrovDataManager::prepare();
    float x = 0;
    for (const char* f :
         {"Btn_Round.png", "Btn_Icon_Sound.png", "Btn_Icon_Play.png", "Btn_Icon_Refresh.png", "Btn_Icon_X.png",
          "Btn_Icon_Help.png", "Btn_Icon_Guide.png", "Btn_Icon_Sound_Off.png", "GoldTemplate.png", "Cloud_Body0.png",
          "SkewerTree.png", "HeightLine.png", "Hand_Tap.png", "Hand_UnTap.png"}) {
      test::addFrame(f, CGSizeMake(20, 20), CGPointMake(x, 0));
      x += 20;
    }
    test::makeFrames("Ingredient%d.png", 0, 8, CGSizeMake(36, 36));
    // Quitting to the main menu builds this scene, so mainMenus_ counts how often an overlay left
    // the run.
    TrovSceneRegistry::registerScene("TrovMain", [this] {
      ++mainMenus_;
      return CCScene::node();
    });
    std::filesystem::create_directories(dir_.file("res"));
    writeNumberFont(dir_);
    // The resource bundle points at the temporary res folder so the written font is found. Purging
    // drops entries resolved against the earlier bundle.
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::bundleWithPath(dir_.file("res")));
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    auto facade = std::make_unique<QuietSoundFacade>();
    // The raw pointer is kept before ownership moves into the sound manager.
    sound_ = facade.get();
    sound_->log = &log_;
    TrovSoundManager::prepare(std::move(facade))->preloadMusic("Game.mp3", TrovSoundManager::kMusic);
    dm_ = TrovDataManager::dm();
    game_ = dm_->gameData();
    temp_ = dm_->tempData();
    // Volume starts on, so the pause switch tests begin from the sound being on.
    game_->volumn = 1.0f;
  }
  void TearDown() override {
    services_.clear();
    TrovSceneRegistry::clear();
    CCLabelBMFont::purgeCachedData();
    // Restores the main bundle and purges again, so later tests do not resolve files in this
    // test's folder.
    CCFileUtils::sharedFileUtils()->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    Folders::setDataDirectory("");
    GameTest::TearDown();
  }

  // Each delegate callback only records its name, so tests can check which buttons reached the
  // game and in what order.
  void resumeFromTrovGameUIPause(TrovGameUIPause*) override { calls_.push_back("resume"); }
  void refreshFromTrovGameUIPause(TrovGameUIPause*) override { calls_.push_back("refresh"); }
  void retryFromTrovGameUIFail(TrovGameUIFail*) override { calls_.push_back("retry"); }
  void playFromTrovGameUISuccess(TrovGameUISuccess*) override { calls_.push_back("play"); }

  // A button pressed as a finished tap reports it.
  static void press(TrovRoundButton* b) {
    ASSERT_NE(b, nullptr);
    // Calls the button's delegate directly, as a finished tap would, without going through touch
    // handling.
    b->delegate()->clickedButtonFromTrovRoundButton(b);
  }
  // A touch on the empty top of the screen, away from every button.
  void touchBackground() {
    // (240, 260) lies clear of every button the overlays place.
    tap(CGPointMake(kOverlayW / 2, kOverlayH - 60), CGPointMake(kOverlayW / 2, kOverlayH - 60));
  }

  size_t played(const std::string& file) const {
    size_t n = 0;
    // Counts the "play" entries for one file.
    for (const std::string& f : test::filesOf(log_, "play")) n += f == file;
    return n;
  }
  size_t calls(const std::string& what) const {
    size_t n = 0;
    // Counts log entries of any kind, such as "stop" or "pauseMusic".
    for (const test::SoundCall& c : log_) n += c.what == what;
    return n;
  }

  TrovGameUIFail* openFail(unsigned items) {
    TrovGameUIFail* f = TrovGameUIFail::failWithAcquiredItem(items);
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    f->setDelegate(this);
    // The overlay is put on the scene at z 10 so stepped frames and taps reach it.
    scene_->addChild(f, 10);
    return f;
  }
  TrovGameUIPause* openPause() {
    TrovGameUIPause* p = TrovGameUIPause::node();
    if (!p) return nullptr;
    p->setDelegate(this);
    scene_->addChild(p, 10);
    return p;
  }
  TrovGameUISuccess* openSuccess(float wingsHeight, unsigned items) {
    TrovGameUISuccess* s = TrovGameUISuccess::successWithWingsHeight(wingsHeight, items, kTree);
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    s->setDelegate(this);
    scene_->addChild(s, 10);
    return s;
  }

  // Every shadow-label text among the overlay's children.
  static std::vector<std::string> texts(CCNode* node) {
    std::vector<std::string> out;
    if (CCArray* kids = node->children())
      for (unsigned i = 0; i < kids->count(); ++i)
        if (auto* l = dynamic_cast<TrovShadowLabel*>(kids->objectAtIndex(i))) out.push_back(l->string());
    return out;
  }
  static TrovShadowLabel* labelWithText(CCNode* node, const std::string& text) {
    // Searches direct children only and returns the first label whose text matches.
    if (CCArray* kids = node->children())
      for (unsigned i = 0; i < kids->count(); ++i)
        if (auto* l = dynamic_cast<TrovShadowLabel*>(kids->objectAtIndex(i)); l && l->string() == text) return l;
    return nullptr;
  }

  test::TempDir dir_{"cb-overlays"};
  std::vector<test::SoundCall> log_;
  test::RecordingSoundFacade* sound_ = nullptr;
  TrovDataManager* dm_ = nullptr;
  TrovGameData* game_ = nullptr;
  TrovTempData* temp_ = nullptr;
  // Names of delegate callbacks in the order they arrived.
  std::vector<std::string> calls_;
  int mainMenus_ = 0;
};

// ---- fail -------------------------------------------------------------------------

TEST_F(OverlaysTest, ArcadeFailBooksGoldStreaksAndLevel) {
  // In arcade a failure raises the fail count. The tenth in a row resets both streaks and lowers
  // the level by one, never below 1. A stored level 0 comes out as 1. Below ten, the success
  // streak is left as it was. Coins are credited before the count-up, which runs from the old
  // total to the new one.
  struct Row {
    const char* name;
    uint32_t gold, items;
    int failsBefore, winsBefore;
    uint32_t levelBefore;
    int failsAfter, winsAfter;
    uint32_t levelAfter;
  } rows[] = {
      {"first failure", 100, 25, 0, 2, 5, 1, 2, 5},
      {"ninth in a row", 0, 0, 8, 3, 5, 9, 3, 5},
      {"tenth lowers the level", 40, 7, 9, 4, 5, 0, 0, 4},
      {"tenth at level 1 stays at 1", 40, 7, 9, 4, 1, 0, 0, 1},
      {"tenth at an unrepaired level 0 gives 1", 0, 1, 9, 0, 0, 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    game_->gameMode = kTrovGameModeArcade;
    game_->gold = r.gold;
    game_->level = r.levelBefore;
    temp_->arcadeFailCount = r.failsBefore;
    temp_->arcadeSuccessCount = r.winsBefore;
    TrovGameUIFail* f = TrovGameUIFail::failWithAcquiredItem(r.items);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(game_->gold, r.gold + r.items) << "credited before the count";
    EXPECT_EQ(f->mCountingCurrentItem(), r.gold);
    EXPECT_EQ(f->mCountingMaxItem(), r.gold + r.items);
    EXPECT_EQ(temp_->arcadeFailCount, r.failsAfter);
    EXPECT_EQ(temp_->arcadeSuccessCount, r.winsAfter);
    EXPECT_EQ(game_->level, r.levelAfter);
    EXPECT_TRUE(f->mItemCountingLabel()->visible());
    EXPECT_TRUE(f->isTouchEnabled());
  }
}

// Thirty-five failures from level 2: the tenth drops it to 1, the twentieth and thirtieth keep it
// at 1, and the last five leave a fail count of 5.
TEST_F(OverlaysTest, RetriesFromTheExitNeverTakeTheLevelBelowOne) {
  game_->gameMode = kTrovGameModeArcade;
  game_->level = 2;
  for (int i = 0; i < 35; ++i) {
    AutoreleasePool pool;
    ASSERT_NE(TrovGameUIFail::failWithAcquiredItem(0), nullptr);
  }
  EXPECT_EQ(game_->level, 1u);
  EXPECT_EQ(temp_->arcadeFailCount, 5);
}

TEST_F(OverlaysTest, CountingTakesOneFramePerItemAndEndsQuietly) {
  const struct {
    unsigned items;
    const char* shown;  // 1000 + items, grouped
  } rows[] = {{1, "1,001"}, {45, "1,045"}, {240, "1,240"}};
  for (const auto& row : rows) {
    const unsigned items = row.items;
    SCOPED_TRACE(items);
    AutoreleasePool pool;
    log_.clear();
    game_->gameMode = kTrovGameModeArcade;
    game_->gold = 1000;
    TrovGameUIFail* f = openFail(items);
    // The count-up adds one coin per frame after the first. So 45 items reach 1045 after 46 frames
    // and show as "1,045".
    stepFrames(1);  // the first frame only starts the timer
    EXPECT_EQ(f->mCountingCurrentItem(), 1000u);
    stepFrames(static_cast<int>(items) - 1);
    EXPECT_EQ(f->mCountingCurrentItem(), 1000 + items - 1);
    EXPECT_TRUE(f->isTouchEnabled());
    stepFrames(1);
    EXPECT_EQ(f->mCountingCurrentItem(), 1000 + items);
    EXPECT_EQ(f->mItemCountingLabel()->string(), row.shown);
    EXPECT_FALSE(f->isTouchEnabled());
    // The coin sits 2 points right of the number.
    const CGRect box = f->mItemCountingLabel()->boundingBox();
    EXPECT_GT(box.size.width, 0);
    // With the label centred on its position, the coin sits at its right edge plus 2.
    EXPECT_FLOAT_EQ(f->mIcon()->position().x, f->mItemCountingLabel()->position().x + box.size.width / 2 + 2);
    EXPECT_FLOAT_EQ(f->mItemCountingLabel()->position().x, kOverlayW / 2 - 10) << "half the coin frame left of centre";
    EXPECT_EQ(played("Result_End.caf"), 0u) << "finishing by itself is silent";
    // One tick sound every 0.08 s of counting.
    EXPECT_NEAR(static_cast<double>(played("Result_Golds.caf")), (items - 1) / 60.0 / 0.08, 1.0);
    touchBackground();
    EXPECT_EQ(played("Result_End.caf"), 0u) << "touches are off after the count";
    // Removing each overlay keeps the next row's frames from driving it.
    f->removeFromParentAndCleanup(true);
  }
}

TEST_F(OverlaysTest, FailTouchSkipsToTheTotalOnce) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeArcade;
  game_->gold = 10;
  TrovGameUIFail* f = openFail(500);
  stepFrames(6);
  // Six frames are one starting frame plus five coins, so 10 + 5 = 15.
  EXPECT_EQ(f->mCountingCurrentItem(), 15u);
  touchBackground();
  // A touch jumps to 10 + 500 = 510 and plays the end sound. The repeat touch afterwards must
  // change nothing.
  EXPECT_EQ(f->mCountingCurrentItem(), 510u);
  EXPECT_EQ(f->mItemCountingLabel()->string(), "510");
  EXPECT_EQ(played("Result_End.caf"), 1u);
  touchBackground();
  stepFrames(3);
  EXPECT_EQ(played("Result_End.caf"), 1u);
  EXPECT_EQ(f->mCountingCurrentItem(), 510u);
}

TEST_F(OverlaysTest, QuittingMidCountKeepsTheGold) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeArcade;
  game_->gold = 300;
  TrovGameUIFail* f = openFail(900);
  stepFrames(10);
  // Quitting after ten frames must stop the running sound. Two frames later it must reach the main
  // menu with the full 300 + 900 already in the save.
  press(f->mQuitBtn());
  EXPECT_EQ(calls(std::string("stop")), 1u) << "the success jingle is stopped";
  stepFrames(2);
  EXPECT_EQ(mainMenus_, 1);
  EXPECT_EQ(game_->gold, 1200u);
}

TEST_F(OverlaysTest, FailButtonsReportOrPost) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeStory;
  // One earlier failure makes this the second, which brings the guide button under tag 19.
  temp_->failCountSinceGameLayer = 1;
  TrovGameUIFail* f = openFail(0);
  press(f->mRefreshBtn());
  EXPECT_EQ(calls_, std::vector<std::string>{"retry"});
  EXPECT_EQ(mainMenus_, 0);
  int guides = 0;
  uint64_t token = NotificationCenter::defaultCenter().addObserver(AppController::kShowFreeGuideNotification, nullptr,
                                                                   [&](Notification*) { ++guides; });
  auto* guide = dynamic_cast<TrovRoundButton*>(f->getChildByTag(19));
  ASSERT_NE(guide, nullptr);
  EXPECT_FLOAT_EQ(guide->position().x, kOverlayW - 40);
  EXPECT_FLOAT_EQ(guide->position().y, kOverlayH - 40);
  // The guide posts the free-guide notification instead of calling a delegate, so calls_ still
  // holds only "retry".
  press(guide);
  NotificationCenter::defaultCenter().removeObserverToken(token);
  EXPECT_EQ(guides, 1);
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(OverlaysTest, StoryGuideFromTheSecondFailure) {
  struct Row {
    const char* name;
    uint32_t story;
    int failsBefore;
    bool cleared;  // skewer past the mark and every main story cleared
    bool guide;
  } rows[] = {
      {"first failure", 2, 0, false, false},
      {"second failure", 2, 1, false, true},
      {"dragon story, not yet cleared", 8, 3, false, false},
      {"dragon story, cleared", 8, 3, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    game_->gameMode = kTrovGameModeStory;
    game_->gold = 77;
    dm_->storyData()->selectedIndex = r.story;
    // Story 8 shows the guide only when every main story has sent its reward and the skewer is
    // high enough. The other rows leave both unmet.
    for (size_t i = 0; i < kTrovMainStoryCount; ++i) dm_->storyData()->story[i].rewardSend = r.cleared;
    game_->skewer.height = r.cleared ? 1000000 : 0;
    temp_->failCountSinceGameLayer = r.failsBefore;
    TrovGameUIFail* f = TrovGameUIFail::failWithAcquiredItem(12);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getChildByTag(19) != nullptr, r.guide);
    EXPECT_EQ(temp_->failCountSinceGameLayer, r.failsBefore + 1);
    EXPECT_EQ(game_->gold, 77u) << "story runs keep no coins";
    EXPECT_FALSE(f->mItemCountingLabel()->visible());
    EXPECT_FALSE(f->isTouchEnabled());
    // Uncovering the overlay again keeps the count-up line hidden.
    auto* guide = dynamic_cast<TrovRoundButton*>(f->getChildByTag(19));
    // Hiding must also block touches on the refresh and guide buttons. Showing again must lift the
    // block without uncovering the count label, which story mode keeps hidden.
    f->hiddenAllObjects(true);
    EXPECT_FALSE(f->mRefreshBtn()->visible());
    EXPECT_TRUE(f->mRefreshBtn()->mIsTouchBlocked());
    if (guide) {
      EXPECT_TRUE(guide->mIsTouchBlocked()) << "a hidden guide button takes no touch";
    }
    f->hiddenAllObjects(false);
    EXPECT_TRUE(f->mRefreshBtn()->visible());
    EXPECT_FALSE(f->mRefreshBtn()->mIsTouchBlocked());
    if (guide) {
      EXPECT_FALSE(guide->mIsTouchBlocked());
    }
    EXPECT_FALSE(f->mItemCountingLabel()->visible());
  }
}

TEST_F(OverlaysTest, StoryTipAfterThreeFailuresWithExtendedStories) {
  AutoreleasePool pool;
  const std::string tip = "TIP: If you find it too hard to solve,\ntry other stories first.";
  game_->gameMode = kTrovGameModeStory;
  dm_->storyData()->selectedIndex = 1;
  // Reward of story 8 is what enables the extended stories this tip depends on.
  dm_->storyData()->story[8].rewardSend = true;  // extended stories on
  // Each failure raises the tip count, from 1 to 2 with no tip and then to 3 with the tip at y 22.
  temp_->storyTipCount = 1;
  EXPECT_EQ(labelWithText(TrovGameUIFail::failWithAcquiredItem(0), tip), nullptr);
  TrovGameUIFail* third = TrovGameUIFail::failWithAcquiredItem(0);
  EXPECT_EQ(temp_->storyTipCount, 3);
  TrovShadowLabel* l = labelWithText(third, tip);
  ASSERT_NE(l, nullptr);
  EXPECT_FLOAT_EQ(l->position().y, 22);
}

TEST_F(OverlaysTest, ArcadeTipFollowsTheRandomStream) {
  const std::string streak = "TIP: Every time you succeed in a row,\n      the Height Bonus multiple increases.";
  const std::string altitude = "TIP: The higher drop altitude onto the Skewer,\nthe greater Height Bonus multiple.";
  game_->gameMode = kTrovGameModeArcade;
  bool seen[4] = {};
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    AutoreleasePool pool;
    // Seeding twice lets the test draw the value the overlay will draw. 1 picks the streak tip, 0
    // the altitude tip, and 2 or 3 neither of these.
    seedRandom(seed);
    uint32_t r = TrovCommonUtil::randWithMinValue(0, 3);
    seen[r] = true;
    seedRandom(seed);
    TrovGameUIFail* f = TrovGameUIFail::failWithAcquiredItem(0);
    EXPECT_EQ(labelWithText(f, streak) != nullptr, r == 1) << seed;
    EXPECT_EQ(labelWithText(f, altitude) != nullptr, r == 0) << seed;
  }
  // Checks that the 24 seeds reached both tips and some other value.
  EXPECT_TRUE(seen[0] && seen[1] && (seen[2] || seen[3]));
}

TEST_F(OverlaysTest, InfinityFailShowsDistanceAndRecord) {
  // The run books the record before the overlay opens; only a longer run
  // than the record before it has broken it.
  struct Row {
    uint32_t distance, record;
    bool longerThanBefore, broken;
    const char* title;
    const char* subtitle;
  } rows[] = {{1234, 1234, true, true, "1,234m", "You have broken the record."},
              {1234, 1234, false, false, "1,234m", "Highest Record : 1,234m"},
              {900, 5000, false, false, "900m", "Highest Record : 5,000m"},
              {0, 0, false, false, "0m", "Highest Record : 0m"}};
  // Only a run longer than the previous record shows the broken-record line. In that case the
  // title turns yellow (blue 0), the subtitle pulses with one action, and the music is stopped for
  // the success sound. Infinity runs credit no coins.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.distance << (r.longerThanBefore ? " longer" : " not longer"));
    AutoreleasePool pool;
    log_.clear();
    game_->gameMode = kTrovGameModeInfinity;
    game_->gold = 5;
    temp_->infinityDistance = r.distance;
    temp_->infinityRecordBroken = r.longerThanBefore;
    game_->infinity.recordHigh = r.record;
    TrovGameUIFail* f = TrovGameUIFail::failWithAcquiredItem(40);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(game_->gold, 5u);
    TrovShadowLabel* t = labelWithText(f, r.title);
    ASSERT_NE(t, nullptr);
    const ccColor3B c = t->mUpperLabel()->color();
    EXPECT_EQ(c.b, r.broken ? 0 : 255) << "yellow title only for a record";
    TrovShadowLabel* s = labelWithText(f, r.subtitle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->numberOfRunningActions(), r.broken ? 1u : 0u) << "the record line pulses";
    EXPECT_EQ(calls("stopMusic"), r.broken ? 1u : 0u);
    EXPECT_EQ(played("Result_Success.caf"), r.broken ? 1u : 0u);
    EXPECT_FALSE(f->isTouchEnabled());
  }
}

TEST_F(OverlaysTest, EndingFailCountsCloudsFromZero) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeEnding;
  game_->gold = 50;
  TrovGameUIFail* f = openFail(30);
  // Ending runs count clouds from 0 rather than from the coin total, and leave the gold at 50.
  EXPECT_EQ(f->mCountingCurrentItem(), 0u);
  EXPECT_EQ(f->mCountingMaxItem(), 30u);
  EXPECT_EQ(game_->gold, 50u);
  // One starting frame plus 30 counted frames.
  stepFrames(31);
  EXPECT_EQ(f->mItemCountingLabel()->string(), "30");
  EXPECT_FALSE(f->isTouchEnabled());
}

// ---- pause ------------------------------------------------------------------------

TEST_F(OverlaysTest, PauseSoundSwitchWritesVolumnAndShowsTheMark) {
  // From each starting volume, three presses must flip the volume between 0 and 1. The off mark, a
  // child of the sound button, follows the volume, as does the effects volume.
  for (float start : {1.0f, 0.0f}) {
    SCOPED_TRACE(start);
    AutoreleasePool pool;
    game_->volumn = start;
    TrovGameUIPause* p = TrovGameUIPause::node();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->mSoundOffIcon(), nullptr);
    EXPECT_EQ(p->mSoundOffIcon()->visible(), start == 0.0f);
    EXPECT_EQ(p->mSoundOffIcon()->parent(), p->mSound());
    float expected = start;
    for (int i = 0; i < 3; ++i) {
      press(p->mSound());
      expected = expected == 0.0f ? 1.0f : 0.0f;
      EXPECT_EQ(game_->volumn, expected);
      EXPECT_EQ(p->mSoundOffIcon()->visible(), expected == 0.0f);
      EXPECT_EQ(sound_->effectsVolume == 0.0f, expected == 0.0f);
    }
  }
}

TEST_F(OverlaysTest, PauseButtonsCallTheDelegate) {
  AutoreleasePool pool;
  TrovGameUIPause* p = openPause();
  ASSERT_NE(p, nullptr);
  // Opening the pause pauses the music once.
  EXPECT_EQ(calls("pauseMusic"), 1u);
  // Tags are 10 for refresh, 9 for play and 12 for quit. Play and quit sit 90 either side of
  // centre, at 330 and 150, with help at 450 and sound at 400.
  EXPECT_EQ(p->mRefresh()->tag(), 10);
  EXPECT_EQ(p->mPlay()->tag(), 9);
  EXPECT_EQ(p->mQuit()->tag(), 12);
  EXPECT_FLOAT_EQ(p->mPlay()->position().x, kOverlayW / 2 + 90);
  EXPECT_FLOAT_EQ(p->mQuit()->position().x, kOverlayW / 2 - 90);
  EXPECT_FLOAT_EQ(p->mHelp()->position().x, kOverlayW - 30);
  EXPECT_FLOAT_EQ(p->mSound()->position().x, kOverlayW - 80);
  press(p->mPlay());
  press(p->mRefresh());
  EXPECT_EQ(calls_, (std::vector<std::string>{"resume", "refresh"}));
  // Only refreshing restarts the music. Resuming leaves it to the game.
  EXPECT_EQ(calls("playMusic"), 1u) << "restarting starts the music again";
  EXPECT_EQ(mainMenus_, 0);
  // Quit goes to the main menu two frames later without calling the delegate.
  press(p->mQuit());
  stepFrames(2);
  EXPECT_EQ(mainMenus_, 1);
  EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(OverlaysTest, HelpCoversThePauseUntilClosed) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeArcade;
  TrovGameUIPause* p = openPause();
  ASSERT_NE(p, nullptr);
  const unsigned before = p->children()->count();
  press(p->mHelp());
  ASSERT_EQ(p->children()->count(), before + 1);
  // Help is added as the newest child, with the pause as its delegate, which lets it return
  // control when closed.
  auto* help = dynamic_cast<TrovHelp*>(p->children()->lastObject());
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->visible());
  EXPECT_EQ(help->delegate(), p);
  for (TrovRoundButton* b : {p->mRefresh(), p->mPlay(), p->mQuit(), p->mSound(), p->mHelp()}) {
    EXPECT_FALSE(b->visible());
    EXPECT_TRUE(b->mIsTouchBlocked());
  }
  stepFrames(40);  // the hand starts tapping the left half
  auto* close = dynamic_cast<TrovRoundButton*>(help->getChildByTag(12));
  ASSERT_NE(close, nullptr);
  // Close button (tag 12) removes the help and restores the pause buttons without calling the
  // game.
  press(close);
  EXPECT_EQ(p->children()->count(), before);
  for (TrovRoundButton* b : {p->mRefresh(), p->mPlay(), p->mQuit(), p->mSound(), p->mHelp()}) {
    EXPECT_TRUE(b->visible());
    EXPECT_FALSE(b->mIsTouchBlocked());
  }
  EXPECT_TRUE(calls_.empty()) << "closing the help leaves the game paused";
}

// ---- success ----------------------------------------------------------------------

TEST_F(OverlaysTest, SuccessLadderPicksTheRungBelowTheDrop) {
  // With the tree top at 200, the rungs sit at 208.3, 225, 241.7 and so on. A drop at 230 is above
  // two rungs, so it wins rung 2. The multiple is the rung's base plus the streak plus one: rung 2
  // at streak 0 gives 7 + 1 = 8.
  struct Row {
    const char* name;
    float wingsHeight;
    int winsBefore;
    unsigned rung, multiple;
  } rows[] = {
      {"below the first rung", 100, 0, 0, 1 + 1},      {"between rungs 1 and 2", 230, 0, 2, 7 + 1},
      {"above every rung", 1000, 0, 6, 99 + 1},        {"third success in a row adds 3", 100, 2, 0, 1 + 3},
      {"third success, top rung", 1000, 2, 6, 99 + 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    game_->gameMode = kTrovGameModeArcade;
    game_->gold = 1000;
    game_->level = 7;
    temp_->arcadeFailCount = 4;
    temp_->arcadeSuccessCount = r.winsBefore;
    TrovGameUISuccess* s = TrovGameUISuccess::successWithWingsHeight(r.wingsHeight, 20, kTree);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wonRung(), r.rung);
    EXPECT_EQ(s->wonMultiple(), r.multiple);
    EXPECT_EQ(s->mVisibleMultiple()->tag(), static_cast<int>(r.rung));
    EXPECT_EQ(s->mVisibleMultiple()->string(), "x" + std::to_string(r.multiple));
    ASSERT_EQ(s->mMultiples()->count(), 7u);
    // The ladder's base multiples, each raised by the streak.
    const unsigned base[7] = {1, 3, 7, 15, 24, 39, 99};
    for (unsigned i = 0; i < 7; ++i) {
      auto* rung = static_cast<CCLabelBMFont*>(s->mMultiples()->objectAtIndex(i));
      EXPECT_EQ(rung->string(), "x" + std::to_string(base[i] + r.winsBefore + 1));
    }
    // 350 keeps the top rung above the visible screen before it falls in.
    EXPECT_FLOAT_EQ(s->mMultiplePos()[6].y, kOverlayH + 30) << "the top rung waits above the screen";
    // The win is booked at once: 1000 + multiple × 20. The level also rises by one and the fail
    // count is cleared.
    EXPECT_EQ(game_->gold, 1000 + r.multiple * 20) << "booked at once";
    EXPECT_EQ(s->mCountingCurrentItem(), 1000u);
    EXPECT_EQ(s->mCountingMaxItem(), 1000 + r.multiple * 20);
    EXPECT_EQ(game_->level, 8u);
    EXPECT_EQ(temp_->arcadeFailCount, 0);
    EXPECT_EQ(temp_->arcadeSuccessCount, r.winsBefore + 1);
  }
}

// Rows assume a first rung at 10 and rungs every 20: 10, 30, up to 110. A rung equal to the height
// does not count. So 10 gives 0, 10.5 gives 1, 70.5 gives 4, and 110.5 or more gives 6.
TEST_F(OverlaysTest, WonRungCountsTheRungsStrictlyBelow) {
  struct Row {
    float h;
    unsigned rung;
  } rows[] = {{-5, 0}, {10, 0}, {10.5f, 1}, {30, 1}, {30.5f, 2}, {70.5f, 4}, {110, 5}, {110.5f, 6}, {500, 6}};
  for (const Row& r : rows) EXPECT_EQ(TrovGameUISuccess::wonRungForHeight(r.h, 10, 20), r.rung) << r.h;
}

TEST_F(OverlaysTest, SuccessStacksTheSelectedIngredient) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeStory;
  game_->gold = 70;
  game_->level = 3;
  game_->skewer.height = 120;
  dm_->ingredientData()->selectedIndex = 2;
  dm_->ingredientData()->ingredient[2].addingHeight = 15;
  const int stacked = game_->skewer.stackedCount;
  // Success stacks the selected ingredient, 120 + 15 = 135, and counts the height from 120 to 135.
  TrovGameUISuccess* s = TrovGameUISuccess::successWithWingsHeight(300, 9, kTree);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(game_->skewer.height, 135);
  EXPECT_EQ(game_->skewer.stackedCount, stacked + 1);
  EXPECT_EQ(s->mCountingCurrentHeight(), 120u);
  EXPECT_EQ(s->mCountingMaxHeight(), 135u);
  EXPECT_EQ(s->mHeightCountingLabel()->string(), "120ft");
  // Other modes book no coins, level or streak and count nothing.
  EXPECT_EQ(game_->gold, 70u);
  EXPECT_EQ(game_->level, 3u);
  EXPECT_EQ(s->mCountingMaxItem(), 0u);
  EXPECT_EQ(s->mItem(), nullptr);
  EXPECT_EQ(s->mPlayBtn()->tag(), 9);
}

TEST_F(OverlaysTest, SuccessCountsUpInStagesToTheEnd) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeArcade;
  game_->gold = 0;
  game_->skewer.height = 100;
  dm_->ingredientData()->selectedIndex = 0;
  dm_->ingredientData()->ingredient[0].addingHeight = 12;
  // Rung 0 at streak 0 gives 1 + 1 = 2, so 10 items count up to 20.
  TrovGameUISuccess* s = openSuccess(100, 10);  // rung 0: x2, 20 coins
  ASSERT_EQ(s->mCountingMaxItem(), 20u);
  // The ingredient pops in for 0.6 s, then the length counts 100 -> 112.
  stepFrames(36);
  EXPECT_EQ(s->mStep(), 0u);
  int frames = 0;
  while (s->mStep() == 0 && frames < 100) {
    stepFrames(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 12, 1);
  EXPECT_EQ(s->mHeightCountingLabel()->string(), "112ft");
  EXPECT_EQ(played("Result_AppearMultiple.caf"), 1u);
  EXPECT_EQ(s->mStep(), 1u);
  // Step 3 or later means the ladder has landed and the height line is full.
  stepFrames(45);  // the ladder falls in; the height line grows in 0.1 s
  EXPECT_GE(s->mStep(), 3u);
  EXPECT_FLOAT_EQ(s->mHeightLine()->mVisibleRatio(), 1.0f);
  EXPECT_TRUE(s->mVisibleMultiple()->visible());
  stepFrames(60);  // the multiple flies down, then the coins count
  EXPECT_EQ(s->mCountingCurrentItem(), 20u);
  EXPECT_EQ(s->mItemCountingLabel()->string(), "20");
  EXPECT_FLOAT_EQ(s->mVisibleMultiple()->position().x, s->mMultipleFinalPos().x);
  EXPECT_FLOAT_EQ(s->mVisibleMultiple()->scale(), 0.72f);
  EXPECT_EQ(played("Result_End.caf"), 1u);
  EXPECT_FALSE(s->isTouchEnabled());
  touchBackground();
  // Touches are off once the count ends, so the end sound stays at one.
  EXPECT_EQ(played("Result_End.caf"), 1u);
}

TEST_F(OverlaysTest, SuccessTouchSkipsToTheFinalStateOnce) {
  struct Row {
    const char* name;
    int framesBefore;
  } rows[] = {{"while the ingredient pops", 5}, {"while the length counts", 40}, {"while the ladder falls", 60}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AutoreleasePool pool;
    log_.clear();
    game_->gameMode = kTrovGameModeArcade;
    game_->gold = 5;
    game_->skewer.height = 100;
    dm_->ingredientData()->selectedIndex = 0;
    dm_->ingredientData()->ingredient[0].addingHeight = 12;
    temp_->arcadeSuccessCount = 0;
    // Rung 2 at streak 0 gives x8, so 3 items add 24 coins to 5, making 29.
    TrovGameUISuccess* s = openSuccess(230, 3);  // rung 2: x8
    stepFrames(r.framesBefore);
    // A touch at any of the three stages must jump every element to its final state at once: label
    // texts, rung positions, the won rung at opacity 80, the full height line and the settled
    // multiple.
    touchBackground();
    EXPECT_EQ(played("Result_End.caf"), 1u);
    EXPECT_FALSE(s->isTouchEnabled());
    EXPECT_EQ(s->mHeightCountingLabel()->string(), "112ft");
    EXPECT_EQ(s->mItemCountingLabel()->string(), "29");
    EXPECT_TRUE(s->mVisibleMultiple()->visible());
    EXPECT_FLOAT_EQ(s->mVisibleMultiple()->scale(), 0.7f);
    EXPECT_FLOAT_EQ(s->mVisibleMultiple()->position().y, s->mMultipleFinalPos().y);
    auto* won = static_cast<CCLabelBMFont*>(s->mMultiples()->objectAtIndex(2));
    EXPECT_EQ(won->opacity(), 80);
    for (unsigned i = 0; i < 7; ++i) {
      auto* rung = static_cast<CCNode*>(s->mMultiples()->objectAtIndex(i));
      EXPECT_FLOAT_EQ(rung->position().y, s->mMultiplePos()[i].y);
    }
    EXPECT_FLOAT_EQ(s->mHeightLine()->mVisibleRatio(), 1.0f);
    EXPECT_FLOAT_EQ(s->mIngredient()->scale(), 0.65f);
    EXPECT_EQ(s->mSkewerTree()->opacity(), 255);
    EXPECT_FLOAT_EQ(s->mBonusDesc()->position().x, s->mBonusTitlePos().x);
    // Nothing moves afterwards and a second touch does nothing.
    stepFrames(30);
    touchBackground();
    EXPECT_EQ(played("Result_End.caf"), 1u);
    EXPECT_EQ(s->mItemCountingLabel()->string(), "29");
    EXPECT_FLOAT_EQ(s->mVisibleMultiple()->scale(), 0.7f);
    EXPECT_EQ(game_->gold, 29u);
    s->removeFromParentAndCleanup(true);
  }
}

TEST_F(OverlaysTest, SuccessButtons) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeArcade;
  game_->gold = 0;
  // x2 on 1000 coins books 2000 at once, so leaving after 50 frames keeps it.
  TrovGameUISuccess* s = openSuccess(100, 1000);
  stepFrames(50);
  press(s->mPlayBtn());
  EXPECT_EQ(calls_, std::vector<std::string>{"play"});
  EXPECT_EQ(calls("playMusic"), 1u);
  EXPECT_EQ(calls("stop"), 1u);
  EXPECT_EQ(game_->gold, 2000u) << "leaving mid-count keeps the booking";
  TrovGameUISuccess* again = openSuccess(100, 1);
  // Quit reaches the main menu after two frames and calls no delegate.
  press(again->mQuitBtn());
  stepFrames(2);
  EXPECT_EQ(mainMenus_, 1);
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(OverlaysTest, EndingSuccessCountsCloudCandies) {
  AutoreleasePool pool;
  game_->gameMode = kTrovGameModeEnding;
  game_->gold = 40;
  game_->level = 2;
  TrovGameUISuccess* s = TrovGameUISuccess::successWithWingsHeight(100, 6, kTree);
  ASSERT_NE(s, nullptr);
  // Ending counts cloud candies from 0 to the won multiple × 6 and leaves gold and level alone.
  // Its play button carries tag 10, where story mode's carries 9.
  EXPECT_EQ(s->mCountingCurrentItem(), 0u);
  EXPECT_EQ(s->mCountingMaxItem(), s->wonMultiple() * 6);
  EXPECT_EQ(game_->gold, 40u);
  EXPECT_EQ(game_->level, 2u);
  EXPECT_EQ(s->mPlayBtn()->tag(), 10);
  EXPECT_NE(labelWithText(s, "Captured Cloud Candies"), nullptr);
}

}  // namespace
}  // namespace cb
