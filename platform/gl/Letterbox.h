// Where the game's picture sits in a window of any size: scaled as large as
// fits at the picture's own aspect, centred, with black bars on the two
// sides (or above and below) that it does not fill. Positions in the window
// go back to the picture's points through the same rectangle.
#pragma once

#include <algorithm>
#include <cmath>

namespace cb::platform {

struct Letterbox {
  // The picture's rectangle in the window, origin top left, in the units the
  // window was measured in (pixels for drawing, window units for the pointer).
  float x = 0, y = 0, width = 0, height = 0;

  // A picture of pictureW x pictureH in a window of windowW x windowH. The
  // rectangle is rounded to whole units so that a drawn picture has no
  // half-covered rows; an empty window holds an empty picture.
  static Letterbox fit(float pictureW, float pictureH, float windowW, float windowH) {
    Letterbox box;
    if (pictureW <= 0 || pictureH <= 0 || windowW <= 0 || windowH <= 0) return box;
    const float scale = std::min(windowW / pictureW, windowH / pictureH);
    box.width = std::min(windowW, std::round(pictureW * scale));
    box.height = std::min(windowH, std::round(pictureH * scale));
    box.x = std::floor((windowW - box.width) / 2);
    box.y = std::floor((windowH - box.height) / 2);
    return box;
  }

  // A window position to the picture's own coordinates (pictureW x pictureH,
  // origin top left). A position over a bar counts as the nearest edge of
  // the picture: a finger that slides off the picture keeps its side.
  void toPicture(float windowX, float windowY, float pictureW, float pictureH, float* px, float* py) const {
    if (width <= 0 || height <= 0) {
      *px = *py = 0;
      return;
    }
    *px = std::clamp((windowX - x) / width * pictureW, 0.0f, pictureW);
    *py = std::clamp((windowY - y) / height * pictureH, 0.0f, pictureH);
  }
};

}  // namespace cb::platform
