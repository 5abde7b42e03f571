// Draws one picture of the manifest with cairo: a named drawing (a cave, a
// pillar, a coin, an icon...) or a plain shaded shape, and its text when the
// picture is text, at a pixels-per-point scale. Nothing depends on the time
// or the machine, so the same input always gives the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/resources/Manifest.h"

namespace cb::resources {

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, top row first
};

// `index` picks the picture of a sequence (ignored otherwise).
Pixels paint(const Picture& picture, int index, int scale);

// Whether `draw` ("kind" or "kind:variant") names a drawing the painter has;
// unknown ones fall back to the plain shape.
bool knownDrawing(const std::string& draw);

// How many pictures `draw` has, one for each index from 0 (the trailer's
// scenes); 0 when it draws any index.
int drawingPictureCount(const std::string& draw);
// The pictures whose range is not the one their drawing has, each named.
std::vector<std::string> drawingRangeProblems(const Manifest& manifest);

}  // namespace cb::resources
