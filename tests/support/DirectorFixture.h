// A director with a headless view on a manual frame clock: tests step frames
// one at a time and read back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "engine/scene/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "platform/foundation/Clock.h"
#include "tests/support/GLFixture.h"

namespace cb::test {

class DirectorTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh headless view of the given size in points, attached to the director.
  void attachView(float width, float height, float scale = 1, GLenum depthFormat = 0);
  // Runs n frames through the frame clock.
  void stepFrames(int n);
  // The pixel at (x, y) in pixels, origin bottom left.
  std::array<uint8_t, 4> pixel(int x, int y);
  // Whether some pixel within `radius` of (x, y) shows the colour (thin lines
  // may fall on either side of a pixel boundary).
  bool colourNear(int x, int y, int radius, const std::array<uint8_t, 4>& colour);

  CCDirector* director_ = nullptr;
  ManualWallClock wall_{1000.0};
  std::unique_ptr<ManualFrameClock> clock_;
};

// Colour channels may differ by this much after blending and rasterising.
inline constexpr int kPixelTolerance = 2;

testing::AssertionResult PixelNear(const std::array<uint8_t, 4>& actual, const std::array<uint8_t, 4>& expected,
                                   int tolerance = kPixelTolerance);

}  // namespace cb::test
