// Draws one world's objects side by side in a single headless frame, with the
// generated art loaded through the image manager as the game loads it, each
// with a small caption.
//
//   gallery --world N --screenshot FILE.png [--resources DIR]
//   N: 0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/CCGLView.h"
#include "engine/render/CCLabelTTF.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/TrovImageManager.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovItem.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"
#include "game/world/TrovWingsNode.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/Surface.h"
#include "platform/text/Font.h"
#include "tools/common/GameResources.h"
#include "tools/common/RGBAImage.h"

using namespace cb;

namespace {

// Two and a half times the game's width: room for every object beside the
// others at the game's own height, which places pillars and gates.
constexpr int kWidth = 1200, kHeight = 320;
// The background's props stand apart from the objects, left of the sky.
constexpr float kPropsLeft = 850, kPropsRoom = 220;
constexpr float kStep = 1.0f / 60;
// Frames drawn before the picture: the ghost's fade-in (0.6 s) completes.
constexpr int kFrames = 40;
// The tree's shine is brightest 0.3 s after it starts.
constexpr int kShineFrames = 18;
const char* const kWorlds[] = {"Red", "Ice", "Forest", "Fire", "Machine"};

// Where the ghost homes: the wings' height in the picture.
struct StillWings : TrovWingsView {
  CGPoint at;
  CGPoint wingsPosition() const override { return at; }
  void setWingsPosition(const CGPoint&) override {}
  CGRect wingsHitRect() const override { return CGRectMake(at.x, at.y, 0, 0); }
  float wingsScale() const override { return 1; }
  bool wingsFlying() const override { return false; }
};

void loadSheet(TrovImageManager* im, const char* plist) {
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(im->convertFileName(plist));
}

// A caption in the game's font with a dark shadow, centred at (x, y).
void caption(CCNode* parent, const std::string& text, float x, float y) {
  for (int pass = 0; pass < 2; ++pass) {
    CCLabelTTF* label = CCLabelTTF::labelWithString(text, "Nougat", 10);
    if (!label) return;
    label->setColor(pass == 0 ? ccc3(0, 0, 0) : ccc3(255, 255, 160));
    label->setPosition(CGPointMake(x + (pass == 0 ? 1.0f : 0.0f), y - (pass == 0 ? 1.0f : 0.0f)));
    parent->addChild(label, 10);
  }
}

// A standing pillar from the floor or the ceiling.
void addPillar(CCNode* parent, unsigned world, float x, bool ceiling, float height) {
  TrovPillar* p = trovPillarForWorld(world);
  parent->addChild(p);
  p->resetWithSpeedRatio(1);
  p->activateWithPosX(x, ceiling, height);
}

// A smashed floor pillar `steps` frames into its breaking.
void addBreakingPillar(CCNode* parent, unsigned world, float x, int steps) {
  TrovPillar* p = trovPillarForWorld(world);
  parent->addChild(p);
  p->resetWithSpeedRatio(1);
  p->activateWithPosX(x, false, 210);
  p->crush();
  for (int i = 0; i < steps; ++i) p->stepForCrush(kStep);
}

}  // namespace

int main(int argc, char** argv) {
  int world = -1;
  std::string out, dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--world" && i + 1 < argc) {
      long long n = 0;
      world = cb::parseWholeNumber(argv[++i], 0, 4, &n) ? static_cast<int>(n) : -2;
    } else if (a == "--screenshot" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--resources" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      world = -2;
      break;
    }
  }
  if (world < 0 || out.empty()) {
    std::fprintf(stderr, "usage: gallery --world 0-4 --screenshot FILE.png [--resources DIR]\n");
    return 2;
  }
  AutoreleasePool pool;
  const std::optional<std::string> resources = cb::tools::findGameResources("gallery", dir);
  if (!resources) return 2;
  ResourceBundle::mainBundle()->setResourcePath(*resources);
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
  // The same picture every time: the objects' random draws start from one seed.
  seedRandom(1);

  platform::SurfaceOptions options;
  options.width = kWidth;
  options.height = kHeight;
  std::string error;
  auto surface = platform::createHeadlessSurface(options, &error);
  if (!surface) {
    std::fprintf(stderr, "gallery: no headless GL: %s\n", error.c_str());
    return 1;
  }
  CCDirector* director = CCDirector::sharedDirector();
  ManualWallClock wall(1000.0);
  ManualFrameClock clock(&wall);
  director->setFrameClock(&clock);
  CCGLView* view = CCGLView::viewWithSurface(std::move(surface), kEAGLColorFormatRGBA8, 0, false, false, 0);
  director->setView(view);
  view->layoutSubviews();

  TrovImageManager* im = TrovImageManager::prepare();
  TrovSaveContext context;
  context.gameMode = 3;
  context.mapType = static_cast<unsigned>(world);
  im->prepareMainImage();
  im->prepareGameImage(context);
  for (const char* s : {"Gold.plist", "Egg.plist", "Cloud.plist"}) loadSheet(im, s);
  im->addSpriteFramesAtBeadIndex(0);

  CCScene* scene = CCScene::node();
  const unsigned w = static_cast<unsigned>(world);

  // Far wall, props and the take-off cliff at the left.
  TrovBG* bg = trovBackgroundForWorld(w);
  bg->resetWithSpeedRatio(1);
  scene->addChild(bg, -2);
  caption(scene, "cliff", 45, 8);
  const unsigned props = bg->mProps()->count();
  for (unsigned k = 0; k < props; ++k) {
    auto* prop = static_cast<CCNode*>(bg->mProps()->objectAtIndex(k));
    prop->setPosition(
        CGPointMake(kPropsLeft + kPropsRoom * static_cast<float>(k) / static_cast<float>(props), prop->position().y));
  }
  caption(scene, "background props", kPropsLeft + kPropsRoom / 2, 8);
  // The sky shows right of an edge that comes in from the right: run it in
  // far enough to uncover a strip beside the world.
  TrovOutside* outside = TrovOutside::node();
  outside->resetWithSpeedRatio(1);
  for (int i = 0; i < 54; ++i) outside->step(kStep);
  // Its star field covers the game's width from the layer's origin: moved
  // right, the strip at the picture's edge shows stars too.
  outside->setPosition(CGPointMake(kWidth - 480, 0));
  scene->addChild(outside, -1);
  caption(scene, "sky", kWidth - 60, 8);

  // The gate on its own, its passage at mid height, shadow band on.
  TrovGate* gate = trovGateForWorld(w);
  gate->retryWithSpeedRatio(1);
  gate->relocateWithBasisy(kHeight / 2.0f);
  gate->setPosition(CGPointMake(215, 0));
  scene->addChild(gate);
  caption(scene, "gate", 280, kHeight / 2.0f);

  TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png");
  tree->setPosition(CGPointMake(325, 0));
  scene->addChild(tree);
  caption(scene, "tree", 330, 212);

  addPillar(scene, w, 365, false, 170);
  addPillar(scene, w, 400, true, 110);
  caption(scene, "pillars", 395, 185);
  const float breakingX[] = {465, 530, 595};
  const int breakingSteps[] = {2, 6, 12};
  for (int i = 0; i < 3; ++i) addBreakingPillar(scene, w, breakingX[i], breakingSteps[i]);
  caption(scene, "breaking", 555, 228);

  TrovMob* mob = trovMobForWorld(w, false);
  scene->addChild(mob);
  mob->resetWithSpeedRatio(1);
  mob->activateWithPosition(CGPointMake(690, 275));
  caption(scene, "monster", 690, 250);
  TrovMobBat* bat = TrovMobBat::node();
  scene->addChild(bat);
  bat->resetWithSpeedRatio(1);
  bat->activateWithPosition(CGPointMake(750, 275));
  caption(scene, "bat", 750, 250);
  // The ghost homes on the wings' height, its trail fading behind it.
  TrovMobGhost* ghost = TrovMobGhost::node();
  scene->addChild(ghost);
  ghost->resetWithSpeedRatio(1);
  ghost->activateWithPosition(CGPointMake(815, 215));
  StillWings homing;
  homing.at = CGPointMake(700, 190);
  for (int i = 0; i < 8; ++i) ghost->step(kStep, homing);
  caption(scene, "ghost", 805, 185);

  CCArray* goldBody = trovFramesNamed("Gold_Body%d.png", 0, 6);
  CCArray* goldEffect = trovFramesNamed("Gold_Effect%d.png", 0, 9);
  for (float x : {660.0f, 684.0f}) {
    TrovGold* coin = TrovGold::nodeWithGoldFrames(goldBody, goldEffect);
    scene->addChild(coin);
    coin->activateWithPosition(CGPointMake(x, 140));
  }
  caption(scene, "coins", 672, 118);
  CCArray* starBody = trovFramesNamed("Star_Body%d.png", 0, 6);
  CCArray* starBubble = trovFramesNamed("Star_Effect%d.png", 0, 9);
  TrovStar* freeStar = TrovStar::nodeWithStarFrames(starBody, starBubble);
  scene->addChild(freeStar);
  freeStar->activateWithPosition(CGPointMake(725, 140));
  freeStar->mBubble()->setVisible(false);
  caption(scene, "star", 725, 118);
  TrovStar* star = TrovStar::nodeWithStarFrames(starBody, starBubble);
  scene->addChild(star);
  star->activateWithPosition(CGPointMake(775, 140));
  caption(scene, "star in bubble", 780, 108);
  TrovCloud* cloud = TrovCloud::cloudWithFrames(trovFramesNamed("Cloud_Body%d.png", 0, 11),
                                                trovFramesNamed("Cloud_Effect%d.png", 0, 9));
  scene->addChild(cloud);
  cloud->activateWithPosition(CGPointMake(670, 60));
  caption(scene, "cloud", 670, 34);
  TrovEgg* egg =
      TrovEgg::eggWithFrames(trovFramesNamed("Egg_Body%d.png", 0, 11), trovFramesNamed("Egg_Effect%d.png", 0, 9));
  scene->addChild(egg);
  egg->activateWithPosition(CGPointMake(722, 60));
  caption(scene, "egg", 722, 34);
  CCArray* bubbleFrames = trovFramesNamed("Bubble.png", 0, 0);
  bubbleFrames->addObjectsFromArray(trovFramesNamed("Star_Effect%d.png", 1, 9));
  TrovBubble* bubble = TrovBubble::bubbleWithFrames(bubbleFrames);
  scene->addChild(bubble);
  bubble->activateWithPosition(CGPointMake(772, 60));
  caption(scene, "bubble", 772, 34);

  TrovWingsLooks looks;
  looks.mapType = w;
  TrovWings* wings = TrovWings::wingsForGame(true, looks);
  wings->reset();
  wings->setPosition(CGPointMake(80, 195));
  scene->addChild(wings);
  caption(scene, "wings", 80, 170);

  director->runWithScene(scene);
  director->startAnimation();
  clock.step(kFrames - kShineFrames);
  tree->resetWithSpeedRatio(1);
  clock.step(kShineFrames);

  const std::vector<uint8_t> pixels = platform::readPixels(0, 0, kWidth, kHeight);
  // GL rows run bottom up; the file's top down.
  std::vector<uint8_t> rgba(pixels.size());
  const size_t row = static_cast<size_t>(kWidth) * 4;
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(pixels.begin() + static_cast<long>(y * row), row,
                rgba.begin() + static_cast<long>((kHeight - 1 - y) * row));
  const bool written = tools::writeRGBAPNG(out, rgba, kWidth, kHeight, &error);
  director->end();
  director->setFrameClock(nullptr);
  CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  CCTextureCache::purgeSharedTextureCache();
  if (!written) {
    std::fprintf(stderr, "gallery: %s\n", error.c_str());
    return 1;
  }
  std::printf("gallery: %s world drawn into %s\n", kWorlds[world], out.c_str());
  return 0;
}
