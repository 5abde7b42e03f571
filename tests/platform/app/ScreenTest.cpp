// Brightness providers: a stored value, the kernel's backlight files (here
// a fixture folder laid out like sysfs, only ever read), and the hand-over
// to the game's own value when the keys change it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/app/Screen.h"
#include "tests/support/TempDir.h"

namespace cb::app {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScreenTest, ValueBrightnessStaysWithinRange) {
  ValueBrightness b(0.5);
  EXPECT_DOUBLE_EQ(b.brightness(), 0.5);
  b.setBrightness(1.7);
  EXPECT_DOUBLE_EQ(b.brightness(), 1.0);
  b.setBrightness(-3);
  EXPECT_DOUBLE_EQ(b.brightness(), 0.0);
}

TEST(ScreenTest, SysfsBacklightReadsTheFirstReadableDevice) {
  test::TempDir dir;
  dir.write("broken/brightness", "12\n");  // no max_brightness: skipped
  dir.write("intel/brightness", "300\n");
  dir.write("intel/max_brightness", "1200\n");
  auto b = SysfsBacklight::find(dir.path());
  ASSERT_NE(b, nullptr);
  EXPECT_DOUBLE_EQ(b->brightness(), 0.25);
  EXPECT_EQ(SysfsBacklight::find(dir.file("missing")), nullptr);
}

// A game never changes the machine's backlight, even where the process may
// write it: the keys move the game's own brightness, starting from the real one.
TEST(ScreenTest, TheKeysNeverWriteTheMachinesBacklight) {
  test::TempDir dir;
  dir.write("intel/brightness", "300\n");
  dir.write("intel/max_brightness", "1200\n");
  auto backlight = SysfsBacklight::find(dir.path());
  ASSERT_NE(backlight, nullptr);
  EXPECT_FALSE(backlight->setBrightness(0.5));
  EXPECT_EQ(readText(dir.file("intel/brightness")), "300\n");
  Screen screen;
  screen.setBrightnessProvider(std::move(backlight));
  EXPECT_DOUBLE_EQ(screen.brightness(), 0.25);
  EXPECT_NEAR(screen.stepBrightness(-0.05), 0.20, 1e-12);
  EXPECT_NEAR(screen.stepBrightness(0.1), 0.30, 1e-12);
  EXPECT_EQ(screen.brightnessProvider()->describe(), "setting");
  EXPECT_EQ(readText(dir.file("intel/brightness")), "300\n");
}

// A backlight the game may not write (root may write anything, so the
// refusal is simulated).
struct ReadOnlyBacklight : BrightnessProvider {
  double brightness() const override { return 0.8; }
  bool setBrightness(double) override { return false; }
  std::string describe() const override { return "read-only"; }
};

TEST(ScreenTest, AReadOnlyBacklightHandsTheKeysToAStoredValue) {
  Screen screen;
  screen.setBrightnessProvider(std::make_unique<ReadOnlyBacklight>());
  EXPECT_DOUBLE_EQ(screen.brightness(), 0.8);
  EXPECT_NEAR(screen.stepBrightness(-0.3), 0.5, 1e-12);
  EXPECT_EQ(screen.brightnessProvider()->describe(), "setting");
}

TEST(ScreenTest, StepsAreClamped) {
  Screen screen;
  screen.setBrightnessProvider(std::make_unique<ValueBrightness>(0.95));
  EXPECT_DOUBLE_EQ(screen.stepBrightness(0.1), 1.0);
  EXPECT_DOUBLE_EQ(screen.stepBrightness(-2), 0.0);
  screen.setScale(0);
  EXPECT_EQ(screen.scale(), 1);
}

}  // namespace
}  // namespace cb::app
