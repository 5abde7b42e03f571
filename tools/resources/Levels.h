// Story level files: "Story<quest>_<stage>.dat", plain keyed archives with
// the stage's speed ("Speed") and its objects in course order ("Meta").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/resources/Manifest.h"

namespace cb::resources {

struct LevelItem {
  int type = 0;  // 0 pillar, 1 star, 2 monster, 3 world event, 4 bubble
  float x = 0, y = 0;
  bool flip = false;
};

struct Level {
  float speed = 1;
  std::vector<LevelItem> items;  // ascending x
};

// The layout of one stage; the same arguments give the same stage.
Level layOutLevel(const LevelPlan& plan, const LevelQuest& quest, int stage);

// The staff roll's cloud positions, in course order (x, then y).
std::vector<std::pair<float, float>> staffRollPoints(const StaffRoll& roll);
// Its readable form, the input of the data-file packer: {"Meta": ["{x, y}", ...]}.
std::string staffRollJson(const StaffRoll& roll);

bool writeLevels(const std::string& dir, const LevelPlan& plan, std::string* error);

}  // namespace cb::resources
