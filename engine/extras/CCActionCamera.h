// Actions that move a node's camera: the base remembers the camera as found
// at start; the orbit turns the eye on a sphere around the centre.
#pragma once

#include "engine/actions/CCActionInterval.h"

namespace cb {

class CCActionCamera : public CCActionInterval {
  CB_OBJECT(CCActionCamera)
 public:
  void startWithTarget(Object* target) override;
  // The action played backwards in time.
  CCActionInterval* reverse() const override;

 protected:
  float centerXOrig_ = 0, centerYOrig_ = 0, centerZOrig_ = 0;
  float eyeXOrig_ = 0, eyeYOrig_ = 0, eyeZOrig_ = 0;
  float upXOrig_ = 0, upYOrig_ = 0, upZOrig_ = 0;
};

class CCOrbitCamera : public CCActionCamera {
  CB_OBJECT(CCOrbitCamera)
 public:
  static CCOrbitCamera* actionWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                           float angleX, float deltaAngleX);
  bool initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ, float angleX,
                        float deltaAngleX);

  [[nodiscard]] CCOrbitCamera* copy() const override;
  void startWithTarget(Object* target) override;
  void update(float t) override;
  // The target camera's eye in spherical terms, the radius in eye distances.
  void sphericalRadius(float* radius, float* zenith, float* azimuth) const;

 protected:
  float radius_ = 0, deltaRadius_ = 0;
  float angleZ_ = 0, deltaAngleZ_ = 0;
  float angleX_ = 0, deltaAngleX_ = 0;
  float radZ_ = 0, radDeltaZ_ = 0;
  float radX_ = 0, radDeltaX_ = 0;
};

}  // namespace cb
