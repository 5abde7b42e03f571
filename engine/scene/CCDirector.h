// The director owns the frame: the scene stack and the running scene, the
// scheduler and action manager every node uses, the GL view and its
// projection, the window size, the touch dispatcher and the frame clock.
// Everything runs on the thread that created it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCActionManager;
class CCDirector;
class CCGLView;
class CCNode;
class CCScene;
class CCScheduler;
class CCTouch;
class CCTouchDispatcher;
class FrameClock;

enum CCDirectorProjection {
  kCCDirectorProjection2D = 0,
  kCCDirectorProjection3D = 1,
  kCCDirectorProjectionCustom = 2,
  kCCDirectorProjectionDefault = kCCDirectorProjection3D,
};

// The application's side of the director; every method is optional.
class CCDirectorDelegate {
 public:
  virtual ~CCDirectorDelegate() = default;
  virtual bool implementsUpdateProjection() const { return false; }
  virtual void updateProjection() {}
  virtual bool shouldAutorotateToInterfaceOrientation(int orientation) {
    (void)orientation;
    return true;
  }
  virtual void directorDidReshapeProjection(CCDirector* director) { (void)director; }
};

// Shared caches of higher layers register how the director's end and memory
// purges clear them, in this order.
enum class CCCachePurge {
  BitmapFontConfigurations,
  AnimationCache,
  SpriteFrameCache,
  TextureCache,
};

// The three statistics readouts the director draws when asked; the labels
// that show them live in the rendering layer.
class CCDirectorStats {
 public:
  virtual ~CCDirectorStats() = default;
  // (Re)builds the readouts; called when the view or the scale changes.
  virtual void create() = 0;
  virtual void setFPS(const char* text) = 0;
  virtual void setSPF(const char* text) = 0;
  virtual void setDraws(const char* text) = 0;
  // Draws draws, FPS, SPF in that order.
  virtual void visit() = 0;
  // Drops the readouts (the director is ending).
  virtual void dropLabels() = 0;
};

class CCDirector : public Object {
  CB_OBJECT(CCDirector)
 public:
  // The single director, created on first call.
  static CCDirector* sharedDirector();

  CCDirector();
  ~CCDirector() override;
  bool init() override;
  std::string description() const override;

  // ---- services ----
  CCScheduler* scheduler() const;
  void setScheduler(CCScheduler* scheduler);
  CCActionManager* actionManager() const;
  void setActionManager(CCActionManager* manager);
  CCTouchDispatcher* touchDispatcher() const;
  void setTouchDispatcher(CCTouchDispatcher* dispatcher);

  // ---- state ----
  CCScene* runningScene() const;
  bool isPaused() const { return isPaused_; }
  bool isAnimating() const { return isAnimating_; }
  unsigned totalFrames() const { return totalFrames_; }
  float secondsPerFrame() const { return secondsPerFrame_; }
  float frameRate() const { return frameRate_; }
  bool sendCleanupToScene() const { return sendCleanupToScene_; }
  double animationInterval() const { return animationInterval_; }
  void setAnimationInterval(double interval);
  bool displayStats() const { return displayStats_; }
  void setDisplayStats(bool display) { displayStats_ = display; }
  void setDisplayFPS(bool display) { setDisplayStats(display); }  // older name
  bool nextDeltaTimeZero() const { return nextDeltaTimeZero_; }
  void setNextDeltaTimeZero(bool zero) { nextDeltaTimeZero_ = zero; }
  float deltaTime() const { return dt_; }
  CCNode* notificationNode() const;
  void setNotificationNode(CCNode* node);
  CCDirectorDelegate* delegate() const { return delegate_; }
  void setDelegate(CCDirectorDelegate* delegate) { delegate_ = delegate; }
  size_t sceneStackCount() const { return scenesStack_->count(); }

  // ---- scenes (switches happen at the start of the next frame) ----
  void runWithScene(CCScene* scene);
  void pushScene(CCScene* scene);
  // The stack must hold a scene.
  void replaceScene(CCScene* scene);
  void popScene();
  void popToRootScene();
  void end();

  // ---- frame ----
  void drawScene();
  void calculateDeltaTime();
  void setNextScene();
  // The frame clock's callback: one frame at the given timestamp (seconds).
  void mainLoop(double timestamp);
  void startAnimation();
  void stopAnimation();
  // The clock that replaces the display link (not owned; nullptr = none).
  void setFrameClock(FrameClock* clock);
  FrameClock* frameClock() const { return frameClock_; }

  // Pausing is owned: the director stays paused while any owner holds it,
  // so one owner's resume never wakes a director another still holds. An
  // owner pausing twice holds it once. pause()/resume() are the application
  // life cycle's hold.
  void pause();
  void resume();
  void pause(std::string_view owner);
  void resume(std::string_view owner);
  bool isPausedBy(std::string_view owner) const;
  const std::vector<std::string>& pauseOwners() const { return pauseOwners_; }
  static constexpr const char* kLifeCyclePauseOwner = "life cycle";

  // Draws what lies over the scene (the view layer) after the running scene
  // and before the notification node, given the window size in points and
  // the content scale. Cleared by end().
  using OverlayDrawer = std::function<void(const CGSize& sizeInPoints, float contentScale)>;
  void setOverlayDrawer(OverlayDrawer drawer) { overlayDrawer_ = std::move(drawer); }

  // ---- view and projection ----
  CCGLView* view() const;
  void setView(CCGLView* view);
  // Older names of the view accessors.
  void setOpenGLView(CCGLView* view) { setView(view); }
  CCGLView* openGLView() const { return view(); }
  void setGLDefaultValues();
  void setAlphaBlending(bool on);
  void setDepthTest(bool on);
  void reshapeProjection(const CGSize& newWindowSize);
  CCDirectorProjection projection() const { return projection_; }
  void setProjection(CCDirectorProjection projection);
  float getZEye() const;

  CGSize winSize() const { return winSizeInPoints_; }
  CGSize winSizeInPixels() const { return winSizeInPixels_; }

  CGPoint convertToGL(const CGPoint& uiPoint) const;
  CGPoint convertToUI(const CGPoint& glPoint) const;
  CGPoint convertTouchToGL(CCTouch* touch) const;

  float contentScaleFactor() const { return globalContentScaleFactor; }
  void setContentScaleFactor(float scaleFactor);
  void updateContentScaleFactor();
  bool enableRetinaDisplay(bool enabled);

  // ---- statistics and caches ----
  void createStatsLabel();
  void showStats();
  void calculateMPF();
  void setStats(CCDirectorStats* stats) { stats_ = stats; }
  // Draw calls of the last frame that showed statistics.
  unsigned lastDrawCount() const { return lastDrawCount_; }
  void purgeCachedData();
  void didReceiveMemoryWarning() { purgeCachedData(); }
  static void registerCachePurge(CCCachePurge which, void (*purge)());
  static void registerMemoryPurge(void (*purge)());

  // ---- view-controller hooks ----
  void viewWillAppear() { startAnimation(); }
  void viewDidDisappear() { stopAnimation(); }
  bool shouldAutorotateToInterfaceOrientation(int orientation);

  // Wall-clock now, in seconds (statistics).
  static double wallClockNow();

 protected:
  double animationInterval_ = 1.0 / 60;
  double oldAnimationInterval_ = 1.0 / 60;
  bool displayStats_ = false;
  unsigned frames_ = 0;
  unsigned totalFrames_ = 0;
  float secondsPerFrame_ = 0;
  float accumDt_ = 0;
  float frameRate_ = 0;
  bool isPaused_ = false;
  bool isAnimating_ = false;
  Ref<CCScene> runningScene_;
  Ref<CCNode> notificationNode_;
  CCScene* nextScene_ = nullptr;  // the stack holds it
  bool sendCleanupToScene_ = false;
  Ref<Array> scenesStack_;
  double lastUpdate_ = 0;
  float dt_ = 0;
  bool nextDeltaTimeZero_ = false;
  CCDirectorProjection projection_ = kCCDirectorProjection3D;
  CCDirectorDelegate* delegate_ = nullptr;  // the application object outlives it
  CGSize winSizeInPoints_;
  CGSize winSizeInPixels_;
  Ref<CCScheduler> scheduler_;
  Ref<CCActionManager> actionManager_;
  Ref<CCGLView> view_;
  Ref<CCTouchDispatcher> touchDispatcher_;
  FrameClock* frameClock_ = nullptr;
  double lastDisplayTime_ = 0;
  double lastFrameTimestamp_ = 0;  // the frame clock's, for the frame being drawn
  unsigned lastDrawCount_ = 0;
  CCDirectorStats* stats_ = nullptr;
  std::vector<std::string> pauseOwners_;
  OverlayDrawer overlayDrawer_;
};

}  // namespace cb
