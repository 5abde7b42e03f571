/*
 * Gathers the device and app facts sent with ad requests and clicks, and packs them into the "ms"
 * query value. Acceleration arrives through ADKGestureUtil, which chains itself in as the shared
 * accelerometer's delegate; SDL is polled for a reading whenever one is asked for. Touches,
 * reachability flags and the key-window view tree come from setters and providers installed from
 * outside. The call stack is symbolized using per-thread cached frame names and searched for the
 * caller of the navigation-handler frame, and the device identifier comes from the advertising
 * identity or a stored UUID. packSignals collects all of these into a dictionary, turns it into
 * JSON and encodes that as websafe base 64.
 */
#include "ads/foundation/ADKSignals.h"

#include <SDL.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ads/foundation/ADKDevice.h"
#include "ads/foundation/ADKTarnJSON.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/services/AdvertisingIdentity.h"
#include "platform/services/Crypto.h"
#include "platform/services/Folders.h"
#include "platform/services/Reachability.h"

namespace cb {

// The scheme must be exactly "admsg"; the comparison is case-sensitive.
bool ADKIsScriptBridgeURL(const ADKURL* url) { return url && url->scheme() == "admsg"; }

// Accelerometer

namespace {
// The last reading, in hundredths of g and whole seconds. didAccelerate writes it and packSignals
// reads it.
ADKAcceleration gAcceleration;
// The delegate installed before ADKGestureUtil took over; readings are passed on to it.
ADKAccelerometerDelegate* gPreviousDelegate = nullptr;
ADKTouchSample gTouch;
std::mutex gSourceMutex;
// An optional source that replaces the platform's reachability status; guarded by gSourceMutex.
std::function<std::optional<uint32_t>()> gFlagSource;
std::function<const ADKSignalView*()> gKeyWindow;
std::string gSdkVersion;
}  // namespace

ADKAccelerometer& ADKAccelerometer::shared() {
  static ADKAccelerometer a;
  return a;
}

ADKGestureUtil& ADKGestureUtil::instance() {
  static ADKGestureUtil g;
  return g;
}

void ADKGestureUtil::chainAccDelegatesIfNeeded() {
  ADKAccelerometer& acc = ADKAccelerometer::shared();
  ADKAccelerometerDelegate* current = acc.delegate();
  // The delegate is replaced only when it is not already this instance, so gPreviousDelegate keeps
  // pointing at the earlier delegate.
  if (current != &instance()) {
    gPreviousDelegate = current;
    acc.setDelegate(&instance());
  }
}

void ADKGestureUtil::didAccelerate(double x, double y, double z, double timestamp) {
  // Scaled by 100 and truncated toward zero: 0.987 g becomes 98 and -0.987 becomes -98. The
  // timestamp keeps only whole seconds.
  gAcceleration.x = static_cast<int32_t>(std::trunc(x * 100.0));
  gAcceleration.y = static_cast<int32_t>(std::trunc(y * 100.0));
  gAcceleration.z = static_cast<int32_t>(std::trunc(z * 100.0));
  gAcceleration.timestamp = static_cast<int32_t>(std::trunc(timestamp));
  // Passing the reading on keeps a delegate installed before chaining receiving readings.
  if (gPreviousDelegate && gPreviousDelegate != this) gPreviousDelegate->didAccelerate(x, y, z, timestamp);
}

// Also detaches from the accelerometer, so the next ADKGestureCopyAcceleration chains in again
// from scratch.
void ADKGestureUtil::resetSamples() {
  gAcceleration = {};
  gTouch = {};
  gPreviousDelegate = nullptr;
  ADKAccelerometer::shared().setDelegate(nullptr);
}

void ADKGestureInitGestures() { ADKGestureUtil::initGestures(); }

namespace {
// The window's SDL, when it is running, may know an accelerometer: its
// reading (m/s², turned into g) goes to the shared accelerometer. Without
// one the sample stays as it was (zero).
void pollSDLAccelerometer() {
  // Polls only while SDL video is running; otherwise no sensor is opened here.
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return;
  static SDL_Sensor* sensor = nullptr;
  static bool searched = false;
  // The search runs once per process, even when it finds no sensor or the sensor subsystem fails
  // to start.
  if (!searched) {
    searched = true;
    if (!(SDL_WasInit(SDL_INIT_SENSOR) & SDL_INIT_SENSOR) && SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors() && !sensor; ++i)
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) sensor = SDL_SensorOpen(i);
  }
  if (!sensor) return;
  SDL_SensorUpdate();
  float data[3] = {0, 0, 0};
  if (SDL_SensorGetData(sensor, data, 3) != 0) return;
  // Dividing by standard gravity turns 9.80665 m/s² into 1 g. The reading is delivered through the
  // shared accelerometer to its delegate.
  ADKAccelerometer::shared().deliver(data[0] / SDL_STANDARD_GRAVITY, data[1] / SDL_STANDARD_GRAVITY,
                                     data[2] / SDL_STANDARD_GRAVITY, SDL_GetTicks() / 1000.0);
}
}  // namespace

void ADKGestureCopyAcceleration(ADKAcceleration* out) {
  // Chaining first makes sure the reading the poll delivers reaches didAccelerate, and so
  // gAcceleration.
  ADKGestureUtil::chainAccDelegatesIfNeeded();
  pollSDLAccelerometer();
  if (out) *out = gAcceleration;
}

// Touch

void ADKSetTouchSignal(int32_t tx, int32_t ty, int32_t td) {
  // -1 in any field marks a missing touch, and the whole previous sample is then kept.
  if (tx == -1 || ty == -1 || td == -1) return;
  gTouch = {tx, ty, td};
}

ADKTouchSample ADKCurrentTouchSignal() { return gTouch; }

// Network type

void ADKSetReachabilityFlagSource(std::function<std::optional<uint32_t>()> source) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gFlagSource = std::move(source);
}

bool ADKReachabilityFlags(uint32_t* flags) {
  std::function<std::optional<uint32_t>()> source;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    // The source is copied under the lock and called outside it, so a slow source does not hold
    // the lock.
    source = gFlagSource;
  }
  uint32_t value = 0;
  if (source) {
    // A source that returns nullopt reports "not reachable".
    value = source().value_or(0);
  } else {
    switch (Reachability::currentStatus()) {
      case Reachability::kNotReachable: value = 0; break;
      case Reachability::kReachableLocal: value = kADKReachabilityFlagReachable; break;
      case Reachability::kReachableCellular: value = kADKReachabilityFlagReachable | kADKReachabilityFlagIsWWAN; break;
    }
  }
  // The flags are computed even when the flags pointer is null, and that null pointer is the only
  // case that returns false.
  if (!flags) return false;
  *flags = value;
  return true;
}

int ADKNetworkTypeSignal() {
  uint32_t flags = 0;
  // Returns -1 when not reachable, 0 over the cellular path, and 1 over any other path.
  if (!ADKReachabilityFlags(&flags) || !(flags & kADKReachabilityFlagReachable)) return -1;
  return (flags & kADKReachabilityFlagIsWWAN) ? 0 : 1;
}

// View geometry

void ADKSetKeyWindowProvider(std::function<const ADKSignalView*()> provider) { gKeyWindow = std::move(provider); }

std::string ADKGestureUtil::viewInheritenceHierarchy(const ADKSignalView* view, size_t maxSize) {
  if (!view) return "";
  std::string text = view->classHierarchy();
  // Cut to maxSize bytes; walk passes 128.
  if (text.size() > maxSize) text.resize(maxSize);
  return text;
}

namespace {
// A pre-order walk that records each visible view's name and frame. A hidden view skips its whole
// subtree, and a view whose name equals stopName is recorded but not descended into.
void walk(const ADKSignalView* view, const std::string& stopName, Array* out) {
  if (!view || view->isHidden()) return;
  std::string name = ADKGestureUtil::viewInheritenceHierarchy(view, 128);
  CGRect f = view->frameInWindow();
  Dictionary* entry = Dictionary::dictionary();
  entry->setObject(String::string(name), "ViewName");
  entry->setObject(Number::numberWithFloat(f.origin.x), "x");
  entry->setObject(Number::numberWithFloat(f.origin.y), "y");
  entry->setObject(Number::numberWithFloat(f.size.width), "w");
  entry->setObject(Number::numberWithFloat(f.size.height), "h");
  out->addObject(entry);
  if (name == stopName) return;
  for (const ADKSignalView* sub : view->subviews()) walk(sub, stopName, out);
}
}  // namespace

Array* ADKGestureUtil::walkViews(const std::string& stopName) {
  const ADKSignalView* window = gKeyWindow ? gKeyWindow() : nullptr;
  if (!window) return nullptr;
  Array* out = Array::array();
  walk(window, stopName, out);
  return out;
}

bool ADKViewEntryRead(const Dictionary* entry, ADKViewRecord* out) {
  if (!entry || !out) return false;
  Number* x = entry->get<Number>("x");
  Number* y = entry->get<Number>("y");
  Number* w = entry->get<Number>("w");
  Number* h = entry->get<Number>("h");
  String* name = entry->get<String>("ViewName");
  if (!x || !y || !w || !h || !name) return false;
  // The name plus its terminator must fit the fixed buffer; otherwise the entry is rejected.
  if (name->str().size() + 1 > sizeof out->name) return false;
  out->x = x->intValue();
  out->y = y->intValue();
  out->w = w->intValue();
  out->h = h->intValue();
  std::memset(out->name, 0, sizeof out->name);
  std::memcpy(out->name, name->str().data(), name->str().size());
  return true;
}

// The overlap of the two frames in whole square points: (0,0,100,50) and (50,25,100,50) overlap in
// a 50 by 25 area, giving 1250.
int64_t ADKViewOverlapArea(const ADKViewRecord& a, const ADKViewRecord& b) {
  CGRect ra =
      CGRectMake(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.w), static_cast<float>(a.h));
  CGRect rb =
      CGRectMake(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.w), static_cast<float>(b.h));
  if (!CGRectIntersectsRect(ra, rb)) return 0;
  CGRect i = CGRectIntersection(ra, rb);
  return static_cast<int64_t>(i.size.width * i.size.height);
}

// Returns -1 for a null name, no window, or no matching view. Returns 0 when the named view is
// found but no later entry overlaps it. Otherwise returns the overlap area with the first later
// entry that does overlap.
int64_t ADKViewGeometrySignal(const char* viewName) {
  if (!viewName) return -1;
  // The pool releases the walk's autoreleased entries before the function returns.
  AutoreleasePool pool;
  Array* entries = ADKGestureUtil::walkViews(viewName);
  if (!entries) return -1;
  int64_t result = -1;
  ADKViewRecord target;
  bool found = false;
  for (const auto& e : *entries) {
    ADKViewRecord r;
    // An unreadable entry ends the scan, leaving the result as it stood.
    if (!ADKViewEntryRead(dynamic_cast<Dictionary*>(e.get()), &r)) break;
    if (!found && std::strcmp(r.name, viewName) == 0) {
      target = r;
      found = true;
      result = 0;
      continue;
    }
    int64_t area = ADKViewOverlapArea(r, target);
    if (found && area > 0) {
      result = area;
      break;
    }
  }
  return result;
}

// Call stack

namespace {

// Splits a demangled C++ name into its class and its method (both without
// argument lists); no class for a free function.
void splitQualifiedName(const std::string& demangled, std::string* cls, std::string* method) {
  std::string name = demangled;
  // ABI tags ("[abi:cxx11]") are not part of the name.
  for (size_t tag; (tag = name.find("[abi:")) != std::string::npos;) {
    size_t close = name.find(']', tag);
    name.erase(tag, close == std::string::npos ? std::string::npos : close - tag + 1);
  }
  // Cut the argument list: the first '(' outside template brackets.
  int angle = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++angle;
    if (name[i] == '>') --angle;
    // Counting angle brackets keeps a '(' inside template arguments from cutting the name.
    if (name[i] == '(' && angle == 0) {
      name.resize(i);
      break;
    }
  }
  // A template function's name starts with its return type.
  angle = 0;
  // Scanning backward for the first blank outside brackets drops the return type:
  // "std::vector<int, std::allocator<int> > ns::make<int>" becomes "ns::make<int>". A blank right
  // after a comma is passed over.
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>') ++angle;
    if (name[i] == '<') --angle;
    if (angle == 0 && name[i] == ' ' && i > 0 && name[i - 1] != ',') {
      name = name.substr(i + 1);
      break;
    }
  }
  size_t sep = std::string::npos;
  angle = 0;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '<') ++angle;
    if (name[i] == '>') --angle;
    // The last top-level "::" splits the class from the method: "ns::Foo::bar" gives "ns::Foo" and
    // "bar".
    if (angle == 0 && name[i] == ':' && name[i + 1] == ':') sep = i;
  }
  if (sep == std::string::npos) {
    cls->clear();
    *method = name;
  } else {
    *cls = name.substr(0, sep);
    *method = name.substr(sep + 2);
  }
}

// What a frame's address is called: its image, and its function split into
// class and method. Finding the symbol searches the image's whole symbol
// table and then demangles it, which cost most of every ad request's signals;
// code stays where it is loaded, so each address is named once.
struct FrameName {
  std::string image = "??", symbol = "???", cls;
};

FrameName nameFrame(void* frame) {
  FrameName out;
  Dl_info info = {};
  if (!dladdr(frame, &info)) return out;
  if (info.dli_fname && *info.dli_fname) {
    out.image = info.dli_fname;
    size_t slash = out.image.rfind('/');
    if (slash != std::string::npos) out.image = out.image.substr(slash + 1);
  }
  if (info.dli_sname) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                     std::free);
    // A symbol that does not demangle is kept as it is, with no class.
    if (status == 0 && demangled) splitQualifiedName(demangled.get(), &out.cls, &out.symbol);
    else out.symbol = info.dli_sname;
  }
  // Blanks would split the check's fields; templates and operators keep them out.
  for (char& c : out.cls)
    if (c == ' ') c = '_';
  for (char& c : out.symbol)
    if (c == ' ') c = '_';
  return out;
}

const FrameName& frameName(void* frame) {
  // Bounded: past it the names start again (a program's hot call paths are far fewer).
  constexpr size_t kMaxNamedFrames = 4096;
  // The cache is per thread, so lookups need no lock. A returned reference stays valid until a
  // later call clears the map.
  thread_local std::unordered_map<void*, FrameName> names;
  auto it = names.find(frame);
  if (it != names.end()) return it->second;
  // Past 4096 entries the whole cache is emptied rather than trimmed one entry at a time.
  if (names.size() >= kMaxNamedFrames) names.clear();
  return names.emplace(frame, nameFrame(frame)).first->second;
}

}  // namespace

std::string ADKCallStackText() {
  void* frames[128];
  int n = backtrace(frames, 128);
  if (n <= 0) return "";
  std::string text;
  // Frames up to this function's own are left out (a sanitizer may add one before it).
  int first = 1;
  for (int i = 0; i < n; ++i) {
    Dl_info info = {};
    // Finding this function's own frame by its start address sets where the listing begins; with
    // no match, only frame 0 is dropped.
    if (dladdr(frames[i], &info) && info.dli_saddr == reinterpret_cast<void*>(&ADKCallStackText)) {
      first = i + 1;
      break;
    }
  }
  for (int i = first; i < n; ++i) {
    const FrameName& name = frameName(frames[i]);
    const std::string &image = name.image, &symbol = name.symbol, &cls = name.cls;
    char address[32];
    std::snprintf(address, sizeof address, "0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(frames[i]));
    char line[1024];
    // Method frames print as "-[Class method]" and free functions as "name()".
    // ADKCallerFromCallStack relies on this layout, with the symbol as the fourth field when split
    // on blanks.
    if (!cls.empty())
      std::snprintf(line, sizeof line, "#%-2u %-35s %s -[%s %s]", static_cast<unsigned>(i - first), image.c_str(),
                    address, cls.c_str(), symbol.c_str());
    else
      std::snprintf(line, sizeof line, "#%-2u %-35s %s %s()", static_cast<unsigned>(i - first), image.c_str(), address,
                    symbol.c_str());
    if (!text.empty()) text += "\n";
    text += line;
  }
  return text;
}

// Frames are listed innermost first, so the frames after the navigation-handler marker are its
// callers. The first method frame after the marker yields the text after "-[" up to the blank, and
// a free-function frame yields its name with "()". With no marker, or no caller after it, the
// result is "INVALID".
std::string ADKCallerFromCallStack(const std::string* text) {
  if (!text) return "";
  // Views into the text: the check runs for every ad request on the main
  // thread, and a copy of each line and field cost more than the walk.
  const std::string_view all(*text);
  std::vector<std::string_view> fields;  // a line's fields that are not empty
  bool markerSeen = false;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    fields.clear();
    for (size_t p = 0; p <= line.size();) {
      size_t blank = line.find(' ', p);
      if (blank == std::string_view::npos) blank = line.size();
      // Runs of blanks, such as the padding after "#0", make no empty fields, so the symbol sits
      // at fields[3].
      if (blank > p) fields.push_back(line.substr(p, blank - p));
      p = blank + 1;
    }
    if (fields.size() < 4) continue;
    const std::string_view symbol = fields[3];
    if (symbol.rfind("-[", 0) == 0 || symbol.rfind("+[", 0) == 0) {
      if (!markerSeen) {
        std::string name(symbol);
        // "-[Class method]" splits at its blank, so the fields are joined back up to the closing
        // ']' before the comparison with the marker.
        if (name.back() != ']')
          for (size_t k = 4; k < fields.size(); ++k) {
            name += ' ';
            name += fields[k];
            if (name.back() == ']') break;
          }
        if (name == kADKNavigationHandlerMarker) markerSeen = true;
      } else {
        // Only the first field is taken, so "-[Cls method]" yields "Cls".
        return std::string(symbol.substr(2));
      }
      continue;
    }
    if (markerSeen && symbol.size() >= 2 && symbol.compare(symbol.size() - 2, 2, "()") == 0) return std::string(symbol);
  }
  return "INVALID";
}

std::string ADKCallerCheckSignal() {
  std::string text = ADKCallStackText();
  return ADKCallerFromCallStack(&text);
}

// Digests

void ADKDigest16(const void* bytes, size_t length, uint8_t out[16]) {
  // crypto::md5 gives a 16-byte digest, so out must hold 16 bytes.
  auto d = crypto::md5(bytes, length);
  std::memcpy(out, d.data(), 16);
}

bool ADKStringDigest16(const String* string, uint8_t* out) {
  if (!string || !out) return false;
  ADKDigest16(string->str().data(), string->str().size(), out);
  return true;
}

// Device identifier

namespace {
std::mutex gIdentityMutex;
std::string gIdentityFolder;
std::unique_ptr<AdvertisingIdentity> gIdentity;

// Built on first use from gIdentityFolder, or from the library's "identity" folder when none was
// set. Callers hold gIdentityMutex.
AdvertisingIdentity& identity() {
  if (!gIdentity)
    gIdentity = std::make_unique<AdvertisingIdentity>(gIdentityFolder.empty() ? Folders::inLibrary("identity")
                                                                              : gIdentityFolder);
  return *gIdentity;
}
}  // namespace

void ADKSetIdentityFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gIdentityMutex);
  gIdentityFolder = folder;
  // Dropping the instance makes the next lookup rebuild it from the new folder.
  gIdentity.reset();
}

std::string ADKAdvertisingIdentifier() {
  std::lock_guard<std::mutex> lock(gIdentityMutex);
  return identity().advertisingIdentifier();
}

bool ADKAdvertisingTrackingEnabled() {
  std::lock_guard<std::mutex> lock(gIdentityMutex);
  return identity().isAdvertisingTrackingEnabled();
}

// "10.3.1" gives 10, 3, 1 and "7.0" gives 7, 0, 0: missing parts become 0, and atoi reads
// non-numeric parts as 0. Null outputs are skipped.
void ADKSplitVersion(const std::string& version, int* major, int* minor, int* bugFix) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  int* outs[3] = {major, minor, bugFix};
  for (size_t i = 0; i < 3; ++i)
    if (outs[i]) *outs[i] = i < parts.size() ? std::atoi(parts[i].c_str()) : 0;
}

ADKGestureIdUtil& ADKGestureIdUtil::sharedInstance() {
  static ADKGestureIdUtil u;
  return u;
}

std::string ADKGestureIdUtil::osVersion() const { return ADKDeviceFacts::current().systemVersion(); }

void ADKGestureIdUtil::getOSMajor(int* major, int* minor, int* bugFix) {
  ADKSplitVersion(ADKDeviceFacts::current().systemVersion(), major, minor, bugFix);
}

bool ADKGestureIdUtil::isOSAtLeastMajor(int major, int minor, int bug) {
  int a, b, c;
  getOSMajor(&a, &b, &c);
  // Compares the major version, then the minor, then the bug fix: 6.1.0 is at least 6.0.0 because
  // the minor versions decide.
  if (a != major) return a > major;
  if (b != minor) return b > minor;
  return c >= bug;
}

std::string ADKGestureIdUtil::deviceIdentifier() {
  if (isOSAtLeastMajor(6, 0, 0)) return ADKAdvertisingIdentifier();
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  // Before 6.0, a stored "adkAppId" is reused when it is present and not empty.
  if (String* s = defaults->stringForKey("adkAppId"); s && !s->str().empty()) return s->str();
  if (!defaults->isRead()) {
    // The stored one may read again: one made now lasts for this run only.
    static const std::string runOnly = AdvertisingIdentity::generateUUID();
    return runOnly;
  }
  // A new UUID is saved and synchronized so that later runs reuse it.
  std::string id = AdvertisingIdentity::generateUUID();
  defaults->setObject(String::string(id), "adkAppId");
  defaults->synchronize();
  return id;
}

// 4 from 6.0 on and 1 before that; ADKDeviceIdSignal chooses the identifier's encoding by this
// value.
int ADKGestureIdUtil::deviceIdentifierType() const { return isOSAtLeastMajor(6, 0, 0) ? 4 : 1; }

bool ADKGestureIdUtil::deviceOptedOut() const {
  // Before 6.0 the device is never reported as opted out.
  return isOSAtLeastMajor(6, 0, 0) ? !ADKAdvertisingTrackingEnabled() : false;
}

namespace {
// Dashes are dropped wherever they occur. Exactly 32 hex digits are needed, and each pair becomes
// one byte.
bool parseUUID(const std::string& text, uint8_t out[16]) {
  std::string hex;
  for (char c : text)
    if (c != '-') hex += c;
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    char* end = nullptr;
    std::string byte = hex.substr(2 * i, 2);
    long v = std::strtol(byte.c_str(), &end, 16);
    if (*end) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}
}  // namespace

void ADKDeviceIdSignal(ADKDeviceIdRecord* out) {
  if (!out) return;
  ADKGestureIdUtil& util = ADKGestureIdUtil::sharedInstance();
  *out = {};
  out->optedOut = util.deviceOptedOut() ? 1 : 0;
  out->type = util.deviceIdentifierType();
  std::string id = util.deviceIdentifier();
  uint8_t bytes[16];
  if (out->type == 0) {
    out->identifier = id;
  } else if (out->type == 4) {
    // A type-4 identifier is sent as its 16 UUID bytes in websafe base 64 without padding, which
    // is 22 characters. Text that does not parse as a UUID leaves the identifier unset.
    if (parseUUID(id, bytes)) out->identifier = ADKWebsafeBase64NoPad(bytes, 16)->str();
  } else if (!id.empty() && ADKStringDigest16(String::string(id), bytes)) {
    out->identifier = ADKWebsafeBase64NoPad(bytes, 16)->str();
  }
}

// The "ms" value: the collected facts as compact JSON, in websafe base 64.

void ADKSignalsSetUp(const std::string& sdkVersion) {
  // Must run before signals are packed; otherwise "v" is sent empty.
  gSdkVersion = sdkVersion;
  ADKGestureInitGestures();
}

namespace {
// Collects every signal under a short key in one dictionary, with "id" and "ctx" added only when
// present. Fails when the JSON is empty or its encoding is longer than maxLength.
bool packSignals(size_t maxLength, const std::string* context, std::string* value) {
  AutoreleasePool pool;
  Dictionary* facts = Dictionary::dictionary();
  facts->setObject(String::string(gSdkVersion), "v");
  ADKAcceleration a;
  ADKGestureCopyAcceleration(&a);
  facts->setObject(Array::arrayWithObjects({Number::numberWithInt(a.x), Number::numberWithInt(a.y),
                                            Number::numberWithInt(a.z), Number::numberWithInt(a.timestamp)}),
                   "acc");
  facts->setObject(Array::arrayWithObjects({Number::numberWithInt(gTouch.tx), Number::numberWithInt(gTouch.ty),
                                            Number::numberWithInt(gTouch.td)}),
                   "tch");
  facts->setObject(Number::numberWithInt(ADKNetworkTypeSignal()), "net");
  facts->setObject(Number::numberWithInt(ADKViewGeometrySignal("ADKBannerView:View:Object")), "geo");
  facts->setObject(String::string(ADKCallerCheckSignal()), "clr");
  ADKDeviceIdRecord id;
  ADKDeviceIdSignal(&id);
  if (id.identifier) facts->setObject(String::string(*id.identifier), "id");
  facts->setObject(Number::numberWithInt(id.type), "idt");
  facts->setObject(Number::numberWithInt(id.optedOut), "oo");
  if (context) facts->setObject(String::string(*context), "ctx");
  String* json = ADKMacros::jsonifyDictionary(facts);
  if (!json || json->str().empty()) return false;
  String* encoded = ADKWebsafeBase64NoPad(reinterpret_cast<const uint8_t*>(json->str().data()), json->str().size());
  if (encoded->str().size() > maxLength) return false;
  *value = encoded->str();
  return true;
}

bool appendSignal(size_t maxLength, const std::string* context, String* out) {
  if (!out) return false;
  std::string value;
  // "ms=" is appended directly to the existing text, so out must already end with its separator.
  // When packing fails, a fixed fallback value takes its place, so the parameter is always
  // present.
  if (packSignals(maxLength, context, &value)) out->setValue(out->str() + "ms=" + value);
  else out->setValue(out->str() + "ms=5");
  return true;
}
}  // namespace

// Request signals are capped at 8192 encoded characters and carry no context.
bool ADKAppendRequestSignalParameter(String* out) { return appendSignal(8192, nullptr, out); }

bool ADKAppendClickSignalParameter(const std::string& context, String* out) {
  // Click signals allow up to 16383 characters and include the click context as "ctx".
  return appendSignal(16383, &context, out);
}

}  // namespace cb
