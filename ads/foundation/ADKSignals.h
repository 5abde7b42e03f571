// Request signals: the facts packed into the opaque "ms" query value of ad
// requests and counted clicks (last accelerometer sample, last touch of the
// ad page, network type, how much of the ad view is covered, which code
// called the ad page's navigation handler, the device identifier), and the
// two builders that append "ms=".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Values.h"

namespace cb {

// "admsg:" addresses of the script bridge.
bool ADKIsScriptBridgeURL(const ADKURL* url);

// Accelerometer.

struct ADKAcceleration {
  int32_t x = 0, y = 0, z = 0, timestamp = 0;
};

class ADKAccelerometerDelegate {
 public:
  virtual ~ADKAccelerometerDelegate() = default;
  // Readings in g, the time stamp in seconds.
  virtual void didAccelerate(double x, double y, double z, double timestamp) = 0;
};

// The shared accelerometer: whoever holds a sensor (the window backend)
// feeds readings in; the current delegate receives them.
class ADKAccelerometer {
 public:
  static ADKAccelerometer& shared();
  ADKAccelerometerDelegate* delegate() const { return delegate_; }
  void setDelegate(ADKAccelerometerDelegate* d) { delegate_ = d; }
  void deliver(double x, double y, double z, double timestamp) {
    if (delegate_) delegate_->didAccelerate(x, y, z, timestamp);
  }

 private:
  ADKAccelerometerDelegate* delegate_ = nullptr;
};

class ADKGestureUtil : public ADKAccelerometerDelegate {
 public:
  static ADKGestureUtil& instance();
  static void initGestures() { chainAccDelegatesIfNeeded(); }
  static void chainAccDelegatesIfNeeded();
  void didAccelerate(double x, double y, double z, double timestamp) override;

  // Back to no samples and no chained delegate (tests).
  static void resetSamples();

  // Geometry: the class-hierarchy text of a view, cut to maxSize bytes.
  static std::string viewInheritenceHierarchy(const class ADKSignalView* view, size_t maxSize);
  // Entries of the key window and its visible descendants, depth first; a
  // view named stopName is listed without its subviews. nullptr without a
  // key window.
  static Array* walkViews(const std::string& stopName);
};

void ADKGestureInitGestures();
void ADKGestureCopyAcceleration(ADKAcceleration* out);

// Touch.
struct ADKTouchSample {
  int32_t tx = 0, ty = 0, td = 0;
};
void ADKSetTouchSignal(int32_t tx, int32_t ty, int32_t td);
ADKTouchSample ADKCurrentTouchSignal();

// Network type: -1 unreachable, 1 not cellular, 0 cellular.
inline constexpr uint32_t kADKReachabilityFlagReachable = 1u << 1;
inline constexpr uint32_t kADKReachabilityFlagIsWWAN = 1u << 18;
bool ADKReachabilityFlags(uint32_t* flags);
int ADKNetworkTypeSignal();
// Replaces the flag source (tests); an empty function restores the platform's.
void ADKSetReachabilityFlagSource(std::function<std::optional<uint32_t>()> source);

// The view tree as the geometry signal sees it.
class ADKSignalView {
 public:
  virtual ~ADKSignalView() = default;
  // Class name, then each superclass up to the root, joined by ':'.
  virtual std::string classHierarchy() const = 0;
  // The view's frame in key-window coordinates.
  virtual CGRect frameInWindow() const = 0;
  virtual bool isHidden() const = 0;
  virtual std::vector<const ADKSignalView*> subviews() const = 0;
};
// Where the key window comes from; nullptr: none.
void ADKSetKeyWindowProvider(std::function<const ADKSignalView*()> provider);

struct ADKViewRecord {
  int32_t x = 0, y = 0, w = 0, h = 0;
  char name[128] = {};
};
bool ADKViewEntryRead(const Dictionary* entry, ADKViewRecord* out);
int64_t ADKViewOverlapArea(const ADKViewRecord& a, const ADKViewRecord& b);
// -1 when the named view is not on screen, 0 when nothing listed after it
// covers it, else the covered area of the first later view that does.
int64_t ADKViewGeometrySignal(const char* viewName);

// Call stack. The navigation handler whose caller the check names: the
// banner page's, through which every click on an ad page is counted.
inline constexpr const char* kADKNavigationHandlerMarker = "-[cb::ADKBannerPageDelegate shouldStartLoadWithRequest]";
std::string ADKCallStackText();
std::string ADKCallerFromCallStack(const std::string* text);
std::string ADKCallerCheckSignal();

// Digests.
void ADKDigest16(const void* bytes, size_t length, uint8_t out[16]);
bool ADKStringDigest16(const String* string, uint8_t* out);

// Device identifier.
class ADKGestureIdUtil {
 public:
  static ADKGestureIdUtil& sharedInstance();
  std::string osVersion() const;
  static void getOSMajor(int* major, int* minor, int* bugFix);
  static bool isOSAtLeastMajor(int major, int minor, int bug);
  std::string deviceIdentifier();
  int deviceIdentifierType() const;
  bool deviceOptedOut() const;
};

struct ADKDeviceIdRecord {
  std::optional<std::string> identifier;
  int type = 0;
  int optedOut = 0;
};
void ADKDeviceIdSignal(ADKDeviceIdRecord* out);

// Splits a version text at '.' into up to three numbers (0 for missing parts).
void ADKSplitVersion(const std::string& version, int* major, int* minor, int* bugFix);

// The advertising identifier and tracking choice, from the platform's
// identity store (the same folder the analytics agent uses).
std::string ADKAdvertisingIdentifier();
bool ADKAdvertisingTrackingEnabled();
// Points the identity store at another folder (tests); empty: the default.
void ADKSetIdentityFolder(const std::string& folder);

// "ms" builders. The set-up routine receives the SDK version first.
void ADKSignalsSetUp(const std::string& sdkVersion);
bool ADKAppendRequestSignalParameter(String* out);
bool ADKAppendClickSignalParameter(const std::string& context, String* out);

}  // namespace cb
