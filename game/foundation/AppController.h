// The application object of the game: the launch steps, the first scene, the
// life-cycle events, the brightness puzzle of "Glaring Cave", the game
// service's screens and the direct launchers of the modes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "engine/render/CCSprite.h"
#include "platform/app/AlertView.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"

namespace cb {

class CCScene;
class Notification;

// The controller whose view is the director's GL view.
class TrovDirectorViewController : public app::ViewController {
  CB_OBJECT(TrovDirectorViewController)
 public:
  static TrovDirectorViewController* controllerWithDirector(CCDirector* director);
  CCDirector* director() const { return director_; }
  // Touches go to the GL view and from there to the touch dispatcher.
  bool handleInputEvent(const platform::InputEvent& event) override;

 private:
  CCDirector* director_ = nullptr;  // the shared director outlives us
};

// The navigation controller that holds the director's controller; it only
// answers the orientation questions.
class TrovController : public app::NavigationController {
  CB_OBJECT(TrovController)
 public:
  static TrovController* controllerWithRoot(app::ViewController* root);
  static constexpr unsigned kSupportedOrientations = 26;  // portrait, landscape left and right
  unsigned supportedInterfaceOrientations() const { return kSupportedOrientations; }
  // Yes unless the device is held in portrait (device orientation 1).
  bool shouldAutorotate(int deviceOrientation) const { return deviceOrientation != 1; }
};

// What the story layer of "Glaring Cave" offers the puzzle.
class TrovGlaringLayer {
 public:
  static constexpr int kTag = 7;
  virtual ~TrovGlaringLayer() = default;
  virtual void removeGlaringSprite() = 0;
};

class IntroLayer : public CCLayer {
  CB_OBJECT(IntroLayer)
 public:
  static constexpr float kWideWidth = 568;
  static CCScene* scene();
  static IntroLayer* node() { return createAutoreleased<IntroLayer>(); }
  ~IntroLayer() override;
  // The two pictures for a screen `width` points wide.
  static const char* defaultPicture(float width);
  static const char* titlePicture(float width);

  bool init() override;
  void onEnter() override;
  void launch();
  CCSprite* mDefaultBG() const { return mDefaultBG_.get(); }
  CCSprite* mTitleBG() const { return mTitleBG_.get(); }

 private:
  Ref<CCSprite> mDefaultBG_, mTitleBG_;
};

class AppController : public Object, public app::ApplicationDelegate, public CCDirectorDelegate {
  CB_OBJECT(AppController)
 public:
  static constexpr double kBacklightWindow = 300.0;  // seconds the lowered brightness counts
  static constexpr double kBacklightDrop = 0.1;
  static constexpr int kOrientationLandscapeRight = 3, kOrientationLandscapeLeft = 4;
  static constexpr unsigned kPortraitBit = 2;

  ~AppController() override;

  // The launch steps, on the view the executable (or a test) made.
  bool didFinishLaunching(CCGLView* view);
  // The launch's services that need no GL view (save data, images, sounds,
  // analytics, fonts). Needs the main screen's size and scale; done again by
  // the launch at no cost.
  static void prepareServices();
  // What a headless start does before it has a GL view: the GL driver loads
  // on a thread of its own and compiles the programs the first frames draw
  // with, while the services start here and the intro's and the menu's
  // pictures are decoded on other threads. Call before starting any other
  // thread.
  static void prepareBeforeView();
  app::Window* window() const { return window_.get(); }
  TrovController* navController() const { return navController_.get(); }
  CCDirector* director() const { return director_; }
  TrovDirectorViewController* directorController() const { return directorController_.get(); }
  // The director's controller is the one the player sees.
  bool isDirectorVisible() const;

  // ---- director delegate ----
  void directorDidReshapeProjection(CCDirector* director) override;

  // ---- life cycle ----
  void applicationWillResignActive() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void applicationDidBecomeActive() override;
  void applicationWillTerminate() override;
  void applicationDidReceiveMemoryWarning() override;
  void applicationSignificantTimeChange() override;

  // ---- brightness puzzle ----
  void recordBacklightLevel();
  bool isBacklightLevelPassed();
  void checkBacklight();

  // ---- notifications ----
  // Posted by the fail screen's guide button: the guide screen opens.
  static constexpr const char* kShowFreeGuideNotification = "Noti_ShowFreeGuide";
  void showLeaderboard(Object* notification);
  void showAchievement(Object* notification);
  void showFreeGuide(Object* notification);
  // Makes the guide screen (the front end installs it); none: the guide stays closed.
  using GuideFactory = std::function<app::ViewController*()>;
  static void setFreeGuideFactory(GuideFactory factory);
  void leaderboardViewControllerDidFinish(app::ViewController* controller);
  void achievementViewControllerDidFinish(app::ViewController* controller);

  // ---- orientation ----
  bool shouldAutorotateToInterfaceOrientation(int orientation) override;
  unsigned supportedInterfaceOrientationsForWindow(unsigned declared) const { return declared | kPortraitBit; }

  // ---- direct launchers ----
  void runEngine();
  void runTutorial();
  void runTrailer();
  void runEnding();
  void runArcade();
  void runInfinity();
  void runGameWithMapType(unsigned mapType);
  void runStoryWithIndex(unsigned index, unsigned exIndex);
  void runBoss();

  static const char* worldName(unsigned mapType);

 private:
  void prepareMenu();
  void runOrReplace(CCScene* scene);
  TrovGlaringLayer* glaringLayer() const;

  Ref<app::Window> window_;
  Ref<TrovController> navController_;
  Ref<TrovDirectorViewController> directorController_;
  CCDirector* director_ = nullptr;
  uint64_t observers_[3] = {0, 0, 0};
};

}  // namespace cb
