// Quad particle systems: buffers, texture coordinates, quad filling, growing,
// and what reaches the screen.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCParticleSystemQuad.h"
#include "engine/render/CCSpriteFrame.h"
#include "tests/engine/render/ParticleSupport.h"

using namespace cb;
using test::PixelNear;
using test::stillSystem;

namespace {

// Allowance for float rounding in vertex positions and texture coordinates.
constexpr float kQuadTolerance = 1e-4f;

// An opaque white RGBA8888 texture whose content size equals its pixel size; its alpha is
// straight, as the premultiplied-texture test asserts.
CCTexture2D* blankTexture(unsigned w, unsigned h) {
  std::vector<uint8_t> pixels(size_t{w} * h * 4, 255);
  return createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
    return t->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, w, h,
                           CGSizeMake(static_cast<float>(w), static_cast<float>(h)));
  });
}

// Size in bytes of a GL buffer object. It binds the buffer, queries it and binds 0, so an earlier
// binding on that target is not restored; -1 remains if the query writes nothing.
GLint bufferSize(GLenum target, GLuint buffer) {
  GLint size = -1;
  glBindBuffer(target, buffer);
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  glBindBuffer(target, 0);
  return size;
}

// Keeps the index count of every indexed draw while alive.
class DrawElementsRecorder {
 public:
  // A GL hook must be a plain function pointer, so the forwarding target and the vector live in
  // statics that record reads; counts_ points at this object's counts, so only one recorder can be
  // live at a time.
  DrawElementsRecorder() : saved_(gl::api.DrawElements) {
    original_ = saved_;
    counts_ = &counts;
    gl::api.DrawElements = &record;
  }
  // Restores the pointer found on construction and stops recording, so later draws reach GL
  // unchanged.
  ~DrawElementsRecorder() {
    gl::api.DrawElements = saved_;
    counts_ = nullptr;
  }
  std::vector<GLsizei> counts;

 private:
  // Appends the index count, then forwards every argument so the draw still happens.
  static void GL_APIENTRY record(GLenum mode, GLsizei count, GLenum type, const void* offset) {
    if (counts_) counts_->push_back(count);
    original_(mode, count, type, offset);
  }
  decltype(gl::Api::DrawElements) saved_;
  static inline decltype(gl::Api::DrawElements) original_ = nullptr;
  static inline std::vector<GLsizei>* counts_ = nullptr;
};

class ParticleQuadTest : public test::ParticleGLTest {
 protected:
  // One particle of the given size, colour and spin handed to the quad hook.
  static const ccV3F_C4B_T2F_Quad& fill(CCParticleSystemQuad* s, float size, CGPoint at, float rotation,
                                        ccColor4F color) {
    // Only size, rotation and colour are set. The result is a reference into quads()[0], so a
    // later fill on the same system overwrites what an earlier reference shows.
    sCCParticle p;
    p.size = size;
    p.rotation = rotation;
    p.color = color;
    s->updateQuadWithParticle(&p, at);
    return s->quads()[0];
  }
};

// Quads are flat, so z must be 0 at every corner.
void expectCorner(const ccV3F_C4B_T2F& v, float x, float y, const char* what) {
  EXPECT_NEAR(v.vertices.x, x, kQuadTolerance) << what;
  EXPECT_NEAR(v.vertices.y, y, kQuadTolerance) << what;
  EXPECT_EQ(v.vertices.z, 0) << what;
}

// 100 particles need 4 vertices and 6 indices each.
TEST_F(ParticleQuadTest, BuffersAndIndices) {
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->quads().size(), 100u);
  ASSERT_EQ(s->indices().size(), 600u);
  // Quad i uses vertices 4i to 4i + 3 as two triangles, 4i, 4i+1, 4i+2 and 4i+3, 4i+2, 4i+1; for i
  // = 1 that gives these values.
  const GLushort second[] = {4, 5, 6, 7, 6, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->indices()[6 + i], second[i]) << i;
  // Index 599 is the sixth of quad 99: 4 * 99 + 1 = 397.
  EXPECT_EQ(s->indices()[599], 4 * 99 + 1);
  // 100 quads of 4 vertices at 24 bytes each (12 for position, 4 colour bytes, 8 for texture
  // coordinates) make 9600 bytes; 600 16-bit indices make 1200.
  EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, s->vertexBuffer()), 9600);
  EXPECT_EQ(bufferSize(GL_ELEMENT_ARRAY_BUFFER, s->indexBuffer()), 1200);
  EXPECT_NE(s->vertexArray(), 0u);
  EXPECT_EQ(s->shaderProgram(), CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
  EXPECT_EQ(s->texture(), nullptr);

  // 16-bit indices address 16384 particles.
  EXPECT_NE(CCParticleSystemQuad::particleWithTotalParticles(CCParticleSystemQuad::kMaxParticles), nullptr);
  // 16384 * 4 = 65536 vertices end at index 65535, the largest GLushort; one more particle would
  // need index 65536.
  EXPECT_EQ(CCParticleSystemQuad::particleWithTotalParticles(CCParticleSystemQuad::kMaxParticles + 1), nullptr);
}

// Each coordinate is moved half a texel inwards: left = (2x + 1) / (2W), right = (2(x + w) - 1) /
// (2W). On a 64-wide texture x = 0 gives 1/128, x = 32 gives 65/128 and an edge at 64 gives
// 127/128; v works the same with y, so a height of 16 gives 31/128.
TEST_F(ParticleQuadTest, TextureCoordinatesStayHalfATexelInside) {
  struct Row {
    const char* what;
    CGRect rect;
    float left, right, top, bottom;
  } rows[] = {
      {"whole texture", CGRectMake(0, 0, 64, 64), 1 / 128.f, 127 / 128.f, 1 / 128.f, 127 / 128.f},
      {"right half, top quarter", CGRectMake(32, 0, 32, 16), 65 / 128.f, 127 / 128.f, 1 / 128.f, 31 / 128.f},
  };
  CCTexture2D* texture = blankTexture(64, 64);
  for (const Row& r : rows) {
    CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(3);
    s->setTexture(texture, r.rect);
    EXPECT_EQ(s->texture(), texture);
    // All three quads are checked though no particle is live, so setTexture must fill the whole
    // allocation.
    for (const auto& q : s->quads()) {
      EXPECT_NEAR(q.tl.texCoords.u, r.left, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.tl.texCoords.v, r.top, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.tr.texCoords.u, r.right, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.tr.texCoords.v, r.top, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.bl.texCoords.u, r.left, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.bl.texCoords.v, r.bottom, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.br.texCoords.u, r.right, kQuadTolerance) << r.what;
      EXPECT_NEAR(q.br.texCoords.v, r.bottom, kQuadTolerance) << r.what;
    }
  }

  // A sprite frame gives its whole texture, never its rectangle.
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(1);
  // The frame's rectangle is 8 x 8 at (32, 32), yet the right edge must be 127/128, the inset edge
  // of the whole 64-wide texture.
  s->setDisplayFrame(CCSpriteFrame::frameWithTexture(texture, CGRectMake(32, 32, 8, 8)));
  EXPECT_EQ(s->texture(), texture);
  EXPECT_NEAR(s->quads()[0].tr.texCoords.u, 127 / 128.f, kQuadTolerance);
}

TEST_F(ParticleQuadTest, QuadCornersFollowSizeAndRotation) {
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(2);
  const ccColor4F white{1, 1, 1, 1};
  // Size 10 spans 5 on each side of (100, 50): x from 95 to 105, y from 45 to 55.
  const ccV3F_C4B_T2F_Quad& upright = fill(s, 10, {100, 50}, 0, white);
  expectCorner(upright.bl, 95, 45, "bl");
  expectCorner(upright.br, 105, 45, "br");
  expectCorner(upright.tl, 95, 55, "tl");
  expectCorner(upright.tr, 105, 55, "tr");

  // A quarter turn clockwise: the bottom-left corner goes to the top left.
  const ccV3F_C4B_T2F_Quad& turned = fill(s, 10, {100, 50}, 90, white);
  expectCorner(turned.bl, 95, 55, "bl turned");
  expectCorner(turned.tl, 105, 55, "tl turned");
  expectCorner(turned.tr, 105, 45, "tr turned");
  expectCorner(turned.br, 95, 45, "br turned");
}

// Bytes are components times 255, truncated; with opacityModifyRGB, r, g and b are first scaled by
// alpha. For (1, 0.5, 0, 0.5): 1 * 0.5 * 255 = 127.5 gives 127 and 0.5 * 0.5 * 255 = 63.75 gives
// 63; without it 255 and 127. Alpha is 127 both ways.
TEST_F(ParticleQuadTest, ColourBytesWithAndWithoutOpacityModifyingRGB) {
  struct Row {
    bool opacityModifyRGB;
    ccColor4B bytes;
  } rows[] = {{true, {127, 63, 0, 127}}, {false, {255, 127, 0, 127}}};
  for (const Row& r : rows) {
    CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(1);
    s->setOpacityModifyRGB(r.opacityModifyRGB);
    const ccV3F_C4B_T2F_Quad& q = fill(s, 4, {0, 0}, 0, {1, 0.5f, 0, 0.5f});
    for (const ccV3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) EXPECT_EQ(v->colors, r.bytes) << r.opacityModifyRGB;
  }
  // Components a hair outside [0, 1] do not wrap around.
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(1);
  // 1.0001 and 2 clamp to 255 and -0.0001 to 0.
  EXPECT_EQ(fill(s, 4, {0, 0}, 0, {1.0001f, -0.0001f, 2, 1}).tl.colors, ccc4(255, 0, 255, 255));
}

TEST_F(ParticleQuadTest, PremultipliedTexturesModifyRGBUnlessBlendingAdditively) {
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(1);
  CCTexture2D* premultiplied = CCTextureCache::sharedTextureCache()->addImage(kCCParticlePresetTexture);
  ASSERT_NE(premultiplied, nullptr);
  // The cached preset image has premultiplied alpha, which must turn opacity-modifies-RGB on and
  // leave the default blend GL_ONE, GL_ONE_MINUS_SRC_ALPHA.
  ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
  s->setTexture(premultiplied);
  EXPECT_TRUE(s->doesOpacityModifyRGB());
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  // Switching to additive GL_SRC_ALPHA, GL_ONE must turn it off again on the same texture.
  s->setBlendFunc({GL_SRC_ALPHA, GL_ONE});
  EXPECT_FALSE(s->doesOpacityModifyRGB());

  // Straight alpha changes the default blending instead.
  CCTexture2D* straight = blankTexture(4, 4);
  ASSERT_FALSE(straight->hasPremultipliedAlpha());
  // The premultiplied default blend is restored first, so the change seen after setTexture comes
  // from the straight-alpha texture alone.
  s->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
  s->setTexture(straight);
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  // Turning additive blending off must give the same pair the straight texture already chose.
  s->setBlendAdditive(false);
  EXPECT_EQ(s->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

TEST_F(ParticleQuadTest, GrowingClearsLiveParticlesButKeepsTheTexture) {
  CCParticleSystemQuad* s = CCParticleSystemQuad::particleWithTotalParticles(10);
  s->setTexture(blankTexture(64, 64));
  // A life of 100 keeps the six added particles alive through the update calls below.
  s->setLife(100);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(s->addParticle());
  const GLuint oldBuffer = s->vertexBuffer();

  s->setTotalParticles(4);  // below the allocation: only the count changes
  EXPECT_EQ(s->totalParticles(), 4u);
  EXPECT_EQ(s->allocatedParticles(), 10u);
  EXPECT_EQ(s->quads().size(), 10u);
  EXPECT_EQ(s->vertexBuffer(), oldBuffer);
  EXPECT_EQ(s->particleCount(), 6u);
  // The 6 live particles exceed the new total of 4, yet update must not cut them back.
  s->update(0);
  EXPECT_EQ(s->particleCount(), 6u);

  s->setTotalParticles(20);  // above: everything is cleared
  EXPECT_EQ(s->totalParticles(), 20u);
  EXPECT_EQ(s->allocatedParticles(), 20u);
  EXPECT_EQ(s->quads().size(), 20u);
  // The fourth index of quad 19 is 4 * 19 + 3 = 79, so the index table must be rebuilt for 20
  // quads; 20 quads of 96 bytes make 1920.
  EXPECT_EQ(s->indices()[6 * 19 + 3], 4 * 19 + 3);
  EXPECT_EQ(bufferSize(GL_ARRAY_BUFFER, s->vertexBuffer()), 20 * 96);
  EXPECT_EQ(s->particleCount(), 6u);  // until the next update
  // The new quads must get the kept 64-wide texture's inset coordinates again, 127/128.
  EXPECT_NEAR(s->quads()[19].br.texCoords.u, 127 / 128.f, kQuadTolerance);
  s->update(0);
  // The clearing takes effect only at this update.
  EXPECT_EQ(s->particleCount(), 0u);

  s->setTotalParticles(CCParticleSystemQuad::kMaxParticles + 1);  // cannot be indexed: stays
  EXPECT_EQ(s->totalParticles(), 20u);
  EXPECT_EQ(s->allocatedParticles(), 20u);
}

// ---- on screen -------------------------------------------------------------------

using ParticleDrawing = test::ParticleDirectorTest;

// The particle colour and the empty background, compared with PixelNear.
const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kBlack = {0, 0, 0, 255};

TEST_F(ParticleDrawing, AParticleLandsOnItsPixelAndStaysInTheWorld) {
  startScene();
  CCParticleSystemQuad* s = stillSystem(1, 8, {1, 0, 0, 1});
  s->setPosition({20, 30});
  scene_->addChild(s, 0, 0);
  // The particle is expected at the system's position (20, 30); size 8 covers 4 on each side, so
  // (17, 33) is inside and (26, 30) outside.
  ASSERT_TRUE(s->addParticle());
  director_->drawScene();
  EXPECT_TRUE(PixelNear(pixel(20, 30), kRed));
  EXPECT_TRUE(PixelNear(pixel(17, 33), kRed));  // inside the 8-point square
  EXPECT_TRUE(PixelNear(pixel(26, 30), kBlack));
  EXPECT_TRUE(PixelNear(pixel(40, 30), kBlack));

  // Free particles stay where they were emitted when the system moves.
  s->setPosition({40, 30});
  director_->drawScene();
  EXPECT_TRUE(PixelNear(pixel(20, 30), kRed));
  EXPECT_TRUE(PixelNear(pixel(40, 30), kBlack));

  // Grouped ones move with it.
  s->setPositionType(kCCPositionTypeGrouped);
  director_->drawScene();
  EXPECT_TRUE(PixelNear(pixel(20, 30), kBlack));
  EXPECT_TRUE(PixelNear(pixel(40, 30), kRed));
}

// 37 live particles of 100 must go out as one indexed draw of 37 * 6 = 222 indices, not the
// allocation's 600.
TEST_F(ParticleDrawing, OneDrawOfTheLiveQuads) {
  startScene();
  CCParticleSystemQuad* s = stillSystem(100, 2, {0, 1, 0, 1});
  scene_->addChild(s, 0, 0);
  for (int i = 0; i < 37; ++i) ASSERT_TRUE(s->addParticle());
  // Created after setup, so only the scene's draws are counted.
  DrawElementsRecorder draws;
  const unsigned before = globalDrawCount;
  director_->drawScene();
  ASSERT_EQ(draws.counts.size(), 1u);
  EXPECT_EQ(draws.counts[0], 222);
  // The engine's draw counter must rise by one for that same draw.
  EXPECT_EQ(globalDrawCount, before + 1);
}

}  // namespace
