// The few save-data values that decide which images and sounds a screen
// loads, read together so the managers can also be driven directly.
#pragma once

namespace cb {

struct TrovSaveContext {
  unsigned gameMode = 0;   // 0 menu, 1 trailer, 2 tutorial, 3 story, 4 arcade, 5 infinity, 6 ending
  unsigned mapType = 0;    // 0 Red, 1 Ice, 2 Forest, 3 Fire, 4 Machine
  unsigned storyIndex = 0; // the selected quest
  unsigned exIndex = 0;    // that quest's extended stage
  int beadIndex = 0;       // the bead in use
};

// The values as saved now (the defaults when there is no save data).
TrovSaveContext trovSavedContext();

}  // namespace cb
