/*
 * Exercises CCTextureAtlas: quad bookkeeping (moves, inserts, removes, resizes), which range it
 * uploads to the GL buffer, drawing with the position-texture-colour shader onto an offscreen
 * target, the capacity limit, drawing without vertex array objects, creation from another thread,
 * tracking whether all quads are opaque white, and chunked draws. Quads are identified in one of
 * two ways. tagged puts a number in the top-left x, which atlasTagsOf reads back. square builds a
 * solid coloured square that samples the middle of an all-white texture, so the drawn pixel equals
 * the vertex colour. Several tests swap entries in gl::api to record or remove GL calls; TearDown
 * resets the table and unbinds the vertex array so nothing carries into the next test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "engine/base/CCGlobals.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureAtlas.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SpriteSupport.h"

using namespace cb;
using cb::test::PixelNear;

namespace {

using Quad = ccV3F_C4B_T2F_Quad;

// A quad whose top-left x carries an identifying number.
Quad tagged(float id) {
  // Zero-initialised, so every field except the tag is 0, the same as the gap quads an atlas fills
  // in.
  Quad q{};
  q.tl.vertices.x = id;
  return q;
}

std::vector<float> atlasTagsOf(CCTextureAtlas* atlas) {
  std::vector<float> out;
  // Reads through quadsForReading and stops at totalQuads, so capacity beyond the used quads never
  // appears in the result.
  for (uint32_t i = 0; i < atlas->totalQuads(); ++i) out.push_back(atlas->quadsForReading()[i].tl.vertices.x);
  return out;
}

// A solid quad covering the pixel square (x, y)..(x + size, y + size).
Quad square(float x, float y, float size, ccColor4B colour) {
  Quad q{};
  // bl and br lie at y, and tl and tr at y + size, so the quad covers the square from (x, y) to (x
  // + size, y + size).
  q.bl.vertices = {x, y, 0};
  q.br.vertices = {x + size, y, 0};
  q.tl.vertices = {x, y + size, 0};
  q.tr.vertices = {x + size, y + size, 0};
  for (ccV3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
    v->colors = colour;
    // Every corner samples the texture's centre, a white texel, so the drawn colour is the vertex
    // colour alone.
    v->texCoords = {0.5f, 0.5f};
  }
  return q;
}

CCTexture2D* whiteTexture() {
  // 4 by 4 texels of RGBA with every byte 255: opaque white everywhere.
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  return createAutoreleased<CCTexture2D>([&](CCTexture2D* t) {
    return t->initWithData(white.data(), kCCTexture2DPixelFormat_RGBA8888, 4, 4, CGSizeMake(4, 4));
  });
}

// Records every glBufferSubData as (offset, size) while alive.
class UploadRecorder {
 public:
  struct Upload {
    GLintptr offset;
    GLsizeiptr size;
  };
  // Replaces BufferSubData with record and keeps the previous pointer. current_ is a single
  // static, and the tests only ever have one recorder alive; the first one below is scoped so it
  // is gone before the second is built.
  UploadRecorder() {
    original_ = gl::api.BufferSubData;
    current_ = this;
    gl::api.BufferSubData = &record;
  }
  // Puts the saved pointer back so later GL uploads are no longer recorded.
  ~UploadRecorder() {
    gl::api.BufferSubData = original_;
    current_ = nullptr;
  }
  std::vector<Upload> uploads;

 private:
  // Records the range, then forwards the call, so the upload still reaches GL and drawing stays
  // correct.
  static void GL_APIENTRY record(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    current_->uploads.push_back({offset, size});
    current_->original_(target, offset, size, data);
  }
  static inline UploadRecorder* current_ = nullptr;
  // The pointer that was in the table when this recorder was built.
  decltype(gl::api.BufferSubData) original_;
};

class TextureAtlas : public test::GLTest {
 protected:
  // Clears the target and makes the shader program current with its built-in uniforms set, so
  // drawQuads renders into the target.
  void SetUp() override {
    GLTest::SetUp();
    target_ = std::make_unique<test::OffscreenTarget>();
    ASSERT_TRUE(target_->complete());
    target_->clear();
    CCGLProgram* p = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor);
    p->use();
    p->setUniformsForBuiltins();
  }
  void TearDown() override {
    // Unbinds the vertex array and restores the real GL entry points, so neither a bound array nor
    // a hooked call leaks into the next test.
    glStateBindVertexArray(0);
    gl::resetApi();
    target_.reset();
    test::forgetSharedContextPrograms();
  }

  std::array<uint8_t, 4> at(int x, int y) {
    auto v = target_->pixel(x, y);
    return {v[0], v[1], v[2], v[3]};
  }

  // Writes the tags at 0, 1, 2 and so on; writing consecutive indices makes totalQuads equal the
  // number of tags.
  CCTextureAtlas* atlasWith(uint32_t capacity, std::initializer_list<float> tags) {
    CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), capacity);
    uint32_t i = 0;
    for (float t : tags) {
      Quad q = tagged(t);
      a->updateQuad(&q, i++);
    }
    return a;
  }

  std::unique_ptr<test::OffscreenTarget> target_;
};

constexpr std::array<uint8_t, 4> kAtlasRed = {255, 0, 0, 255};
constexpr std::array<uint8_t, 4> kAtlasGreen = {0, 255, 0, 255};
constexpr std::array<uint8_t, 4> kAtlasBlue = {0, 0, 255, 255};
// The target after clearing: all channels, alpha included, are zero.
constexpr std::array<uint8_t, 4> kClear = {0, 0, 0, 0};

}  // namespace

// Each row fills a fresh atlas of capacity 10 with its before tags, applies one edit and compares
// the tags. For example, moveQuadsFromIndex(5, 1, 2) lifts the quad at 5 into index 2 and shifts 2
// to 4 up by one, giving 0, 1, 5, 2, 3, 4, 6, 7.
TEST_F(TextureAtlas, QuadEditsMoveBlocksAsDescribed) {
  Quad n[2] = {tagged(100), tagged(101)};
  struct Row {
    const char* what;
    std::function<void(CCTextureAtlas*)> edit;
    std::vector<float> before;
    std::vector<float> after;
  } rows[] = {
      {"move one down", [](CCTextureAtlas* a) { a->moveQuadsFromIndex(5, 1, 2); }, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 1, 5, 2, 3, 4, 6, 7}},
      {"move one up", [](CCTextureAtlas* a) { a->moveQuadsFromIndex(2, 1, 5); }, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 1, 3, 4, 5, 2, 6, 7}},
      {"move two up", [](CCTextureAtlas* a) { a->moveQuadsFromIndex(1, 2, 4); }, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 3, 4, 5, 1, 2, 6, 7}},
      {"insert two", [&](CCTextureAtlas* a) { a->insertQuads(n, 1, 2); }, {0, 1, 2}, {0, 100, 101, 1, 2}},
      {"insert at end", [&](CCTextureAtlas* a) { a->insertQuad(&n[0], 3); }, {0, 1, 2}, {0, 1, 2, 100}},
      {"take out and put back earlier", [](CCTextureAtlas* a) { a->insertQuadFromIndex(4, 1); }, {0, 1, 2, 3, 4},
       {0, 4, 1, 2, 3}},
      {"take out and put back later", [](CCTextureAtlas* a) { a->insertQuadFromIndex(0, 3); }, {0, 1, 2, 3, 4},
       {1, 2, 3, 0, 4}},
      {"remove middle", [](CCTextureAtlas* a) { a->removeQuadAtIndex(1); }, {0, 1, 2, 3}, {0, 2, 3}},
      {"remove last", [](CCTextureAtlas* a) { a->removeQuadAtIndex(3); }, {0, 1, 2, 3}, {0, 1, 2}},
      {"remove run", [](CCTextureAtlas* a) { a->removeQuadsAtIndex(1, 2); }, {0, 1, 2, 3, 4}, {0, 3, 4}},
      {"update past the end leaves a gap", [&](CCTextureAtlas* a) { a->updateQuad(&n[0], 7); }, {0, 1, 2},
       {0, 1, 2, 0, 0, 0, 0, 100}},
      {"tail to a new start",
       [](CCTextureAtlas* a) {
         // The two-argument form copies quads 2 and 3 to start at index 4 but leaves totalQuads at
         // 4. Only increaseTotalQuadsWith(2) makes the copies visible, so the expected list has
         // six tags with the originals still in place.
         a->moveQuadsFromIndex(2, 4);
         a->increaseTotalQuadsWith(2);
       },
       {0, 1, 2, 3},
       {0, 1, 2, 3, 2, 3}},
      {"out of range is ignored", [&](CCTextureAtlas* a) {
         // Index 10 equals the capacity, 9 is past the three used quads, removing 5 from index 2
         // runs past the end, and a move to 8 also runs past it. The row expects each edit to
         // leave the atlas unchanged.
         a->updateQuad(&n[0], 10);
         a->insertQuads(n, 9, 2);
         a->removeQuadsAtIndex(2, 5);
         a->moveQuadsFromIndex(0, 3, 8);
       },
       {0, 1, 2}, {0, 1, 2}},
  };
  for (const Row& r : rows) {
    CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 10);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < r.before.size(); ++i) {
      Quad q = tagged(r.before[i]);
      a->updateQuad(&q, static_cast<uint32_t>(i));
    }
    r.edit(a);
    EXPECT_EQ(atlasTagsOf(a), r.after) << r.what;
  }
}

// After a full draw the atlas is clean. Quads 0 and 4 then change, and only quads 3 and 4 are
// drawn.
TEST_F(TextureAtlas, DrawingOneRunUploadsEveryChangedQuad) {
  CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 8);
  for (uint32_t i = 0; i < 5; ++i) {
    Quad q = square(static_cast<float>(i) * 10, 0, 8, {255, 0, 0, 255});
    a->updateQuad(&q, i);
  }
  a->drawQuads();
  EXPECT_TRUE(PixelNear(at(4, 4), kAtlasRed));
  EXPECT_FALSE(a->dirty());

  // Quad 0 changes, then a run that does not include it is drawn.
  Quad green = square(0, 0, 8, {0, 255, 0, 255});
  a->updateQuad(&green, 0);
  Quad blue = square(40, 0, 8, {0, 0, 255, 255});
  a->updateQuad(&blue, 4);
  {
    UploadRecorder rec;
    // Draws 2 quads starting at index 3. The single upload starts at offset 0 and spans 5 quads,
    // so quad 0's change is sent even though it lies outside the run, and the atlas is no longer
    // dirty.
    a->drawNumberOfQuads(2, 3);
    ASSERT_EQ(rec.uploads.size(), 1u);
    EXPECT_EQ(rec.uploads[0].offset, 0);
    EXPECT_EQ(rec.uploads[0].size, static_cast<GLsizeiptr>(5 * sizeof(Quad)));
  }
  EXPECT_FALSE(a->dirty());
  EXPECT_TRUE(PixelNear(at(44, 4), kAtlasBlue));

  // Drawing quad 0 now must show its new colour without another upload.
  UploadRecorder rec;
  // Quad 0's new colour was sent by the earlier upload, so this draw needs no upload.
  a->drawNumberOfQuads(1, 0);
  EXPECT_TRUE(rec.uploads.empty());
  EXPECT_TRUE(PixelNear(at(4, 4), kAtlasGreen));
}

TEST_F(TextureAtlas, CapacityStopsWhereSixteenBitIndicesEnd) {
  // One quad more than the limit is refused at creation.
  EXPECT_EQ(CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), kCCTextureAtlasMaxQuads + 1), nullptr);
  CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), kCCTextureAtlasMaxQuads);
  ASSERT_NE(a, nullptr);
  // Only the very last quad covers pixels; wrapped indices would draw quad 0's
  // (empty) vertices instead.
  Quad last = square(20, 20, 8, {0, 255, 0, 255});
  // Writing the last index fills every earlier slot with zero quads, so totalQuads reaches the
  // capacity, as the next check confirms.
  a->updateQuad(&last, kCCTextureAtlasMaxQuads - 1);
  ASSERT_EQ(a->totalQuads(), kCCTextureAtlasMaxQuads);
  a->drawQuads();
  EXPECT_TRUE(PixelNear(at(24, 24), kAtlasGreen));

  // Growing past the limit fails and changes nothing.
  EXPECT_FALSE(a->resizeCapacity(kCCTextureAtlasMaxQuads + 1));
  EXPECT_EQ(a->capacity(), kCCTextureAtlasMaxQuads);
  EXPECT_EQ(a->totalQuads(), kCCTextureAtlasMaxQuads);
  EXPECT_EQ(a->quadsForReading()[kCCTextureAtlasMaxQuads - 1].tl.vertices.x, 20);
}

TEST_F(TextureAtlas, ResizeKeepsQuadsTruncatesAndSkipsTheSameSize) {
  CCTextureAtlas* a = atlasWith(4, {0, 1, 2, 3});
  a->drawQuads();
  {
    // Counts GL calls by name while in scope; resizing to the current capacity must not reallocate
    // the buffer.
    test::GLCallCounter calls;
    EXPECT_TRUE(a->resizeCapacity(4));
    EXPECT_EQ(calls.count("BufferData"), 0);
  }
  ASSERT_TRUE(a->resizeCapacity(9));
  EXPECT_EQ(a->capacity(), 9u);
  EXPECT_EQ(atlasTagsOf(a), (std::vector<float>{0, 1, 2, 3}));
  // Shrinking below the used count cuts totalQuads down to the new capacity.
  ASSERT_TRUE(a->resizeCapacity(2));
  EXPECT_EQ(a->totalQuads(), 2u);
  EXPECT_EQ(atlasTagsOf(a), (std::vector<float>{0, 1}));

  // The new index buffer draws what the grown atlas holds.
  ASSERT_TRUE(a->resizeCapacity(6));
  Quad red = square(30, 30, 6, {255, 0, 0, 255});
  // Indices 2 to 4 become zero quads that cover no pixels, so only the red square shows, drawn
  // through the rebuilt index buffer.
  a->updateQuad(&red, 5);
  a->drawQuads();
  EXPECT_TRUE(PixelNear(at(33, 33), kAtlasRed));
}

// With no quads left, drawQuads issues no DrawElements, leaves globalDrawCount alone and leaves
// the target clear.
TEST_F(TextureAtlas, RemovingAllDrawsNothing) {
  CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 2);
  Quad red = square(0, 0, 8, {255, 0, 0, 255});
  a->updateQuad(&red, 0);
  a->removeAllQuads();
  test::GLCallCounter calls;
  unsigned draws = globalDrawCount;
  a->drawQuads();
  EXPECT_EQ(calls.count("DrawElements"), 0);
  EXPECT_EQ(globalDrawCount, draws);
  EXPECT_TRUE(PixelNear(at(4, 4), kClear));
}

TEST_F(TextureAtlas, DrawsTheSameWithoutVertexArrayObjects) {
  ASSERT_TRUE(gl::hasVertexArrayObjects());
  // Draws both quads, then redraws only the blue one through drawNumberOfQuads(1, 1), so a run
  // that starts past index 0 is covered too.
  auto drawTwo = [&](CCTextureAtlas* a) {
    Quad red = square(0, 0, 8, {255, 0, 0, 255});
    Quad blue = square(16, 0, 8, {0, 0, 255, 255});
    a->updateQuad(&red, 0);
    a->updateQuad(&blue, 1);
    a->drawQuads();
    a->drawNumberOfQuads(1, 1);
  };
  CCTextureAtlas* withVAO = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 2);
  EXPECT_TRUE(withVAO->usesVertexArrayObject());
  drawTwo(withVAO);
  // The image drawn with vertex arrays, compared byte for byte with the other path below.
  std::vector<uint8_t> expected = target_->topDown(32, 8);

  // The engine leaves its own vertex array bound; the path without them must
  // start from the default one.
  glStateBindVertexArray(0);
  // Null entry points make the atlas created next report that it does not use a vertex array
  // object; the choice is made when the atlas is created.
  gl::api.BindVertexArrayOES = nullptr;
  gl::api.GenVertexArraysOES = nullptr;
  gl::api.DeleteVertexArraysOES = nullptr;
  target_->clear();
  CCTextureAtlas* without = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 2);
  EXPECT_FALSE(without->usesVertexArrayObject());
  drawTwo(without);
  EXPECT_EQ(target_->topDown(32, 8), expected);
  EXPECT_TRUE(PixelNear(at(20, 4), kAtlasBlue));
}

TEST_F(TextureAtlas, AnotherThreadHasTheMainThreadMakeTheGLObjects) {
  // Statics, because the hook is a lambda without captures, which is what lets it convert to the
  // plain function pointer the table holds.
  static std::atomic<std::thread::id> madeOn;
  static decltype(gl::api.GenVertexArraysOES) realGen;
  realGen = gl::api.GenVertexArraysOES;
  // Records which thread generates the vertex array, then forwards to the real call.
  gl::api.GenVertexArraysOES = [](GLsizei n, GLuint* names) {
    madeOn = std::this_thread::get_id();
    realGen(n, names);
  };
  Ref<CCTexture2D> texture(whiteTexture());
  Ref<CCTextureAtlas> made;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    Ref<CCTextureAtlas> a = adopt(new CCTextureAtlas());
    // made is set only when init succeeds, so a failure shows up in the assertion below.
    if (a->initWithTexture(texture, 4)) made = a;
    done = true;
  });
  while (!done) RunLoop::main().runOnce(0.01);
  loader.join();
  ASSERT_TRUE(made);
  EXPECT_EQ(madeOn.load(), std::this_thread::get_id());
  Quad green = square(8, 8, 8, {0, 255, 0, 255});
  made->updateQuad(&green, 0);
  made->drawQuads();
  EXPECT_TRUE(PixelNear(at(12, 12), kAtlasGreen));
}

// Whether the atlas's quads are all opaque white follows every kind of edit,
// including writes through the client block, without being asked to look.
TEST_F(TextureAtlas, KnowsWhenEveryQuadIsOpaqueWhite) {
  const ccColor4B white = {255, 255, 255, 255};
  const ccColor4B tint = {255, 128, 255, 255};
  const ccColor4B faded = {255, 255, 255, 254};
  struct Row {
    const char* edit;
    std::function<void(CCTextureAtlas*)> apply;
    bool allWhite;  // of the quads in use
  };
  // Each row starts from four white quads in an atlas of eight.
  const Row rows[] = {
      {"nothing", [](CCTextureAtlas*) {}, true},
      {"one tinted",
       [&](CCTextureAtlas* a) {
         Quad q = square(0, 0, 1, tint);
         a->updateQuad(&q, 2);
       },
       false},
      {"one faded",
       [&](CCTextureAtlas* a) {
         Quad q = square(0, 0, 1, faded);
         a->updateQuad(&q, 0);
       },
       false},
      {"tinted then white again",
       [&](CCTextureAtlas* a) {
         Quad q = square(0, 0, 1, tint);
         a->updateQuad(&q, 1);
         // Asking in the middle of the row makes any stored answer get worked out before the
         // second edit, so the check shows that the edit is still taken into account.
         a->quadsAreOpaqueWhite();
         q = square(0, 0, 1, white);
         a->updateQuad(&q, 1);
       },
       true},
      {"tinted one removed",
       [&](CCTextureAtlas* a) {
         Quad q = square(0, 0, 1, tint);
         a->insertQuad(&q, 1);
         // The tinted quad is seen before it is removed, so the removal has to bring the answer
         // back to true.
         a->quadsAreOpaqueWhite();
         a->removeQuadAtIndex(1);
       },
       true},
      {"tinted inserted",
       [&](CCTextureAtlas* a) {
         Quad q = square(0, 0, 1, tint);
         a->insertQuad(&q, 0);
       },
       false},
      {"written through the block", [&](CCTextureAtlas* a) { a->quads()[3].br.colors = tint; }, false},
      {"grown", [](CCTextureAtlas* a) { a->resizeCapacity(16); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.edit);
    CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), 8);
    for (uint32_t i = 0; i < 4; ++i) {
      Quad q = square(static_cast<float>(i), 0, 1, white);
      a->updateQuad(&q, i);
    }
    EXPECT_TRUE(a->quadsAreOpaqueWhite());
    row.apply(a);
    EXPECT_EQ(a->quadsAreOpaqueWhite(), row.allWhite);
  }
}

// Chunked draws split a large run into a few draws that cover it exactly
// once; with them off (as for a GPU driver) a run is one draw, as always.
TEST_F(TextureAtlas, ChunkedDrawsCoverTheRunOnceAndOnlyWhenOn) {
  // The setting is shared configuration, so it is saved here and restored at the end.
  CCConfiguration* config = CCConfiguration::sharedConfiguration();
  const bool was = config->chunkedBatchDraws();
  // 3000 quads laid out on a 60 by 60 grid of one-pixel squares, which wraps after 3600.
  const uint32_t n = 3000;  // above the chunking threshold
  CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(whiteTexture(), n);
  for (uint32_t i = 0; i < n; ++i) {
    Quad q = square(static_cast<float>(i % 60), static_cast<float>(i / 60 % 60), 1, {255, 255, 255, 255});
    a->updateQuad(&q, i);
  }
  struct Row {
    bool chunked;
    uint32_t quads;
    int draws;
  };
  // With chunking off, a run is always one draw. With it on, 100 quads is still one draw, while
  // 3000 and 2999 each become 4 draws.
  const Row rows[] = {{false, 3000, 1}, {false, 100, 1}, {true, 100, 1}, {true, 3000, 4}, {true, 2999, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "chunked " << row.chunked << ", " << row.quads << " quads");
    config->setChunkedBatchDraws(row.chunked);
    std::vector<GLsizei> counts;
    // Static so the captureless hook can reach this row's vector.
    static std::vector<GLsizei>* recorded;
    recorded = &counts;
    static decltype(gl::api.DrawElements) real;
    real = gl::api.DrawElements;
    gl::api.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* first) {
      recorded->push_back(count);
      real(mode, count, type, first);
    };
    a->drawNumberOfQuads(row.quads, 0);
    // The real DrawElements is put back before the checks, so the hook does not stay installed
    // when an expectation fails.
    gl::api.DrawElements = real;
    EXPECT_EQ(static_cast<int>(counts.size()), row.draws);
    GLsizei indices = 0;
    for (GLsizei c : counts) indices += c;
    // The index counts must add up to six per quad, e.g. 18000 for 3000 quads, so the chunks
    // neither overlap nor leave gaps.
    EXPECT_EQ(indices, static_cast<GLsizei>(row.quads * 6));
  }
  config->setChunkedBatchDraws(was);
}
