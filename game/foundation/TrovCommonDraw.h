// Three pictures of styled text the game turns into textures: the guide
// caption, the hint result line and the "TAP TO TAKE OFF!" message. Each is
// drawn at the screen's scale when the retina art is in use, else at 1.
#pragma once

#include <string>

#include "platform/foundation/Geometry.h"

namespace cb {

class Image;

class TrovCommonDraw {
 public:
  static constexpr float kHintWidth = 310, kHintHeight = 78, kHintMargin = 20;
  static constexpr float kHintPictureOffset = 40, kHintPictureSize = 28;

  static Image* guideImageWithText(const std::string& text);
  // `eventWidth` receives where the text (or the picture before it) starts.
  static Image* hintImageWithSuccess(bool success, float* eventWidth);
  static Image* startingMessage();

  // The pixels per point the pictures are drawn at.
  static float drawingScale();
  // A text's size in the game's font.
  static CGSize textSize(const std::string& text, float fontSize, CGSize within = CGSizeMake(4096, 4096));
};

}  // namespace cb
