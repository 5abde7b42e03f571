/*
 * Supplies the platform's device facts: the idiom comes from device info, the screen size and
 * scale from the main screen, the system version from settings, and the model name from the idiom.
 * current() returns facts installed with setCurrent when there are any, and otherwise a default
 * instance that lives for the whole process.
 */
#include "ads/foundation/ADKDevice.h"

#include <atomic>

#include "platform/app/Screen.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/SettingKeys.h"

namespace cb {

namespace {
std::atomic<ADKDeviceFacts*> gInstalled{nullptr};
}

ADKInterfaceIdiom ADKDeviceFacts::idiom() const {
  return DeviceInfo::current().isTablet() ? ADKInterfaceIdiom::Tablet : ADKInterfaceIdiom::Phone;
}

CGSize ADKDeviceFacts::screenSize() const { return app::Screen::main().bounds().size; }
float ADKDeviceFacts::screenScale() const { return app::Screen::main().scale(); }

std::string ADKDeviceFacts::systemVersion() const { return Settings::current()->get(settings::kSystemVersion); }

std::string ADKDeviceFacts::model() const { return idiom() == ADKInterfaceIdiom::Tablet ? "iPad" : "iPhone"; }

// A 568 by 320 screen counts as landscape; a square screen does not.
bool ADKDeviceFacts::isOrientationLandscape() const {
  CGSize s = screenSize();
  return s.width > s.height;
}

ADKDeviceFacts& ADKDeviceFacts::current() {
  static ADKDeviceFacts platform;
  ADKDeviceFacts* f = gInstalled.load();
  return f ? *f : platform;
}

void ADKDeviceFacts::setCurrent(ADKDeviceFacts* facts) { gInstalled.store(facts); }

}  // namespace cb
