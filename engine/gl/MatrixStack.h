// The engine's own matrix stacks (GL ES 2.0 has none): model-view,
// projection and texture, with a current stack chosen by mode, plus the 4x4
// and 3-vector functions they need.
//
// Main thread only: the stacks are process-wide and unguarded. They come to
// life on first use and live until matrixFreeAll.
#pragma once

#include "platform/foundation/Geometry.h"

namespace cb {

// Column-major: element 4 x column + row; the translation is in 12, 13, 14.
struct kmMat4 {
  float mat[16];
};

struct kmVec3 {
  float x, y, z;
};

// The fixed-function mode values.
inline constexpr unsigned kMatrixModeModelView = 0x1700;
inline constexpr unsigned kMatrixModeProjection = 0x1701;
inline constexpr unsigned kMatrixModeTexture = 0x1702;

struct MatrixStack {
  int capacity;    // matrices allocated
  int itemCount;   // matrices in use
  kmMat4* top;     // the last matrix in use, or null
  kmMat4* items;   // owned storage
};

// ---- the three stacks (all but matrixPop initialise lazily) ----
void matrixModeSelect(unsigned mode);  // other values change nothing
void matrixPush();                     // the new top equals the old one
// Pops must match pushes: popping an empty stack is a caller error.
void matrixPop();
void matrixLoadIdentity();
void matrixMultiply(const kmMat4* m);  // top = top x m
void matrixTranslate(float x, float y, float z);
void matrixGet(unsigned mode, kmMat4* out);  // other modes leave `out` untouched
void matrixFreeAll();
// The named stack, for inspection; null for other modes.
const MatrixStack* matrixStackForMode(unsigned mode);

// ---- stack records ----
void matrixStackInit(MatrixStack* stack);  // room for 30, empty
void matrixStackPush(MatrixStack* stack, const kmMat4* m);  // grows by 50 when full
void matrixStackPop(MatrixStack* stack);
void matrixStackRelease(MatrixStack* stack);
void matrixLazyInit();

// ---- 4x4 ----
kmMat4* mat4Identity(kmMat4* out);
kmMat4* mat4Assign(kmMat4* out, const kmMat4* in);
kmMat4* mat4Multiply(kmMat4* out, const kmMat4* a, const kmMat4* b);  // out may be a or b
kmMat4* mat4Translation(kmMat4* out, float x, float y, float z);
kmMat4* mat4Orthographic(kmMat4* out, float left, float right, float bottom, float top, float nearVal,
                         float farVal);
// Returns null and leaves `out` untouched for degenerate arguments.
kmMat4* mat4Perspective(kmMat4* out, float fovY, float aspect, float zNear, float zFar);
kmMat4* mat4LookAt(kmMat4* out, const kmVec3* eye, const kmVec3* centre, const kmVec3* up);
float degreesToRadians(float degrees);  // x 0.017453, as the engine always did

// ---- 3-vectors ----
kmVec3* vec3Fill(kmVec3* out, float x, float y, float z);
kmVec3* vec3Assign(kmVec3* out, const kmVec3* in);
kmVec3* vec3Subtract(kmVec3* out, const kmVec3* a, const kmVec3* b);
kmVec3* vec3Cross(kmVec3* out, const kmVec3* a, const kmVec3* b);
float vec3Length(const kmVec3* v);
// The vector must not be zero.
kmVec3* vec3Normalize(kmVec3* out, const kmVec3* v);
float squareFloat(float f);

// (a, b, c, d, tx, ty) into elements 0, 1, 4, 5, 12, 13 with 10 = 15 = 1.
void affineTransformToGLMatrix(const CGAffineTransform& t, kmMat4* out);

// The smallest power of two not below n (0 gives 0).
unsigned nextPowerOfTwo(unsigned n);

}  // namespace cb
