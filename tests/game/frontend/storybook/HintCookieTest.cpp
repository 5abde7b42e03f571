// The hint cookie: the outcome rule over the quests' own counters with a
// seeded stream, the two-finger break and unroll through the view's touch
// path, the reveal and finish reported once, buying again, and the way back
// to the book.
#include <cmath>

#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Random.h"
#include "platform/gl/Screenshot.h"
#include "tests/game/frontend/storybook/StoryBookFixture.h"

namespace cb::test {
namespace {

// The quests' cookie counters as the game ships them.
struct QuestHint {
  uint32_t hintIndex, price, force, max, ratio;
};
constexpr QuestHint kDefaults[9] = {
    {0, 0, 0, 0, 0},    {1, 2000, 0, 0, 0}, {2, 4000, 2, 2, 10}, {3, 4000, 3, 4, 5},   {4, 4000, 2, 3, 2},
    {5, 6000, 5, 7, 7}, {6, 6000, 4, 6, 8}, {8, 8000, 3, 4, 5},  {7, 10000, 8, 10, 5},
};
constexpr float kPaperMinimumRatio = 0.12903225f;
constexpr float kPaperWidth = 310;

struct Recorder : TrovStoryHintCookieManagerDelegate {
  int broken = 0, finished = 0;
  void cookieBrokenFromTrovStoryHintCookieManager(TrovStoryHintCookieManager*) override { ++broken; }
  void finishFromTrovStoryCookiePieceManager(TrovStoryHintCookieManager*) override { ++finished; }
};

class HintCookieTest : public StoryBookTest {
 public:
  // The cookie screen of quest q alone on the running scene.
  TrovStoryHint* openScreen(unsigned q) {
    story()->selectedIndex = q;
    director_->replaceScene(CCScene::node());
    frames(1);
    TrovStoryHint* screen = TrovStoryHint::node();
    if (!screen) return nullptr;
    director_->runningScene()->addChild(screen);
    frames(1);
    return screen;
  }

  // Breaks the cookie with a 51-point pull and lifts the right finger; the
  // left finger (1) stays on the left half.
  void breakCookie(TrovStoryHintCookieManager* m) {
    TouchScript s = pullApart(m, 51);
    s.up(4, 2, onBody(m->mRightPiece()));
    play(s);
  }

  // A finger (3) on the roll, a first move of a point, then `steps` moves of
  // `step` points each; `each` runs after every step.
  void unroll(TrovStoryCookiePiece* left, int steps, float step, const std::function<void(int)>& each = nullptr) {
    // On the left finger's line, so that the distance grows by the move.
    const CGPoint roll = {rollOnScreen(left).x, left->mCurrentTouchedPoint().y};
    TouchScript s;
    s.down(0, 3, roll).move(1, 3, {roll.x + 1, roll.y});
    play(s, 0);
    CGPoint at = {roll.x + 1, roll.y};
    for (int i = 1; i <= steps; ++i) {
      at.x += step;
      TouchScript m;
      m.move(0, 3, at);
      play(m, 0);
      if (each) each(i);
    }
    TouchScript up;
    up.up(0, 3, at);
    play(up, 0);
  }
};

TEST_F(HintCookieTest, TheOutcomeForcesBlanksThenOneInRatioPlusOneThenTheHint) {
  seedRandom(20261213);
  for (unsigned q = 0; q < 9; ++q) {
    SCOPED_TRACE("quest " + std::to_string(q));
    TrovStoryEntry& e = story()->story[q];
    const QuestHint& d = kDefaults[q];
    EXPECT_EQ(e.hintIndex, d.hintIndex);
    EXPECT_EQ(e.hintPrice, d.price);
    EXPECT_EQ(e.hintForceFailCount, d.force);
    EXPECT_EQ(e.hintMaxFailCount, d.max);
    EXPECT_EQ(e.hintRatio, d.ratio);
    EXPECT_EQ(e.hintFailCount, 0u);
    story()->selectedIndex = q;
    Ref<TrovStoryHintCookieManager> m(TrovStoryHintCookieManager::node());  // the first cookie
    ASSERT_NE(m, nullptr);
    unsigned cookies = 1;
    // Forced blanks, each counted when it is bought.
    while (cookies <= d.force) {
      EXPECT_FALSE(m->mDidSuccess()) << "cookie " << cookies;
      EXPECT_EQ(e.hintFailCount, cookies);
      m->resetWithGenProbability();
      ++cookies;
    }
    // Then chance, until the hint or the maximum of blanks.
    while (!m->mDidSuccess()) {
      ASSERT_LT(e.hintFailCount, d.max + 1) << "more blanks than the maximum";
      m->resetWithGenProbability();
    }
    const uint32_t blanks = e.hintFailCount;
    EXPECT_LE(blanks, d.max);
    // With the maximum given, every cookie holds the hint and counts nothing.
    e.hintFailCount = d.max;
    m->resetWithGenProbability();
    EXPECT_TRUE(m->mDidSuccess());
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(TrovStoryHintCookieManager::genProbabilityWithEntry(e));
    EXPECT_EQ(e.hintFailCount, d.max);
    // The chance between the forced blanks and the maximum (the rule alone:
    // a whole cookie draws its paper every time).
    if (d.force < d.max) {
      int hints = 0;
      const int trials = 4000;
      for (int i = 0; i < trials; ++i) {
        e.hintFailCount = d.force;
        if (TrovStoryHintCookieManager::genProbabilityWithEntry(e)) {
          ++hints;
          EXPECT_EQ(e.hintFailCount, d.force);
        } else {
          EXPECT_EQ(e.hintFailCount, d.force + 1);
        }
      }
      // Within three standard deviations.
      const double p = 1.0 / (d.ratio + 1);
      EXPECT_NEAR(static_cast<double>(hints) / trials, p, 3 * std::sqrt(p * (1 - p) / trials));
    }
  }
  // A ratio of 0 gives the hint with the first cookie after the forced blanks.
  TrovStoryEntry& e = story()->story[4];
  e.hintRatio = 0;
  e.hintFailCount = e.hintForceFailCount;
  story()->selectedIndex = 4;
  Ref<TrovStoryHintCookieManager> m(TrovStoryHintCookieManager::node());
  EXPECT_TRUE(m->mDidSuccess());
}

TEST_F(HintCookieTest, QuestTwoGivesTwoBlanksThenTheHint) {
  story()->selectedIndex = 2;
  Ref<TrovStoryHintCookieManager> m(TrovStoryHintCookieManager::node());
  EXPECT_FALSE(m->mDidSuccess());
  m->resetWithGenProbability();
  EXPECT_FALSE(m->mDidSuccess());
  m->resetWithGenProbability();
  EXPECT_TRUE(m->mDidSuccess());
  EXPECT_EQ(story()->story[2].hintFailCount, 2u);
}

TEST_F(HintCookieTest, TwoFingersBreakTheCookieOnlyByPullingApartMoreThanFiftyPoints) {
  struct Row {
    const char* name;
    bool twoFingers;
    float leftMove, rightMove;  // after the first move of a point to the left
    bool broken;
    float cookieMovedX;  // how far the whole cookie followed
  };
  // The fingers start 122 points apart on the halves' outer parts.
  const Row rows[] = {
      {"pulled 50 points", true, -50, 0, false, -25},
      {"pulled 51 points", true, -51, 0, true, 0},
      {"pulled 51 points with the right finger", true, 0, 51, true, 0},
      {"apart by more than 50 but crossed", true, 0, -300, false, -150},
      {"one finger only", false, -100, 0, false, -101},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TrovStoryHint* screen = openScreen(1);
    ASSERT_NE(screen, nullptr);
    TrovStoryHintCookieManager* m = screen->mCookieManager();
    sounds_.clear();
    const CGPoint L = onBody(m->mLeftPiece()), R = onBody(m->mRightPiece());
    ASSERT_FLOAT_EQ(R.x - L.x, 122);
    TouchScript s;
    if (row.twoFingers) s.down(0, 2, R);
    s.down(1, 1, L).move(2, 1, {L.x - 1, L.y});
    if (row.leftMove != 0) s.move(3, 1, {L.x - 1 + row.leftMove, L.y});
    if (row.rightMove != 0) s.move(3, 2, {R.x + row.rightMove, R.y});
    play(s, 10);
    EXPECT_EQ(m->mLeftPiece()->mDidBroken(), row.broken);
    EXPECT_EQ(m->mRightPiece()->mDidBroken(), row.broken);
    EXPECT_EQ(m->mCookieCover()->visible(), !row.broken);
    EXPECT_EQ(countSounds("BrokenCookie"), row.broken ? 2 : 0);
    EXPECT_FLOAT_EQ(m->position().x, row.cookieMovedX);
    EXPECT_EQ(screen->mBrokenGuide()->opacity(), row.broken ? 0 : 255);
    EXPECT_EQ(screen->mRollGuide()->opacity(), row.broken ? 255 : 0);
    EXPECT_EQ(m->mLeftPiece()->mHelper()->visible(), !row.broken) << "the gesture hand";
    if (row.broken) {
      // The fingers lie on one line, the left one to the left: the crumbs
      // fly outwards from the seam.
      EXPECT_NEAR(m->mLeftPiece()->mBrokenParticle()->angle(), 360, 1e-3);
      EXPECT_NEAR(m->mRightPiece()->mBrokenParticle()->angle(), 540, 1e-3);
      EXPECT_GT(m->mLeftPiece()->mBrokenParticle()->particleCount(), 0u);
    }
    TouchScript lift;
    lift.up(0, 1, L);
    if (row.twoFingers) lift.up(0, 2, R);
    play(lift, 20);
    if (row.broken) {
      EXPECT_EQ(m->mRightPiece()->mBody()->opacity(), 0) << "the lifted right half fades";
      // It cannot be picked up again.
      TouchScript again;
      again.down(0, 4, onBody(m->mRightPiece()));
      play(again);
      EXPECT_FALSE(m->mRightPiece()->mDidTouched());
      TouchScript up;
      up.up(0, 4, onBody(m->mRightPiece()));
      play(up);
    }
  }
}

TEST_F(HintCookieTest, TheRollUnrollsByTheFingersDistanceWithinItsLimitsAndReportsOnce) {
  for (unsigned q : {1u, 2u}) {  // the hint, then a blank
    SCOPED_TRACE("quest " + std::to_string(q));
    TrovStoryHint* screen = openScreen(q);
    ASSERT_NE(screen, nullptr);
    TrovStoryHintCookieManager* m = screen->mCookieManager();
    EXPECT_EQ(m->mDidSuccess(), q == 1);
    Recorder recorder;
    m->setDelegate(&recorder);
    breakCookie(m);
    ASSERT_TRUE(m->mLeftPiece()->mDidBroken());
    EXPECT_EQ(recorder.broken, 1);
    sounds_.clear();
    TrovStoryCookiePiece* left = m->mLeftPiece();
    const float reveal = left->mEventWidth() - 30;
    ASSERT_GT(reveal, 0);
    ASSERT_LT(reveal, 250);
    const CGPoint rollBefore = left->mPaperRoll()->position();
    // 30 moves of 10 points: 300 points apart, unrolled only to 270.
    unroll(left, 30, 10, [&](int i) {
      const float apart = 10.0f * i;
      const float unrolled = std::min(apart, 270.0f);
      EXPECT_FLOAT_EQ(left->mCurrentDistance(), unrolled) << i;
      EXPECT_NEAR(left->mPaper()->mVisibleRatio(), (kPaperWidth * kPaperMinimumRatio + unrolled) / kPaperWidth, 1e-5);
      EXPECT_FLOAT_EQ(left->mContents()->mVisibleRatio(), left->mPaper()->mVisibleRatio());
      EXPECT_FLOAT_EQ(left->mPaperRoll()->position().x, rollBefore.x + unrolled);
      EXPECT_EQ(left->mOpened(), apart > reveal) << i;
      EXPECT_EQ(left->mFinished(), apart > 250) << i;
      EXPECT_EQ(recorder.finished, apart > 250 ? 1 : 0) << i;
    });
    EXPECT_EQ(countSounds(q == 1 ? "HintSuccess" : "HintFail"), 1);
    EXPECT_EQ(story()->story[q].hintOpened, q == 1);
    // Together again, then apart again: closed to the minimum, nothing
    // reported a second time.
    unroll(left, 1, -400);
    EXPECT_FLOAT_EQ(left->mCurrentDistance(), 0);
    EXPECT_NEAR(left->mPaper()->mVisibleRatio(), kPaperMinimumRatio, 1e-6);
    unroll(left, 1, 300);
    EXPECT_FLOAT_EQ(left->mCurrentDistance(), 270);
    EXPECT_EQ(countSounds("HintSuccess") + countSounds("HintFail"), 1);
    EXPECT_EQ(recorder.finished, 1);
    m->setDelegate(screen);
    TouchScript lift;
    lift.up(0, 1, onBody(left));
    play(lift);
  }
}

TEST_F(HintCookieTest, ClosingARevealedCookieOpensTheHintOnItsPageAndTurnsTheTitleGold) {
  struct Row {
    const char* name;
    bool allStars;
  };
  for (const Row& row : {Row{"all stars", true}, Row{"stars missing", false}}) {
    SCOPED_TRACE(row.name);
    TrovDataManager::dm()->reset();
    TrovStoryEntry& e = story()->story[3];
    if (row.allStars)
      for (TrovExStoryEntry& x : e.exStory) x.starAcquired = x.starMax;
    e.hintFailCount = e.hintMaxFailCount;  // this cookie holds the hint
    game()->gold = 4000;
    TrovStory* book = openBook(3);
    ASSERT_NE(book, nullptr);
    TouchScript tap;
    tap.tap(0, 1, hintButtonOnScreen(book->mScroll()->item(3)));
    play(tap);
    TrovStoryHint* screen = book->hintScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(game()->gold, 0u);
    TrovStoryHintCookieManager* m = screen->mCookieManager();
    breakCookie(m);
    if (row.allStars) {
      frames(20);
      screenshot("storybook-cookie-broken");
    }
    unroll(m->mLeftPiece(), 1, 300);
    if (row.allStars) screenshot("storybook-unrolled-hint");
    EXPECT_TRUE(e.hintOpened);
    EXPECT_FALSE(screen->mPurchasingButton()->visible()) << "no second cookie once the hint is read";
    TouchScript up;
    up.up(0, 1, onBody(m->mLeftPiece()));
    play(up);
    TouchScript quit;
    quit.tap(0, 1, onScreen(screen->mQuitButton()));
    play(quit);
    EXPECT_EQ(book->hintScreen(), nullptr);
    EXPECT_TRUE(book->mScroll()->visible());
    EXPECT_FALSE(book->mIsTouchBlocked());
    TrovStoryItem* page = book->mScroll()->item(3);
    EXPECT_FALSE(page->mHintBtn()->visible());
    EXPECT_TRUE(page->mHintDetail()->visible());
    EXPECT_EQ(page->mHintDetail()->string(), "Micro Bead");
    const ccColor3B gold = {255, 240, 0}, white = {255, 255, 255};
    EXPECT_EQ(page->mTitle()->mUpperLabel()->color(), row.allStars ? gold : white);
    EXPECT_EQ(game()->gold, 0u) << "closing charges nothing";
  }
}

TEST_F(HintCookieTest, ABlankOffersAnotherCookieThatChecksTheGold) {
  TrovStoryHint* screen = openScreen(2);  // two forced blanks
  ASSERT_NE(screen, nullptr);
  TrovStoryHintCookieManager* m = screen->mCookieManager();
  ASSERT_FALSE(m->mDidSuccess());
  EXPECT_EQ(story()->story[2].hintFailCount, 1u);
  EXPECT_FALSE(screen->mPurchasingButton()->visible());
  breakCookie(m);
  unroll(m->mLeftPiece(), 1, 300);
  TouchScript up;
  up.up(0, 1, onBody(m->mLeftPiece()));
  play(up);
  EXPECT_TRUE(screen->mPurchasingButton()->visible());
  EXPECT_TRUE(screen->mPrice()->visible());
  EXPECT_TRUE(screen->mIcon()->visible());
  EXPECT_EQ(screen->mPrice()->string(), "-4,000");

  // Too little gold: the alert, nothing charged, nothing counted.
  game()->gold = 3999;
  sounds_.clear();
  TouchScript buy;
  buy.tap(0, 1, onScreen(screen->mPurchasingButton()));
  play(buy);
  TrovAlertNotEnoughGoldForHint* alert = nullptr;
  for (Object* o : *screen->children())
    if (auto* a = dynamic_cast<TrovAlertNotEnoughGoldForHint*>(o)) alert = a;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(game()->gold, 3999u);
  EXPECT_EQ(story()->story[2].hintFailCount, 1u);
  EXPECT_EQ(countSounds("Purchasing"), 0);
  EXPECT_TRUE(m->mLeftPiece()->mIsTouchBlocked());
  screen->clickedButtonFromTrovAlertLayer(alert, TrovAlertLayer::kNo);
  EXPECT_FALSE(m->mLeftPiece()->mIsTouchBlocked());
  EXPECT_FALSE(screen->mQuitButton()->mIsTouchBlocked());

  // Enough: charged once, a whole new cookie with its own outcome.
  game()->gold = 4000;
  play(buy, 3);
  EXPECT_EQ(game()->gold, 0u);
  EXPECT_EQ(countSounds("Purchasing"), 1);
  EXPECT_EQ(story()->story[2].hintFailCount, 2u);
  EXPECT_FALSE(m->mDidSuccess());
  EXPECT_FALSE(m->mLeftPiece()->mDidBroken());
  EXPECT_TRUE(m->mCookieCover()->visible());
  EXPECT_EQ(m->mRightPiece()->mBody()->opacity(), 255);
  EXPECT_FALSE(screen->mPurchasingButton()->visible());
  EXPECT_EQ(screen->mBrokenGuide()->opacity(), 255);
  EXPECT_EQ(screen->mRollGuide()->opacity(), 0);
  play(buy, 3);
  EXPECT_EQ(game()->gold, 0u) << "the hidden button buys nothing";

  // The third cookie of quest 2 holds the hint.
  breakCookie(m);
  unroll(m->mLeftPiece(), 1, 300);
  up = TouchScript();
  up.up(0, 1, onBody(m->mLeftPiece()));
  play(up);
  game()->gold = 4000;
  play(buy, 3);
  EXPECT_TRUE(m->mDidSuccess());
  EXPECT_EQ(game()->gold, 0u);
}

// What user.dat holds for quest q once the saves asked for have landed.
struct SavedHint {
  uint32_t gold = 0, blanks = 0;
};
SavedHint savedHint(unsigned q) {
  AutoreleasePool pool;
  TrovDataManager* dm = TrovDataManager::dm();
  dm->waitForBackgroundSaves();
  Data* plain =
      TrovDataManager::decryptUserFile(Data::dataWithContentsOfFile(dm->userFilePath()), dm->tempData()->installID);
  Ref<TrovDataManager> disk = adopt(new TrovDataManager());
  if (!plain || !disk->loadRecordsFromArchive(plain->bytes(), plain->length())) return {};
  return {disk->gameData()->gold, disk->storyData()->story[q].hintFailCount};
}

// A cookie's outcome is decided when it is bought: the save that books the
// gold carries the blank it counted, so a crash after the break keeps both.
TEST_F(HintCookieTest, TheSaveOfABoughtCookieCarriesItsBlank) {
  game()->gold = 10000;
  TrovStory* book = openBook(2);  // two forced blanks
  ASSERT_NE(book, nullptr);
  book->createHintCookie();
  frames(1);
  SavedHint disk = savedHint(2);
  EXPECT_EQ(disk.gold, 6000u);
  EXPECT_EQ(disk.blanks, 1u) << "the first cookie's blank is not in the save";

  TrovStoryHint* screen = nullptr;
  for (Object* o : *book->children())
    if (auto* h = dynamic_cast<TrovStoryHint*>(o)) screen = h;
  ASSERT_NE(screen, nullptr);
  TrovStoryHintCookieManager* m = screen->mCookieManager();
  breakCookie(m);
  unroll(m->mLeftPiece(), 1, 300);
  TouchScript up;
  up.up(0, 1, onBody(m->mLeftPiece()));
  play(up);
  ASSERT_TRUE(screen->mPurchasingButton()->visible());
  TouchScript buy;
  buy.tap(0, 1, onScreen(screen->mPurchasingButton()));
  play(buy, 3);
  ASSERT_EQ(story()->story[2].hintFailCount, 2u);
  disk = savedHint(2);
  EXPECT_EQ(disk.gold, 2000u);
  EXPECT_EQ(disk.blanks, 2u) << "the second cookie's blank is not in the save";
}

TEST_F(HintCookieTest, AHalfGoneLeavesTheOtherHalfsCrumbsDrawing) {
  story()->selectedIndex = 1;
  Ref<TrovStoryCookiePiece> left(TrovStoryCookiePiece::pieceWithLocation(false));
  Ref<TrovStoryCookiePiece> right(TrovStoryCookiePiece::pieceWithLocation(true));
  ASSERT_TRUE(left && right);
  CCTexture2D* crumbs = left->mBrokenParticle()->texture();
  ASSERT_NE(crumbs, nullptr);
  EXPECT_EQ(crumbs, right->mBrokenParticle()->texture()) << "one picture shared";
  const std::string key = "Particle_Round.png";
  right = nullptr;
  AutoreleasePool::drainCurrent();
  EXPECT_EQ(CCTextureCache::sharedTextureCache()->textureForKey(key), nullptr) << "the gone half removed it";
  EXPECT_EQ(left->mBrokenParticle()->texture(), crumbs);
  EXPECT_NE(crumbs->name(), 0u);

  // The left half's crumbs still draw: yellow on the black clear colour.
  director_->replaceScene(CCScene::node());
  frames(1);
  left->mBody()->setVisible(false);
  left->mPaper()->setVisible(false);
  left->mContents()->setVisible(false);
  left->mPaperRoll()->setVisible(false);
  left->mHelper()->setVisible(false);
  left->setPosition(CGPointMake(200, 100));
  director_->runningScene()->addChild(left);
  auto yellow = [] {
    int n = 0;
    const std::vector<uint8_t> px = platform::readPixels(200, 60, 140, 160);
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      if (px[i] > 100 && px[i + 1] > 80 && px[i + 2] + 50 < px[i]) ++n;
    return n;
  };
  frames(2);
  EXPECT_EQ(yellow(), 0) << "nothing yellow before the break";
  left->brokenWithAngle(0);
  frames(4);
  EXPECT_GT(yellow(), 0) << "no crumbs drawn";
}

}  // namespace
}  // namespace cb::test
