/*
 * Checks the signal collectors: acceleration and touch samples, network type from reachability
 * flags, and view geometry over a key-window tree. It also covers the caller check on call-stack
 * text, OS versions, device identifiers and the ms parameter builders. The hooks the collectors
 * read are replaced in each test, so results follow from the values set here. These hooks are the
 * reachability flags, the key window and the device version. The caller check also runs on the
 * real stack through the two noinline classes below.
 */
#include "ads/foundation/ADKSignals.h"

#include <gtest/gtest.h>

#include "ads/foundation/ADKStringEncoding.h"
#include "tests/ads/AdsFixture.h"

namespace cb {

// The navigation handler as the call-stack check knows it, and a caller of
// it: the real C++ names, so the check reads a real stack.
class ADKBannerPageDelegate {
 public:
  // Its qualified name and method form the marker the caller check looks for. The check reports
  // the class name of the frame that called it.
  __attribute__((noinline)) std::string shouldStartLoadWithRequest() {
    std::string caller = ADKCallerCheckSignal();
    asm volatile("");  // keeps this frame out of a tail call
    return caller;
  }
};

namespace test {
// Calls the marker frame, so a check run through tap reports "cb::test::SignalTestWebView".
class SignalTestWebView {
 public:
  __attribute__((noinline)) std::string tap() {
    ADKBannerPageDelegate d;
    std::string caller = d.shouldStartLoadWithRequest();
    asm volatile("");
    return caller;
  }
};
}  // namespace test

namespace {

using Signals = test::AdsTest;

// Stands in for the application's own accelerometer delegate and keeps the last x it received.
class RecordingDelegate : public ADKAccelerometerDelegate {
 public:
  void didAccelerate(double x, double, double, double) override { lastX = x; }
  double lastX = 0;
};

TEST_F(Signals, AccelerationAndTouchSamples) {
  RecordingDelegate app;
  ADKAccelerometer::shared().setDelegate(&app);  // the application's own delegate
  ADKGestureInitGestures();
  // Worked numbers: components are scaled by 100 and cut toward zero, so -0.257 becomes -25 and
  // 0.999 becomes 99, not 100. The timestamp 12.9 is cut to 12.
  ADKAccelerometer::shared().deliver(-0.257, 0.999, 1.0, 12.9);
  ADKAcceleration a;
  ADKGestureCopyAcceleration(&a);
  EXPECT_EQ(a.x, -25);
  EXPECT_EQ(a.y, 99);
  EXPECT_EQ(a.z, 100);
  EXPECT_EQ(a.timestamp, 12);
  EXPECT_EQ(app.lastX, -0.257);  // passed on to the delegate that was there before

  ADKSetTouchSignal(10, 20, 30);
  ADKSetTouchSignal(11, -1, 31);  // ignored whole
  ADKTouchSample t = ADKCurrentTouchSignal();
  EXPECT_EQ(t.tx, 10);
  EXPECT_EQ(t.ty, 20);
  EXPECT_EQ(t.td, 30);
}

TEST_F(Signals, NetworkType) {
  struct Row {
    std::optional<uint32_t> flags;
    int type;
  };
  // Missing flags, zero flags, or WWAN without reachable give -1. Reachable alone gives 1, and
  // reachable over WWAN gives 0.
  const Row rows[] = {
      {std::nullopt, -1},
      {0, -1},
      {kADKReachabilityFlagIsWWAN, -1},
      {kADKReachabilityFlagReachable, 1},
      {kADKReachabilityFlagReachable | kADKReachabilityFlagIsWWAN, 0},
  };
  for (const Row& r : rows) {
    ADKSetReachabilityFlagSource([&] { return r.flags; });
    EXPECT_EQ(ADKNetworkTypeSignal(), r.type);
  }
}

// A view with fixed class names, frame, visibility and children, so the geometry signal can walk a
// tree built by hand.
struct FakeView : ADKSignalView {
  std::string name;
  CGRect frame;
  bool hidden = false;
  std::vector<const ADKSignalView*> children;
  FakeView(std::string n, CGRect f) : name(std::move(n)), frame(f) {}
  std::string classHierarchy() const override { return name; }
  CGRect frameInWindow() const override { return frame; }
  bool isHidden() const override { return hidden; }
  std::vector<const ADKSignalView*> subviews() const override { return children; }
};

TEST_F(Signals, ViewGeometryOnASyntheticTree) {
  FakeView window("Window:View:Object", CGRectMake(0, 0, 320, 480));
  FakeView banner("Banner:View:Object", CGRectMake(0, 400, 320, 50));
  FakeView inside("Creative:View:Object", CGRectMake(0, 400, 320, 50));  // a subview: never listed
  FakeView far("Label:View:Object", CGRectMake(0, 0, 100, 100));
  FakeView cover("Popup:View:Object", CGRectMake(50, 430, 100, 40));  // covers 100 x 20 of the banner
  banner.children = {&inside};
  window.children = {&banner, &far, &cover};
  ADKSetKeyWindowProvider([&] { return &window; });

  // Worked value: the cover spans x 50 to 150 and y 430 to 470, against the banner's x 0 to 320
  // and y 400 to 450. That is an overlap of 100 by 20, giving 2000. A hidden cover gives 0, and a
  // hidden banner or a name not in the tree gives -1.
  EXPECT_EQ(ADKViewGeometrySignal("Banner:View:Object"), 2000);
  cover.hidden = true;
  EXPECT_EQ(ADKViewGeometrySignal("Banner:View:Object"), 0);
  banner.hidden = true;
  EXPECT_EQ(ADKViewGeometrySignal("Banner:View:Object"), -1);
  banner.hidden = false;
  EXPECT_EQ(ADKViewGeometrySignal("Nothing:Object"), -1);

  // A view whose name fills the 128-byte buffer cannot be read back: the scan ends there.
  FakeView longName(std::string(128, 'L'), CGRectMake(0, 400, 10, 10));
  cover.hidden = false;
  window.children = {&banner, &longName, &cover};
  // The long name ends the scan before the cover is reached, so no overlap is counted.
  EXPECT_EQ(ADKViewGeometrySignal("Banner:View:Object"), 0);

  Array* entries = ADKGestureUtil::walkViews("Banner:View:Object");
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->count(), 4u);  // window, banner (not its subview), long name, cover
  // With no key window there is nothing to walk: walkViews returns null and the signal gives -1.
  ADKSetKeyWindowProvider(nullptr);
  EXPECT_EQ(ADKGestureUtil::walkViews("x"), nullptr);
  EXPECT_EQ(ADKViewGeometrySignal("Banner:View:Object"), -1);
}

TEST_F(Signals, CallerCheckOnStackTexts) {
  const std::string marker = "-[cb::ADKBannerPageDelegate shouldStartLoadWithRequest]";
  struct Row {
    const char* what;
    std::string text;
    std::string caller;
  };
  // The caller is taken from the frame after the marker: a method frame gives its class, and a
  // plain function frame gives its name. With no marker, or no method frame after it, the result
  // is "INVALID". Lines with too few fields are skipped, and a null text gives an empty string.
  const Row rows[] = {
      {"method caller",
       "#0  app 0x00000001 -[cb::Packer pack]\n#1  app 0x00000002 " + marker +
           "\n#2  app 0x00000003 -[cb::ADKWebView dispatchNavigation]\n#3  app 0x4 main()",
       "cb::ADKWebView"},
      {"function caller", "#0  app 0x00000002 " + marker + "\n#1  libx.so 0x00000003 dispatch_event()\n",
       "dispatch_event()"},
      {"marker is the last method frame", "#0  app 0x1 -[cb::A b]\n#1  app 0x00000002 " + marker, "INVALID"},
      {"no marker", "#0  app 0x1 -[cb::A b]\n#1  app 0x2 -[cb::C d]", "INVALID"},
      {"short lines are skipped", "#0 app\n#1  app 0x2 " + marker + "\nx y z\n#3  app 0x4 -[cb::Z q]", "cb::Z"},
      {"empty", "", "INVALID"},
  };
  for (const Row& r : rows) EXPECT_EQ(ADKCallerFromCallStack(&r.text), r.caller) << r.what;
  EXPECT_EQ(ADKCallerFromCallStack(nullptr), "");
}

TEST_F(Signals, CallerCheckReadsTheRealStack) {
  test::SignalTestWebView view;
  EXPECT_EQ(view.tap(), "cb::test::SignalTestWebView");
  // Outside the navigation handler there is no caller to name.
  EXPECT_EQ(ADKCallerCheckSignal(), "INVALID");
  // The stack text starts at frame #0, reaches main() and has no newline at the end.
  std::string text = ADKCallStackText();
  EXPECT_EQ(text.rfind("#0 ", 0), 0u) << text;
  EXPECT_NE(text.find(" main()"), std::string::npos) << text;
  EXPECT_EQ(text.find("ADKCallStackText"), std::string::npos) << "the builder's own frame is left out";
  EXPECT_NE(text.back(), '\n');
}

TEST_F(Signals, SystemVersionsAndDeviceIdentifiers) {
  int major = -1, minor = -1, bug = -1;
  device.version = "6.1";
  // A two-part version reads as 6 and 1, with a bug number of 0.
  ADKGestureIdUtil::getOSMajor(&major, &minor, &bug);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(bug, 0);
  device.version = "6.0";
  EXPECT_TRUE(ADKGestureIdUtil::isOSAtLeastMajor(6, 0, 0));
  device.version = "5.1.1";
  EXPECT_FALSE(ADKGestureIdUtil::isOSAtLeastMajor(6, 0, 0));

  // Before 6.0: an identifier of the application's own, stored once.
  ADKGestureIdUtil& ids = ADKGestureIdUtil::sharedInstance();
  // The version is still 5.1.1 here, so the identifier is a 36-character value stored under
  // adkAppId. Later calls return it unchanged, with type 1.
  std::string first = ids.deviceIdentifier();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(ADKUserDefaults::standardUserDefaults()->stringForKey("adkAppId")->str(), first);
  EXPECT_EQ(ids.deviceIdentifier(), first);
  EXPECT_EQ(ids.deviceIdentifierType(), 1);
  EXPECT_FALSE(ids.deviceOptedOut());
  ADKDeviceIdRecord r;
  ADKDeviceIdSignal(&r);
  ASSERT_TRUE(r.identifier);
  // Worked length: 16 bytes in base 64 without padding take ceil(16 × 4 / 3) = 22 characters.
  EXPECT_EQ(r.identifier->size(), 22u);  // 16 digest bytes, websafe base 64 without padding

  // From 6.0: the advertising identifier's 16 bytes.
  device.version = "7.0";
  // From 7.0, the record's type switches to 4, and the opted-out flag reads 0.
  ADKDeviceIdSignal(&r);
  EXPECT_EQ(r.type, 4);
  ASSERT_TRUE(r.identifier);
  auto bytes = ADK_GTMStringEncoding::rfc4648Base64WebsafeStringEncoding()->decode(*r.identifier);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 16u);
  EXPECT_EQ(r.optedOut, 0);
}

TEST_F(Signals, MsBuildersAppendOnePair) {
  // Setup takes the SDK version string before any ms value is built.
  ADKSignalsSetUp("adk-sdk-i-v6.5.0");
  String* s = String::string("");
  // The request builder appends exactly one ms= pair with a non-empty value and no '&', and it
  // returns false for a null string.
  EXPECT_TRUE(ADKAppendRequestSignalParameter(s));
  ASSERT_EQ(s->str().rfind("ms=", 0), 0u);
  EXPECT_GT(s->str().size(), 3u);
  EXPECT_EQ(s->str().find('&'), std::string::npos);
  EXPECT_FALSE(ADKAppendRequestSignalParameter(nullptr));
  String* click = String::string("");
  // The click variant takes a context tag, so with "AI" its value differs from the request one.
  EXPECT_TRUE(ADKAppendClickSignalParameter("AI", click));
  EXPECT_NE(click->str(), s->str());  // carries its context
}

}  // namespace
}  // namespace cb
