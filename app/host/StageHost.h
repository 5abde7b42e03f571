// Arcade stages on a headless host with nothing of the front end around them:
// the generated resources, saved data in a folder of its own (thrown away
// afterwards), the image and sound managers, and a stage built by class name
// on a seeded stream. The stage benchmarks fly on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/host/Host.h"
#include "game/foundation/TrovServices.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/modes/TrovAutopilotGame.h"

namespace cb {

class TrovGame;

namespace host {

class StageHost {
 public:
  // `resources`: the generated resource folder; `sounds` replaces the real
  // sound output when given (tests listen to it). nullptr with `error` set on
  // failure.
  static std::unique_ptr<StageHost> open(const HostOptions& options, const std::string& resources, std::string* error,
                                         std::unique_ptr<TrovSoundFacade> sounds = nullptr);
  ~StageHost();
  StageHost(const StageHost&) = delete;
  StageHost& operator=(const StageHost&) = delete;

  Host& host() { return *host_; }
  // A fresh arcade stage of `world` for `level` (saved first; 0 keeps the
  // saved one), on `seed`, shown after one frame; nullptr when it could not
  // be built. The saved world is left as it is.
  TrovGame* startStage(unsigned world, uint64_t seed, uint32_t level);

 private:
  StageHost() = default;

  TrovServices services_;
  TrovServices* previousServices_ = nullptr;
  std::unique_ptr<Host> host_;
  std::string dataDir_;
};

// The test pilot's finger on a stage, through `route` (what a real finger
// would reach: the view, or the game's own routing).
class PilotFlight {
 public:
  using Route = std::function<void(const platform::InputEvent&)>;
  PilotFlight(CGSize viewSize, Route route) : size_(viewSize), route_(std::move(route)) {}

  // Before a frame: brings the finger where the pilot wants it; returns how
  // the run stands.
  TrovRunOutcome beforeFrame(TrovGame* stage);
  // The finger leaves the view.
  void lift();
  // True once, on the first frame that sees the run over.
  bool justEnded(TrovGame* stage);

 private:
  TrovAutopilotFinger finger_;
  CGSize size_;
  Route route_;
  bool ended_ = false;
};

const char* outcomeName(TrovRunOutcome outcome);

}  // namespace host
}  // namespace cb
