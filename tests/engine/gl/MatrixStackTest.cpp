/*
 * Tests the global matrix stacks (model-view, projection and texture) and the matrix and point
 * maths beside them. Stacks come into being lazily with one identity each, model-view being
 * current; the fixture frees all of them before and after each test so no state crosses tests.
 * Expectations are written as where a point lands, using apply(), rather than as raw matrix
 * entries wherever that is clearer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gl/MatrixStack.h"
#include "engine/base/PointMath.h"

using namespace cb;

namespace {

// Float results computed in a different order than the reference values.
constexpr float kTolerance = 1e-5f;

// The matrix is column-major, column j at a[4j..4j+3] with translation in a[12..14]; the result is
// divided by w from the fourth row. A translation by (10, 0, 0) moves (1, 0, 0) to x = 1 + 10 = 11
// with w = 1.
kmVec3 apply(const kmMat4& m, kmVec3 p) {
  const float* a = m.mat;
  float w = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
  return {(a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12]) / w, (a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13]) / w,
          (a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14]) / w};
}

// Exact comparison works because identity entries are exactly 0 and 1, so any change at all is
// caught.
bool isIdentity(const kmMat4& m) {
  kmMat4 id;
  mat4Identity(&id);
  for (int i = 0; i < 16; ++i) {
    if (m.mat[i] != id.mat[i]) return false;
  }
  return true;
}

class MatrixStackTest : public testing::Test {
 protected:
  void SetUp() override { matrixFreeAll(); }
  void TearDown() override { matrixFreeAll(); }
};

}  // namespace

// Each stack starts with one identity in room for 30. Selecting the unknown mode 0x1234 leaves
// model-view current, so the load below clears the earlier translate, and matrixGet on that mode
// leaves its output untouched.
TEST_F(MatrixStackTest, LazyInitGivesEachStackOneIdentityWithModelViewCurrent) {
  for (unsigned mode : {kMatrixModeModelView, kMatrixModeProjection, kMatrixModeTexture}) {
    const MatrixStack* s = matrixStackForMode(mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->itemCount, 1);
    EXPECT_EQ(s->capacity, 30);
    EXPECT_TRUE(isIdentity(*s->top));
  }
  matrixTranslate(1, 2, 3);
  kmMat4 mv, proj;
  matrixGet(kMatrixModeModelView, &mv);
  matrixGet(kMatrixModeProjection, &proj);
  EXPECT_EQ(mv.mat[12], 1);
  EXPECT_TRUE(isIdentity(proj));

  // Unknown modes change nothing.
  matrixModeSelect(0x1234);
  matrixLoadIdentity();
  matrixGet(kMatrixModeModelView, &mv);
  EXPECT_TRUE(isIdentity(mv));
  kmMat4 untouched;
  mat4Translation(&untouched, 7, 7, 7);
  matrixGet(0x1234, &untouched);
  EXPECT_EQ(untouched.mat[12], 7);
}

// matrixGet reads the stack it is named, not the current one.
TEST_F(MatrixStackTest, GetReadsTheNamedStackWhateverIsCurrent) {
  matrixModeSelect(kMatrixModeProjection);
  matrixTranslate(0, 5, 0);
  matrixModeSelect(kMatrixModeModelView);
  kmMat4 proj;
  matrixGet(kMatrixModeProjection, &proj);
  EXPECT_EQ(proj.mat[13], 5);
}

// Each push copies the top, so the i-th pushed matrix carries i translations. The stack grows by
// 50 once full: 30 items in room for 30 already gives 80, and popping back to one and pushing 79
// more, 80 items, gives 130.
TEST_F(MatrixStackTest, GrowsByFiftyAndKeepsEveryMatrix) {
  for (int i = 1; i <= 29; ++i) {
    matrixPush();
    matrixTranslate(1, 0, 0);  // the i-th pushed matrix translates by i
  }
  const MatrixStack* s = matrixStackForMode(kMatrixModeModelView);
  EXPECT_EQ(s->itemCount, 30);
  EXPECT_EQ(s->capacity, 80);
  for (int i = 29; i >= 0; --i) {
    kmMat4 top;
    matrixGet(kMatrixModeModelView, &top);
    EXPECT_EQ(top.mat[12], float(i));
    if (i > 0) matrixPop();
  }
  for (int i = 1; i <= 79; ++i) matrixPush();
  EXPECT_EQ(s->capacity, 130);
}

// The fixture has freed the stacks, so the first pop has nothing to remove; the load makes
// model-view lazily with its one identity, which the pop below removes.
TEST_F(MatrixStackTest, PoppingAnEmptyStackIsACallerError) {
  EXPECT_DEBUG_DEATH(matrixPop(), "pop");
  matrixLoadIdentity();
  matrixPop();  // drops the initial identity: balanced with the lazy push
  EXPECT_DEBUG_DEATH(matrixPop(), "pop");
}

// mat4Multiply(out, a, b) forms a times b, so b acts first on a point: (1, 0, 0) is scaled to 2,
// then moved to 12. The output may be one of the inputs and still gives the same bytes.
TEST(MatrixMath, MultiplyAppliesTheRightOperandFirstAndMayAlias) {
  kmMat4 t, s, ts;
  mat4Translation(&t, 10, 0, 0);
  mat4Identity(&s);
  s.mat[0] = 2;
  mat4Multiply(&ts, &t, &s);
  kmVec3 p = apply(ts, {1, 0, 0});
  EXPECT_EQ(p.x, 12);  // scaled, then translated
  mat4Multiply(&t, &t, &s);
  EXPECT_EQ(std::memcmp(t.mat, ts.mat, sizeof t.mat), 0);
}

// The orthographic box 0..320, 0..480, -1024..1024 maps onto -1..1, with z negated so z = 1024
// lands at -1. For a 60 degree field, mat[5] is the cotangent of 30 degrees and mat[0] is that
// over the aspect 1.5. Equal near and far, a zero field or a zero aspect return nullptr and leave
// the output as it was.
TEST(MatrixMath, ProjectionsAndLookAt) {
  kmMat4 ortho;
  mat4Orthographic(&ortho, 0, 320, 0, 480, -1024, 1024);
  struct {
    kmVec3 in, out;
  } orthoCases[] = {{{320, 480, 0}, {1, 1, 0}}, {{0, 0, 0}, {-1, -1, 0}}, {{160, 240, 1024}, {0, 0, -1}}};
  for (auto& c : orthoCases) {
    kmVec3 r = apply(ortho, c.in);
    EXPECT_NEAR(r.x, c.out.x, kTolerance);
    EXPECT_NEAR(r.y, c.out.y, kTolerance);
    EXPECT_NEAR(r.z, c.out.z, kTolerance);
  }

  kmMat4 persp;
  ASSERT_NE(mat4Perspective(&persp, 60, 1.5f, 0.1f, 100), nullptr);
  const double r = double(30 * 0.017453f);
  EXPECT_FLOAT_EQ(persp.mat[5], float(std::cos(r) / std::sin(r)));
  EXPECT_FLOAT_EQ(persp.mat[0], persp.mat[5] / 1.5f);
  EXPECT_EQ(persp.mat[11], -1);
  EXPECT_EQ(persp.mat[15], 0);

  struct {
    float fov, aspect, zNear, zFar;
  } degenerate[] = {{60, 1, 5, 5}, {0, 1, 0.1f, 100}, {60, 0, 0.1f, 100}};
  for (auto& d : degenerate) {
    kmMat4 out;
    mat4Translation(&out, 3, 3, 3);
    EXPECT_EQ(mat4Perspective(&out, d.fov, d.aspect, d.zNear, d.zFar), nullptr);
    EXPECT_EQ(out.mat[12], 3);
  }

  // Looking from (5, 0, 0) at the origin: the eye lands on the origin and the
  // centre straight ahead on -z.
  kmVec3 eye{5, 0, 0}, centre{0, 0, 0}, up{0, 1, 0};
  kmMat4 look;
  mat4LookAt(&look, &eye, &centre, &up);
  kmVec3 e = apply(look, eye), c = apply(look, centre), u = apply(look, {5, 1, 0});
  EXPECT_NEAR(e.x, 0, kTolerance);
  EXPECT_NEAR(e.z, 0, kTolerance);
  EXPECT_NEAR(c.x, 0, kTolerance);
  EXPECT_NEAR(c.y, 0, kTolerance);
  EXPECT_NEAR(c.z, -5, kTolerance);
  // The point one unit above the eye stays one unit up, so up is kept as +y.
  EXPECT_NEAR(u.y, 1, kTolerance);
}

// Normalising (3, 0, 4), of length 5, gives (0.6, 0, 0.8).
TEST(MatrixMath, NormalisingAZeroVectorIsACallerError) {
  kmVec3 zero{0, 0, 0}, out;
  EXPECT_DEBUG_DEATH(vec3Normalize(&out, &zero), "zero vector");
  kmVec3 v{3, 0, 4};
  vec3Normalize(&out, &v);
  EXPECT_FLOAT_EQ(out.x, 0.6f);
  EXPECT_FLOAT_EQ(out.z, 0.8f);
}

// CGAffineTransformMake(a, b, c, d, tx, ty) sends (x, y) to (a x + c y + tx, b x + d y + ty), so
// (1, 1) goes to (1 + 3 + 5, 2 + 4 + 6). nextPowerOfTwo rounds up, keeps 0 and exact powers, and
// returns 0x80000000, the largest 32-bit power, unchanged.
TEST(MatrixMath, AffineToMatrixAndPowersOfTwo) {
  kmMat4 m;
  affineTransformToGLMatrix(CGAffineTransformIdentity, &m);
  EXPECT_TRUE(isIdentity(m));
  affineTransformToGLMatrix(CGAffineTransformMake(1, 2, 3, 4, 5, 6), &m);
  kmVec3 p = apply(m, {1, 1, 0});
  EXPECT_EQ(p.x, 1 + 3 + 5);
  EXPECT_EQ(p.y, 2 + 4 + 6);

  struct {
    unsigned in, out;
  } pots[] = {{0, 0}, {1, 1}, {2, 2}, {5, 8}, {64, 64}, {65, 128}, {1025, 2048}, {0x80000000u, 0x80000000u}};
  for (auto& c : pots) EXPECT_EQ(nextPowerOfTwo(c.in), c.out) << c.in;
}

// clampFloat takes its bounds in either order: -1 against (10, 0) or (0, 10) both give 0. Rotating
// (2, 1) about (1, 1) by a quarter turn gives (1, 2). In the line cases s and t start at 9, so a
// row expecting 9 shows the outputs were not written.
TEST(PointMath, ClampRotateAndIntersect) {
  struct {
    float v, a, b, out;
  } clamps[] = {{5, 10, 0, 5}, {12, 10, 0, 10}, {-1, 10, 0, 0}, {-1, 0, 10, 0}, {3, 2, 2, 2}};
  for (auto& c : clamps) EXPECT_EQ(clampFloat(c.v, c.a, c.b), c.out) << c.v << " " << c.a << " " << c.b;

  CGPoint r = pointRotateByAngle({2, 1}, {1, 1}, float(M_PI / 2));
  EXPECT_NEAR(r.x, 1, kTolerance);
  EXPECT_NEAR(r.y, 2, kTolerance);  // counter-clockwise
  EXPECT_FLOAT_EQ(pointLength(pointNormalize({3, 4})), 1);
  EXPECT_EQ(pointLerp({0, 0}, {10, 20}, 0.25f), CGPointMake(2.5f, 5));
  EXPECT_EQ(pointClamp({-5, 50}, {0, 0}, {10, 10}), CGPointMake(0, 10));

  struct {
    CGPoint A, B, C, D;
    bool hit;
    float s, t;
  } lines[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false, -1, -1},  // parallel: undivided values
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, true, 0, 0},     // on the same line
      {{1, 1}, {1, 1}, {0, 0}, {1, 0}, false, 9, 9},    // degenerate: outputs untouched
  };
  for (auto& c : lines) {
    float s = 9, t = 9;
    EXPECT_EQ(pointLineIntersect(c.A, c.B, c.C, c.D, &s, &t), c.hit);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}
