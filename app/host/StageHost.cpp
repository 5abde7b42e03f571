/*
 * Sets up a bare arcade stage and the test pilot that flies it. `open` installs this object's
 * services, points saved data at a fresh temporary folder, opens a Host, prepares the data, image
 * and sound managers, registers the arcade and story scenes and runs one frame of an empty scene.
 * `startStage` clears the running stage, reseeds the shared random stream and builds the world's
 * scene by name. `PilotFlight` feeds the autopilot finger's events through its route each frame.
 * The destructor undoes `open` in reverse and deletes the folder.
 */
#include "app/host/StageHost.h"

#include <unistd.h>

#include <filesystem>

#include "engine/gl/CCGLView.h"
#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovServices.h"
#include "game/modes/TrovGameArcade.h"
#include "game/modes/story/TrovGameStory.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/services/Folders.h"
#include "platform/text/Font.h"

namespace cb::host {

std::unique_ptr<StageHost> StageHost::open(const HostOptions& options, const std::string& resources, std::string* error,
                                           std::unique_ptr<TrovSoundFacade> sounds) {
  // No sound card is needed: the sounds go to OpenAL's null output.
  setenv("ALSOFT_DRIVERS", "null", 0);
  ResourceBundle::mainBundle()->setResourcePath(resources);
  std::unique_ptr<StageHost> s(new StageHost());
  // `makeCurrent` hands back the services that were current, kept so the destructor can put them
  // back.
  s->previousServices_ = TrovServices::makeCurrent(&s->services_);
  std::error_code ec;
  // The folder is named after the program and process id, e.g. "cinderbramble-4242" in the temp
  // directory, so two runs at once never share saved data.
  const std::filesystem::path data =
      std::filesystem::temp_directory_path(ec) / (options.program + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data, ec);
  s->dataDir_ = data.string();
  Folders::setDataDirectory(s->dataDir_);

  s->host_ = Host::open(options, error);
  // Returning here destroys `s`: with no host there is nothing to shut down, but the services are
  // restored and the folder is removed.
  if (!s->host_) return nullptr;
  s->host_->attachDirector();
  TrovDataManager::prepare();
  // The front end's sheets stay loaded under a stage (the tree is there).
  TrovImageManager::prepare()->prepareMainImage();
  TrovSoundManager::prepare(std::move(sounds));
  Font::registerFontsInDirectory(ResourceBundle::mainBundle()->resourcePath());
  TrovGameArcade::registerScenes();
  TrovGameStory::registerScenes();
  CCDirector* director = s->host_->director();
  // An empty running scene plus one frame leaves the director live, and `startStage` replaces this
  // scene.
  director->runWithScene(CCScene::node());
  director->startAnimation();
  s->host_->stepFrame();
  return s;
}

StageHost::~StageHost() {
  // The director stops before the services it uses are cleared.
  if (host_) host_->shutdown();
  services_.clear();
  TrovServices::makeCurrent(previousServices_);
  host_ = nullptr;
  std::error_code ec;
  if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ec);
}

TrovGame* StageHost::startStage(unsigned world, uint64_t seed, uint32_t level) {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return nullptr;
  TrovGameData* g = dm->gameData();
  // The stage is built in `world`; the saved world is the player's.
  g->gameMode = kTrovGameModeArcade;
  // Level 0 leaves the saved level untouched.
  if (level > 0) g->level = level;
  // The stage before goes first: its last frame would otherwise draw from
  // the stream after the seed.
  CCDirector* director = host_->director();
  director->replaceScene(CCScene::node());
  host_->stepFrame();
  seedRandom(seed);
  // For example, world 0 looks up "TrovGame" followed by `worldName(0)`. An unknown name returns
  // nullptr with the empty scene from above still running.
  CCScene* scene = TrovSceneRegistry::sceneNamed(std::string("TrovGame") + AppController::worldName(world));
  if (!scene) return nullptr;
  director->replaceScene(scene);
  host_->stepFrame();
  // The scene running after one frame, which is the one just built.
  return trovGameInScene(director->runningScene());
}

TrovRunOutcome PilotFlight::beforeFrame(TrovGame* stage) {
  for (const platform::InputEvent& e : finger_.eventsForFrame(stage, size_)) route_(e);
  return trovRunOutcome(stage);
}

void PilotFlight::lift() {
  for (const platform::InputEvent& e : finger_.liftEvents(size_)) route_(e);
}

bool PilotFlight::justEnded(TrovGame* stage) {
  // `ended_` latches, so later frames with the run still over return false.
  if (ended_ || trovRunOutcome(stage) == TrovRunOutcome::Running) return false;
  ended_ = true;
  return true;
}

const char* outcomeName(TrovRunOutcome outcome) {
  switch (outcome) {
    case TrovRunOutcome::Landed: return "landed";
    case TrovRunOutcome::Crashed: return "crashed";
    // Running and any other outcome not listed print as "unfinished".
    default: return "unfinished";
  }
}

}  // namespace cb::host
