// Stage benchmark: whole arcade stages of the five worlds with their generated
// art, flown by the test pilot on a fixed seed, at 1/60 s a frame.
//
//   scene=drawn world=Red frames=600 engine_ms=... p90_ms=... worst_ms=... frame_ms=... draws=...
//   scene=flown world=Red frames=... wall_ms=... outcome=landed
//
// "drawn" steps and draws every frame headless: engine_ms is the CPU time of a
// frame from the start of the director's frame to the moment it hands the
// finished frame to the surface (simulation, node visit, every draw call
// submitted), without the wait for the software rasteriser: the previous
// frame is finished before the clock starts, and presenting is not counted.
// cpu_ms is the main thread's CPU time over the same span (the figure to
// trust on a busy machine). frame_ms is the whole frame with the
// rasteriser's work (up to glFinish).
// frame500_ms and last_frames_ms are the whole frames' medians around frame
// 500 (warm-up counted) and over the last 60 frames, peak_mb_at500 and peak_mb
// the process's peak resident memory at frame 500 and at the end: a long run
// (--frames 10000) keeps both flat.
// "flown" steps the same stage without drawing, from the first touch until
// the run's overlay opens; wall_ms is the whole run.
//
// With --story Q,E the stage is quest Q's stage E of the story, read from its
// level file (a world event of the quest is set off as the measuring starts:
// a ghost, a break of the wings, a bat); --screenshots DIR writes its last
// drawn frame, and with --panels the reward and the success panels after it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/host/BossPilot.h"
#include "app/host/StageHost.h"
#include "engine/gl/CCGLView.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/scene/CCDirector.h"
#include "game/foundation/AppController.h"
#include "game/modes/TrovAutopilotGame.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/foundation/TrovQuests.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "platform/foundation/Random.h"
#include "game/modes/TrovGameArcade.h"
#include "game/frontend/TrovTrailer.h"
#include "game/modes/story/TrovGameEnding.h"
#include "game/modes/story/TrovGameStory.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "platform/gl/Screenshot.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovSkewerTree.h"
#include "engine/base/CCGlobals.h"
#include "platform/gl/RasteriserMemory.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Object.h"

namespace {

// The main thread's CPU time, in milliseconds: a loaded machine's wall time
// says little.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The process's peak resident memory so far, in MB.
long peakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// The frame a long run's later frames are compared with, and how many frames
// around it (and at the end) make each figure.
constexpr int kEarlyFrame = 500;
constexpr int kSpanFrames = 60;

// The Dragon bead, the one that makes a hit on the dragon count.
constexpr unsigned kDragonBead = 7;

struct Options {
  std::vector<unsigned> worlds{0, 1, 2, 3, 4};
  int frames = 600;
  int warmup = 30;
  unsigned seed = 1;
  unsigned level = 1;
  bool drawn = true, flown = true;
  std::string resources;
  // Story stages (quest, stage) instead of the arcade worlds.
  std::vector<std::pair<unsigned, unsigned>> stories;
  std::string screenshots;
  bool panels = false;
  bool boss = false;
  // The sprite renderer's savings, each switchable to compare with the plain
  // renderer: -1 keeps the default.
  int white = -1, chunks = -1;
  bool defaultAllocator = false;
};

void usage(FILE* out) {
  std::fprintf(
      out,
      "usage: cinderbramble-bench-stage [options]\n"
      "  --world N           only world N (0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine; default all)\n"
      "  --frames N          measured drawn frames per world (default 600)\n"
      "  --warmup N          drawn frames before measuring (default 30)\n"
      "  --seed N            the random stream's seed (default 1)\n"
      "  --level N           the saved level the stage is made for (default 1)\n"
      "  --only drawn|flown  run one of the two scenes\n"
      "  --resources DIR     the generated resources (default: the build's)\n"
      "  --story Q,E         quest Q's story stage E instead of the arcade worlds (repeatable)\n"
      "  --screenshots DIR   write each story stage's last drawn frame as DIR/story-Q-E.png\n"
      "  --panels            and after it the reward and success panels (story-reward.png, story-success.png)\n"
      "  --boss              the dragon's fight (the last quest, earned, with the Dragon bead) flown by the\n"
      "                      boss pilot, the ending and the trailer; with\n"
      "                      --screenshots: boss-standby, boss-laser, boss-stunned, ending-clouds, trailer-N\n"
      "  --white 0|1         the opaque-white sprite program off or on (default on)\n"
      "  --chunks 0|1        split batch draws off or on (default: on with a software renderer)\n"
      "  --default-allocator keep glibc's own heap thresholds\n"
      "  --help\n"
      "Build it optimised for meaningful figures:\n"
      "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
      "  ninja -C build/release cinderbramble-bench-stage\n");
}

// Returns -1 to go on, else the exit status.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--world" && v && cb::parseWholeNumber(v, 0, 4, &n)) {
      o.worlds = {static_cast<unsigned>(n)};
    } else if ((a == "--frames" || a == "--warmup") && v && cb::parseWholeNumber(v, 0, 1000000, &n)) {
      (a == "--frames" ? o.frames : o.warmup) = static_cast<int>(n);
    } else if (a == "--seed" && v && cb::parseWholeNumber(v, 0, 4294967295LL, &n)) {
      o.seed = static_cast<unsigned>(n);
    } else if (a == "--level" && v && cb::parseWholeNumber(v, 1, 100000, &n)) {
      o.level = static_cast<unsigned>(n);
    } else if (a == "--only" && v && (std::string(v) == "drawn" || std::string(v) == "flown")) {
      o.drawn = std::string(v) == "drawn";
      o.flown = !o.drawn;
    } else if (a == "--story" && v && std::string(v).find(',') != std::string::npos) {
      const std::string text(v);
      const size_t comma = text.find(',');
      long long q = 0, e = 0;
      if (!cb::parseWholeNumber(text.substr(0, comma).c_str(), 0, 7, &q) ||
          !cb::parseWholeNumber(text.substr(comma + 1).c_str(), 0, 10, &e)) {
        std::fprintf(stderr, "cinderbramble-bench-stage: bad story stage '%s'\n", v);
        return 2;
      }
      o.stories.emplace_back(static_cast<unsigned>(q), static_cast<unsigned>(e));
    } else if (a == "--screenshots" && v && *v) {
      o.screenshots = v;
    } else if (a == "--boss") {
      o.boss = true;
      continue;
    } else if ((a == "--white" || a == "--chunks") && v && cb::parseWholeNumber(v, 0, 1, &n)) {
      (a == "--white" ? o.white : o.chunks) = static_cast<int>(n);
    } else if (a == "--default-allocator") {
      o.defaultAllocator = true;
      continue;
    } else if (a == "--panels") {
      o.panels = true;
      continue;  // no value
    } else if (a == "--resources" && v && *v) {
      o.resources = v;
    } else {
      std::fprintf(stderr, "cinderbramble-bench-stage: bad option '%s' (try --help)\n", a.c_str());
      return 2;
    }
    ++i;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cb;
  using host::percentile;
  MainThread::markCurrentAsMain();
  AutoreleasePool pool;
  Options o;
  if (int status = parse(argc, argv, o); status >= 0) return status;
  if (!o.defaultAllocator) platform::keepRasteriserMemory();
  host::HostOptions ho;
  ho.surface.vsync = false;
  ho.program = "cinderbramble-bench-stage";
  std::string error;
  std::unique_ptr<host::StageHost> stages =
      host::StageHost::open(ho, o.resources.empty() ? CB_RESOURCE_DIR : o.resources, &error);
  if (!stages) {
    std::fprintf(stderr, "cinderbramble-bench-stage: %s\n", error.c_str());
    return 1;
  }
  host::Host& h = stages->host();
  CCConfiguration* config = CCConfiguration::sharedConfiguration();
  if (o.white >= 0) config->setWhiteQuadProgram(o.white == 1);
  if (o.chunks >= 0) config->setChunkedBatchDraws(o.chunks == 1);
  const CGSize size = h.director()->winSize();
  auto touch = [&](const platform::InputEvent& e) { h.view()->handleInputEvents({e}); };
  CCDirector* director = h.director();

  int status = 0;
  auto shotAs = [&](const std::string& name) {
    if (o.screenshots.empty()) return;
    std::string err;
    if (!h.saveScreenshot(o.screenshots + "/" + name, &err))
      std::fprintf(stderr, "cinderbramble-bench-stage: %s\n", err.c_str());
  };
  if (o.boss) {
    // The last quest with the fight earned and the Dragon bead picked, flown
    // by the boss pilot: the prelude and the walls without drawing, then the
    // fight's frames measured until the dragon is beaten.
    TrovDataManager::dm()->reset();
    TrovGameData* g = TrovDataManager::dm()->gameData();
    TrovStoryData* story = TrovDataManager::dm()->storyData();
    for (size_t q = 0; q < kTrovMainStoryCount; ++q) story->story[q].rewardSend = true;
    g->skewer.height = 1000000;
    g->gameMode = kTrovGameModeStory;
    g->mapType = kTrovMapRed;
    story->selectedIndex = 8;
    story->story[8].exIndex = 0;
    TrovBeadData* beads = TrovDataManager::dm()->beadData();
    beads->selectedIndex = kDragonBead;
    beads->bead[kDragonBead].acquired = beads->bead[kDragonBead].didUsed = true;
    seedRandom(o.seed);
    director->replaceScene(TrovSceneRegistry::sceneNamed("TrovGameStoryBoss"));
    h.stepFrame();
    auto* boss = dynamic_cast<TrovGameStoryBoss*>(trovGameInScene(director->runningScene()));
    if (!boss) {
      std::fprintf(stderr, "cinderbramble-bench-stage: the boss stage could not be built\n");
      return 1;
    }
    host::BossPilot pilot(size, touch);
    for (int f = 0; f < 60 * 60 && boss->mStep() < TrovGameStoryBoss::kFight &&
                    pilot.beforeFrame(boss) == TrovRunOutcome::Running;
         ++f)
      h.stepLogic();
    std::vector<double> engine, engineCpu;
    unsigned draws = 0;
    bool standby = false, laser = false, stunned = false;
    int dizzyFrames = 0;
    float wallTimer = 0;
    for (int f = 0; f < 60 * 120 && boss->mStep() == TrovGameStoryBoss::kFight; ++f) {
      if (pilot.beforeFrame(boss) != TrovRunOutcome::Running || boss->mDidBossCleared()) break;
      TrovDragon* d = boss->mDragon();
      // Walls beside the fight to load the frame (in the fight the layer
      // neither moves nor tests them).
      wallTimer += 1.0f / 60;
      if (wallTimer >= 0.28f) {
        wallTimer = 0;
        for (Object* m : *boss->mEventMobs()) static_cast<CCNode*>(m)->setVisible(false);
        boss->regenPatternedMob();
      }
      const double cpuBefore = threadCpuMs();
      const host::FrameTiming t = h.timedFrame();
      const double cpu = threadCpuMs() - cpuBefore;
      engine.push_back(t.engineMs);
      engineCpu.push_back(cpu);
      draws = std::max(draws, t.draws);
      if (!standby && d->mStep() == TrovDragon::kStandBy && d->position().y > 100) {
        shotAs("boss-standby.png");
        standby = true;
      }
      if (!laser && boss->mLaser()->scaleY() == 1.0f) {
        shotAs("boss-laser.png");
        laser = true;
      }
      // Struck by its own egg, half a second into its tumble with dizzy eyes.
      if (!stunned && d->mInnerDamageEye()->visible() && d->mStep() == TrovDragon::kBusy && ++dizzyFrames == 30) {
        shotAs("boss-stunned.png");
        stunned = true;
      }
    }
    const int hits = pilot.hits();
    if (!boss->mDidBossCleared()) {
      std::fprintf(stderr, "cinderbramble-bench-stage: the pilot did not beat the dragon (%s)\n",
                   host::outcomeName(trovRunOutcome(boss)));
      status = 1;
    }
    pilot.lift();
    std::printf(
        "scene=boss frames=%zu engine_ms=%.3f p90_ms=%.3f worst_ms=%.3f engine_cpu_ms=%.3f cpu_p90_ms=%.3f draws=%u "
        "hits=%d cleared=%s\n",
        engine.size(), percentile(engine, 0.5), percentile(engine, 0.9), percentile(engine, 1.0),
        percentile(engineCpu, 0.5), percentile(engineCpu, 0.9), draws, hits, boss->mDidBossCleared() ? "yes" : "no");
    std::fflush(stdout);
    // The white-out, then the ending; its clouds a few seconds in.
    TrovGameEnding* ending = nullptr;
    for (int f = 0; f < 60 * 5 && !ending; ++f) {
      h.stepFrame();
      AutoreleasePool::drainCurrent();
      ending = dynamic_cast<TrovGameEnding*>(trovGameInScene(director->runningScene()));
    }
    if (ending) {
      // Flown by the pilot into the staff roll's first clouds.
      host::PilotFlight pilot(size, touch);
      for (int f = 0; f < 60 * 7; ++f) {
        pilot.beforeFrame(ending);
        h.stepFrame();
      }
      pilot.lift();
      shotAs("ending-clouds.png");
    } else {
      std::fprintf(stderr, "cinderbramble-bench-stage: the ending did not come\n");
      status = 1;
    }
    // The trailer, two of its captions.
    TrovDataManager::dm()->gameData()->didSeenTutorial = true;
    director->replaceScene(TrovTrailer::scene());
    int shots = 0;
    for (int f = 0; f < 60 * 13 && shots < 2; ++f) {
      h.stepFrame();
      const float at = TrovSoundManager::sm()->currentTime();
      if ((shots == 0 && at >= 5.6f) || (shots == 1 && at >= 12.2f))
        shotAs("trailer-" + std::to_string(++shots) + ".png");
    }
    if (o.stories.empty()) return status;
  }
  for (const auto& [quest, stage] : o.stories) {
    TrovDataManager::dm()->reset();
    const TrovQuest& q = kTrovQuests[quest];
    TrovGameData* g = TrovDataManager::dm()->gameData();
    TrovStoryData* story = TrovDataManager::dm()->storyData();
    g->gameMode = kTrovGameModeStory;
    g->mapType = q.mapType;
    story->selectedIndex = quest;
    story->story[quest].exIndex = stage;
    // The quest's own bead (the dark cave's headlight).
    TrovBeadData* beads = TrovDataManager::dm()->beadData();
    beads->selectedIndex = story->story[quest].exAbility;
    beads->bead[beads->selectedIndex].acquired = beads->bead[beads->selectedIndex].didUsed = true;
    seedRandom(o.seed);
    director->replaceScene(TrovSceneRegistry::sceneNamed(q.sceneClass));
    h.stepFrame();
    auto* game = dynamic_cast<TrovGameStory*>(trovGameInScene(director->runningScene()));
    if (!game) {
      std::fprintf(stderr, "cinderbramble-bench-stage: story stage %u,%u could not be built\n", quest, stage);
      return 1;
    }
    host::PilotFlight pilot(size, touch);
    std::vector<double> engine, cpu, whole;
    unsigned draws = 0;
    for (int f = 0; f < o.warmup + o.frames; ++f) {
      pilot.beforeFrame(game);
      if (f == o.warmup && game->mDidGameBegan()) {
        if (game->mHeadlight() && !game->mHeadlight()->isOn())
          game->activeAbilityFromTrovGameUIWithTouchedPosition(CGPointMake(100, 160));
        const CGPoint w = game->mWings()->position();
        game->activateEventWithPosition(CGPointMake(w.x + 250, w.y));
      }
      const host::FrameTiming t = h.timedFrame();
      if (f >= o.warmup) {
        engine.push_back(t.engineMs);
        cpu.push_back(t.engineCpuMs);
        whole.push_back(t.wholeMs);
        draws = t.draws;
      }
    }
    pilot.lift();
    std::printf(
        "scene=drawn story=%u,%u world=%s frames=%d engine_ms=%.3f cpu_ms=%.3f p90_ms=%.3f worst_ms=%.3f frame_ms=%.3f "
        "draws=%u outcome=%s\n",
        quest, stage, AppController::worldName(q.mapType), o.frames, percentile(engine, 0.5), percentile(cpu, 0.5),
        percentile(engine, 0.9), percentile(engine, 1.0), percentile(whole, 0.5), draws,
        host::outcomeName(trovRunOutcome(game)));
    std::fflush(stdout);
    auto shot = [&](const std::string& name) {
      if (o.screenshots.empty()) return;
      std::string err;
      if (!h.saveScreenshot(o.screenshots + "/" + name, &err)) std::fprintf(stderr, "cinderbramble-bench-stage: %s\n", err.c_str());
    };
    shot("story-" + std::to_string(quest) + "-" + std::to_string(stage) + ".png");
    if (o.panels) {
      // Over the stage as it starts, as after a clear.
      seedRandom(o.seed);
      director->replaceScene(TrovSceneRegistry::sceneNamed(q.sceneClass));
      h.stepFrame();
      game = dynamic_cast<TrovGameStory*>(trovGameInScene(director->runningScene()));
      if (!game) return 1;
      game->mUI()->setMAcquiredItem(story->story[quest].exStory[stage].starMax);
      game->createGameUIStoryReward();
      for (int f = 0; f < 60; ++f) h.stepFrame();
      shot("story-reward.png");
      for (Object* child : *game->children())
        if (auto* reward = dynamic_cast<TrovGameUIStoryReward*>(child)) {
          game->doneFromTrovGameUIStoryReward(reward);
          break;
        }
      for (int f = 0; f < 120; ++f) h.stepFrame();
      shot("story-success.png");
      AutoreleasePool::drainCurrent();
    }
  }
  if (!o.stories.empty()) o.worlds.clear();

  for (unsigned world : o.worlds) {
    const char* name = AppController::worldName(world);
    if (o.drawn) {
      TrovGame* game = stages->startStage(world, o.seed, o.level);
      if (!game) {
        std::fprintf(stderr, "cinderbramble-bench-stage: the %s stage could not be built\n", name);
        return 1;
      }
      host::PilotFlight pilot(size, touch);
      std::vector<double> engine, cpu, whole;
      unsigned draws = 0;
      // A long run must not slow down nor grow: the frames around frame 500
      // against the last ones, and the peak memory at both points.
      const int total = o.warmup + o.frames;
      const int early = std::min(kEarlyFrame, total);
      std::vector<double> earlyWhole, lateWhole;
      long earlyPeakMb = 0;
      for (int f = 0; f < total; ++f) {
        pilot.beforeFrame(game);
        const host::FrameTiming t = h.timedFrame();
        if (f >= o.warmup) {
          engine.push_back(t.engineMs);
          cpu.push_back(t.engineCpuMs);
          whole.push_back(t.wholeMs);
          draws = t.draws;
        }
        if (f >= early - kSpanFrames / 2 && f < early + kSpanFrames / 2) earlyWhole.push_back(t.wholeMs);
        if (f >= total - kSpanFrames) lateWhole.push_back(t.wholeMs);
        if (f + 1 == early) earlyPeakMb = peakMemoryMb();
      }
      pilot.lift();
      std::printf(
          "scene=drawn world=%s frames=%d engine_ms=%.3f cpu_ms=%.3f p90_ms=%.3f worst_ms=%.3f frame_ms=%.3f draws=%u "
          "outcome=%s frame%d_ms=%.3f last_frames_ms=%.3f peak_mb_at%d=%ld peak_mb=%ld\n",
          name, o.frames, percentile(engine, 0.5), percentile(cpu, 0.5), percentile(engine, 0.9),
          percentile(engine, 1.0), percentile(whole, 0.5), draws, host::outcomeName(trovRunOutcome(game)), early,
          percentile(earlyWhole, 0.5), percentile(lateWhole, 0.5), early, earlyPeakMb, peakMemoryMb());
      std::fflush(stdout);
    }
    if (o.flown) {
      TrovGame* game = stages->startStage(world, o.seed, o.level);
      if (!game) return 1;
      host::PilotFlight pilot(size, touch);
      int frames = 0;
      const host::SteadyClock::time_point start = host::SteadyClock::now();
      // Without drawing: the touches and the scheduler alone, as many frames
      // as the stage takes (five minutes at most).
      while (pilot.beforeFrame(game) == TrovRunOutcome::Running && frames < 60 * 300) {
        h.stepLogic();
        ++frames;
      }
      const double ms = std::chrono::duration<double, std::milli>(host::SteadyClock::now() - start).count();
      pilot.lift();
      const TrovRunOutcome outcome = trovRunOutcome(game);
      std::printf("scene=flown world=%s frames=%d wall_ms=%.1f outcome=%s\n", name, frames, ms,
                  host::outcomeName(outcome));
      std::fflush(stdout);
      if (outcome != TrovRunOutcome::Landed) status = 1;
    }
  }
  return status;
}
