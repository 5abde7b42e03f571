// Shared by the world object tests: a running headless director and frames
// made in memory under the names the objects ask for.
#pragma once

#include <string>

#include "game/world/TrovItem.h"
#include "tests/game/foundation/GameFixture.h"

namespace cb::test {

inline constexpr float kStep = 1.0f / 60;

// Frames named by `pattern` for first..last, each `size` points.
inline CCArray* makeFrames(const char* pattern, int first, int last, CGSize size) {
  for (int i = first; i <= last; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    addFrame(name, size);
  }
  return trovFramesNamed(pattern, first, last);
}

}  // namespace cb::test
