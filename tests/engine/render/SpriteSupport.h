// Textures the sprite tests paint in memory, and a director scene with a
// pixel-exact 2D projection to draw sprites into.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene/CCScene.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/Image.h"
#include "tests/support/DirectorFixture.h"

namespace cb::test {

struct Rgba8 {
  uint8_t r, g, b, a;
};

// A w x h picture, top row first, coloured by paint(x, y).
inline std::vector<uint8_t> paintPixels(unsigned w, unsigned h, const std::function<Rgba8(unsigned, unsigned)>& paint) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      Rgba8 c = paint(x, y);
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  return px;
}

// Straight alpha as uploaded: the texture is not premultiplied.
inline CCTexture2D* straightTexture(unsigned w, unsigned h, const std::function<Rgba8(unsigned, unsigned)>& paint) {
  std::vector<uint8_t> px = paintPixels(w, h, paint);
  return createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
    return t->initWithData(px.data(), kCCTexture2DPixelFormat_RGBA8888, w, h,
                           CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
  });
}

// Through the image path, which premultiplies pictures with alpha.
inline CCTexture2D* premultipliedTexture(unsigned w, unsigned h,
                                         const std::function<Rgba8(unsigned, unsigned)>& paint) {
  Image* image = Image::imageWithRGBA(w, h, paintPixels(w, h, paint), ImageAlphaInfo::Last);
  return createAutoreleased<CCTexture2D>(
      [&](CCTexture2D* t) { return t->initWithCGImage(image, kCCResolutioniPhone); });
}

inline CCTexture2D* solidTexture(unsigned w, unsigned h, Rgba8 c) {
  return straightTexture(w, h, [c](unsigned, unsigned) { return c; });
}

// The tags of an array of nodes, in its order.
inline std::vector<int> tagsOf(CCArray* nodes) {
  std::vector<int> tags;
  for (Object* o : *nodes) tags.push_back(static_cast<CCNode*>(o)->tag());
  return tags;
}

// The shared test context and a director's view do not share GL objects:
// programs built on the shared context must not reach the next view.
inline void forgetSharedContextPrograms() { CCShaderCache::purgeSharedShaderCache(); }

// A director drawing into a w x h view with the 2D projection: one point per
// pixel at scale 1, origin bottom left.
class SpriteSceneTest : public DirectorTest {
 protected:
  void start(float w, float h, float scale = 1) {
    attachView(w, h, scale);
    director_->setProjection(kCCDirectorProjection2D);
    scene_ = CCScene::node();
    director_->runWithScene(scene_);
  }
  // Draws one frame and returns the view's pixels, bottom row first.
  std::vector<uint8_t> render(int wPixels, int hPixels) {
    director_->drawScene();
    return platform::readPixels(0, 0, wPixels, hPixels);
  }

  CCScene* scene_ = nullptr;
};

}  // namespace cb::test
