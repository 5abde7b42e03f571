// What the SDK reads of the device: interface idiom, main screen, system
// version and model. The process-wide facts come from the platform (screen,
// device info, settings); tests install their own.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"

namespace cb {

enum class ADKInterfaceIdiom { Phone = 0, Tablet = 1, Other = 2 };

class ADKDeviceFacts {
 public:
  virtual ~ADKDeviceFacts() = default;
  virtual ADKInterfaceIdiom idiom() const;
  virtual CGSize screenSize() const;  // main screen bounds, points
  virtual float screenScale() const;
  virtual std::string systemVersion() const;  // "7.0"
  virtual std::string model() const;          // "iPhone", "iPad"
  virtual bool isOrientationLandscape() const;

  static ADKDeviceFacts& current();
  // Installs facts (not owned); nullptr restores the platform's.
  static void setCurrent(ADKDeviceFacts* facts);
};

// Facts given as plain values (tests, tools).
class ADKFixedDeviceFacts : public ADKDeviceFacts {
 public:
  ADKInterfaceIdiom idiomValue = ADKInterfaceIdiom::Phone;
  CGSize screen{320, 568};
  float scale = 2;
  std::string version = "7.0";
  std::string modelName = "iPhone";
  bool landscape = false;

  ADKInterfaceIdiom idiom() const override { return idiomValue; }
  CGSize screenSize() const override { return screen; }
  float screenScale() const override { return scale; }
  std::string systemVersion() const override { return version; }
  std::string model() const override { return modelName; }
  bool isOrientationLandscape() const override { return landscape; }
};

}  // namespace cb
