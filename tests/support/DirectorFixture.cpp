#include "tests/support/DirectorFixture.h"

#include <cstdlib>

#include "engine/gl/CCES2Renderer.h"
#include "engine/scene/CCScene.h"

namespace cb::test {

void DirectorTest::SetUp() {
  ASSERT_NE(headlessSurface(), nullptr);
  director_ = CCDirector::sharedDirector();
  // Start as a director that has ended: the textures and programs that cases
  // without a director left in the shared caches belong to the shared
  // context, not to the view's context this case draws in.
  director_->end();
  clock_ = std::make_unique<ManualFrameClock>(&wall_);
  director_->setFrameClock(clock_.get());
}

void DirectorTest::TearDown() {
  director_->end();
  director_->setFrameClock(nullptr);
  director_->setContentScaleFactor(1);
  director_->setNextDeltaTimeZero(false);
  // Every owner's hold goes, or the next test starts paused.
  const std::vector<std::string> owners = director_->pauseOwners();
  for (const std::string& owner : owners) director_->resume(owner);
  director_->setProjection(kCCDirectorProjection3D);
  headlessSurface();  // leave the shared context current
}

void DirectorTest::attachView(float width, float height, float scale, GLenum depthFormat) {
  platform::SurfaceOptions o;
  o.width = width;
  o.height = height;
  o.scale = scale;
  std::string error;
  auto surface = platform::createHeadlessSurface(o, &error);
  ASSERT_TRUE(surface) << error;
  CCGLView* view =
      CCGLView::viewWithSurface(std::move(surface), kEAGLColorFormatRGBA8, depthFormat, false, false, 0);
  ASSERT_NE(view, nullptr);
  director_->setView(view);
  if (scale != 1) director_->enableRetinaDisplay(true);
  view->layoutSubviews();
}

void DirectorTest::stepFrames(int n) { clock_->step(n); }

std::array<uint8_t, 4> DirectorTest::pixel(int x, int y) {
  auto v = platform::readPixels(x, y, 1, 1);
  return {v[0], v[1], v[2], v[3]};
}

bool DirectorTest::colourNear(int x, int y, int radius, const std::array<uint8_t, 4>& colour) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (PixelNear(pixel(x + dx, y + dy), colour)) return true;
  return false;
}

testing::AssertionResult PixelNear(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& e, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(a[i]) - int(e[i])) > tolerance) {
      return testing::AssertionFailure() << "pixel (" << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << ","
                                         << int(a[3]) << ") expected (" << int(e[0]) << "," << int(e[1]) << ","
                                         << int(e[2]) << "," << int(e[3]) << ")";
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace cb::test
