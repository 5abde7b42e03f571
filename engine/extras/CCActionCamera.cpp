/*
 * Moves a node's camera. The base start copies the camera's centre, eye and up vectors into the
 * *Orig_ fields. On each update the orbit places the eye on a sphere around that stored centre,
 * with the radius and both angles moving linearly by their deltas as t goes from 0 to 1.
 * sphericalRadius reads the current eye and centre back as a radius and two angles.
 */
#include "engine/extras/CCActionCamera.h"

#include <cmath>

#include "engine/scene/CCCamera.h"
#include "engine/scene/CCNode.h"
#include "engine/actions/detail/ActionSupport.h"

namespace cb {

namespace {
// Degrees to radians as the single-precision constant the deltas use.
constexpr float kRadiansPerDegree = 0.0174532924f;
constexpr float kPi = 3.14159265358979f;
constexpr float kTinyLength = 1.1920929e-7f;
}  // namespace

void CCActionCamera::startWithTarget(Object* target) {
  CCActionInterval::startWithTarget(target);
  CCNode* node = detail::nodeTarget(target);
  // With no node target, the stored vectors keep their earlier values, which are zero for a fresh
  // action.
  if (!node) return;
  CCCamera* camera = node->camera();
  camera->centerX(&centerXOrig_, &centerYOrig_, &centerZOrig_);
  camera->eyeX(&eyeXOrig_, &eyeYOrig_, &eyeZOrig_);
  camera->upX(&upXOrig_, &upYOrig_, &upZOrig_);
}

CCActionInterval* CCActionCamera::reverse() const {
  Ref<CCActionInterval> c = adopt(static_cast<CCActionInterval*>(copy()));
  return CCReverseTime::actionWithAction(c.get());
}

CCOrbitCamera* CCOrbitCamera::actionWithDuration(float t, float radius, float deltaRadius, float angleZ,
                                                 float deltaAngleZ, float angleX, float deltaAngleX) {
  return createAutoreleased<CCOrbitCamera>([&](CCOrbitCamera* a) {
    return a->initWithDuration(t, radius, deltaRadius, angleZ, deltaAngleZ, angleX, deltaAngleX);
  });
}

bool CCOrbitCamera::initWithDuration(float t, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                     float angleX, float deltaAngleX) {
  if (!CCActionInterval::initWithDuration(t)) return false;
  radius_ = radius;
  deltaRadius_ = deltaRadius;
  angleZ_ = angleZ;
  deltaAngleZ_ = deltaAngleZ;
  angleX_ = angleX;
  deltaAngleX_ = deltaAngleX;
  // Delta angles are converted once here, and start angles at each start. A delta of 90 degrees
  // gives about 1.5708 radians.
  radDeltaZ_ = deltaAngleZ * kRadiansPerDegree;
  radDeltaX_ = deltaAngleX * kRadiansPerDegree;
  return true;
}

CCOrbitCamera* CCOrbitCamera::copy() const {
  return detail::newAction<CCOrbitCamera>([&](CCOrbitCamera* a) {
    return a->initWithDuration(duration_, radius_, deltaRadius_, angleZ_, deltaAngleZ_, angleX_, deltaAngleX_);
  });
}

void CCOrbitCamera::startWithTarget(Object* target) {
  CCActionCamera::startWithTarget(target);
  radZ_ = angleZ_ * kPi / 180;
  radX_ = angleX_ * kPi / 180;
}

void CCOrbitCamera::update(float t) {
  CCNode* node = targetNode();
  if (!node) return;
  // The radius is in eye distances: radius 1 puts the eye one getZEye() away from the centre.
  float r = (radius_ + deltaRadius_ * t) * CCCamera::getZEye();
  float za = radZ_ + radDeltaZ_ * t;
  float xa = radX_ + radDeltaX_ * t;
  // angleZ is measured from the z axis and angleX around it. With za = 0 the eye sits at the
  // centre plus (0, 0, r), whatever xa is.
  float i = std::sin(za) * std::cos(xa) * r + centerXOrig_;
  float j = std::sin(za) * std::sin(xa) * r + centerYOrig_;
  float k = std::cos(za) * r + centerZOrig_;
  node->camera()->setEyeX(i, j, k);
}

void CCOrbitCamera::sphericalRadius(float* radius, float* zenith, float* azimuth) const {
  CCNode* node = targetNode();
  float ex = 0, ey = 0, ez = 0, cx = 0, cy = 0, cz = 0;
  if (node) {
    node->camera()->eyeX(&ex, &ey, &ez);
    node->camera()->centerX(&cx, &cy, &cz);
  }
  float x = ex - cx, y = ey - cy, z = ez - cz;
  float r = std::sqrt(x * x + y * y + z * z);
  float s = std::sqrt(x * x + y * y);
  // A tiny length replaces zero so the divisions below stay finite when the eye lies on the
  // centre's z axis or on the centre itself.
  if (s == 0) s = kTinyLength;
  if (r == 0) r = kTinyLength;
  if (zenith) *zenith = std::acos(z / r);
  // asin only spans -90 to 90 degrees, so for negative x the angle is mirrored to kPi minus it.
  if (azimuth) *azimuth = x < 0 ? kPi - std::asin(y / s) : std::asin(y / s);
  if (radius) *radius = r / CCCamera::getZEye();
}

}  // namespace cb
