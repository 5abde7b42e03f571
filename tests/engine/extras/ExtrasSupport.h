// Shared pieces of the extras tests: scenes filled with one colour, and a
// driver that steps the director until a scene is running.
#pragma once

#include <array>
#include <cstdint>

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCLayer.h"
#include "engine/scene/CCScene.h"
#include "tests/support/DirectorFixture.h"

namespace cb::test {

using Rgba = std::array<uint8_t, 4>;
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kBlack{0, 0, 0, 255};

// A scene holding one opaque window-sized colour layer.
template <class Scene = CCScene>
Scene* colourScene(const Rgba& c, Scene* scene = nullptr) {
  if (!scene) scene = createAutoreleased<Scene>();
  scene->addChild(CCLayerColor::layerWithColor(ccc4(c[0], c[1], c[2], c[3])));
  return scene;
}

// A director with a 480x320 headless view that has run a first scene.
class SceneTest : public DirectorTest {
 protected:
  // Steps frames until `scene` runs; returns the frames taken, or -1 after `limit`.
  int stepUntilRunning(CCScene* scene, int limit) {
    for (int i = 1; i <= limit; ++i) {
      stepFrames(1);
      if (director_->runningScene() == scene) return i;
    }
    return -1;
  }
};

}  // namespace cb::test
