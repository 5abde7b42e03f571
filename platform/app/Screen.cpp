/*
 * Supplies the screen's size, scale and brightness. Setting the size or scale of the main screen
 * also writes the UI layer's screen traits. Brightness calls go to the current provider, which is
 * never null, because a null provider is replaced by a stored value of 1. Stepping the brightness
 * swaps a provider that refuses writes for a stored value.
 */
#include "platform/app/Screen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/ScreenTraits.h"

namespace cb::app {

namespace {

// Reads the first number in the file. A missing file or text that is not a number leaves out
// unchanged and returns false.
bool readNumber(const std::string& path, long& out) {
  std::ifstream in(path);
  long v = 0;
  if (!(in >> v)) return false;
  out = v;
  return true;
}

// NaN becomes 0 instead of reaching clamp. For example, 1.4 gives 1 and -0.2 gives 0.
double clampUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

ValueBrightness::ValueBrightness(double value) : value_(clampUnit(value)) {}

bool ValueBrightness::setBrightness(double value) {
  value_ = clampUnit(value);
  return true;
}

std::unique_ptr<SysfsBacklight> SysfsBacklight::find(const std::string& root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec), end;
  // An error opening or advancing the directory ends the search. Entries are tried in the
  // iterator's order, and a zero maximum is skipped so brightness never divides by zero.
  for (; !ec && it != end; it.increment(ec)) {
    std::string dir = it->path().string();
    long value = 0, max = 0;
    if (readNumber(dir + "/brightness", value) && readNumber(dir + "/max_brightness", max) && max > 0)
      return std::make_unique<SysfsBacklight>(dir);
  }
  return nullptr;
}

SysfsBacklight::SysfsBacklight(std::string deviceDir) : dir_(std::move(deviceDir)) {}

double SysfsBacklight::brightness() const {
  long value = 0, max = 0;
  // Unreadable files or a zero maximum report full brightness instead of failing. Otherwise, for
  // example, 120 over 240 gives 0.5.
  if (!readNumber(dir_ + "/brightness", value) || !readNumber(dir_ + "/max_brightness", max) || max <= 0) return 1.0;
  return clampUnit(static_cast<double>(value) / static_cast<double>(max));
}

// The machine's backlight belongs to its user: the game only reads it.
bool SysfsBacklight::setBrightness(double) { return false; }

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

void Screen::setSize(float width, float height) {
  width_ = width;
  height_ = height;
  // Only the main screen writes through to the shared traits; other Screen objects stay local.
  if (this == &main()) ui::ScreenTraits::current().size = CGSizeMake(width, height);
}

void Screen::setScale(float scale) {
  // Zero and negative scales fall back to 1.
  scale_ = scale > 0 ? scale : 1;
  if (this == &main()) ui::ScreenTraits::current().scale = scale_;
}

double Screen::brightness() const { return provider_->brightness(); }

bool Screen::setBrightness(double value) { return provider_->setBrightness(value); }

void Screen::setBrightnessProvider(std::unique_ptr<BrightnessProvider> provider) {
  provider_ = provider ? std::move(provider) : std::make_unique<ValueBrightness>(1.0);
}

void Screen::useSystemBrightness(double fallback) {
  if (auto sys = SysfsBacklight::find()) {
    provider_ = std::move(sys);
    return;
  }
  provider_ = std::make_unique<ValueBrightness>(fallback);
}

double Screen::stepBrightness(double delta) {
  // Example: a backlight reading 0.9 with a delta of 0.2 gives a target of 1.0. The backlight
  // refuses the write, so a stored value of 1.0 takes over, and 1.0 is returned.
  double target = clampUnit(provider_->brightness() + delta);
  // A backlight (never written) hands over to the game's own value, so the
  // keys always work.
  if (!provider_->setBrightness(target)) provider_ = std::make_unique<ValueBrightness>(target);
  return provider_->brightness();
}

}  // namespace cb::app
