// What the view layer knows of the main screen: its size in points and its
// scale. The application's screen keeps these up to date.
#pragma once

#include "platform/foundation/Geometry.h"

namespace cb::ui {

struct ScreenTraits {
  float scale = 1;
  CGSize size = CGSizeMake(480, 320);
  static ScreenTraits& current();
};

}  // namespace cb::ui
