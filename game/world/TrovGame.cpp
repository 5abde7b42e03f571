// Construction, the frame loop, the run's states and the delegate callbacks
// of the game layer. Generation is in TrovGameGen.cpp, collisions and
// outcomes in TrovGameCollide.cpp.
#include "game/world/TrovGame.h"

#include <cstdio>
#include <string>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/gl/CCGLView.h"
#include "engine/render/CCLabelBMFont.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovCommonDraw.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovHelpHand.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSound.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/world/TrovBG.h"
#include "game/world/TrovBubble.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovGold.h"
#include "game/world/TrovHelp.h"
#include "game/world/TrovItem.h"
#include "game/world/TrovMob.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovPillar.h"
#include "game/world/TrovSkewerTree.h"

namespace cb {

namespace {

// With no image manager the name is used unchanged.
std::string imageName(const std::string& name) {
  TrovImageManager* im = TrovImageManager::im();
  return im ? im->convertFileName(name) : name;
}

// cleanup evicts each of these names from the texture cache, so a particle texture loaded in this
// file must appear here too.
constexpr const char* kParticleTextures[] = {"Particle_Round.png", "Particle_Brick.png", "Particle_Dot.png",
                                             "Particle_Broken.png", "Particle_Leaf.png"};

// Beads with an ability of their own (2 is the headlight, 0 none).
const char* abilityClassForBead(uint32_t bead) {
  // Any other bead, including the headlight and none, has no class; createAbility handles the
  // headlight before asking.
  switch (bead) {
    case kTrovBeadStraight: return "TrovAbilityStraight";
    case kTrovBeadMicro: return "TrovAbilityMicro";
    case kTrovBeadCrush: return "TrovAbilityCrush";
    case kTrovBeadDelay: return "TrovAbilityDelay";
    case kTrovBeadGhost: return "TrovAbilityGhost";
    case kTrovBeadDragon: return "TrovAbilityDragon";
    default: return nullptr;
  }
}

constexpr ccColor4F rgba(float r, float g, float b, float a) { return ccColor4F{r, g, b, a}; }

// Gravity mode with room for 100 particles. If the texture cannot be loaded the system keeps
// whatever texture it had, and only the blend function is set.
CCParticleSystemQuad* particle(const char* texture, GLenum src, GLenum dst) {
  CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(100);
  if (!p) return nullptr;
  p->setEmitterMode(kCCParticleModeGravity);
  if (CCTexture2D* tex = CCTextureCache::sharedTextureCache()->addImage(imageName(texture))) p->setTexture(tex);
  p->setBlendFunc(ccBlendFunc{src, dst});
  return p;
}

}  // namespace

// ---------------------------------------------------------------- life

TrovGame* TrovGame::node() { return createAutoreleased<TrovGame>(); }

TrovGame::TrovGame() = default;

// The UI and the ability are reference counted and may outlive this layer, so their callbacks back
// into it are cut here.
TrovGame::~TrovGame() {
  if (mUI_) mUI_->setDelegate(nullptr);
  if (mAbility_) mAbility_->setDelegate(nullptr);
}

// The particle textures go with the scene, while the caches still exist (the
// last release may come later, from an autorelease pool).
void TrovGame::cleanup() {
  // The base cleanup runs first, then the textures are dropped by the same names imageName
  // produced when they were loaded.
  TrovLayer::cleanup();
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  for (const char* name : kParticleTextures) cache->removeTextureForKey(imageName(name));
}

uint32_t TrovGame::savedGameMode() {
  TrovDataManager* dm = TrovDataManager::dm();
  // Both readers fall back to 0 when there is no data manager.
  return dm ? dm->gameData()->gameMode : 0;
}

uint32_t TrovGame::savedBead() {
  TrovDataManager* dm = TrovDataManager::dm();
  return dm ? dm->beadData()->selectedIndex : 0;
}

bool TrovGame::initLayer() {
  if (!TrovLayer::init()) return false;
  if (!mMapChosen_) {
    // A layer no mode gave a world to (a bare game layer).
    TrovDataManager* dm = TrovDataManager::dm();
    buildInWorld(dm ? dm->gameData()->mapType : 0);
  }
  // Counts failures from this layer's creation on.
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->tempData()->failCountSinceGameLayer = 0;
  return true;
}

bool TrovGame::initWithoutObject() { return initLayer(); }

TrovSaveContext TrovGame::mediaContext() const {
  TrovSaveContext c = trovSavedContext();
  // The saved context, except that the map is this layer's own.
  c.mapType = mMapType_;
  return c;
}

void TrovGame::prepareGameMedia() {
  const TrovSaveContext c = mediaContext();
  if (TrovSoundManager* s = sound()) {
    // The main screens' media are released before the game's are prepared, so both sets are not
    // held at once.
    s->releaseMainSound();
    s->prepareGameSound(c);
  }
  if (TrovImageManager* im = TrovImageManager::im()) {
    im->releaseMainImage();
    im->prepareGameImage(c);
  }
}

bool TrovGame::init() {
  // Not through initWithoutObject: a mode may extend that one with its own
  // creation steps.
  if (!initLayer()) return false;
  prepareGameMedia();
  mScratchSound_Cloud_.delay = 0.1f;
  mScratchSound_Gate_.delay = 0.3f;
  if (mWorld_) mScratchSound_Cave_.delay = mWorld_->caveScratchDelay;
  // Order matters. The UI comes before golds and stars, which add their icons to it, and before
  // checkAbilityTutorial, which disables its touches. Pillars exist before reset(), whose
  // generation fills them.
  createBackground();
  createOutside();
  createGate();
  createUI();
  createGolds();
  createStars();
  createSkewerTree();
  createWings();
  createBubbles();
  createDustParticle();
  createScratchParticle();
  createStabParticle();
  createMob();
  createPillar();
  createSunlight();
  createAbility();
  reset();
  checkAbilityTutorial();
  return true;
}

void TrovGame::onEnter() {
  schedule(CB_SEL(TrovGame, tick));
  schedule(CB_SEL(TrovGame, stepForPendingOverlay));
  TrovLayer::onEnter();
}

void TrovGame::openOverlayAfterDelay(PendingOverlay which, float delay) {
  pendingOverlay_ = which;
  pendingOverlayDelay_ = delay;
  // Armed during this frame's tick, before the countdown's own turn: that
  // turn belongs to the frame that ended the run and does not count.
  skipPendingFrame_ = lastOverlayStepFrame_ != CCDirector::sharedDirector()->totalFrames();
}

void TrovGame::stepForPendingOverlay(float dt) {
  // Recorded before any early return, so openOverlayAfterDelay can always tell whether this
  // frame's turn has passed.
  lastOverlayStepFrame_ = CCDirector::sharedDirector()->totalFrames();
  if (pendingOverlay_ == PendingOverlay::None) return;
  if (skipPendingFrame_) {
    skipPendingFrame_ = false;
    return;
  }
  pendingOverlayDelay_ -= dt;
  // Sixty steps of 1/60 s fall short of 1.0 by a rounding error.
  constexpr float kFrameSumSlack = 1e-3f;
  // With a delay of 0.5 at 60 fps, the overlay opens on the 30th counted step.
  if (pendingOverlayDelay_ > kFrameSumSlack) return;
  const PendingOverlay which = pendingOverlay_;
  // Cleared before the overlay opens, so that opening it cannot trigger it twice.
  pendingOverlay_ = PendingOverlay::None;
  if (which == PendingOverlay::Fail) {
    openFailOverlayOnce();
  } else {
    createGameUISuccess();
  }
}

void TrovGame::onExit() {
  unscheduleAllSelectors();
  TrovLayer::onExit();
}

void TrovGame::drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) {
  if (!mWings_) return;
  TrovDebugDraw::setLineWidth(1.0f);
  TrovDebugDraw::setColor(255, 0, 0, 255);
  debugDraw->drawRectPoly(mWings_->hitRect());
}

// ---------------------------------------------------------------- creation

void TrovGame::createBackground() {
  const uint32_t map = mMapType_;
  // Guards the world tables from being indexed past kTrovMapMachine. The backdrop sits at z -2,
  // under the outside at -1.
  if (map > kTrovMapMachine) return;
  TrovBG* bg = trovBackgroundForWorld(map);
  if (!bg) return;
  addChild(bg, -2);
  mBG_ = Ref<TrovBG>(bg);
}

void TrovGame::createOutside() {
  TrovOutside* outside = TrovOutside::node();
  if (!outside) return;
  addChild(outside, -1);
  mOutside_ = Ref<TrovOutside>(outside);
}

void TrovGame::createGate() {
  const uint32_t map = mMapType_;
  if (map > kTrovMapMachine) return;
  TrovGate* gate = trovGateForWorld(map);
  if (!gate) return;
  addChild(gate, 0);
  mGate_ = Ref<TrovGate>(gate);
}

void TrovGame::createUI() {
  TrovDataManager* dm = TrovDataManager::dm();
  const uint32_t story = dm ? dm->storyData()->selectedIndex : 0;
  TrovGameUI* ui = TrovGameUI::node();
  if (ui) {
    ui->setDelegate(this);
    // For the two cave quests the UI draws at z 5, above the headlight at 3; otherwise at 0.
    addChild(ui, story == kTrovQuestDarkCave || story == kTrovQuestGlaringCave ? 5 : 0);
    mUI_ = Ref<TrovGameUI>(ui);
  }
  const CGSize win = winSize();
  const CGPoint at = CGPointMake(win.width * 0.5f, win.height * 0.5f + 6);
  if (Image* image = TrovCommonDraw::startingMessage()) {
    Ref<CCTexture2D> texture = adopt(new CCTexture2D());
    if (texture->initWithCGImage(image, kCCResolutioniPhone)) {
      if (CCSprite* message = CCSprite::spriteWithTexture(texture.get())) {
        message->setAnchorPoint(CGPointMake(0.5f, 0));
        message->setPosition(at);
        addChild(message, 9);
        mStartingMessage_ = Ref<CCSprite>(message);
      }
    }
  }
  // The labels "1", "2" and "3" sit at indices 0, 1 and 2. A label that fails to build shifts the
  // rest, and countThreeNumberWithSelector then finds fewer than three.
  mNumberForResume_ = Ref<CCArray>(CCArray::arrayWithCapacity(3));
  const std::string font = imageName("NougatBMFont.fnt");
  for (int n = 1; n <= 3; ++n) {
    CCLabelBMFont* label = CCLabelBMFont::labelWithString(std::to_string(n), font, 100, kCCTextAlignmentCenter);
    if (!label) continue;
    label->setPosition(at);
    addChild(label, 9);
    mNumberForResume_->addObject(label);
  }
}

void TrovGame::createGolds() {
  if (mNumberOfGold_ == 0) return;
  CCArray* body = trovFramesNamed("Gold_Body%d.png", 0, 6);
  CCArray* effect = trovFramesNamed("Gold_Effect%d.png", 0, 9);
  mGolds_ = Ref<CCArray>(CCArray::arrayWithCapacity(mNumberOfGold_));
  for (uint32_t i = 0; i < mNumberOfGold_; ++i) {
    TrovGold* gold = TrovGold::nodeWithGoldFrames(body, effect);
    if (!gold) continue;
    // The tag is the gold's index in mGolds_.
    gold->setTag(static_cast<int>(i));
    addChild(gold, 0);
    mGolds_->addObject(gold);
  }
  if (mUI_) mUI_->createGoldIcon();
  TrovDataManager* dm = TrovDataManager::dm();
  // Each gold adds 2 with the doubler and 1 without.
  mAddingGold_ = dm && dm->gameData()->goldDoubler ? 2 : 1;
  mGoldsPatterns_ = TrovGoldsPatterns::tableFromBundle();
}

void TrovGame::createStars() {
  if (mNumberOfStar_ == 0) return;
  CCArray* body = trovFramesNamed("Star_Body%d.png", 0, 6);
  CCArray* effect = trovFramesNamed("Star_Effect%d.png", 0, 9);
  mStars_ = Ref<CCArray>(CCArray::arrayWithCapacity(mNumberOfStar_));
  for (uint32_t i = 0; i < mNumberOfStar_; ++i) {
    TrovStar* star = TrovStar::nodeWithStarFrames(body, effect);
    if (!star) continue;
    addChild(star, 0);
    mStars_->addObject(star);
  }
  if (mUI_) mUI_->createStarsIcon();
}

void TrovGame::createSkewerTree() {
  if (TrovSkewerTree* tree = TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png")) {
    addChild(tree, 0);
    mSkewerTree_ = Ref<TrovSkewerTree>(tree);
  }
  if (TrovSkewerTreeCover* cover =
          TrovSkewerTreeCover::spriteWithSpriteFrameName("SkewerTree.png", "SkewerTreeWrinkle.png")) {
    addChild(cover, 1);
    mSkewerTreeCover_ = Ref<TrovSkewerTreeCover>(cover);
  }
}

void TrovGame::createWings() {
  TrovDataManager* dm = TrovDataManager::dm();
  TrovWingsLooks looks;
  if (dm) {
    looks.ingredient = dm->ingredientData()->selectedIndex;
    looks.bead = dm->beadData()->selectedIndex;
    // The signal is read only for an index inside the bead table.
    if (looks.bead < kTrovBeadCount) looks.beadSignal = static_cast<unsigned>(dm->beadData()->bead[looks.bead].signal);
  }
  looks.mapType = mMapType_;
  TrovWings* wings = TrovWings::wingsForGame(true, looks, this);
  if (!wings) return;
  addChild(wings, 0);
  mWings_ = Ref<TrovWings>(wings);
  // Any cached physics part refers to a sprite of the wings being replaced, so the cache is
  // emptied.
  wingsParts_.clear();
  // The burning sprite exists only for worlds whose pillars burn on contact.
  if (!mWorld_ || mWorld_->pillarContact != TrovReaction::Burn) return;
  TrovWingsBurnning* burning =
      TrovWingsBurnning::spriteWithFrames(trovFramesNamed("Burnning%d.png", 0, kBurnFrames - 1));
  if (!burning) return;
  burning->reset();
  addChild(burning);
  mBurnning_ = Ref<TrovWingsBurnning>(burning);
}

void TrovGame::createBubbles() {
  if (mNumberOfBubble_ == 0) return;
  TrovDataManager* dm = TrovDataManager::dm();
  if (dm) {
    const TrovStoryData* story = dm->storyData();
    // The help hand exists only for a story entry with exIndex 1.
    if (story->selectedIndex < kTrovStoryCount && story->story[story->selectedIndex].exIndex == 1) {
      if (TrovHelpHand* hand = TrovHelpHand::node()) {
        hand->setRotation(14);
        hand->setVisible(false);
        addChild(hand, 1);
        mHelpHand_ = Ref<TrovHelpHand>(hand);
      }
    }
  }
  CCArray* frames = trovFramesNamed("Bubble.png", 0, 0);
  // The bubble frame comes first, then the effect frames 1 to 9 as the pop animation. If
  // Bubble.png is missing, frames is null, every bubble fails init and none is added.
  if (CCArray* effect = trovFramesNamed("Star_Effect%d.png", 1, 9)) {
    if (frames) frames->addObjectsFromArray(effect);
  }
  mBubbles_ = Ref<CCArray>(CCArray::arrayWithCapacity(mNumberOfBubble_));
  for (uint32_t i = 0; i < mNumberOfBubble_; ++i) {
    TrovBubble* bubble = TrovBubble::bubbleWithFrames(frames);
    if (!bubble) continue;
    addChild(bubble, 0);
    mBubbles_->addObject(bubble);
  }
}

void TrovGame::createDustParticle() {
  const uint32_t map = mMapType_;
  if (map > kTrovMapMachine) return;
  // In the Fire world the dust adds its colour (one, one-minus-source-alpha).
  const bool additive = map == kTrovMapFire;
  CCParticleSystemQuad* p = particle("Particle_Round.png", additive ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!p) return;
  p->setEmissionRate(200);
  p->setAngle(180);
  p->setAngleVar(10);
  p->setDuration(-1);
  p->setStartSize(10);
  p->setEndSize(20);
  p->setGravity(CGPointMake(0, -1.88f));
  p->setSpeed(108);
  p->setSpeedVar(30);
  p->setRadialAccel(0);
  p->setRadialAccelVar(30);
  p->setLife(0.5f);
  p->setLifeVar(0.1f);
  p->setPosVar(CGPointMake(5, 0));
  ccColor4F endVar = p->endColorVar();
  // The Machine world's dust has no alpha variance at its end colour; the others get 0.25.
  endVar.a = map == kTrovMapMachine ? 0 : 0.25f;
  p->setEndColorVar(endVar);
  // One position per world, indexed by map, which the guard above keeps at or below
  // kTrovMapMachine.
  static constexpr CGPoint kAt[] = {{49, 145}, {49, 145}, {360, 125}, {55, 313}, {49, 3}};
  p->setPosition(kAt[map]);
  // Created stopped; the systems only emit once something else starts them.
  p->stopSystem();
  addChild(p, 2);
  mDustParticle_ = Ref<CCParticleSystem>(p);
}

void TrovGame::createScratchParticle() {
  struct World {
    const char* texture;
    GLenum src, dst;
    ccColor4F start, startVar, end, endVar;
    CGPoint at;
  };
  // clang-format off
  static const World kWorlds[] = {
      {"Particle_Brick.png", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, rgba(0.98f, 1, 1, 1), rgba(0, 0, 0, 1),
       rgba(1, 0.99f, 0.99f, 0), rgba(0, 0, 0, 1), {42, 1}},
      {"Particle_Dot.png", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, rgba(0.79f, 0.93f, 0.95f, 1), rgba(0, 0, 0, 0.47f),
       rgba(0, 0, 0, 0.11f), rgba(0, 0, 0, 0.25f), {38, 1}},
      {"Particle_Leaf.png", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, rgba(1, 1, 1, 1), rgba(0, 0, 0, 1),
       rgba(1, 1, 1, 0.11f), rgba(0, 0, 0, 0.25f), {48, 71}},
      {"Particle_Round.png", GL_SRC_ALPHA, GL_ONE, rgba(0.95f, 0.59f, 0.27f, 1), rgba(0, 0, 0, 0.47f),
       rgba(0.08f, 0.06f, 0.05f, 0.11f), rgba(0, 0, 0, 0.25f), {47, 2}},
      {"Particle_Dot.png", GL_SRC_ALPHA, GL_ONE, rgba(1, 0.39f, 0.01f, 1), rgba(0, 0.1f, 0, 0.5f),
       rgba(0, 0, 0, 0.11f), rgba(0, 0, 0, 0.25f), {328, 1}},
  };
  // clang-format on
  const uint32_t map = mMapType_;
  if (map > kTrovMapMachine) return;
  const World& w = kWorlds[map];
  CCParticleSystemQuad* p = particle(w.texture, w.src, w.dst);
  if (!p) return;
  p->setEmissionRate(100);
  p->setAngle(140);
  p->setAngleVar(30);
  p->setDuration(-1);
  if (map == kTrovMapMachine) {
    p->setStartSize(14);
    p->setStartSizeVar(2);
    p->setEndSize(4);
  } else if (map == kTrovMapIce) {
    p->setStartSize(20);
    p->setStartSizeVar(3);
    p->setEndSize(6);
  } else {
    p->setStartSize(6);
    p->setStartSizeVar(3);
    p->setEndSize(6);
  }
  p->setGravity(map == kTrovMapFire ? CGPointMake(0, -200) : CGPointMake(0, -300));
  p->setSpeed(138);
  p->setSpeedVar(10);
  p->setLife(1.0f);
  p->setStartSpin(0);
  p->setStartSpinVar(2754.75f);
  p->setRadialAccel(0);
  p->setRadialAccelVar(map == kTrovMapIce || map == kTrovMapMachine ? 0 : 30);
  p->setStartColor(w.start);
  p->setStartColorVar(w.startVar);
  p->setEndColor(w.end);
  p->setEndColorVar(w.endVar);
  p->setPosVar(CGPointMake(5, 0));
  p->setPosition(w.at);
  p->stopSystem();
  addChild(p, 2);
  mScratchParticle_ = Ref<CCParticleSystem>(p);
}

void TrovGame::createStabParticle() {
  CCParticleSystemQuad* p = particle("Particle_Round.png", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (!p) return;
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->colorOfIngredientParticle(p);
  p->setEmissionRate(500);
  p->setAngle(90);
  p->setAngleVar(13.6f);
  // A 0.08 s burst, unlike the dust and scratch systems, whose duration of -1 means they emit
  // until stopped.
  p->setDuration(0.08f);
  p->setStartSize(10);
  p->setStartSizeVar(10);
  p->setEndSize(2);
  p->setGravity(CGPointMake(0, -2000));
  p->setSpeed(400);
  p->setSpeedVar(100);
  p->setLife(0.2f);
  p->setLifeVar(0.1f);
  p->setStartSpin(0);
  p->setPosition(CGPointMake(51, 164));
  p->stopSystem();
  addChild(p, 2);
  mStabParticle_ = Ref<CCParticleSystem>(p);
}

void TrovGame::createMob() { mMobs_ = Ref<CCArray>(CCArray::array()); }

void TrovGame::addMobOfWorld() {
  const uint32_t mapType = mMapType_;
  if (mapType > kTrovMapMachine || !mMobs_) return;
  TrovMob* mob = trovMobForWorld(mapType, true);
  if (!mob) return;
  addChild(mob);
  mMobs_->addObject(mob);
}

void TrovGame::createPillar() {
  const uint32_t map = mMapType_;
  if (map > kTrovMapMachine) return;
  // Created with capacity of at least 1 even when there are no pillars, so mPillars_ is non-null
  // for every world up to Machine.
  mPillars_ = Ref<CCArray>(CCArray::arrayWithCapacity(mNumberOfPillar_ ? mNumberOfPillar_ : 1));
  if (mNumberOfPillar_ == 0) return;
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  CCSpriteFrame* single = nullptr;
  CCArray* frames = nullptr;
  CCArray* parts = nullptr;
  switch (map) {
    case kTrovMapRed:
      single = cache->spriteFrameByName("Red_Pillar.png");
      parts = trovFramesNamed("Red_Pillar_Crush%d.png", 0, 4);
      break;
    case kTrovMapIce:
      single = cache->spriteFrameByName("Ice_Pillar.png");
      parts = trovFramesNamed("Ice_Pillar_Crush%d.png", 0, 4);
      break;
    case kTrovMapForest:
      frames = trovFramesNamed("Forest_Pillar%d.png", 0, 7);
      parts = trovFramesNamed("Forest_Pillar_Crush%d.png", 0, 7);
      break;
    case kTrovMapFire:
      frames = trovFramesNamed("Fire_Pillar%d.png", 0, 7);
      parts = trovFramesNamed("Fire_Pillar_Crush%d.png", 0, 10);
      break;
    // Any remaining world gets the Machine pillar frames.
    default:
      frames = trovFramesNamed("Machine_Pillar%d.png", 0, 7);
      parts = trovFramesNamed("Machine_Pillar_Crush%d.png", 0, 2);
      break;
  }
  for (uint32_t i = 0; i < mNumberOfPillar_; ++i) {
    TrovPillar* pillar = nullptr;
    switch (map) {
      case kTrovMapRed: pillar = TrovPillarRed::pillarWithPillarFrame(single, parts); break;
      case kTrovMapIce: pillar = TrovPillarIce::pillarWithPillarFrame(single, parts); break;
      case kTrovMapForest: pillar = TrovPillarForest::pillarWithPillarFrames(frames, parts); break;
      case kTrovMapFire: pillar = TrovPillarFire::pillarWithPillarFrames(frames, parts); break;
      default: pillar = TrovPillarMachine::pillarWithPillarFrames(frames, parts); break;
    }
    if (!pillar) continue;
    addChild(pillar, 2);
    mPillars_->addObject(pillar);
  }
}

void TrovGame::createSunlight() {
  TrovSunlight* light = TrovSunlight::spriteWithSpriteFrameName("Game_Light.png");
  if (!light) return;
  light->setBlendFunc(ccBlendFunc{GL_ONE, GL_ONE});
  light->setAnchorPoint(CGPointMake(0, 1));
  light->setRotation(32);
  light->setScaleX(1.6f);
  light->setScaleY(1.8f);
  switch (mMapType_) {
    case kTrovMapRed:
      light->setOpacity(51);
      light->setColor(ccColor3B{195, 160, 160});
      break;
    case kTrovMapIce:
    case kTrovMapMachine:
      light->setOpacity(130);
      light->setColor(ccColor3B{45, 67, 88});
      break;
    case kTrovMapForest:
      light->setOpacity(100);
      light->setColor(ccColor3B{87, 120, 98});
      break;
    case kTrovMapFire:
      light->setOpacity(70);
      light->setColor(ccColor3B{155, 155, 155});
      break;
    default: break;
  }
  addChild(light, 2);
  mSunlight_ = Ref<TrovSunlight>(light);
}

void TrovGame::createAbility() {
  const uint32_t bead = savedBead();
  // The headlight is its own node rather than a TrovAbility. Returning here leaves mAbility_ null,
  // so scrollTimeRatio stays 1 and retryBeforeTheTree takes its headlight branch.
  if (bead == kTrovBeadHeadlight) {
    if (TrovHeadlight* light = TrovHeadlight::node()) {
      addChild(light, 3);
      mHeadlight_ = Ref<TrovHeadlight>(light);
    }
    return;
  }
  const char* name = abilityClassForBead(bead);
  if (!name) return;
  TrovAbility* ability = trovAbilityWithClassName(name);
  if (!ability) return;
  ability->setDelegate(this);
  addChild(ability, 1);
  mAbility_ = Ref<TrovAbility>(ability);
}

// ---------------------------------------------------------------- frame

void TrovGame::resetRun(bool overClouds) {
  stopAllActions();
  // Drops any overlay still counting down, so a run reset during the countdown does not open a
  // screen afterwards.
  pendingOverlay_ = PendingOverlay::None;
  mDidGameBegan_ = false;
  mDidEventOccured_ = false;
  mDidRunEnded_ = false;
  if (mStartingMessage_) mStartingMessage_->setVisible(true);
  if (mNumberForResume_) {
    for (Object* o : *mNumberForResume_) static_cast<CCLabelBMFont*>(o)->setOpacity(0);
  }
  if (mBurnning_) mBurnning_->reset();
  mScratchElapsed_ = 0;
  for (CCParticleSystem* p : {mScratchParticle_.get(), mDustParticle_.get(), mStabParticle_.get()})
    if (p) p->stopSystem();
  changeDustParticleType(overClouds);
  // All three scratch sounds go back to untouched, so the next contact plays from the start.
  mScratchSound_Cave_.elapsed = kUntouched;
  mScratchSound_Gate_.elapsed = kUntouched;
  mScratchSound_Cloud_.elapsed = kUntouched;
}

void TrovGame::reset() {
  resetRun(false);
  mEscapeCycle_ = TrovEscapeCycle{};
  mDidShowedGoldsPatterns_ = false;
  if (mSunlight_) mSunlight_->setPosition(CGPointMake(360, 400));
  // A monster comes back between 500 and 1000 into the run.
  mNextRegenMobDistance_ = static_cast<float>(TrovCommonUtil::randWithMinValue(500, 1000));
  // The level is generated first; then prevX 200 gives the first pillar its starting point.
  genLevel();
  mGen_.prevX = 200;
  checkToGeneratingPillar();
}

void TrovGame::tick(float dt) {
  // Before the start, a world only animates in place. During a run step drives everything. Once an
  // event occurs (a bubble hold or an ended run), only animation continues. Without a world the
  // run steps from the first frame.
  if (mWorld_ && !mDidGameBegan_ && !mDidEventOccured_) {
    stepIdle(dt);
    return;
  }
  if (!mDidEventOccured_) {
    step(dt);
    return;
  }
  stepEndedRun(dt);
}

void TrovGame::stepIdle(float dt) {
  if (mWorld_->idlePillarFrames) {
    // Only the pillars' frames change; nothing scrolls.
    forEachVisible<TrovPillar>(mPillars_.get(), [dt](TrovPillar* p) { p->stepForChangeFrames(dt); });
  }
  if (mWorld_->idleBackground && mBG_) mBG_->stepForChangeFrames(dt);
}

// Ended, or held in a bubble: only animation goes on, nothing scrolls.
void TrovGame::stepEndedRun(float dt) {
  const TrovEndedRun kind = mWorld_ ? mWorld_->endedRun : TrovEndedRun::Plain;
  if (kind == TrovEndedRun::Flames) {
    stepForAbility(dt);
    if (mBurnning_ && mBurnning_->visible()) {
      mBurnning_->step(dt);
    } else if (mWings_) {
      mWings_->step(dt);
    }
  } else {
    if (mWings_) mWings_->step(dt);
    stepForAbility(dt);
    if (mWorld_ && mWorld_->watchingEyes && mWings_) {
      if (auto* bg = dynamic_cast<TrovBGForest*>(mBG_.get())) bg->calcMoaiEye(mWings_->position());
    }
  }
  forEachVisible<TrovPillar>(mPillars_.get(), [&](TrovPillar* p) {
    if (p->mDidCrushed()) {
      p->stepForCrush(dt);
    } else {
      p->stepForChangeFrames(dt);
    }
  });
  auto mobs = [&] { forEachVisible<TrovMob>(mMobs_.get(), [&](TrovMob* m) { m->step(dt, dt); }); };
  auto coins = [&] {
    if (mGolds_) {
      forEachVisible<TrovGold>(mGolds_.get(), [&](TrovGold* g) { g->stepForChangeFrames(dt); });
    } else if (mStars_) {
      stepForStarOnlyChangeFrames(dt, dt);
    }
  };
  if (kind == TrovEndedRun::Coins) {
    coins();
    mobs();
  } else {
    mobs();
    coins();
  }
  TrovHelpHand* hand = mHelpHand();
  forEachVisible<TrovBubble>(mBubbles_.get(), [&](TrovBubble* b) {
    if (b->mIsLockUp()) {
      // The layer itself stands in for the wings view, so the held bubble lifts the wings through
      // setWingsPosition at the end of this file. The hand follows 19 to the left of and 37 below
      // the wings.
      b->step(dt, dt, this);
      if (hand && hand->visible() && mWings_) hand->setPosition(plus(mWings_->position(), CGPointMake(-19, -37)));
    } else {
      b->stepForChangeFrames(dt);
    }
  });
  stepSkewerTreeCover();
}

// The tree's cover over wings that slide down into it.
void TrovGame::stepSkewerTreeCover() {
  if (!mSkewerTreeCover_ || !mSkewerTreeCover_->visible() || !mWings_) return;
  const float h = mSkewerTreeCover_->contentSize().height;
  if (h > 0) {
    // Cover at y 0, wings at y 40 and a height of 100 give a ratio of (0 + 70 − 40) / 100 = 0.3.
    mSkewerTreeCover_->setVisibleRatio((mSkewerTreeCover_->position().y + 70 - mWings_->position().y) / h);
  }
}

void TrovGame::step(float dt) {
  // dt2 is slowed by the Delay ability and scrolls the world; the wings and the ability keep real
  // time dt.
  const float dt2 = dt * scrollTimeRatio();
  const CGRect wingsRect = mWings_ ? mWings_->hitRect() : CGRectZero;
  // Once the outside fills the screen, the world stops scrolling and only the wings, the outside
  // and the tree are stepped.
  if (!mOutside_ || !mOutside_->mDidFullDisplayed()) {
    stepBackground(dt2);
    if (mUI_) mUI_->step(dt2);
    stepForSunlight(dt2);
    if (mNumberOfGold_ > 0) stepForGold(dt, dt2);
    if (mNumberOfStar_ > 0) stepForStar(dt, dt2);
    if (mNumberOfBubble_ > 0) stepForBubble(dt, dt2);
    stepForMob(dt, dt2);
    stepForModeObjects(dt, dt2);
    // A monster may have ended the run already: one outcome per frame.
    if (mDidRunEnded_) return;
    // A true return means the pillars ended this frame.
    if (stepForPillar(dt, dt2)) return;
  }
  if (mWings_) mWings_->step(dt);
  if (mOutside_) mOutside_->step(dt2);
  stepForAbility(dt);
  if (mDidRunEnded_) return;
  if (stepForSkewerTree(dt2)) return;
  if (mGate_ && mGate_->visible()) mGate_->step(dt2);
  // Overlapping the gate's valid rect plays the gate's contact; anything else falls through to
  // cave scratching.
  if (mGate_ && isHitWithRect(wingsRect, mGate_->validRect())) {
    stepForGate(dt);
  } else {
    stepForScratch(dt);
  }
}

void TrovGame::stepBackground(float dt) {
  auto* forest = mWorld_ && mWorld_->watchingEyes ? dynamic_cast<TrovBGForest*>(mBG_.get()) : nullptr;
  if (forest) {
    // Without wings the eyes look toward the origin.
    forest->step(dt, mWings_ ? mWings_->position() : CGPointZero);
  } else if (mBG_) {
    mBG_->step(dt);
  }
}

float TrovGame::scrollTimeRatio() const { return mAbility_ ? mAbility_->mDelayRatio() : 1.0f; }

void TrovGame::changeDustParticleType(bool outside) {
  if (mWorld_) setDustColours(outside ? kTrovCloudDust : mWorld_->caveDust);
}

void TrovGame::setDustColours(const TrovDustColours& colours) {
  if (!mDustParticle_) return;
  mDustParticle_->setStartColor(colours.start);
  mDustParticle_->setStartColorVar(colours.startVar);
  // The end colour's variance is left as createDustParticle set it.
  mDustParticle_->setEndColor(colours.end);
}

// ---------------------------------------------------------------- states

void TrovGame::beginGame() {
  mDidGameBegan_ = true;
  if (mStartingMessage_) mStartingMessage_->setVisible(false);
  if (mWings_) mWings_->physics().mLinearVelocity = kTakeOffVelocity;
  if (TrovSoundManager* s = sound()) s->wingsJump();
}

void TrovGame::pause() {
  // Multitouch and the UI's touches stay off until resume turns them back on.
  if (CCGLView* view = CCDirector::sharedDirector()->openGLView()) view->setMultipleTouchEnabled(false);
  if (mUI_) mUI_->setIsTouchEnabled(false);
  mDidPause_ = true;
  pauseSchedulerAndActions();
  if (mWings_) mWings_->pauseSchedulerAndActions();
  if (mScratchParticle_) mScratchParticle_->pauseSchedulerAndActions();
  if (mDustParticle_) mDustParticle_->pauseSchedulerAndActions();
  if (mSkewerTree_) mSkewerTree_->pauseSchedulerAndActions();
}

void TrovGame::resume() {
  // The outside goes back to z -1, its depth at creation.
  if (mOutside_ && mOutside_->parent() == this) reorderChild(mOutside_.get(), -1);
  if (CCGLView* view = CCDirector::sharedDirector()->openGLView()) view->setMultipleTouchEnabled(true);
  if (mUI_) mUI_->setIsTouchEnabled(true);
  mDidPause_ = false;
  resumeSchedulerAndActions();
  if (mWings_) mWings_->resumeSchedulerAndActions();
  if (mScratchParticle_) mScratchParticle_->resumeSchedulerAndActions();
  if (mDustParticle_) mDustParticle_->resumeSchedulerAndActions();
  if (mSkewerTree_) mSkewerTree_->resumeSchedulerAndActions();
  // Fingers lifted while paused end now; one put down during the countdown
  // flies at once.
  if (mUI_) mUI_->forgetLiftedTouches();
  if (mUI_ && mUI_->mIsRightTouched() && mWings_) mWings_->setFlying(true);
  if (TrovSoundManager* s = sound()) s->resumBackgroundMusic();
}

void TrovGame::countThreeNumberWithSelector(SelVoid selector) {
  if (!mNumberForResume_ || mNumberForResume_->count() < 3) {
    // Without all three labels, the selector is called at once instead of after the countdown.
    if (selector) selector(this);
    return;
  }
  auto label = [&](unsigned i) { return static_cast<CCLabelBMFont*>(mNumberForResume_->objectAtIndex(i)); };
  // "3" shows from 0 s, "2" from 0.8 s and "1" from 1.6 s; the selector runs at 2.4 s.
  label(2)->runAction(CCSequence::actions(
      {CCFadeIn::actionWithDuration(0), CCDelayTime::actionWithDuration(0.8f), CCFadeOut::actionWithDuration(0)}));
  label(1)->runAction(CCSequence::actions({CCDelayTime::actionWithDuration(0.8f), CCFadeIn::actionWithDuration(0),
                                           CCDelayTime::actionWithDuration(0.8f), CCFadeOut::actionWithDuration(0)}));
  label(0)->runAction(CCSequence::actions({CCDelayTime::actionWithDuration(1.6f), CCFadeIn::actionWithDuration(0),
                                           CCDelayTime::actionWithDuration(0.8f), CCFadeOut::actionWithDuration(0),
                                           CCCallFunc::actionWithTarget(this, selector)}));
}

void TrovGame::checkAbilityTutorial() {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return;
  TrovBeadData* beads = dm->beadData();
  if (beads->selectedIndex >= kTrovBeadCount) return;
  TrovBeadEntry& entry = beads->bead[beads->selectedIndex];
  if (entry.didUsed) return;
  // Marked used before the alert appears, so each bead's tutorial shows once. Touches stay off
  // until clickedButtonFromTrovAlertLayer turns them back on.
  entry.didUsed = true;
  if (mUI_) mUI_->setIsTouchEnabled(false);
  if (TrovAlertAbilityTutorial* alert = TrovAlertAbilityTutorial::alert()) {
    alert->setDelegate(this);
    addChild(alert, 20);
  }
}

void TrovGame::fireAbility() {
  if (!mAbility_) return;
  if (!mAbility_->mIsFireAvailable()) {
    if (TrovSoundManager* s = sound()) s->ignore();
    return;
  }
  mAbility_->fireAbility();
  TrovSoundManager* s = sound();
  switch (savedBead()) {
    case kTrovBeadStraight:
      if (mWings_) mWings_->setStraight(true);
      break;
    case kTrovBeadMicro:
      if (s) s->beginAbility();
      if (mWings_) mWings_->setMicro(true);
      break;
    case kTrovBeadCrush:
      if (s) s->beginAbility();
      forEachVisible<TrovPillar>(mPillars_.get(), [](TrovPillar* p) {
        if (!p->mDidCrushed()) p->crush();
      });
      forEachVisible<TrovMob>(mMobs_.get(), [](TrovMob* m) {
        if (!m->mDidCrushed()) m->crush();
      });
      // Shakes the layer 5 to the right, 5 to the left, then back, in 0.06 s.
      runAction(CCSequence::actions({CCMoveTo::actionWithDuration(0.02f, CGPointMake(5, 0)),
                                     CCMoveTo::actionWithDuration(0.02f, CGPointMake(-5, 0)),
                                     CCMoveTo::actionWithDuration(0.02f, CGPointMake(0, 0))}));
      break;
    case kTrovBeadDelay:
      if (s) s->beginAbility();
      break;
    case kTrovBeadGhost:
      if (s) s->beginAbility();
      if (mWings_) mWings_->setGhost(true);
      break;
    case kTrovBeadDragon:
      if (mWings_) mWings_->setDragon(true);
      break;
    default: break;
  }
}

void TrovGame::stepForAbility(float dt) {
  if (mAbility_) {
    mAbility_->step(dt);
    if (mWings_) mAbility_->setPosition(plus(mWings_->position(), mAbility_->mAbilityOffset()));
    if (mUI_) mUI_->setGage(mAbility_->charge());
  }
  if (mHeadlight_ && mHeadlight_->isOn() && mWings_) mHeadlight_->setPos(mWings_->position(), mWings_->rotation());
}

void TrovGame::createGameUIFail() {
  unsigned items = mUI_ ? mUI_->mAcquiredItem() : 0;
  // Only arcade mode limits the booking; other modes always pass the acquired count.
  if (savedGameMode() == kTrovGameModeArcade && mUI_) {
    // The run's coins are booked once per stage: a retry from the exit keeps
    // the stage, so its second failure hands nothing over again.
    if (!mUI_->mAcquiredItemCombined()) {
      mUI_->setMAcquiredItemCombined(true);
    } else {
      items = 0;
    }
  }
  TrovGameUIFail* overlay = TrovGameUIFail::failWithAcquiredItem(items);
  if (!overlay) {
    // The run is over either way: without its screen the next one starts.
    overlayNotBuilt("fail");
    reset();
    return;
  }
  overlay->setDelegate(this);
  addChild(overlay, kOverlayZ);
  saveBookings();
}

void TrovGame::saveBookings() {
  // The overlay has booked the run: a crash or a kill from here on keeps it.
  if (TrovDataManager* dm = TrovDataManager::dm()) dm->saveInBackground();
}

void TrovGame::createGameUISuccess() {
  const float height = mWings_ ? mWings_->physics().mHeightHighRecord : 0;
  const unsigned items = mUI_ ? mUI_->mAcquiredItem() : 0;
  CGRect skewers = CGRectZero;
  if (mSkewerTree_) {
    skewers.origin = mSkewerTree_->position();
    skewers.size = mSkewerTree_->contentSize();
  }
  TrovGameUISuccess* overlay = TrovGameUISuccess::successWithWingsHeight(height, items, skewers);
  if (!overlay) {
    overlayNotBuilt("success");
    reset();
    return;
  }
  overlay->setDelegate(this);
  addChild(overlay, kOverlayZ);
  saveBookings();
}

void TrovGame::overlayNotBuilt(const char* which) {
  std::fprintf(stderr,
               "cinderbramble: the %s screen cannot be built (a sprite frame it needs is missing); play goes on\n",
               which);
}

void TrovGame::removeOverlay(CCNode* overlay) {
  // Only this layer's own children are removed; anything else is ignored.
  if (!overlay || overlay->parent() != this) return;
  // Called from the overlay's own button handlers: it stays alive until the
  // end of the event, when the autorelease pool drains.
  overlay->retain()->autorelease();
  removeChild(overlay, true);
}

void TrovGame::retryFromExit(TrovGameUIFail* overlay) {
  removeOverlay(overlay);
  resetRun(true);
  // The tree is placed between 550 and 650.
  retryBeforeTheTree(50 + static_cast<float>(TrovCommonUtil::randWithMinValue(500, 600)));
}

void TrovGame::retryBeforeTheTree(float treeX) {
  if (mGate_) mGate_->retryWithSpeedRatio(mGen_.speedRatio);
  if (mSkewerTree_) {
    mSkewerTree_->setPosition(CGPointMake(treeX, 0));
    mSkewerTree_->resetWithSpeedRatio(mGen_.speedRatio);
  }
  if (mSkewerTreeCover_) mSkewerTreeCover_->reset();
  if (mWings_) mWings_->reset();
  if (mAbility_) {
    mAbility_->reset();
    if (mUI_) mUI_->setGage(mAbility_->charge());
  } else if (mHeadlight_) {
    mHeadlight_->reset();
    if (mWings_) {
      mHeadlight_->setPos(mWings_->position(), mWings_->rotation());
      mWings_->setFlash(mHeadlight_->isOn());
    }
    // The headlight has no charge, so its gauge shows full.
    if (mUI_) mUI_->setGage(1.0f);
  }
  if (mUI_) {
    mUI_->setIsTouchEnabled(true);
    mUI_->setMRemainDistance(0);
  }
}

// ---------------------------------------------------------------- delegates

void TrovGame::activeWingsFromTrovGameUI() {
  if (mDidPause_ || !mWings_) return;
  if (mDidEventOccured_) {
    // During a bubble hold, flying makes the bubble rise at 75 per second instead of 50.
    if (mWings_->mDidLockUpInBubble() && !mDidRunEnded_) mWings_->setFlying(true);
    return;
  }
  if (!mDidGameBegan_) beginGame();
  // Flying ends the Straight ability early.
  if (mWings_->mAbilityStraight() && mAbility_) mAbility_->stopAbility();
  mWings_->setFlying(true);
}

void TrovGame::deactiveWingsFromTrovGameUI() {
  if (mDidPause_ || !mWings_) return;
  if (mDidEventOccured_) {
    // Outside a hold, an event ignores the release, and so does any release before the game
    // begins.
    if (!mWings_->mDidLockUpInBubble() || mDidRunEnded_) return;
  } else if (!mDidGameBegan_) {
    return;
  }
  mWings_->setFlying(false);
}

void TrovGame::activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) {
  if (mDidPause_) return;
  TrovSoundManager* s = sound();
  if (!mDidEventOccured_) {
    if (mHeadlight_) {
      if (s) s->beginAbility();
      // The headlight toggles with every tap, even before the run begins.
      const bool on = !mHeadlight_->isOn();
      mHeadlight_->setOn(on, true);
      if (mWings_) mWings_->setFlash(on);
    } else if (mDidGameBegan_ && savedBead() != kTrovBeadNone) {
      fireAbility();
    } else {
      if (s) s->ignore();
    }
    return;
  }
  // Only a tap inside a held bubble's 48 by 48 box pops it. Popping clears the event flag, so the
  // next tick steps the run again.
  if (!mWings_ || !mWings_->mDidLockUpInBubble() || mDidRunEnded_) return;
  bool popped = false;
  forEachVisible<TrovBubble>(mBubbles_.get(), [&](TrovBubble* b) {
    if (b->mIsLockUp() && CGRectContainsPoint(b->hitRect(), p)) {
      if (s) s->bubblePop();
      b->pop();
      popped = true;
    }
  });
  if (!popped) return;
  mDidEventOccured_ = false;
  mWings_->setLockUpInBubble(false);
  if (TrovHelpHand* hand = mHelpHand()) hand->reset();
}

void TrovGame::deactiveAbilityFromTrovGameUI() {
  if (mDidPause_ || mDidEventOccured_ || !mDidGameBegan_) return;
  if (mAbility_ && mAbility_->mIsRunning()) mAbility_->stopAbility();
}

void TrovGame::pauseFromTrovGameUI() {
  if (mDidPause_) return;
  // Built first: a game paused without its overlay could never be resumed.
  TrovGameUIPause* overlay = TrovGameUIPause::node();
  if (!overlay) {
    overlayNotBuilt("pause");
    return;
  }
  pause();
  overlay->setDelegate(this);
  addChild(overlay, kOverlayZ);
}

void TrovGame::resumeFromTrovGameUIPause(TrovGameUIPause* overlay) {
  removeOverlay(overlay);
  if (!mDidGameBegan_) {
    if (TrovSoundManager* s = sound()) s->resumBackgroundMusic();
    resume();
    return;
  }
  if (mUI_) mUI_->setIsTouchEnabled(true);
  countThreeNumberWithSelector(CB_SEL(TrovGame, resume));
}

void TrovGame::refreshFromTrovGameUIPause(TrovGameUIPause* overlay) {
  removeOverlay(overlay);
  resume();
  reset();
}

void TrovGame::retryFromTrovGameUIFail(TrovGameUIFail* overlay) {
  const uint32_t mode = savedGameMode();
  if ((mode == kTrovGameModeStory || mode == kTrovGameModeArcade) && mOutside_ && mOutside_->mDidFullDisplayed()) {
    retryFromExit(overlay);
    return;
  }
  removeOverlay(overlay);
  if (mOutside_ && mOutside_->parent() == this) reorderChild(mOutside_.get(), -1);
  reset();
}

void TrovGame::playFromTrovGameUISuccess(TrovGameUISuccess* overlay) {
  removeOverlay(overlay);
  reset();
}

void TrovGame::endAbilityFromTrovAbility(TrovAbility* /*ability*/) {
  endAbilityOfBead();
  const uint32_t bead = savedBead();
  // Applies to bead values from kTrovBeadStraight to kTrovBeadDragon inclusive.
  if (bead >= kTrovBeadStraight && bead <= kTrovBeadDragon && mUI_) mUI_->transparentizeGage();
}

void TrovGame::endAbilityOfBead() {
  TrovSoundManager* s = sound();
  switch (savedBead()) {
    case kTrovBeadStraight:
      if (mWings_) mWings_->setStraight(false);
      break;
    case kTrovBeadMicro:
      // The end sound is skipped once an event has occurred.
      if (s && !mDidEventOccured_) s->endAbility();
      if (mWings_) mWings_->setMicro(false);
      break;
    case kTrovBeadDelay:
      if (s && !mDidEventOccured_) s->endAbility();
      break;
    case kTrovBeadGhost:
      if (mWings_) mWings_->setGhost(false);
      break;
    case kTrovBeadDragon:
      if (mWings_) mWings_->setDragon(false);
      break;
    default: break;
  }
}

void TrovGame::readyToFireAbilityFromTrovAbility(TrovAbility* /*ability*/) {
  if (mUI_) mUI_->readyToFireAbility();
}

void TrovGame::clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int /*index*/) {
  removeOverlay(alert);
  if (mUI_) mUI_->setIsTouchEnabled(true);
}

// ---------------------------------------------------------------- wings

TrovGame::WingsPart* TrovGame::wingsPart(CCSprite* part) {
  // A linear search by sprite pointer; each part gets at most one entry.
  for (WingsPart& p : wingsParts_)
    if (p.part == part) return &p;
  return nullptr;
}

void TrovGame::crushWingsPart(CCSprite* part) {
  if (!part) return;
  WingsPart* p = wingsPart(part);
  // The first crush of a part builds a physics body of type 3 from its current frame and keeps it.
  // Later crushes reuse that body, and the pointer is taken after push_back, so reallocation
  // cannot leave it stale.
  if (!p) {
    TrovPillarPart* physics = TrovPillarPart::partWithSpriteFrame(part->displayFrame(), 3);
    if (!physics) return;
    wingsParts_.push_back({part, Ref<TrovPillarPart>(physics)});
    p = &wingsParts_.back();
  }
  // The body starts from the sprite's current position and rotation.
  p->physics->setPosition(part->position());
  p->physics->setRotation(part->rotation());
  p->physics->crush();
}

void TrovGame::stepWingsPart(CCSprite* part, float dt) {
  WingsPart* p = wingsPart(part);
  if (!p) return;
  p->physics->step(dt);
  // Copies the body's pose back onto the sprite each step.
  part->setPosition(p->physics->position());
  part->setRotation(p->physics->rotation());
}

void TrovGame::restoreWingsPart(CCSprite* part) {
  // Rebuilds the body only; the sprite's pose is left to the caller.
  if (WingsPart* p = wingsPart(part)) p->physics->genPhysicsWithType(3);
}

// The wings-view calls TrovBubble makes on this layer: with no wings they give the origin, not
// flying, an empty rect and scale 1.
CGPoint TrovGame::wingsPosition() const { return mWings_ ? mWings_->position() : CGPointZero; }
void TrovGame::setWingsPosition(const CGPoint& p) {
  if (mWings_) mWings_->setPosition(p);
}
bool TrovGame::wingsFlying() const { return mWings_ && mWings_->mIsFlying(); }
CGRect TrovGame::wingsHitRect() const { return mWings_ ? mWings_->hitRect() : CGRectZero; }
float TrovGame::wingsScale() const { return mWings_ ? mWings_->scale() : 1; }

}  // namespace cb
