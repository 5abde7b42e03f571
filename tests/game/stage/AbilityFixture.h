// Shared by the tests that use bead abilities: their frames made in memory and
// a delegate that writes down at which step it heard what.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/world/TrovAbility.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb::test {

// Every effect frame the six abilities ask for, in the shared frame cache.
inline void addAbilityFrames() {
  struct Sheet {
    const char* pattern;
    int last;
  };
  static constexpr Sheet kSheets[] = {{"Straight%d.png", 8}, {"Micro%d.png", 8},  {"Crush%d.png", 19},
                                      {"Delay%d.png", 16},   {"Ghost%d.png", 18}, {"Dragon%d.png", 11}};
  for (const Sheet& s : kSheets) {
    for (int i = 0; i <= s.last; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, s.pattern, i);
      addFrame(name, CGSizeMake(8, 8), CGPointMake(8.0f * i, 0));
    }
  }
}

class RecordingAbilityDelegate : public TrovAbilityDelegate {
 public:
  struct Call {
    std::string what;  // "end" or "ready"
    int step;          // the value of `now` when it was heard
  };

  void endAbilityFromTrovAbility(TrovAbility* a) override {
    calls.push_back({"end", now});
    if (onEnd) onEnd(a);
  }
  void readyToFireAbilityFromTrovAbility(TrovAbility* a) override {
    calls.push_back({"ready", now});
    if (onReady) onReady(a);
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what;
    return n;
  }
  // The step of the first call of that kind, or -1.
  int firstStep(const std::string& what) const {
    for (const Call& c : calls)
      if (c.what == what) return c.step;
    return -1;
  }

  std::vector<Call> calls;
  int now = 0;
  std::function<void(TrovAbility*)> onEnd, onReady;
};

}  // namespace cb::test
