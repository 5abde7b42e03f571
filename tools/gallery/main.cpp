// Draws one world's objects side by side in a single headless frame, with the
// generated art loaded through the image manager as the game loads it.
//
//   gallery --world N --screenshot FILE.png [--resources DIR]
//   N: 0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/CCGLView.h"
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
#include "platform/foundation/ResourceBundle.h"
#include "platform/gl/Surface.h"
#include "tools/common/RGBAImage.h"

using namespace cb;

namespace {

constexpr int kWidth = 480, kHeight = 320;
const char* const kWorlds[] = {"Red", "Ice", "Forest", "Fire", "Machine"};

std::string named(const char* world, const char* rest) { return std::string(world) + rest; }

CCArray* frames(const std::string& pattern, int first, int last) {
  return trovFramesNamed(pattern.c_str(), first, last);
}

// The world's pillar kind with its own frames.
TrovPillar* pillarFor(unsigned world) {
  const char* w = kWorlds[world];
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  switch (world) {
    case 0: return TrovPillarRed::pillarWithPillarFrame(cache->spriteFrameByName("Red_Pillar.png"),
                                                        frames("Red_Pillar_Crush%d.png", 0, 4));
    case 1: return TrovPillarIce::pillarWithPillarFrame(cache->spriteFrameByName("Ice_Pillar.png"),
                                                        frames("Ice_Pillar_Crush%d.png", 0, 4));
    case 2: return TrovPillarForest::pillarWithPillarFrames(frames(named(w, "_Pillar%d.png"), 0, 7),
                                                            frames(named(w, "_Pillar_Crush%d.png"), 0, 7));
    case 3: return TrovPillarFire::pillarWithPillarFrames(frames(named(w, "_Pillar%d.png"), 0, 7),
                                                          frames(named(w, "_Pillar_Crush%d.png"), 0, 10));
    default: return TrovPillarMachine::pillarWithPillarFrames(frames(named(w, "_Pillar%d.png"), 0, 7),
                                                              frames(named(w, "_Pillar_Crush%d.png"), 0, 2));
  }
}

TrovMob* mobFor(unsigned world) {
  switch (world) {
    case 0: return TrovMobEgg::mobWithParticle(false);
    case 1: return TrovMobPenguin::mobWithParticle(false);
    case 2: return TrovMobMonkey::mobWithParticle(false);
    case 3: return TrovMobStarfish::mobWithParticle(false);
    default: return TrovMobBee::mobWithParticle(false);
  }
}

void loadSheet(TrovImageManager* im, const char* plist) {
  CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(im->convertFileName(plist));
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
  if (!dir.empty()) ResourceBundle::mainBundle()->setResourcePath(dir);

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

  TrovBG* bg = trovBackgroundForWorld(w);
  bg->resetWithSpeedRatio(1);
  scene->addChild(bg);
  // The sky shows right of an edge that comes in from the right: run it in
  // far enough to uncover a strip beside the world.
  TrovOutside* outside = TrovOutside::node();
  outside->resetWithSpeedRatio(1);
  for (int i = 0; i < 48; ++i) outside->step(1.0f / 60);
  scene->addChild(outside);
  TrovGate* gate = trovGateForWorld(w);
  gate->resetWithSpeedRatio(1);
  gate->relocateWithBasisy(kHeight / 2.0f);
  scene->addChild(gate);

  TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png");
  tree->setPosition(CGPointMake(60, 0));
  tree->setAnchorPoint(CGPointMake(0.5f, 0));
  scene->addChild(tree);

  TrovPillar* whole = pillarFor(w);
  scene->addChild(whole);
  whole->activateWithPosX(120, false, 120);
  TrovPillar* breaking = pillarFor(w);
  scene->addChild(breaking);
  breaking->activateWithPosX(180, true, 120);
  breaking->crush();
  for (int i = 0; i < 6; ++i) breaking->stepForCrush(1.0f / 60);

  TrovMob* mob = mobFor(w);
  scene->addChild(mob);
  mob->activateWithPosition(CGPointMake(250, 230));
  TrovMobBat* bat = TrovMobBat::node();
  scene->addChild(bat);
  bat->activateWithPosition(CGPointMake(300, 230));
  TrovMobGhost* ghost = TrovMobGhost::node();
  scene->addChild(ghost);
  ghost->activateWithPosition(CGPointMake(360, 230));

  TrovGold* coin = TrovGold::nodeWithGoldFrames(frames("Gold_Body%d.png", 0, 6), frames("Gold_Effect%d.png", 0, 9));
  scene->addChild(coin);
  coin->activateWithPosition(CGPointMake(240, 110));
  TrovGold* coin2 = TrovGold::nodeWithGoldFrames(frames("Gold_Body%d.png", 0, 6), frames("Gold_Effect%d.png", 0, 9));
  scene->addChild(coin2);
  coin2->activateWithPosition(CGPointMake(262, 110));
  TrovStar* star = TrovStar::nodeWithStarFrames(frames("Star_Body%d.png", 0, 6), frames("Star_Effect%d.png", 0, 9));
  scene->addChild(star);
  star->activateWithPosition(CGPointMake(300, 110));
  TrovCloud* cloud = TrovCloud::cloudWithFrames(frames("Cloud_Body%d.png", 0, 11), frames("Cloud_Effect%d.png", 0, 9));
  scene->addChild(cloud);
  cloud->activateWithPosition(CGPointMake(345, 110));
  TrovEgg* egg = TrovEgg::eggWithFrames(frames("Egg_Body%d.png", 0, 11), frames("Egg_Effect%d.png", 0, 9));
  scene->addChild(egg);
  egg->activateWithPosition(CGPointMake(390, 110));
  TrovBubble* bubble = TrovBubble::bubbleWithFrames(frames("Bubble.png", 0, 0));
  scene->addChild(bubble);
  bubble->activateWithPosition(CGPointMake(435, 110));

  TrovWingsLooks looks;
  looks.mapType = w;
  TrovWings* wings = TrovWings::wingsForGame(true, looks);
  wings->setPosition(CGPointMake(330, 170));
  scene->addChild(wings);

  director->runWithScene(scene);
  director->startAnimation();
  clock.step(3);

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
