// The image manager against the real sprite-frame cache: which sheets each
// mode, world and bead loads and unloads, and the "-HD" name rule.
#include <gtest/gtest.h>

#include <set>

#include "game/foundation/TrovServices.h"
#include "game/foundation/TrovImageManager.h"
#include "platform/app/Screen.h"
#include "platform/foundation/ResourceBundle.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SheetFixture.h"

namespace cb {
namespace {

// Base names of the sheets the image manager may load; each is written both plain and with "-HD",
// and loaded() looks for both forms.
const char* const kSheets[] = {
    "Main",    "Game",   "Outside",         "Trailer",      "Boss",        "Star",        "Gold",
    "Egg",     "Cloud",  "Red",             "Ice",          "Forest",      "Fire",        "Machine",
    "AbilityStraight", "AbilityMicro", "AbilityCrush", "AbilityDelay", "AbilityGhost", "AbilityDragon",
};

// Every sheet is a one-frame plist over the same 4 x 4 PNG in the temporary folder, so the
// sprite-frame cache alone shows which sheets are loaded.
class ImageManagerTest : public test::TextureFolderTest {
 protected:
  // A fresh set of the game's managers for each case.
  TrovScopedServices services_;
  void SetUp() override {
    TextureFolderTest::SetUp();
    // Scale 1 keeps names free of "-HD" unless a case raises it; the main screen is shared, so
    // TearDown sets it back for the next case.
    app::Screen::main().setScale(1);
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    ASSERT_TRUE(test::writePNG(dir_.file("sheet.png"), 4, 4, PNG_FORMAT_RGBA, pixels));
    // Each sheet holds one frame named after the file it came from.
    for (const char* name : kSheets)
      for (const char* suffix : {"", "-HD"}) writeSheet(std::string(name) + suffix);
    // Rescans after every plist and the PNG are written.
    resources_.rescan();
  }
  void TearDown() override {
    // The managers go before the texture folder and its caches are torn down.
    services_.clear();
    app::Screen::main().setScale(1);
    TextureFolderTest::TearDown();
  }
  void writeSheet(const std::string& base) {
    using namespace test;
    // The frame covers the whole 4 x 4 image, with no offset or rotation.
    Dictionary* frame = dict({{"frame", str("{{0,0},{4,4}}")},
                              {"offset", str("{0,0}")},
                              {"rotated", flag(false)},
                              {"sourceSize", str("{4,4}")}});
    // The frame is keyed "<base>.frame", e.g. "Red-HD" gives "Red-HD.frame", the key loaded()
    // searches for; format 2 plist pointing at the shared PNG.
    Dictionary* root = dict({{"frames", dict({{(base + ".frame").c_str(), frame}})},
                             {"metadata", dict({{"format", integer(2)}, {"textureFileName", str("sheet.png")}})}});
    writePlist(dir_, base + ".plist", root);
  }
  // Names of the sheets whose frame is in the cache: with only Red-HD.plist loaded it returns
  // {"Red-HD"}.
  std::set<std::string> loaded() {
    std::set<std::string> out;
    auto* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    for (const char* name : kSheets)
      for (const char* suffix : {"", "-HD"}) {
        std::string f = std::string(name) + suffix;
        if (cache->spriteFrameByName(f + ".frame")) out.insert(f);
      }
    return out;
  }
};

TEST_F(ImageManagerTest, GameSheetsByModeWorldAndBead) {
  AutoreleasePool pool;
  TrovImageManager* im = TrovImageManager::prepare();
  // Each row pairs a save context with the exact set of sheets prepareGameImage must leave loaded,
  // and no others.
  struct Row {
    const char* name;
    TrovSaveContext c;
    std::set<std::string> sheets;
  } rows[] = {
      {"trailer", {1, 2, 0, 0, 3}, {"Trailer"}},
      {"story", {3, 2, 0, 0, 1}, {"Star", "Forest", "AbilityStraight"}},
      {"story quest 8 with bead 2", {3, 0, 8, 0, 2}, {"Boss", "Red"}},
      {"arcade", {4, 4, 0, 0, 7}, {"Gold", "Machine", "AbilityDragon"}},
      {"endless", {5, 1, 0, 0, 5}, {"Egg", "Ice", "AbilityDelay"}},
      {"tutorial", {2, 3, 0, 0, 4}, {"Fire", "AbilityCrush"}},
      {"past the worlds", {4, 9, 0, 0, 0}, {"Gold"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Emptying the cache first makes each row's set that row's own sheets only.
    CCSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFrames();
    im->prepareGameImage(r.c);
    EXPECT_EQ(loaded(), r.sheets);
  }
}

TEST_F(ImageManagerTest, MenuSheetsStayThroughAGame) {
  AutoreleasePool pool;
  TrovImageManager* im = TrovImageManager::prepare();
  TrovSaveContext arcade{4, 0, 0, 0, 6};
  im->prepareMainImage();
  im->releaseMainImage();
  im->prepareGameImage(arcade);
  // Main, Game and Outside are still there after releaseMainImage, beside the arcade sheets.
  EXPECT_EQ(loaded(), (std::set<std::string>{"Main", "Game", "Outside", "Gold", "Red", "AbilityGhost"}));
  im->releaseGameImage(arcade);
  EXPECT_EQ(loaded(), (std::set<std::string>{"Main", "Game", "Outside"}));

  TrovSaveContext boss{3, 0, 8, 0, 0};
  im->prepareGameImage(boss);
  // The ending drops the game's Boss and Red sheets and adds Cloud, while the menu sheets remain.
  im->prepareEndingImage(boss);
  EXPECT_EQ(loaded(), (std::set<std::string>{"Main", "Game", "Outside", "Cloud"}));
}

TEST_F(ImageManagerTest, RetinaNamesCarryHD) {
  AutoreleasePool pool;
  struct Flag {
    float scale;
    const char* machine;
    bool retina;
  } flags[] = {
      {1, "x86_64", false},   {2, "iPhone3,1", false}, {2, "iPod4,1", false}, {2, "iPhone4,1", true},
      {2, "iPod", true},      {2, "x86_64", true},     {1.5f, "aarch64", true},
  };
  // retinaFor is static and takes scale and machine as arguments, so it does not depend on the
  // screen set here.
  for (const Flag& f : flags) EXPECT_EQ(TrovImageManager::retinaFor(f.scale, f.machine), f.retina) << f.machine;

  // The scale is raised before prepare so the manager is made with retina names.
  app::Screen::main().setScale(2);
  TrovImageManager* im = TrovImageManager::prepare();
  ASSERT_TRUE(im->isRetinaSupported()) << "this machine's identifier " << TrovImageManager::platform();
  struct Name {
    const char* in;
    const char* out;
  } names[] = {{"Red.plist", "Red-HD.plist"}, {"a.b.png", "a.b-HD.png"}, {"Title.png", "Title-HD.png"}};
  // "-HD" goes before the last dot: "a.b.png" becomes "a.b-HD.png".
  for (const Name& n : names) EXPECT_EQ(im->convertFileName(n.in), n.out);
  // Map index 0 loads the Red sheet, here under its "-HD" name.
  im->addSpriteFramesAtMapIndex(0);
  EXPECT_EQ(loaded(), std::set<std::string>{"Red-HD"});
  // The name is converted to sheet-HD.png, which was never written, so nothing is found.
  EXPECT_EQ(im->imageWithName("sheet.png"), nullptr) << "no sheet-HD.png";

  app::Screen::main().setScale(1);
  EXPECT_EQ(im->convertFileName("a.b.png"), "a.b.png");
  std::string before = ResourceBundle::mainBundle()->resourcePath();
  // The bundle points at the temporary folder just for this lookup and is restored right after.
  ResourceBundle::mainBundle()->setResourcePath(dir_.path());
  EXPECT_NE(im->imageWithName("sheet.png"), nullptr);
  ResourceBundle::mainBundle()->setResourcePath(before);
  // A known identifier maps to a readable name; an unknown one comes back unchanged.
  EXPECT_EQ(TrovImageManager::platformString("iPhone4,1"), "iPhone 4S");
  EXPECT_EQ(TrovImageManager::platformString("riscv64"), "riscv64");
}

}  // namespace
}  // namespace cb
