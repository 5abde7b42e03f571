// What lives for the whole program, in one object: the shared managers (save
// data, images, sounds, game service, analytics) and the state they keep
// beside themselves. The application makes one and makes it current; tests
// make a fresh one for each case (TrovScopedServices). The managers' class
// methods (`dm`, `im`, `sm`, `gc`, `anal`, `prepare`, `purge`) reach the
// current one.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class TrovAnalytics;
class TrovDataManager;
class TrovGameCenter;
class TrovImageManager;
class TrovSoundManager;

// The sound manager's volume factors and what it remembers between scenes.
struct TrovSoundState {
  float musicFactor = 1.0f;
  float effectFactor = 1.0f;
  bool menuMusicPlayed = false;
  uint32_t successId = 0;
};

// The game service's record of what was reported.
struct TrovGameServiceState {
  Ref<Dictionary> reported;  // nil until signed in
  bool infinitySent = false;
};

class TrovServices {
 public:
  TrovServices();
  ~TrovServices();
  TrovServices(const TrovServices&) = delete;
  TrovServices& operator=(const TrovServices&) = delete;

  // The current context: the one made current, else the program's own.
  static TrovServices& current();
  // Makes `services` current (nullptr: the program's own again); returns
  // the one that was.
  static TrovServices* makeCurrent(TrovServices* services);

  // Lets every manager go, the sounds first and the save data last, and
  // starts the state afresh.
  void clear();
  void clearSounds();
  void clearImages();
  void clearGameService();
  void clearAnalytics();

  // A manager made once, under the lock: `make(slot)` fills the empty slot
  // (or leaves it empty when the manager cannot start).
  template <class M, class Make>
  M* prepareOnce(Ref<M>& slot, Make make) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!slot) make(slot);
    return slot.get();
  }

  Ref<TrovDataManager> data;
  Ref<TrovImageManager> images;
  bool retina = false;
  Ref<TrovSoundManager> sounds;
  TrovSoundState sound;
  Ref<TrovGameCenter> gameCenter;
  TrovGameServiceState gameService;
  Ref<TrovAnalytics> analytics;

 private:
  std::mutex lock_;
};

// A fresh context, current for the life of this object (tests).
class TrovScopedServices {
 public:
  TrovScopedServices() : previous_(TrovServices::makeCurrent(&services_)) {}
  ~TrovScopedServices() {
    services_.clear();
    TrovServices::makeCurrent(previous_);
  }
  TrovScopedServices(const TrovScopedServices&) = delete;
  TrovScopedServices& operator=(const TrovScopedServices&) = delete;

  TrovServices& services() { return services_; }
  // Lets the managers go now (before what they use goes), the context stays.
  void clear() { services_.clear(); }

 private:
  TrovServices services_;
  TrovServices* previous_;
};

}  // namespace cb
