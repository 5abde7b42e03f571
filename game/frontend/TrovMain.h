// The front end's one scene: a scrolling sky with one panel in front of it.
// Every panel reports to the hub through its delegate; the hub removes the
// sender and opens the next panel, or starts a game scene that it looks up by
// class name from the saved game mode, world and quest. A game scene comes
// back by replacing itself with a fresh hub, which opens the panel of the
// mode still saved.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/CCLayer.h"
#include "game/world/TrovOutside.h"

namespace cb {

class CCScene;
class TrovMain;
class TrovMainButtons;
class TrovInfo;
class TrovLounge;
class TrovStore;

class TrovMainButtonsDelegate {
 public:
  virtual ~TrovMainButtonsDelegate() = default;
  virtual void storyFromTrovMainButtons(TrovMainButtons* sender) = 0;
  virtual void arcadeFromTrovMainButtons(TrovMainButtons* sender) = 0;
  virtual void infinityFromTrovMainButtons(TrovMainButtons* sender) = 0;
  virtual void infoFromTrovMainButtons(TrovMainButtons* sender) = 0;
  virtual void trailerFromTrovMainButtons(TrovMainButtons* sender) = 0;
  virtual void storeFromTrovMainButtons(TrovMainButtons* sender) = 0;
};

class TrovInfoDelegate {
 public:
  virtual ~TrovInfoDelegate() = default;
  virtual void backFromTrovInfo(TrovInfo* sender) = 0;
};

class TrovLoungeDelegate {
 public:
  virtual ~TrovLoungeDelegate() = default;
  virtual void playFromTrovLounge(TrovLounge* sender) = 0;
  virtual void backFromTrovLounge(TrovLounge* sender) = 0;
  virtual void storeFromTrovLounge(TrovLounge* sender) = 0;
};

class TrovStoreDelegate {
 public:
  virtual ~TrovStoreDelegate() = default;
  virtual void backFromTrovStore(TrovStore* sender) = 0;
};

// The story book and the extended-story board report with these.
class TrovStoryDelegate {
 public:
  virtual ~TrovStoryDelegate() = default;
  virtual void exStoryFromTrovStory(CCNode* sender) = 0;
  virtual void backFromTrovStory(CCNode* sender) = 0;
  virtual void storeFromTrovStory(CCNode* sender) = 0;
};

class TrovStoryExDelegate {
 public:
  virtual ~TrovStoryExDelegate() = default;
  virtual void playFromTrovStoryEx(CCNode* sender) = 0;
  virtual void backFromTrovStoryEx(CCNode* sender) = 0;
};

class TrovMain : public CCLayer,
                 public TrovMainButtonsDelegate,
                 public TrovInfoDelegate,
                 public TrovLoungeDelegate,
                 public TrovStoreDelegate,
                 public TrovStoryDelegate,
                 public TrovStoryExDelegate {
  CB_OBJECT(TrovMain)
 public:
  static constexpr float kSkySpeedRatio = 0.8f;
  // The scene classes of each mode, by world (the quests' are in TrovQuests).
  static const char* const kArcadeClasses[5];
  static const char* const kInfinityClasses[5];
  static constexpr const char* kTrailerClass = "TrovTrailer";
  static constexpr const char* kTutorialClass = "TrovTutorial";

  static CCScene* scene();
  static TrovMain* node() { return createAutoreleased<TrovMain>(); }
  // Registers the hub's scene under "TrovMain".
  static void registerScene();

  // Panels built elsewhere (the story book "TrovStory" and the board
  // "TrovStoryEx") are made through factories registered by name; the
  // factory returns an autoreleased panel whose delegate is the hub.
  using PanelFactory = std::function<CCNode*(TrovMain* hub)>;
  static void registerPanel(const std::string& name, PanelFactory factory);
  static void unregisterPanel(const std::string& name);

  ~TrovMain() override;
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void tick(float dt);

  TrovOutside* mOutside() const { return mOutside_.get(); }
  void setMOutside(TrovOutside* outside) { mOutside_ = Ref<TrovOutside>(outside); }
  // The panel on show (the child that is not the sky), or nullptr.
  CCNode* panel() const;

  // ---- panel factories ----
  void createFirstPanel();
  void createMainButtons();
  void createInfo();
  void createLounge();
  void createStory();
  void createExStory();
  void createStoreWithCallingIndex(unsigned callingIndex);

  // ---- delegates ----
  void storyFromTrovMainButtons(TrovMainButtons* sender) override;
  void arcadeFromTrovMainButtons(TrovMainButtons* sender) override;
  void infinityFromTrovMainButtons(TrovMainButtons* sender) override;
  void infoFromTrovMainButtons(TrovMainButtons* sender) override;
  void trailerFromTrovMainButtons(TrovMainButtons* sender) override;
  void storeFromTrovMainButtons(TrovMainButtons* sender) override;
  void backFromTrovInfo(TrovInfo* sender) override;
  void exStoryFromTrovStory(CCNode* sender) override;
  void backFromTrovStory(CCNode* sender) override;
  void storeFromTrovStory(CCNode* sender) override;
  void playFromTrovStoryEx(CCNode* sender) override;
  void backFromTrovStoryEx(CCNode* sender) override;
  void playFromTrovLounge(TrovLounge* sender) override;
  void backFromTrovLounge(TrovLounge* sender) override;
  void storeFromTrovLounge(TrovLounge* sender) override;
  void backFromTrovStore(TrovStore* sender) override;

  // ---- scene start ----
  // The class `playStory` would start for the saved mode, world and quest,
  // and the world it sets; empty for a mode that starts nothing.
  struct GameScene {
    std::string sceneClass;
    unsigned mapType = 0;
  };
  static GameScene gameSceneForSavedMode();
  void playStory();
  // Replaces the running scene with a registered scene class; when the class
  // is not in this build says so in an alert and answers false.
  static bool startScene(const std::string& sceneClass);

 private:
  void removePanel(CCNode* sender);
  // The panel of the saved mode when none is on show: the sky alone is a
  // dead end.
  void ensurePanel();
  // A panel made by a registered factory, or the "not available" alert and
  // the main buttons.
  void createRegisteredPanel(const std::string& name);
  void addPanel(CCNode* panel);

  Ref<TrovOutside> mOutside_;
};

// Tells the player a part of the game is not in this build.
void trovShowNotAvailable(const std::string& what);

}  // namespace cb
