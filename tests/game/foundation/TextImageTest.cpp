// The text pictures: canvas sizes, where the hint's text and picture start,
// and the scale they are drawn at.
#include <gtest/gtest.h>

#include <cmath>

#include "game/foundation/TrovServices.h"
#include "engine/render/Image.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "platform/app/Screen.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Values.h"
#include "platform/services/Folders.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

class TextImageTest : public testing::Test {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    Folders::setDataDirectory(dir_.file("data"));
    TrovDataManager::prepare();
    app::Screen::main().setScale(1);
    TrovImageManager::prepare();
    before_ = ResourceBundle::mainBundle()->resourcePath();
    std::vector<uint8_t> px(8 * 8 * 4, 255);
    ASSERT_TRUE(test::writePNG(dir_.file("DrawingBead7.png"), 8, 8, PNG_FORMAT_RGBA, px));
    ResourceBundle::mainBundle()->setResourcePath(dir_.path());
  }
  void TearDown() override {
    ResourceBundle::mainBundle()->setResourcePath(before_);
    services_.clear();
    app::Screen::main().setScale(1);
    Folders::setDataDirectory("");
  }
  static unsigned px(float points) { return static_cast<unsigned>(std::ceil(points)); }

  AutoreleasePool pool_;
  test::TempDir dir_{"cb-textimage"};
  std::string before_;
};

TEST_F(TextImageTest, CanvasSizes) {
  CGSize guide = TrovCommonDraw::textSize("Watch the guide", 20);
  Image* g = TrovCommonDraw::guideImageWithText("Watch the guide");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width(), px(guide.width + 5));
  EXPECT_EQ(g->height(), px(guide.height + 5));

  // No story name outside the story mode: exactly the message + 4 each way.
  CGSize m = TrovCommonDraw::textSize("TAP TO TAKE OFF!", 22);
  Image* s = TrovCommonDraw::startingMessage();
  EXPECT_EQ(s->width(), px(m.width + 4));
  EXPECT_EQ(s->height(), px(m.height + 4));

  // In a story the name goes above: taller than the message alone.
  TrovDataManager::dm()->gameData()->gameMode = 3;
  Image* story = TrovCommonDraw::startingMessage();
  EXPECT_GT(story->height(), s->height());
}

TEST_F(TextImageTest, OneLongStringGivesAPictureATextureCanHold) {
  // 200,000 characters on one line would measure millions of points wide.
  const std::string text(200000, 'W');
  Image* g = TrovCommonDraw::guideImageWithText(text);
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->width(), 0u);
  EXPECT_LE(g->width(), 4096u);  // the largest texture side the renderers here take
  EXPECT_LE(g->height(), 4096u);
}

TEST_F(TextImageTest, HintPlacesTheTextAndThePicture) {
  float out = -1;
  Image* fail = TrovCommonDraw::hintImageWithSuccess(false, &out);
  ASSERT_NE(fail, nullptr);
  EXPECT_EQ(fail->width(), 310u);
  EXPECT_EQ(fail->height(), 78u);
  CGSize t = TrovCommonDraw::textSize("Blank, Try Again.", 20);
  EXPECT_FLOAT_EQ(out, 310 - t.width - 20);

  // The dragon quest's hint is the Dragon Bead (bead 7): its picture goes 40 points left.
  TrovStoryData* s = TrovDataManager::dm()->storyData();
  s->selectedIndex = 8;
  ASSERT_EQ(TrovDataManager::beadIndexAtHintIndex(s->story[8].hintIndex), 7);
  std::string name = TrovDataManager::hintNameAtHintIndex(s->story[8].hintIndex)->str();
  TrovCommonDraw::hintImageWithSuccess(true, &out);
  CGSize named = TrovCommonDraw::textSize(name, 20);
  EXPECT_FLOAT_EQ(out, 310 - named.width - 20 - 40);

  // Hint 8 has no bead and no picture.
  s->selectedIndex = 7;
  TrovCommonDraw::hintImageWithSuccess(true, &out);
  CGSize think = TrovCommonDraw::textSize(TrovDataManager::hintNameAtHintIndex(8)->str(), 20);
  EXPECT_FLOAT_EQ(out, 310 - think.width - 20);
}

TEST_F(TextImageTest, RetinaDrawsAtTheScreensScale) {
  app::Screen::main().setScale(2);
  TrovImageManager::purge();
  TrovImageManager::prepare();
  Image* hint = TrovCommonDraw::hintImageWithSuccess(false, nullptr);
  EXPECT_EQ(hint->width(), 620u);
  EXPECT_EQ(hint->height(), 156u);
}

}  // namespace
}  // namespace cb
