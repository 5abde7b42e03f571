// The story book, its cookies and the extended-story board on the headless
// front end: the panels registered as the executable registers them, fingers
// through the view's touch path, and a few helpers that find the parts on
// the screen.
#pragma once

#include <cstdlib>
#include <string>

#include "game/frontend/TrovStory.h"
#include "game/frontend/TrovStoryEx.h"
#include "game/frontend/TrovStoryHint.h"
#include "platform/gl/Screenshot.h"
#include "tests/game/frontend/FrontendFixture.h"

namespace cb::test {

class StoryBookTest : public FrontendTest {
 public:
  void SetUp() override {
    FrontendTest::SetUp();
    TrovStory::registerPanels();
  }
  void TearDown() override {
    TrovStory::unregisterPanels();
    FrontendTest::TearDown();
  }

  // The hub in story mode with the book on page `page`.
  TrovStory* openBook(unsigned page) {
    game()->gameMode = 3;
    story()->selectedIndex = page;
    openHub();
    return panel<TrovStory>();
  }

  // Plays a script of fingers, one frame per script frame, and `after`
  // frames more.
  void play(const TouchScript& script, int after = 1) {
    for (unsigned f = 0; f <= script.lastFrame(); ++f) {
      script.feed(director_->view(), f);
      frames(1);
    }
    frames(after);
  }

  // The hint button of the page on show, on the screen.
  static CGPoint hintButtonOnScreen(TrovStoryItem* page) {
    CCSprite* b = page->mHintBtn();
    const CGRect box = b->boundingBox();
    return page->convertToWorldSpace(
        CGPointMake(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
  }
  // A point on a cookie half's body, `inward` of its outer edge share.
  static CGPoint onBody(TrovStoryCookiePiece* half, float share = 0.5f) {
    CCSprite* body = half->mBody();
    const CGRect box = body->boundingBox();
    const float x = half->isRight() ? box.origin.x + box.size.width * (1 - share * 0.5f)
                                    : box.origin.x + box.size.width * share * 0.5f;
    return half->convertToWorldSpace(CGPointMake(x, box.origin.y + box.size.height / 2));
  }
  static CGPoint rollOnScreen(TrovStoryCookiePiece* left) { return onScreen(left->mPaperRoll()); }

  // Two fingers on the halves; the left one pulls left by `pull` points
  // after a first move of one point that marks the start of the pull.
  // Fingers stay down: 1 on the left half, 2 on the right half.
  TouchScript pullApart(TrovStoryHintCookieManager* m, float pull) {
    const CGPoint L = onBody(m->mLeftPiece()), R = onBody(m->mRightPiece());
    TouchScript s;
    s.down(0, 2, R).down(1, 1, L).move(2, 1, CGPointMake(L.x - 1, L.y)).move(3, 1, CGPointMake(L.x - 1 - pull, L.y));
    return s;
  }

  // With CB_SCREENSHOT_DIR set, draws a frame and writes it there.
  void screenshot(const std::string& name) {
    const char* dir = std::getenv("CB_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    frames(1);
    std::string error;
    EXPECT_TRUE(platform::saveFramebufferPNG(std::string(dir) + "/" + name + ".png", 480, 320, &error)) << error;
  }
};

}  // namespace cb::test
