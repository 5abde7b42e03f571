// The shared configuration asked for before any GL context exists (as a
// program's early set-up may do), in a process of its own: the object lives
// for the process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/gl/CCConfiguration.h"
#include "tests/support/GLFixture.h"

using namespace cb;

namespace {

void probesGLOnceAContextIsCurrent() {
  CCConfiguration* c = CCConfiguration::sharedConfiguration();
  // No context: nothing can be known yet, and nothing is made up.
  EXPECT_EQ(c->maxTextureSize(), 0);
  EXPECT_FALSE(c->checkForGLExtension("GL_OES_texture_npot"));
  EXPECT_FALSE(c->chunkedBatchDraws()) << "no renderer known yet";

  ASSERT_NE(cb::test::headlessSurface(), nullptr);
  // Mesa's software rasteriser: textures up to at least 2048, NPOT allowed.
  EXPECT_GE(c->maxTextureSize(), 2048);
  EXPECT_GE(c->maxTextureUnits(), 8);
  EXPECT_TRUE(c->supportsNPOT());
  EXPECT_TRUE(c->checkForGLExtension("GL_OES_texture_npot"));
  EXPECT_TRUE(c->isSoftwareRenderer());
  // Split batch draws follow the renderer until someone chooses.
  EXPECT_TRUE(c->chunkedBatchDraws());
  c->setChunkedBatchDraws(false);
  EXPECT_FALSE(c->chunkedBatchDraws());
}

}  // namespace

// Run in a child program of its own: in this one an earlier case (or an
// earlier repeat) may have made the context and the configuration.
TEST(ConfigurationBeforeContext, ProbesGLOnceAContextIsCurrent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        probesGLOnceAContextIsCurrent();
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}
