/*
 * One process-wide atomic pointer names the current services object. current() reads it and
 * otherwise falls back to an instance made on first use and never deleted. Each clear method moves
 * its managers out under lock_ into a local Ref, which lets them go only after the guard has
 * unlocked.
 */
#include "game/foundation/TrovServices.h"

#include <atomic>

#include "game/foundation/TrovAnalytics.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovGameCenter.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSoundManager.h"

namespace cb {

namespace {
std::atomic<TrovServices*> gCurrent{nullptr};
}  // namespace

TrovServices::TrovServices() = default;

TrovServices::~TrovServices() {
  // The pointer is reset only when it still names this object, so current() cannot return a
  // destroyed one.
  if (gCurrent.load() == this) gCurrent.store(nullptr);
  clear();
}

TrovServices& TrovServices::current() {
  if (TrovServices* s = gCurrent.load(std::memory_order_acquire)) return *s;
  // The program's own, for code that never made one (tools, benchmarks).
  static TrovServices* own = new TrovServices();
  return *own;
}

// The previous object is returned so the caller can put it back later.
TrovServices* TrovServices::makeCurrent(TrovServices* services) { return gCurrent.exchange(services); }

void TrovServices::clearSounds() {
  Ref<TrovSoundManager> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone = std::move(sounds);
    sound = TrovSoundState();
  }
}

void TrovServices::clearImages() {
  Ref<TrovImageManager> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone = std::move(images);
    retina = false;
  }
}

void TrovServices::clearGameService() {
  Ref<TrovGameCenter> gone;
  Ref<Dictionary> reported;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone = std::move(gameCenter);
    // The reported dictionary is moved out too, so it is also released outside the lock.
    reported = std::move(gameService.reported);
    gameService = TrovGameServiceState();
  }
}

void TrovServices::clearAnalytics() {
  Ref<TrovAnalytics> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone = std::move(analytics);
  }
}

void TrovServices::clear() {
  clearSounds();
  clearImages();
  clearGameService();
  clearAnalytics();
  Ref<TrovDataManager> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone = std::move(data);
  }
}

}  // namespace cb
