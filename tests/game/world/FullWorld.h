// A whole world as the game layer runs it: the world's sheets from the
// generated resources, every kind of stage object with its pool, and one
// tick per frame that steps and hit-tests what is visible and refills the
// pools as objects leave. Events (collecting, crushing, bumping) are left
// out: the tick only counts the overlaps it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSaveContext.h"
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
#include "platform/foundation/ResourceBundle.h"

namespace cb::test {

inline constexpr float kWorldStep = 1.0f / 60;
inline constexpr const char* kWorldNames[] = {"Red", "Ice", "Forest", "Fire", "Machine"};

// Points the bundle at the generated resources and loads every sheet a
// world's objects draw from, as a game of that world does.
inline void loadWorldSheets(unsigned mapType) {
  ResourceBundle::mainBundle()->setResourcePath(CB_RESOURCE_DIR);
  TrovImageManager* im = TrovImageManager::prepare();
  TrovSaveContext story;
  story.gameMode = 3;
  story.mapType = mapType;
  im->prepareMainImage();
  im->prepareGameImage(story);
  for (const char* sheet : {"Gold.plist", "Egg.plist", "Cloud.plist"})
    CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(im->convertFileName(sheet));
}

class FullWorld : public TrovWingsView {
 public:
  static constexpr int kPillars = 10, kCoins = 100, kStars = 5, kMobs = 6, kBubbles = 3, kEggs = 10, kClouds = 10;

  FullWorld(unsigned mapType, CCNode* parent) : mapType_(mapType) {
    const CGSize win = CCDirector::sharedDirector()->winSize();
    width_ = win.width;
    bg_ = Ref<TrovBG>(trovBackgroundForWorld(mapType));
    parent->addChild(bg_.get(), -2);
    outside_ = Ref<TrovOutside>(TrovOutside::node());
    parent->addChild(outside_.get(), -1);
    gate_ = Ref<TrovGate>(trovGateForWorld(mapType));
    parent->addChild(gate_.get());
    tree_ = Ref<TrovSkewerTree>(TrovSkewerTree::spriteWithSpriteFrameName("SkewerTree.png"));
    parent->addChild(tree_.get());
    sunlight_ = Ref<TrovSunlight>(TrovSunlight::spriteWithSpriteFrameName("Game_Light.png"));
    parent->addChild(sunlight_.get(), 2);
    for (int i = 0; i < kPillars; ++i) pillars_.emplace_back(add(parent, trovPillarForWorld(mapType), 2));
    for (int i = 0; i < kMobs; ++i) mobs_.emplace_back(add(parent, trovMobForWorld(mapType, true)));
    bat_ = Ref<TrovMobBat>(add(parent, TrovMobBat::node()));
    ghost_ = Ref<TrovMobGhost>(add(parent, TrovMobGhost::node()));
    fill(parent, coins_, kCoins, TrovGold::nodeWithGoldFrames, trovFramesNamed("Gold_Body%d.png", 0, 6),
         trovFramesNamed("Gold_Effect%d.png", 0, 9));
    fill(parent, stars_, kStars, TrovStar::nodeWithStarFrames, trovFramesNamed("Star_Body%d.png", 0, 6),
         trovFramesNamed("Star_Effect%d.png", 0, 9));
    CCArray* bubble = trovFramesNamed("Bubble.png", 0, 0);
    bubble->addObjectsFromArray(trovFramesNamed("Star_Effect%d.png", 1, 9));
    for (int i = 0; i < kBubbles; ++i) bubbles_.emplace_back(add(parent, TrovBubble::bubbleWithFrames(bubble)));
    fill(parent, eggs_, kEggs, TrovEgg::eggWithFrames, trovFramesNamed("Egg_Body%d.png", 0, 11),
         trovFramesNamed("Egg_Effect%d.png", 0, 9));
    fill(parent, clouds_, kClouds, TrovCloud::cloudWithFrames, trovFramesNamed("Cloud_Body%d.png", 0, 11),
         trovFramesNamed("Cloud_Effect%d.png", 0, 9));
    TrovWingsLooks looks;
    looks.mapType = mapType;
    wings_ = Ref<TrovWings>(TrovWings::wingsForGame(true, looks));
    parent->addChild(wings_.get(), 1);
    scratch_ = Ref<CCParticleSystemQuad>(endlessParticles(mapType == kTrovMapForest ? "Particle_Leaf.png"
                                                          : mapType == kTrovMapRed  ? "Particle_Brick.png"
                                                                                    : "Particle_Dot.png"));
    parent->addChild(scratch_.get(), 2);
    dust_ = Ref<CCParticleSystemQuad>(endlessParticles("Particle_Round.png"));
    parent->addChild(dust_.get(), 2);
    reset();
  }

  // A new run: everything free and laid out again, the set pieces placed so
  // that they come into view while the run goes on.
  void reset() {
    bg_->resetWithSpeedRatio(1);
    outside_->resetWithSpeedRatio(1);
    // The sky opens after four seconds, the gate and the tree reach the screen
    // after about five, as at the end of a short stage.
    outside_->setMVirtualDistance(width_ + 510);
    gate_->resetWithSpeedRatio(1);
    gate_->setPosition(CGPointMake(width_ * 2.6f, 0));
    tree_->resetWithSpeedRatio(1);
    tree_->setPosition(CGPointMake(width_ * 2.9f, 0));
    tree_->setVisible(true);
    sunlight_->resetWithSpeedRatio(1);
    sunlight_->setPosition(CGPointMake(width_ * 2, 320));
    for (auto& p : pillars_) p->resetWithSpeedRatio(1);
    for (auto& m : mobs_) m->resetWithSpeedRatio(1);
    // The bat and the ghost drift slowly so that they stay on screen throughout.
    bat_->resetWithSpeedRatio(0.25f);
    bat_->activateWithPosition(CGPointMake(width_ - 10, 240));
    ghost_->resetWithSpeedRatio(0.25f);
    ghost_->activateWithPosition(CGPointMake(width_ - 10, 80));
    for (auto& c : coins_) c->resetWithSpeedRatio(1);
    for (auto& s : stars_) s->resetWithSpeedRatio(1);
    for (auto& b : bubbles_) b->resetWithSpeedRatio(1);
    for (auto& e : eggs_) e->resetWithSpeedRatio(1);
    for (auto& c : clouds_) c->resetWithSpeedRatio(1);
    wings_->reset();
    wings_->setPosition(CGPointMake(60, 160));
    scratch_->resetSystem();
    dust_->resetSystem();
    tick_ = 0;
    hits_ = 0;
  }

  // One frame of the game layer at 1/60 s.
  void tick() {
    const float dt = kWorldStep;
    const int i = tick_++;
    // The player holds for a third of a second, lets go, holds again.
    if (i % 20 == 0) wings_->setFlying((i / 20) % 2 == 0);
    wings_->step(dt);
    if (mapType_ == kTrovMapForest) static_cast<TrovBGForest*>(bg_.get())->step(dt, wings_->position());
    else bg_->step(dt);
    outside_->step(dt);
    if (gate_->visible()) gate_->step(dt);
    tree_->step(dt);
    sunlight_->step(dt);
    for (auto& p : pillars_)
      if (p->visible()) p->step(dt, dt);
    for (auto& m : mobs_)
      if (m->visible()) m->step(dt, dt);
    if (bat_->visible()) bat_->step(dt, dt);
    if (ghost_->visible()) ghost_->step(dt, *this);
    for (auto& c : coins_)
      if (c->visible()) c->step(dt, dt);
    for (auto& s : stars_)
      if (s->visible()) s->step(dt, dt);
    for (auto& b : bubbles_)
      if (b->visible()) b->step(dt, dt, this);
    for (auto& e : eggs_)
      if (e->visible()) e->step(dt, dt);
    for (auto& c : clouds_)
      if (c->visible()) c->step(dt, dt);
    hitTests();
    generate(i);
  }

  // Where every moving object stands, in pool order: two runs from one seed
  // give the same list.
  std::vector<float> positions() const {
    std::vector<float> out;
    auto put = [&](const CCNode* n) {
      out.push_back(n->visible() ? 1.0f : 0.0f);
      out.push_back(n->position().x);
      out.push_back(n->position().y);
      out.push_back(n->rotation());
    };
    put(wings_.get());
    put(gate_.get());
    put(gate_->mTop());
    for (unsigned k = 0; k < bg_->mProps()->count(); ++k) put(static_cast<CCNode*>(bg_->mProps()->objectAtIndex(k)));
    for (const auto& p : pillars_) {
      put(p.get());
      if (CCArray* kids = p->children())
        for (unsigned k = 0; k < kids->count(); ++k) put(static_cast<CCNode*>(kids->objectAtIndex(k)));
    }
    for (const auto& m : mobs_) put(m.get());
    put(bat_.get());
    for (unsigned k = 0; k < TrovMobGhost::kBodyCount; ++k) put(ghost_->body(k));
    for (const auto& c : coins_) put(c->mBody());
    for (const auto& s : stars_) put(s->mBody());
    for (const auto& b : bubbles_) put(b.get());
    for (const auto& e : eggs_) put(e->mBody());
    return out;
  }

  // The game's crush and collect events, for scenes that want them.
  void crushFirstVisiblePillar() {
    for (auto& p : pillars_)
      if (p->visible() && !p->mDidCrushed()) {
        p->crush();
        return;
      }
  }

  // What the Machine background's faces are doing with their actions: the
  // hammer falling, the face struck, the eyes set wobbling. It changes only
  // in the frames in which a face starts a part of its blow.
  std::vector<uint32_t> blowState() const {
    std::vector<uint32_t> out;
    if (mapType_ != kTrovMapMachine) return out;
    for (unsigned k = 0; k < bg_->mProps()->count(); ++k) {
      auto* face = static_cast<TrovBGMachineProp*>(bg_->mProps()->objectAtIndex(k));
      out.push_back(face->mHammer()->numberOfRunningActions());
      out.push_back(face->mFace()->numberOfRunningActions());
      out.push_back(face->mEyeLeft()->numberOfRunningActions());
      out.push_back(face->mDidFaceChanged() ? 1 : 0);
      out.push_back(face->mAnimationBegan() ? 1 : 0);
    }
    return out;
  }

  int visiblePillars() const { return countVisible(pillars_); }
  int visibleCoins() const { return countVisible(coins_); }
  int visibleMobs() const { return countVisible(mobs_); }
  long hits() const { return hits_; }
  TrovGate* gate() const { return gate_.get(); }
  TrovOutside* outside() const { return outside_.get(); }
  TrovMobBat* bat() const { return bat_.get(); }
  TrovMobGhost* ghost() const { return ghost_.get(); }
  CCParticleSystem* scratch() const { return scratch_.get(); }

  // The wings as the objects see them.
  CGPoint wingsPosition() const override { return wings_->position(); }
  void setWingsPosition(const CGPoint& p) override { wings_->setPosition(p); }
  bool wingsFlying() const override { return false; }
  CGRect wingsHitRect() const override { return wings_->hitRect(); }
  float wingsScale() const override { return wings_->scale(); }

 private:
  template <class T>
  static T* add(CCNode* parent, T* node, int z = 0) {
    parent->addChild(node, z);
    return node;
  }

  // A pool of `count` entities made from the same body and effect frames.
  template <class T>
  static void fill(CCNode* parent, std::vector<Ref<T>>& pool, int count, T* (*make)(CCArray*, CCArray*), CCArray* body,
                   CCArray* effect) {
    for (int i = 0; i < count; ++i) pool.emplace_back(add(parent, make(body, effect)));
  }

  template <class T>
  static int countVisible(const std::vector<Ref<T>>& pool) {
    int n = 0;
    for (const auto& o : pool) n += o->visible() ? 1 : 0;
    return n;
  }

  static CCParticleSystemQuad* endlessParticles(const std::string& texture) {
    CCParticleSystemQuad* p = CCParticleSystemQuad::particleWithTotalParticles(100);
    p->setTexture(CCTextureCache::sharedTextureCache()->addImage(TrovImageManager::im()->convertFileName(texture)));
    p->setEmitterMode(kCCParticleModeGravity);
    p->setDuration(-1);
    p->setEmissionRate(100);
    p->setLife(1.0f);
    p->setAngle(140);
    p->setAngleVar(30);
    p->setSpeed(138);
    p->setSpeedVar(10);
    p->setGravity(CGPointMake(0, -300));
    p->setStartSize(6);
    p->setStartSizeVar(3);
    p->setEndSize(6);
    p->setStartSpinVar(2754.75f);
    p->setPosition(CGPointMake(42, 1));
    p->setPosVar(CGPointMake(5, 0));
    return p;
  }

  // Every overlap the game layer looks for, counted instead of answered.
  void hitTests() {
    const CGRect w = wings_->hitRect();
    auto overlaps = [&](const CGRect& r) { return TrovGate::isHitWithRect(w, r); };
    for (auto& p : pillars_)
      if (p->visible() && overlaps(p->hitRect())) ++hits_;
    for (auto& m : mobs_)
      if (m->visible() && overlaps(m->hitRect())) ++hits_;
    if (bat_->visible() && overlaps(bat_->hitRect())) ++hits_;
    if (ghost_->visible() && overlaps(ghost_->hitRect())) ++hits_;
    for (auto& c : coins_)
      if (c->visible() && overlaps(c->hitRect())) ++hits_;
    for (auto& s : stars_)
      if (s->visible() && overlaps(s->hitRect())) ++hits_;
    for (auto& b : bubbles_)
      if (b->visible() && overlaps(b->hitRect())) ++hits_;
    for (auto& e : eggs_)
      if (e->visible() && overlaps(e->hitRect())) ++hits_;
    if (overlaps(tree_->hitRect()) || overlaps(tree_->stabRect())) ++hits_;
    if (gate_->visible()) {
      CGRect hit;
      if (gate_->isHitZoneWithWings(this, &hit)) ++hits_;
    }
  }

  // Stage generation in a fixed rhythm: a pillar every half second, floor and
  // ceiling in turn; a coin every other frame; the rest now and then. A full
  // pool drops the request.
  void generate(int i) {
    static constexpr float kHeights[] = {120, 200, 90, 160, 240, 140, 60};
    const float x = width_ + 40;
    if (i % 30 == 0) {
      const int n = i / 30;
      for (auto& p : pillars_)
        if (!p->visible()) {
          p->activateWithPosX(x, n % 2 == 1, kHeights[n % 7]);
          break;
        }
    }
    if (i % 2 == 0) trovActivateFirstFree(coins_, CGPointMake(x, 100 + static_cast<float>((i / 2) % 40) * 3));
    if (i % 40 == 10) {
      for (auto& m : mobs_)
        if (!m->visible()) {
          m->activateWithPosition(CGPointMake(x, 60 + static_cast<float>(i % 200)));
          break;
        }
    }
    if (i % 50 == 25) trovActivateFirstFree(stars_, CGPointMake(x, 250));
    if (i % 45 == 5) trovActivateFirstFree(eggs_, CGPointMake(x, 40));
    if (i % 35 == 15) trovActivateFirstFree(clouds_, CGPointMake(x, 290));
    if (i % 90 == 45) {
      for (auto& b : bubbles_)
        if (!b->visible()) {
          b->activateWithPosition(CGPointMake(x, 200));
          break;
        }
    }
  }

  unsigned mapType_;
  float width_ = 480;
  int tick_ = 0;
  long hits_ = 0;
  Ref<TrovBG> bg_;
  Ref<TrovOutside> outside_;
  Ref<TrovGate> gate_;
  Ref<TrovSkewerTree> tree_;
  Ref<TrovSunlight> sunlight_;
  std::vector<Ref<TrovPillar>> pillars_;
  std::vector<Ref<TrovMob>> mobs_;
  Ref<TrovMobBat> bat_;
  Ref<TrovMobGhost> ghost_;
  std::vector<Ref<TrovGold>> coins_;
  std::vector<Ref<TrovStar>> stars_;
  std::vector<Ref<TrovBubble>> bubbles_;
  std::vector<Ref<TrovEgg>> eggs_;
  std::vector<Ref<TrovCloud>> clouds_;
  Ref<TrovWings> wings_;
  Ref<CCParticleSystemQuad> scratch_, dust_;
};

}  // namespace cb::test
