// A node's camera: an eye, a centre and an up vector whose look-at matrix the
// node multiplies into its transform. Made by CCNode::camera() on first use.
#pragma once

#include <string>

#include "engine/gl/MatrixStack.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCCamera : public Object {
  CB_OBJECT(CCCamera)
 public:
  // The standard eye distance (the single-precision epsilon).
  static float getZEye();

  bool init() override;  // restore()
  std::string description() const override;

  // Eye (0, 0, getZEye()), centre (0, 0, 0), up (0, 1, 0), identity matrix, not dirty.
  void restore();
  // Rebuilds the look-at matrix when something changed, then multiplies it
  // into the current matrix.
  void locate();

  void setEyeX(float x, float y, float z);
  void setCenterX(float x, float y, float z);
  void setUpX(float x, float y, float z);
  void eyeX(float* x, float* y, float* z) const;
  void centerX(float* x, float* y, float* z) const;
  void upX(float* x, float* y, float* z) const;

  bool dirty() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  const kmMat4& lookupMatrix() const { return lookupMatrix_; }

 private:
  float eyeX_ = 0, eyeY_ = 0, eyeZ_ = 0;
  float centerX_ = 0, centerY_ = 0, centerZ_ = 0;
  float upX_ = 0, upY_ = 0, upZ_ = 0;
  bool dirty_ = false;
  kmMat4 lookupMatrix_{};
};

}  // namespace cb
