/*
 * The camera keeps eye, centre and up vectors and caches the look-at matrix built from them. Each
 * setter only marks the camera dirty. locate rebuilds the matrix on its first call after a change
 * and then multiplies it into the current matrix every time.
 */
#include "engine/scene/CCCamera.h"

#include <cfloat>
#include <cstdio>

namespace cb {

float CCCamera::getZEye() { return FLT_EPSILON; }

bool CCCamera::init() {
  if (!Object::init()) return false;
  restore();
  return true;
}

std::string CCCamera::description() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "<%s = %p | center = (%.2f,%.2f,%.2f)>", className(), static_cast<const void*>(this),
                double(centerX_), double(centerY_), double(centerZ_));
  return buf;
}

void CCCamera::restore() {
  eyeX_ = eyeY_ = 0;
  // With the eye a tiny step in front of the centre on z, the direction from eye to centre is
  // never zero.
  eyeZ_ = getZEye();
  centerX_ = centerY_ = centerZ_ = 0;
  upX_ = 0;
  upY_ = 1;
  upZ_ = 0;
  mat4Identity(&lookupMatrix_);
  // The identity stands until a setter changes a vector and locate rebuilds the matrix.
  dirty_ = false;
}

void CCCamera::locate() {
  if (dirty_) {
    const kmVec3 eye{eyeX_, eyeY_, eyeZ_}, center{centerX_, centerY_, centerZ_}, up{upX_, upY_, upZ_};
    mat4LookAt(&lookupMatrix_, &eye, &center, &up);
    dirty_ = false;
  }
  // The multiply runs on every call, dirty or not, so each locate applies the camera once.
  matrixMultiply(&lookupMatrix_);
}

void CCCamera::setEyeX(float x, float y, float z) {
  eyeX_ = x;
  eyeY_ = y;
  eyeZ_ = z;
  dirty_ = true;
}

void CCCamera::setCenterX(float x, float y, float z) {
  centerX_ = x;
  centerY_ = y;
  centerZ_ = z;
  dirty_ = true;
}

void CCCamera::setUpX(float x, float y, float z) {
  upX_ = x;
  upY_ = y;
  upZ_ = z;
  dirty_ = true;
}

void CCCamera::eyeX(float* x, float* y, float* z) const {
  *x = eyeX_;
  *y = eyeY_;
  *z = eyeZ_;
}

void CCCamera::centerX(float* x, float* y, float* z) const {
  *x = centerX_;
  *y = centerY_;
  *z = centerZ_;
}

void CCCamera::upX(float* x, float* y, float* z) const {
  *x = upX_;
  *y = upY_;
  *z = upZ_;
}

}  // namespace cb
