/*
 * Exercises the GL layer against a real context from the test fixture: built-in programs in the
 * shader cache, CCGLProgram's uniform caching, the glState* cache that skips redundant GL calls,
 * configuration probing, CCGLView surfaces and an early display warm-up. GLCallCounter counts GL
 * entry points by name from the moment it is made, so every count is relative to where its counter
 * was declared. The shader cache, matrix stacks and state cache are process-wide, so tests that
 * change them reset them before returning.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCGLView.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/CCShaderCache.h"
#include "tests/support/GLFixture.h"

using namespace cb;
using cb::test::GLCallCounter;

namespace {

// SetUp invalidates the state cache after the base set-up so that a bind or enable cached by an
// earlier test does not make this test's first calls get skipped.
class GLState : public cb::test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    glStateInvalidateCache();
  }
};

// kVert uses CC_MVPMatrix without declaring it, relying on CCGLProgram to supply that built-in;
// u_value in kFrag is the uniform the caching test writes.
const char* kVert = "attribute vec4 a_position; void main() { gl_Position = CC_MVPMatrix * a_position; }";
const char* kFrag = "uniform float u_value; void main() { gl_FragColor = vec4(u_value); }";

// Attributes are bound before link because GL applies attribute bindings only when a program
// links, and updateUniforms comes after link since uniform locations exist only then. adopt hands
// the new program to an owning Ref.
Ref<CCGLProgram> makeProgram(const char* vert, const char* frag) {
  Ref<CCGLProgram> p = adopt(new CCGLProgram());
  p->initWithVertexShaderByteArray(vert, frag);
  p->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
  p->link();
  p->updateUniforms();
  return p;
}

}  // namespace

// Each built-in must link and put its attributes at fixed indexes: position 0, colour 1, texture
// coordinate 2. The same key must return the same pointer twice, and an unknown key must return
// nullptr.
TEST_F(GLState, BuiltInProgramsLinkAndBindTheAttributesTheShadersDeclare) {
  CCShaderCache* cache = CCShaderCache::sharedShaderCache();
  struct Row {
    const char* key;
    const char* attribute;
    GLint index;
  } rows[] = {
      {kCCShader_PositionTextureColor, "a_position", 0},
      {kCCShader_PositionTextureColor, "a_color", 1},
      {kCCShader_PositionTextureColor, "a_texCoord", 2},
      {kCCShader_PositionTextureColorAlphaTest, "a_texCoord", 2},
      {kCCShader_PositionColor, "a_color", 1},
      {kCCShader_PositionTexture, "a_texCoord", 2},
      {kCCShader_PositionTexture_uColor, "a_position", 0},
      {kCCShader_PositionTextureA8Color, "a_color", 1},
      {kCCShader_Position_uColor, "a_position", 0},
      {kCCShader_PositionLengthTexureColor, "a_texcoord", 2},
      {kCCShader_PositionLengthTexureColor, "a_color", 1},
  };
  for (const Row& r : rows) {
    CCGLProgram* p = cache->programForKey(r.key);
    ASSERT_NE(p, nullptr) << r.key;
    GLint linked = 0;
    glGetProgramiv(p->program(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << r.key;
    EXPECT_EQ(glGetAttribLocation(p->program(), r.attribute), r.index) << r.key << " " << r.attribute;
  }
  EXPECT_EQ(cache->programForKey(kCCShader_PositionTextureColor), cache->programForKey(kCCShader_PositionTextureColor));
  EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
  EXPECT_NE(cache->programForKey(kCCShader_Position_uColor)->uniformLocation(kCCUniformMVPMatrix), -1);
}

// addProgram under an existing key replaces the built-in for later lookups; after
// purgeSharedShaderCache the rebuilt cache no longer returns the replacement.
TEST_F(GLState, AddProgramReplacesABuiltIn) {
  CCShaderCache* cache = CCShaderCache::sharedShaderCache();
  Ref<CCGLProgram> mine = makeProgram(kVert, kFrag);
  Ref<CCGLProgram> old(cache->programForKey(kCCShader_PositionColor));
  cache->addProgram(mine.get(), kCCShader_PositionColor);
  EXPECT_EQ(cache->programForKey(kCCShader_PositionColor), mine.get());
  CCShaderCache::purgeSharedShaderCache();
  EXPECT_NE(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor), mine.get());
}

// setUniformLocation remembers the last value per location: the same 0.5 twice reaches GL once,
// 0.25 reaches it again, and location -1 is dropped without any GL call.
TEST_F(GLState, UniformCacheSendsOnlyChanges) {
  Ref<CCGLProgram> p = makeProgram(kVert, kFrag);
  GLint loc = glGetUniformLocation(p->program(), "u_value");
  ASSERT_NE(loc, -1);
  GLCallCounter calls;
  p->setUniformLocation(loc, 0.5f);
  p->setUniformLocation(loc, 0.5f);
  EXPECT_EQ(calls.count("Uniform1f"), 1);
  p->setUniformLocation(loc, 0.25f);
  EXPECT_EQ(calls.count("Uniform1f"), 2);
  p->setUniformLocation(-1, 1.0f);
  EXPECT_EQ(calls.count("Uniform1f"), 2);
}

// setUniformsForBuiltins resends the matrices only after the matrix stack changes: a second call
// with nothing moved sends no UniformMatrix4fv, a translate makes the next call send again.
TEST_F(GLState, BuiltinMatricesAreSentOnceWhileTheCameraStands) {
  Ref<CCGLProgram> p = makeProgram(kVert, kFrag);
  matrixModeSelect(kMatrixModeModelView);
  matrixLoadIdentity();
  GLCallCounter calls;
  p->use();
  p->setUniformsForBuiltins();
  int first = calls.count("UniformMatrix4fv");
  EXPECT_GE(first, 1);
  p->setUniformsForBuiltins();
  EXPECT_EQ(calls.count("UniformMatrix4fv"), first);
  matrixTranslate(1, 0, 0);
  p->setUniformsForBuiltins();
  EXPECT_GT(calls.count("UniformMatrix4fv"), first);
  // The model-view stack is global, so it is put back to identity for later tests.
  matrixLoadIdentity();
}

namespace {
// Counts how often the time source is asked; the fixed 1.0 means only the count matters.
int gTimeQueries = 0;
double countingTime() {
  ++gTimeQueries;
  return 1.0;
}
}  // namespace

// A program that never reads CC_Time never asks the clock; one that does asks once per
// setUniformsForBuiltins. The last line uninstalls the counting source so later tests do not touch
// this counter.
TEST_F(GLState, TimeUniformsAskTheClockOnlyWhenUsed) {
  setProgramTimeSource(countingTime);
  gTimeQueries = 0;
  Ref<CCGLProgram> plain = makeProgram(kVert, kFrag);
  plain->setUniformsForBuiltins();
  EXPECT_EQ(gTimeQueries, 0);
  Ref<CCGLProgram> timed = makeProgram(kVert, "void main() { gl_FragColor = CC_Time; }");
  EXPECT_TRUE(timed->usesTime());
  timed->setUniformsForBuiltins();
  EXPECT_EQ(gTimeQueries, 1);
  setProgramTimeSource(nullptr);
}

// glStateBlendFunc(GL_ONE, GL_ZERO) turns blending off instead of calling BlendFunc, so two calls
// give one Disable and no BlendFunc; any other pair enables blending and sends BlendFunc. For
// attributes, PosColorTex enables three arrays once however often it is asked, and switching to
// Position alone disables the other two, leaving array 0 on and 2 off.
TEST_F(GLState, StateCacheSkipsRedundantCalls) {
  GLCallCounter calls;
  glStateBlendFunc(GL_ONE, GL_ZERO);
  glStateBlendFunc(GL_ONE, GL_ZERO);
  EXPECT_EQ(calls.count("Disable"), 1);
  EXPECT_EQ(calls.count("BlendFunc"), 0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(calls.count("BlendFunc"), 1);

  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  glStateEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
  EXPECT_EQ(calls.count("EnableVertexAttribArray"), 3);
  glStateEnableVertexAttribs(kCCVertexAttribFlag_Position);
  EXPECT_EQ(calls.count("DisableVertexAttribArray"), 2);
  GLint enabled = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, GL_TRUE);
  glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, GL_FALSE);
}

// Deleting through the state cache makes it forget the binding, so a name handed out again after a
// delete is really bound: the new program gets a UseProgram, and a new texture gets one
// BindTexture, its repeated bind then being skipped.
TEST_F(GLState, DeletedNamesAreBoundAgainWhenReused) {
  Ref<CCGLProgram> p = makeProgram(kVert, kFrag);
  GLuint name = p->program();
  p->use();
  GLCallCounter calls;
  p = nullptr;  // deletes the current program
  GLuint again = glCreateProgram();
  glStateUseProgram(again);
  EXPECT_EQ(calls.count("UseProgram"), 1);
  (void)name;
  glStateDeleteProgram(again);

  GLuint tex = 0;
  glGenTextures(1, &tex);
  glStateBindTexture2D(tex);
  glStateDeleteTexture(tex);
  GLuint tex2 = 0;
  glGenTextures(1, &tex2);
  calls.reset();
  glStateBindTexture2D(tex2);
  glStateBindTexture2D(tex2);
  EXPECT_EQ(calls.count("BindTexture"), 1);
  glStateDeleteTexture(tex2);
}

// A program deleted while in use stays current until another is made so,
// and is gone then (as when a director's end drops the shader cache in the
// middle of a frame's state): a built-in built meanwhile does not go back
// to it, which failed in GL and left the state cache naming a program that
// was no longer there.
TEST_F(GLState, ABuiltInBuiltWhileADeletedProgramIsInUseLeavesNoneInUse) {
  // Holds the GL name of the built-in made current inside the pool, checked after the purge.
  GLuint deleted = 0;
  {
    // A cache first made here has its objects in this pool, not the case's:
    // the purge below must be what frees them.
    AutoreleasePool pool;
    CCGLProgram* p = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor);
    ASSERT_NE(p, nullptr);
    p->use();
    deleted = p->program();
  }
  CCShaderCache::purgeSharedShaderCache();
  // Drains every pending GL error so the check after building the next built-in sees only errors
  // from that build.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint flagged = GL_FALSE;
  // GL_DELETE_STATUS true means the program is flagged for deletion but still exists, because it
  // is current.
  glGetProgramiv(deleted, GL_DELETE_STATUS, &flagged);
  ASSERT_EQ(flagged, GL_TRUE) << "the program in use outlived the purge";
  CCGLProgram* fresh = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // Zero means building the fresh built-in left no program in use rather than going back to the
  // deleted one.
  EXPECT_EQ(current, 0);
  fresh->use();
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), fresh->program()) << "the state cache skipped the change";
  // Purges again so later tests get a cache with none of the programs made here.
  CCShaderCache::purgeSharedShaderCache();
}

// With a null fragment source only the vertex shader is attached, and fragmentShader() reports 0.
TEST_F(GLState, ProgramWithoutFragmentSourceHasOneShader) {
  Ref<CCGLProgram> p = adopt(new CCGLProgram());
  p->initWithVertexShaderByteArray(kVert, nullptr);
  GLint attached = 0;
  glGetProgramiv(p->program(), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 1);
  EXPECT_EQ(p->fragmentShader(), 0u);
}

// checkForGLExtension matches whole space-separated names only, so a prefix such as
// "GL_EXT_discard" and the empty string miss. parseOSVersion packs up to four numbers one byte
// each, major in the top byte: "5.1.1" gives 0x05010100, a fifth number is dropped, text from "-"
// on adds nothing, and "" gives 0.
TEST(GLConfiguration, ExtensionNamesMatchWholeWordsAndVersionsPack) {
  Ref<CCConfiguration> c = adopt(new CCConfiguration());
  c->setExtensionsForTesting("GL_OES_rgb8_rgba8 GL_EXT_discard_framebuffer GL_APPLE_texture_format_BGRA8888");
  EXPECT_TRUE(c->checkForGLExtension("GL_EXT_discard_framebuffer"));
  EXPECT_FALSE(c->checkForGLExtension("GL_EXT_discard"));
  EXPECT_FALSE(c->checkForGLExtension(""));
  EXPECT_TRUE(c->supportsDiscardFramebuffer());
  EXPECT_TRUE(c->supportsBGRA8888());
  EXPECT_FALSE(c->supportsPVRTC());
  struct Row {
    const char* version;
    unsigned packed;
  } rows[] = {{"7.0", 0x07000000u}, {"5.1.1", 0x05010100u}, {"6.1.3", 0x06010300u}, {"6.1.0-18-amd64", 0x06010000u},
              {"1.2.3.4.5", 0x01020304u}, {"", 0u}};
  for (auto& r : rows) EXPECT_EQ(CCConfiguration::parseOSVersion(r.version), r.packed) << r.version;
}

// Reads the shared configuration on the process's real context; each value is a lower bound or a
// flag that the software renderer is expected to meet.
TEST_F(GLState, ConfigurationProbesTheRealImplementation) {
  CCConfiguration* c = CCConfiguration::sharedConfiguration();
  EXPECT_GE(c->maxTextureSize(), 2048);
  EXPECT_GE(c->maxTextureUnits(), 8);
  EXPECT_TRUE(c->supportsNPOT());
  EXPECT_FALSE(c->supportsPVRTC());  // Mesa offers no PVRTC
}

// With no depth format no depth buffer is made and nothing is discarded at swap; with a 24-bit one
// there is a depth buffer and one discard. A 64 by 32 surface at scale 2 is 128 by 64 pixels, so
// view point (32, 16) lands at (64, 32). A second layout keeps the same depth buffer name.
// convertPixelFormat maps RGB565 to kGL_RGB565 and RGBA8, or any other string, to kGL_RGBA8_OES.
TEST(GLView, DepthFormatDecidesTheDepthBufferAndWhatIsDiscarded) {
  cb::test::headlessSurface();  // shared display
  struct Row {
    GLenum depth;
    bool expectDepthBuffer;
    int discards;
  } rows[] = {{0, false, 0}, {kGL_DEPTH_COMPONENT24_OES, true, 1}};
  for (auto& r : rows) {
    std::string error;
    platform::SurfaceOptions o;
    o.width = 64;
    o.height = 32;
    o.scale = 2;
    auto surface = platform::createHeadlessSurface(o, &error);
    ASSERT_TRUE(surface) << error;
    CCGLView* view = CCGLView::viewWithSurface(std::move(surface), kEAGLColorFormatRGBA8, r.depth, false, true, 4);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->multiSampling());  // no multisample resolve here
    view->layoutSubviews();
    EXPECT_EQ(view->surfaceSize(), CGSizeMake(128, 64));
    EXPECT_EQ(view->renderer()->depthBuffer() != 0, r.expectDepthBuffer);
    GLuint depthBefore = view->renderer()->depthBuffer();
    view->layoutSubviews();
    EXPECT_EQ(view->renderer()->depthBuffer(), depthBefore);  // kept across resizes
    view->swapBuffers();
    EXPECT_EQ(view->lastDiscardCount(), r.discards);
    EXPECT_EQ(view->surface()->presentedFrames(), 1u);
    EXPECT_EQ(view->convertPointFromViewToSurface({32, 16}), CGPointMake(64, 32));
  }
  cb::test::headlessSurface();  // back to the shared context
  EXPECT_EQ(CCGLView::convertPixelFormat(kEAGLColorFormatRGB565), kGL_RGB565);
  EXPECT_EQ(CCGLView::convertPixelFormat(kEAGLColorFormatRGBA8), kGL_RGBA8_OES);
  EXPECT_EQ(CCGLView::convertPixelFormat("anything"), kGL_RGBA8_OES);
}

// Link and compile failures both end the process, told apart by their messages. The threadsafe
// death-test style re-runs the test binary for each death instead of forking the current process.
TEST_F(GLState, ProgramThatFailsToLinkEndsTheProcessLikeACompileFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The fragment stage reads a varying the vertex stage never declares.
  const char* frag = "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }";
  EXPECT_DEATH(makeProgram(kVert, frag), "failed to link");
  EXPECT_DEATH(makeProgram(kVert, "void main() { syntax error }"), "failed to compile");
}

// The driver loaded ahead on a thread of its own: the warm-up runs there with
// the next surface's context current, and what it made is in that context.
TEST(EarlyDisplay, TheWarmUpsWorkIsInTheNextSurfacesContext) {
  // prepareHeadlessDisplay runs the callback on another thread; ranOn differing from a default id
  // shows it had run by the time the first surface was created, and differing from this thread's
  // id shows where.
  GLuint made = 0;
  std::thread::id ranOn;
  platform::prepareHeadlessDisplay([&] {
    ranOn = std::this_thread::get_id();
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);
    glBindTexture(GL_TEXTURE_2D, 0);
  });
  std::string error;
  auto surface = platform::createHeadlessSurface(platform::SurfaceOptions{}, &error);
  ASSERT_TRUE(surface) << error;
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  ASSERT_NE(made, 0u);
  EXPECT_TRUE(surface->context().isCurrent());
  EXPECT_TRUE(glIsTexture(made));
  // The next surface has a context of its own.
  auto second = platform::createHeadlessSurface(platform::SurfaceOptions{}, &error);
  ASSERT_TRUE(second) << error;
  // After the second surface is created, this check runs in that surface's own context, where the
  // texture made by the warm-up does not exist.
  EXPECT_FALSE(glIsTexture(made));
}
