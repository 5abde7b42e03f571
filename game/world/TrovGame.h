// The layer one run of the cave takes place on: it owns every object of the
// stage and the heads-up display, steps them once per frame, keeps the run's
// state (ready, running, held in a bubble, paused, ended) and opens the
// pause, fail and success overlays. Every game mode derives from it: a mode
// sets the pool sizes before init and overrides the virtual hooks below.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/CCScene.h"
#include "game/foundation/TrovAlertLayer.h"
#include "game/foundation/TrovNode.h"
#include "game/foundation/TrovSaveContext.h"
#include "game/foundation/TrovWinSize.h"
#include "game/world/TrovAbility.h"
#include "game/world/TrovGameUI.h"
#include "game/world/TrovGameUIFail.h"
#include "game/world/TrovGameUIPause.h"
#include "game/world/TrovGameUISuccess.h"
#include "game/world/TrovGen.h"
#include "game/world/TrovGoldsPattern.h"
#include "game/world/TrovWingsNode.h"
#include "game/world/TrovWingsView.h"
#include "game/world/TrovWorld.h"
#include "platform/foundation/Contract.h"

namespace cb {

class CCParticleSystem;
class TrovBG;
class TrovGate;
class TrovHeadlight;
class TrovHelpHand;
class TrovOutside;
class TrovPillar;
class TrovPillarPart;
class TrovSkewerTree;
class TrovSkewerTreeCover;
class TrovSunlight;

// An element of one of the game layer's pools as the class the pool is for.
// A mode that put another class into a pool stops a debug build here; a
// release build skips the element.
template <class T>
T* trovPooled(Object* o) {
  auto* item = dynamic_cast<T*>(o);
  CB_CONTRACT(item, "a pool of the game layer holds an object of another class");
  return item;
}

// Pacing of a scrape sound: it plays when `elapsed` exceeds `delay`, then
// `elapsed` starts again from 0.
struct TrovScratchSound {
  float elapsed = 0;
  float delay = 0;
};

class TrovGame : public TrovLayer,
                 public TrovGameUIDelegate,
                 public TrovGameUIPauseDelegate,
                 public TrovGameUIFailDelegate,
                 public TrovGameUISuccessDelegate,
                 public TrovAbilityDelegate,
                 public TrovAlertLayerDelegate,
                 public TrovWingsDelegate,
                 public TrovWingsView {
  CB_OBJECT(TrovGame)
 public:
  static constexpr float kFailOverlayDelay = 1.0f;
  static constexpr float kSuccessOverlayDelay = 1.0f;
  static constexpr float kTakeOffVelocity = 200;
  static constexpr float kScrapeMargin = 10;          // the floor and ceiling lines
  static constexpr float kPressingScrapeTime = 0.2f;  // scraping into the surface kills after this
  static constexpr float kLeavingScrapeTime = 0.3f;   // scraping while moving away kills after this
  static constexpr float kStabMargin = 10;            // a stab must come from this far above the tip
  static constexpr float kUntouched = 99999;          // scrape timers: the next scrape sounds at once
  static constexpr int kOverlayZ = 10;

  // A scene holding one new layer of T (every mode has its own).
  template <class T = TrovGame>
  static CCScene* sceneWith() {
    CCScene* scene = CCScene::node();
    T* layer = T::node();
    if (scene && layer) scene->addChild(layer);
    return scene;
  }
  static CCScene* scene() { return sceneWith<TrovGame>(); }
  static TrovGame* node();

  // Out of line: the members' classes are only declared here.
  TrovGame();
  ~TrovGame() override;

  // ---- construction ----
  // Everything for the current mode and world, then reset. Pool sizes are
  // read here: set them before.
  bool init() override;
  // Only the layer: the mode calls the creation steps itself.
  virtual bool initWithoutObject();
  // The menu's sounds and pictures give way to the game's, those of the
  // stage's world.
  void prepareGameMedia();
  // The save's values the media managers read, in the stage's world.
  TrovSaveContext mediaContext() const;
  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  void drawFromTrovDebugDraw(TrovDebugDraw* debugDraw) override;

  virtual void createBackground();
  virtual void createOutside();
  virtual void createGate();
  virtual void createUI();
  virtual void createGolds();
  virtual void createStars();
  virtual void createSkewerTree();
  virtual void createWings();
  virtual void createBubbles();
  virtual void createDustParticle();
  virtual void createScratchParticle();
  virtual void createStabParticle();
  virtual void createMob();
  virtual void createPillar();
  virtual void createSunlight();
  virtual void createAbility();

  // ---- frame and states ----
  virtual void reset();
  virtual void tick(float dt);
  virtual void step(float dt);
  virtual void changeDustParticleType(bool outside);
  virtual void pause();
  virtual void resume();
  virtual void beginGame();
  virtual void fireAbility();
  void countThreeNumberWithSelector(SelVoid selector);
  void checkAbilityTutorial();
  virtual void createGameUISuccess();
  virtual void createGameUIFail();
  virtual void retryFromExit(TrovGameUIFail* overlay);

  // ---- delegates ----
  void activeWingsFromTrovGameUI() override;
  void deactiveWingsFromTrovGameUI() override;
  void activeAbilityFromTrovGameUIWithTouchedPosition(CGPoint p) override;
  void deactiveAbilityFromTrovGameUI() override;
  void pauseFromTrovGameUI() override;
  void resumeFromTrovGameUIPause(TrovGameUIPause* overlay) override;
  void refreshFromTrovGameUIPause(TrovGameUIPause* overlay) override;
  void retryFromTrovGameUIFail(TrovGameUIFail* overlay) override;
  void playFromTrovGameUISuccess(TrovGameUISuccess* overlay) override;
  void endAbilityFromTrovAbility(TrovAbility* ability) override;
  void readyToFireAbilityFromTrovAbility(TrovAbility* ability) override;
  void clickedButtonFromTrovAlertLayer(TrovAlertLayer* alert, int index) override;

  // ---- stage generation ----
  virtual void genLevel();
  virtual void resetWithSpeedRatio(float ratio, float distance);
  virtual void checkToGeneratingPillar();
  virtual void genPillar();
  // `flip` is 0 (floor) or 1 (ceiling).
  virtual void genMobWithNextX(float x, float flip, float height);
  virtual void genGoldsWithNextX(float x, float flip, float height);
  CGPoint randPositionAtSize(CGSize size);
  virtual void activateGoldWithPosition(CGPoint p);
  virtual void activateStarWithPosition(CGPoint p);
  virtual void activateBubbleWithPosition(CGPoint p);
  virtual void activateMobWithPosition(CGPoint p);
  // p.x is the pillar's x, p.y its height.
  virtual void activatePillarWithPosition(CGPoint p, bool flip);
  virtual void activateEventWithPosition(CGPoint /*p*/) {}
  virtual void stepForGenPillar(float dt);
  // A mode's own objects, stepped after the monsters and before the pillars
  // (the delta slowed like the stage's).
  virtual void stepForModeObjects(float /*dt*/, float /*delta*/) {}
  // The rectangle of the wings that pillars hit.
  virtual CGRect wingsPillarRect() const;
  // Where a monster enters for the pillar laid at `x` (draws its height).
  CGPoint mobPositionForNextX(float x);
  // A random point in the gap before the pillar laid at `x`, inside its
  // margins (draws two numbers).
  CGPoint goldPositionForNextX(float x, float flip, float height);

  // ---- collisions and outcomes ----
  // Strict overlap: rectangles that only share an edge do not hit.
  static bool isHitWithRect(const CGRect& a, const CGRect& b);
  virtual void stepForGold(float dt, float delta);
  virtual void stepForStar(float dt, float delta);
  virtual void stepForStarOnlyChangeFrames(float dt, float delta);
  virtual void stepForBubble(float dt, float delta);
  virtual void stepForMob(float dt, float delta);
  // True when a hit ended the run: the frame stops.
  virtual bool stepForPillar(float dt, float delta);
  virtual void stepForSunlight(float dt);
  // True when the stage ended this frame.
  virtual bool stepForSkewerTree(float dt);
  virtual void stepForGate(float dt);
  virtual void stepForScratch(float dt);
  virtual void stepForScratchSound(float dt);
  virtual void stepForScratchParticle(CGPoint p, CGPoint gravity, float angle, CGPoint dustPos);
  virtual void stepForScratchBalance(bool ceiling);
  virtual void stepForAbility(float dt);
  // How fast the stage's objects move against the frame's time (the Delay
  // bead slows them; a mode may speed them up).
  virtual float scrollTimeRatio() const;

  virtual void gameOver();
  virtual void wingsSucceed();
  virtual void shake();
  virtual void wingsFalledWithHitRect(CGRect rect);
  virtual void wingsBumpedToSkewerTree();
  virtual void wingsBumpedToPillarWithHitRect(CGRect rect);
  virtual void wingsBumpedToGateWithHitRect(CGRect rect);
  virtual void wingsBumpedToMobWithHitRect(CGRect rect);

  // ---- the world's reactions (see TrovWorld) ----
  // The angle the wings turn to against a contact `r` (freeze and drill):
  // toward the contact's centre, a quarter turn further.
  static float contactAngle(CGPoint wings, const CGRect& wingsHitRect, const CGRect& r);
  // Freezes the wings turned against the contact; returns the angle.
  virtual float wingsFreezed(CGRect rect);
  // Breaks the wings apart on the drill; returns the angle of the contact.
  virtual float wingsBroken(CGRect rect);
  // Sets the wings on fire and shows the flames above them.
  virtual void wingsBurned();
  // A pillar's wind blows the wings out of the cave; it does not end the
  // run by itself.
  virtual void wingsBlownByPillar(TrovPillar* pillar);

  // ---- what the stage objects read of the wings ----
  void crushWingsPart(CCSprite* part) override;
  void stepWingsPart(CCSprite* part, float dt) override;
  void restoreWingsPart(CCSprite* part) override;
  CGPoint wingsPosition() const override;
  void setWingsPosition(const CGPoint& p) override;
  bool wingsFlying() const override;
  CGRect wingsHitRect() const override;
  float wingsScale() const override;

  // ---- fields ----
  TrovGameUI* mUI() const { return mUI_.get(); }
  TrovBG* mBG() const { return mBG_.get(); }
  TrovOutside* mOutside() const { return mOutside_.get(); }
  CCSprite* mStartingMessage() const { return mStartingMessage_.get(); }
  // Labels "1", "2", "3" (index 0 holds "1").
  CCArray* mNumberForResume() const { return mNumberForResume_.get(); }
  TrovWings* mWings() const { return mWings_.get(); }
  TrovGate* mGate() const { return mGate_.get(); }
  TrovSkewerTree* mSkewerTree() const { return mSkewerTree_.get(); }
  TrovSkewerTreeCover* mSkewerTreeCover() const { return mSkewerTreeCover_.get(); }
  TrovAbility* mAbility() const { return mAbility_.get(); }
  TrovHeadlight* mHeadlight() const { return mHeadlight_.get(); }
  TrovSunlight* mSunlight() const { return mSunlight_.get(); }
  CCParticleSystem* mScratchParticle() const { return mScratchParticle_.get(); }
  CCParticleSystem* mDustParticle() const { return mDustParticle_.get(); }
  CCParticleSystem* mStabParticle() const { return mStabParticle_.get(); }
  // Pools: nullptr when their size is 0; a hidden object is a free slot.
  CCArray* mGolds() const { return mGolds_.get(); }
  CCArray* mStars() const { return mStars_.get(); }
  CCArray* mBubbles() const { return mBubbles_.get(); }
  TrovHelpHand* mHelpHand() const { return mHelpHand_.get(); }
  CCArray* mPillars() const { return mPillars_.get(); }
  // Empty in the base; the modes add their monsters.
  CCArray* mMobs() const { return mMobs_.get(); }

  bool mDidShowedGoldsPatterns() const { return mDidShowedGoldsPatterns_; }
  const TrovGoldsPatternTable& mGoldsPatterns() const { return mGoldsPatterns_; }
  void setMGoldsPatterns(TrovGoldsPatternTable table) { mGoldsPatterns_ = std::move(table); }
  uint32_t mNumberOfGold() const { return mNumberOfGold_; }
  void setMNumberOfGold(uint32_t n) { mNumberOfGold_ = n; }
  uint32_t mNumberOfStar() const { return mNumberOfStar_; }
  void setMNumberOfStar(uint32_t n) { mNumberOfStar_ = n; }
  uint32_t mNumberOfBubble() const { return mNumberOfBubble_; }
  void setMNumberOfBubble(uint32_t n) { mNumberOfBubble_ = n; }
  uint32_t mNumberOfPillar() const { return mNumberOfPillar_; }
  void setMNumberOfPillar(uint32_t n) { mNumberOfPillar_ = n; }
  uint32_t mAddingGold() const { return mAddingGold_; }
  float mNextRegenMobDistance() const { return mNextRegenMobDistance_; }
  void setMNextRegenMobDistance(float d) { mNextRegenMobDistance_ = d; }
  bool mDidPause() const { return mDidPause_; }
  bool mDidGameBegan() const { return mDidGameBegan_; }
  // The run has ended, or the wings are held in a bubble.
  bool mDidEventOccured() const { return mDidEventOccured_; }
  // The run ended by a failure or a landing (one outcome per run).
  bool mDidRunEnded() const { return mDidRunEnded_; }
  TrovGen& mGen() { return mGen_; }
  const TrovGen& mGen() const { return mGen_; }
  TrovScratchSound& mScratchSound_Cave() { return mScratchSound_Cave_; }
  TrovScratchSound& mScratchSound_Gate() { return mScratchSound_Gate_; }
  TrovScratchSound& mScratchSound_Cloud() { return mScratchSound_Cloud_; }
  float mScratchElapsed() const { return mScratchElapsed_; }
  // The escape offsets of this run's monsters.
  TrovEscapeCycle& mEscapeCycle() { return mEscapeCycle_; }
  // The world this layer plays, or nullptr for the plain game layer.
  const TrovWorld* mWorld() const { return mWorld_; }
  // The world the stage is built in: its art, particles, light, monsters,
  // sounds and the wings' looks. Set by the mode before init; a layer given
  // none is built in the saved one.
  uint32_t mMapType() const { return mMapType_; }
  // The flames over burned wings (worlds that burn only).
  TrovWingsBurnning* mBurnning() const { return mBurnning_.get(); }

 protected:
  // The save data's values, with the defaults when there is no save data.
  static uint32_t savedGameMode();
  static uint32_t savedBead();
  static CGPoint plus(CGPoint a, CGPoint b) { return CGPointMake(a.x + b.x, a.y + b.y); }

  // Each visible object of a pool, as T.
  template <class T, class F>
  static void forEachVisible(CCArray* pool, F&& f) {
    if (!pool) return;
    for (Object* o : *pool) {
      auto* item = trovPooled<T>(o);
      if (item && item->visible()) f(item);
    }
  }
  // Every object of a pool, free or not, as T.
  template <class T, class F>
  static void forEachPooled(CCArray* pool, F&& f) {
    if (!pool) return;
    for (Object* o : *pool)
      if (auto* item = trovPooled<T>(o)) f(item);
  }
  // The first free object of a pool, or nullptr when all are in use.
  template <class T>
  static T* firstFree(CCArray* pool) {
    if (!pool) return nullptr;
    for (Object* o : *pool) {
      auto* item = trovPooled<T>(o);
      if (item && !item->visible()) return item;
    }
    return nullptr;
  }
  // Shows the fail overlay unless one is up already.
  void openFailOverlayOnce();
  // Writes what the run's overlay booked, off the frame.
  static void saveBookings();
  // Says on stderr that an overlay could not be built.
  static void overlayNotBuilt(const char* which);
  // Takes an overlay (or alert) off the layer; it is freed at the end of the
  // event, not inside the handler that asked.
  void removeOverlay(CCNode* overlay);
  // Opens the outcome's overlay `delay` seconds of running frames from now
  // (paused with the layer, cancelled by reset and retries).
  enum class PendingOverlay { None, Fail, Success };
  void openOverlayAfterDelay(PendingOverlay which, float delay);
  // Scheduled every frame beside tick, so modes that replace tick still get
  // their overlays.
  void stepForPendingOverlay(float dt);
  // gameOver, the dead look and the shake of a bump, once per run.
  void dieWithShake();
  // The one reset of the run that every mode's new stage, retry and reset
  // goes through: the run is ready again, waiting for its first touch, its
  // end flags and pending overlay cleared, with quiet particles and scrape
  // sounds, so that its next crash or landing ends it again.
  void resetRun(bool overClouds);
  // After resetRun(true): the wings again before the skewer tree, now at
  // `treeX`, with the gate's retry, a fresh ability and the display on.
  void retryBeforeTheTree(float treeX);
  // Plays `world` (set before init): its scrape pace, dust, idle and
  // ended-run animations and its reactions to contacts.
  void useWorld(const TrovWorld* world) {
    mWorld_ = world;
    if (world) buildInWorld(world->mapType);
  }
  // Builds the stage in `mapType` (set before init) without the world's
  // reactions: for the modes that have their own.
  void buildInWorld(uint32_t mapType) {
    mMapType_ = mapType;
    mMapChosen_ = true;
  }
  // What moves before the first touch, in a world.
  void stepIdle(float dt);
  // What still moves once the run has ended, without scrolling.
  void stepEndedRun(float dt);
  void stepSkewerTreeCover();
  // What the end of the bead's ability undoes on the wings, with its sound.
  void endAbilityOfBead();
  // The world's one monster (made with its particles), added to the pool.
  void addMobOfWorld();
  // The background's scroll; in a world whose statues watch, they follow the
  // wings.
  void stepBackground(float dt);
  void setDustColours(const TrovDustColours& colours);
  // The world's reaction to a contact; false for the plain crash.
  bool reactToContact(TrovReaction reaction, CGRect rect, bool withShake);
  static constexpr float kBurnOffsetY = 16;
  static constexpr int kBurnFrames = 11;

  Ref<TrovGameUI> mUI_;
  Ref<TrovBG> mBG_;
  Ref<TrovOutside> mOutside_;
  Ref<CCSprite> mStartingMessage_;
  Ref<CCArray> mNumberForResume_;
  Ref<TrovWings> mWings_;
  Ref<TrovGate> mGate_;
  Ref<TrovSkewerTree> mSkewerTree_;
  Ref<TrovSkewerTreeCover> mSkewerTreeCover_;
  Ref<TrovAbility> mAbility_;
  Ref<TrovHeadlight> mHeadlight_;
  Ref<TrovSunlight> mSunlight_;
  Ref<CCParticleSystem> mScratchParticle_;
  Ref<CCParticleSystem> mDustParticle_;
  Ref<CCParticleSystem> mStabParticle_;
  Ref<CCArray> mGolds_;
  Ref<CCArray> mStars_;
  Ref<CCArray> mBubbles_;
  Ref<TrovHelpHand> mHelpHand_;
  Ref<CCArray> mPillars_;
  Ref<CCArray> mMobs_;
  bool mDidShowedGoldsPatterns_ = false;
  TrovGoldsPatternTable mGoldsPatterns_;
  uint32_t mNumberOfGold_ = 0;
  uint32_t mNumberOfStar_ = 0;
  uint32_t mNumberOfBubble_ = 0;
  uint32_t mNumberOfPillar_ = 0;
  uint32_t mAddingGold_ = 1;
  float mNextRegenMobDistance_ = 0;
  bool mDidPause_ = false;
  bool mDidGameBegan_ = false;
  bool mDidEventOccured_ = false;
  bool mDidRunEnded_ = false;
  TrovGen mGen_;
  TrovScratchSound mScratchSound_Cave_;
  TrovScratchSound mScratchSound_Gate_;
  TrovScratchSound mScratchSound_Cloud_;
  float mScratchElapsed_ = 0;
  const TrovWorld* mWorld_ = nullptr;
  uint32_t mMapType_ = 0;
  bool mMapChosen_ = false;
  Ref<TrovWingsBurnning> mBurnning_;
  TrovEscapeCycle mEscapeCycle_;

 private:
  bool initLayer();

  PendingOverlay pendingOverlay_ = PendingOverlay::None;
  float pendingOverlayDelay_ = 0;
  bool skipPendingFrame_ = false;
  unsigned lastOverlayStepFrame_ = 0;
  // The loose-part physics of the wings' broken parts.
  struct WingsPart {
    CCSprite* part;  // a child of the wings
    Ref<TrovPillarPart> physics;
  };
  WingsPart* wingsPart(CCSprite* part);
  std::vector<WingsPart> wingsParts_;
};

}  // namespace cb
