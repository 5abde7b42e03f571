/*
 * Keeps three process-wide matrix stacks (model-view, projection and texture), plus column-major
 * 4x4 and 3-vector helpers. matrixLazyInit creates the stacks on first use, each holding an
 * identity matrix. matrixModeSelect chooses which stack matrixPush, matrixPop and the in-place
 * operations act on. Push duplicates the top, while load, multiply and translate rewrite the top
 * in place. matrixGet copies the top of any stack, and matrixFreeAll releases all three so that
 * the next call rebuilds them.
 */
#include "engine/gl/MatrixStack.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cb {

namespace {

constexpr int kInitialStackCapacity = 30;
constexpr int kStackGrowth = 50;

MatrixStack modelViewStack;
MatrixStack projectionStack;
MatrixStack textureStack;
MatrixStack* currentStack = nullptr;
bool initialized = false;

kmMat4* allocMatrices(int n) {
  void* p = std::malloc(sizeof(kmMat4) * n);
  if (!p) std::abort();  // nothing sensible can be drawn without the stack
  return static_cast<kmMat4*>(p);
}

MatrixStack* stackForMode(unsigned mode) {
  switch (mode) {
    case kMatrixModeModelView:
      return &modelViewStack;
    case kMatrixModeProjection:
      return &projectionStack;
    case kMatrixModeTexture:
      return &textureStack;
    default:
      return nullptr;
  }
}

}  // namespace

// ---- stacks ----------------------------------------------------------------

void matrixStackInit(MatrixStack* stack) {
  stack->items = allocMatrices(kInitialStackCapacity);
  stack->capacity = kInitialStackCapacity;
  stack->itemCount = 0;
  stack->top = nullptr;
}

void matrixStackPush(MatrixStack* stack, const kmMat4* m) {
  // The matrix is written into the free slot first. When the count then reaches capacity, the
  // array grows by 50, so a slot is always free for the next push. For example, the 30th push on a
  // new stack grows it from 30 to 80, and top is re-pointed because the matrices moved.
  stack->top = &stack->items[stack->itemCount];
  mat4Assign(stack->top, m);
  stack->itemCount++;
  if (stack->itemCount >= stack->capacity) {
    kmMat4* grown = allocMatrices(stack->capacity + kStackGrowth);
    std::memcpy(grown, stack->items, sizeof(kmMat4) * stack->capacity);
    std::free(stack->items);
    stack->items = grown;
    stack->capacity += kStackGrowth;
    stack->top = &stack->items[stack->itemCount - 1];
  }
}

void matrixStackPop(MatrixStack* stack) {
  assert(stack->itemCount > 0 && "matrix pop without a matching push");
  stack->itemCount--;
  // An emptied stack has a null top. matrixPush and the in-place operations read top, so the
  // current stack needs at least one matrix.
  stack->top = stack->itemCount > 0 ? &stack->items[stack->itemCount - 1] : nullptr;
}

void matrixStackRelease(MatrixStack* stack) {
  std::free(stack->items);
  stack->items = nullptr;
  stack->top = nullptr;
  stack->capacity = 0;
  stack->itemCount = 0;
}

void matrixLazyInit() {
  if (initialized) return;
  kmMat4 identity;
  mat4Identity(&identity);
  matrixStackInit(&modelViewStack);
  matrixStackInit(&projectionStack);
  matrixStackInit(&textureStack);
  currentStack = &modelViewStack;
  initialized = true;
  matrixStackPush(&modelViewStack, &identity);
  matrixStackPush(&projectionStack, &identity);
  matrixStackPush(&textureStack, &identity);
}

void matrixModeSelect(unsigned mode) {
  matrixLazyInit();
  // An unknown mode leaves the current stack unchanged.
  if (MatrixStack* s = stackForMode(mode)) currentStack = s;
}

void matrixPush() {
  matrixLazyInit();
  kmMat4 copy = *currentStack->top;
  matrixStackPush(currentStack, &copy);
}

void matrixPop() {
  // This is the only stack call that does not run matrixLazyInit.
  assert(currentStack && "matrix pop before any push");
  matrixStackPop(currentStack);
}

void matrixLoadIdentity() {
  matrixLazyInit();
  mat4Identity(currentStack->top);
}

void matrixMultiply(const kmMat4* m) {
  matrixLazyInit();
  // Post-multiplies, so the top becomes top times m, and m acts on vertices before the matrices
  // already on top.
  mat4Multiply(currentStack->top, currentStack->top, m);
}

void matrixTranslate(float x, float y, float z) {
  matrixLazyInit();
  kmMat4 t;
  mat4Translation(&t, x, y, z);
  mat4Multiply(currentStack->top, currentStack->top, &t);
}

void matrixGet(unsigned mode, kmMat4* out) {
  matrixLazyInit();
  // For an unknown mode, out is left untouched.
  if (MatrixStack* s = stackForMode(mode)) mat4Assign(out, s->top);
}

void matrixFreeAll() {
  matrixStackRelease(&modelViewStack);
  matrixStackRelease(&projectionStack);
  matrixStackRelease(&textureStack);
  // Clearing the flag makes the next matrix call build new stacks, each holding identity.
  initialized = false;
  currentStack = nullptr;
}

const MatrixStack* matrixStackForMode(unsigned mode) {
  matrixLazyInit();
  return stackForMode(mode);
}

// ---- 4x4 -------------------------------------------------------------------

kmMat4* mat4Identity(kmMat4* out) {
  std::memset(out->mat, 0, sizeof out->mat);
  // Indices 0, 5, 10 and 15 form the diagonal of the column-major layout, and translation sits in
  // 12 to 14.
  out->mat[0] = out->mat[5] = out->mat[10] = out->mat[15] = 1.0f;
  return out;
}

kmMat4* mat4Assign(kmMat4* out, const kmMat4* in) {
  if (out != in) std::memcpy(out->mat, in->mat, sizeof out->mat);
  return out;
}

kmMat4* mat4Multiply(kmMat4* out, const kmMat4* a, const kmMat4* b) {
  // Column c of the result is the columns of a weighted by column c of b.
  const float* A = a->mat;
  const float* B = b->mat;
  // The result is built in a temporary and copied at the end, so out may be the same matrix as a
  // or b, which matrixMultiply relies on.
  float r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      r[c * 4 + row] = A[0 * 4 + row] * B[c * 4 + 0] + A[1 * 4 + row] * B[c * 4 + 1] +
                       A[2 * 4 + row] * B[c * 4 + 2] + A[3 * 4 + row] * B[c * 4 + 3];
    }
  }
  std::memcpy(out->mat, r, sizeof r);
  return out;
}

kmMat4* mat4Translation(kmMat4* out, float x, float y, float z) {
  mat4Identity(out);
  out->mat[12] = x;
  out->mat[13] = y;
  out->mat[14] = z;
  return out;
}

kmMat4* mat4Orthographic(kmMat4* out, float left, float right, float bottom, float top, float nearVal,
                         float farVal) {
  std::memset(out->mat, 0, sizeof out->mat);
  // For example, left 0 and right 480 give mat[0] = 2/480 and mat[12] = -1, so x 0 maps to -1 and
  // x 480 maps to 1.
  out->mat[0] = 2 / (right - left);
  out->mat[5] = 2 / (top - bottom);
  out->mat[10] = -2 / (farVal - nearVal);
  out->mat[12] = -((right + left) / (right - left));
  out->mat[13] = -((top + bottom) / (top - bottom));
  out->mat[14] = -((farVal + nearVal) / (farVal - nearVal));
  out->mat[15] = 1;
  return out;
}

kmMat4* mat4Perspective(kmMat4* out, float fovY, float aspect, float zNear, float zFar) {
  const float r = degreesToRadians(fovY / 2);
  const float deltaZ = zFar - zNear;
  const double s = std::sin(static_cast<double>(r));
  // Returns nullptr and leaves out untouched for a zero depth range, a zero half-angle sine or a
  // zero aspect.
  if (deltaZ == 0 || s == 0 || aspect == 0) return nullptr;
  const float cot = static_cast<float>(std::cos(static_cast<double>(r)) / s);
  std::memset(out->mat, 0, sizeof out->mat);
  out->mat[0] = cot / aspect;
  out->mat[5] = cot;
  out->mat[10] = -(zFar + zNear) / deltaZ;
  out->mat[11] = -1;
  out->mat[14] = -2 * zNear * zFar / deltaZ;
  out->mat[15] = 0;
  return out;
}

kmMat4* mat4LookAt(kmMat4* out, const kmVec3* eye, const kmVec3* centre, const kmVec3* up) {
  kmVec3 f, u0, s, u;
  vec3Subtract(&f, centre, eye);
  vec3Normalize(&f, &f);
  vec3Assign(&u0, up);
  vec3Normalize(&u0, &u0);
  vec3Cross(&s, &f, &u0);
  vec3Normalize(&s, &s);
  vec3Cross(&u, &s, &f);
  vec3Normalize(&s, &s);

  mat4Identity(out);
  // The rotation rows are s, u and -f. Multiplying by the translation on the right applies the
  // move by -eye to points first.
  out->mat[0] = s.x;
  out->mat[4] = s.y;
  out->mat[8] = s.z;
  out->mat[1] = u.x;
  out->mat[5] = u.y;
  out->mat[9] = u.z;
  out->mat[2] = -f.x;
  out->mat[6] = -f.y;
  out->mat[10] = -f.z;

  kmMat4 translate;
  mat4Translation(&translate, -eye->x, -eye->y, -eye->z);
  return mat4Multiply(out, out, &translate);
}

// 0.017453 is pi/180 rounded.
float degreesToRadians(float degrees) { return degrees * 0.017453f; }

// ---- 3-vectors -------------------------------------------------------------

kmVec3* vec3Fill(kmVec3* out, float x, float y, float z) {
  *out = {x, y, z};
  return out;
}

kmVec3* vec3Assign(kmVec3* out, const kmVec3* in) {
  if (out != in) *out = *in;
  return out;
}

kmVec3* vec3Subtract(kmVec3* out, const kmVec3* a, const kmVec3* b) {
  *out = {a->x - b->x, a->y - b->y, a->z - b->z};
  return out;
}

kmVec3* vec3Cross(kmVec3* out, const kmVec3* a, const kmVec3* b) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  return out;
}

float squareFloat(float f) { return f * f; }

float vec3Length(const kmVec3* v) { return std::sqrt(squareFloat(v->x) + squareFloat(v->y) + squareFloat(v->z)); }

kmVec3* vec3Normalize(kmVec3* out, const kmVec3* v) {
  const float length = vec3Length(v);
  assert(length != 0 && "normalising a zero vector");
  const float inv = 1.0f / length;
  *out = {v->x * inv, v->y * inv, v->z * inv};
  return out;
}

// The 2x2 part goes into the x-y block and the translation into 12 and 13, while z and w pass
// through unchanged.
void affineTransformToGLMatrix(const CGAffineTransform& t, kmMat4* out) {
  std::memset(out->mat, 0, sizeof out->mat);
  out->mat[0] = t.a;
  out->mat[1] = t.b;
  out->mat[4] = t.c;
  out->mat[5] = t.d;
  out->mat[10] = 1;
  out->mat[12] = t.tx;
  out->mat[13] = t.ty;
  out->mat[15] = 1;
}

unsigned nextPowerOfTwo(unsigned n) {
  // Copies the highest set bit of n-1 into every lower bit, then adds one. For example, 5 becomes
  // 4, then 7, then 8, and a power of two returns itself. An input of 0 wraps to all ones and back
  // to 0.
  n = n - 1;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

}  // namespace cb
