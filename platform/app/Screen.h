// The main screen: its size in points, its scale (pixels per point, from the
// settings or the command line) and its brightness, read from a provider:
// a stored value (the desktop's stand-in, which the player changes in the
// game), the kernel's backlight where it is readable, or a test's fake.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Geometry.h"

namespace cb::app {

class BrightnessProvider {
 public:
  virtual ~BrightnessProvider() = default;
  // 0.0 (darkest) to 1.0.
  virtual double brightness() const = 0;
  // False when the brightness cannot be changed from here.
  virtual bool setBrightness(double value) = 0;
  virtual std::string describe() const = 0;
};

// A brightness that is just a value: the setting's starting value, changed
// by the player with the game's keys, or set by tests.
class ValueBrightness : public BrightnessProvider {
 public:
  explicit ValueBrightness(double value = 1.0);
  double brightness() const override { return value_; }
  bool setBrightness(double value) override;
  std::string describe() const override { return "setting"; }

 private:
  double value_;
};

// The kernel's backlight (/sys/class/backlight/<device>/brightness over
// max_brightness), read only: the game never changes the machine's
// backlight, so setBrightness always refuses.
class SysfsBacklight : public BrightnessProvider {
 public:
  // The first device under `root` whose two files can be read; nullptr when none.
  static std::unique_ptr<SysfsBacklight> find(const std::string& root = "/sys/class/backlight");
  explicit SysfsBacklight(std::string deviceDir);
  double brightness() const override;
  bool setBrightness(double value) override;
  std::string describe() const override { return "backlight " + dir_; }

 private:
  std::string dir_;
};

class Screen {
 public:
  static Screen& main();

  // Size in points.
  CGRect bounds() const { return CGRectMake(0, 0, width_, height_); }
  void setSize(float width, float height);
  float scale() const { return scale_; }
  void setScale(float scale);

  double brightness() const;
  bool setBrightness(double value);
  BrightnessProvider* brightnessProvider() const { return provider_.get(); }
  void setBrightnessProvider(std::unique_ptr<BrightnessProvider> provider);
  // The sysfs backlight when readable, else a stored value starting at `fallback`.
  void useSystemBrightness(double fallback);
  // Steps the brightness by `delta` (the desktop's keys), kept within 0 … 1;
  // a provider that refuses the change is replaced by a stored value.
  double stepBrightness(double delta);

 private:
  float width_ = 480, height_ = 320, scale_ = 1;
  std::unique_ptr<BrightnessProvider> provider_ = std::make_unique<ValueBrightness>(1.0);
};

}  // namespace cb::app
