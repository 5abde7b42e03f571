/*
 * Turns resource names into full paths, preferring a device-specific variant of each file, with a
 * suffix such as "-hd" inserted before the extension, chosen from the interface idiom and content
 * scale factor. fullPathFromRelativePath tries the device's suffix, lower ones only when fallback
 * is on, then the plain name; getPath builds each candidate and checks it on disk when absolute or
 * in the resource bundle otherwise. removeSuffixFromFile does the reverse, stripping the device's
 * suffix. Both answers are cached by the name given; caches, bundle and suffixes share mutex_, and
 * lookups copy what they need under it and search without it.
 */
#include "engine/files/CCFileUtils.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "engine/base/CCGlobals.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// Process-wide and shared by every instance, so it is atomic rather than guarded by mutex_.
std::atomic<UserInterfaceIdiom> gIdiom{UserInterfaceIdiom::Phone};

using path::appendingPathComponent;
using path::appendingPathExtension;
using path::deletingLastPathComponent;
using path::deletingPathExtension;
using path::lastPathComponent;
using path::pathExtension;

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

bool CCCacheValue::initWithFullPath(const std::string& fullpath, ccResolutionType resolutionType) {
  fullpath_ = fullpath;
  resolutionType_ = resolutionType;
  return true;
}

CCFileUtils* CCFileUtils::sharedFileUtils() {
  // Built once on first call, the language guarding the static's initialisation; the reference
  // taken by adopt is detached into the static pointer and kept for the program's life.
  static CCFileUtils* shared = [] {
    Ref<CCFileUtils> u = adopt(new CCFileUtils());
    u->init();
    return u.detach();
  }();
  return shared;
}

bool CCFileUtils::init() {
  bundle_ = ResourceBundle::mainBundle();
  fullPathCache_ = Dictionary::dictionary();
  removeSuffixCache_ = Dictionary::dictionary();
  enableFallbackSuffixes_ = false;
  iPhoneRetinaDisplaySuffix_ = "-hd";
  iPadSuffix_ = "-ipad";
  iPadRetinaDisplaySuffix_ = "-ipadhd";
  return true;
}

void CCFileUtils::setUserInterfaceIdiom(UserInterfaceIdiom idiom) { gIdiom.store(idiom); }
UserInterfaceIdiom CCFileUtils::userInterfaceIdiom() { return gIdiom.load(); }

int CCFileUtils::runningDevice() const {
  // Only a factor of exactly 2 counts as retina; 1 or 3 pick the non-retina device.
  bool retina = CC_CONTENT_SCALE_FACTOR() == 2.0f;
  if (userInterfaceIdiom() == UserInterfaceIdiom::Pad) return retina ? kCCDeviceiPadRetinaDisplay : kCCDeviceiPad;
  return retina ? kCCDeviceiPhoneRetinaDisplay : kCCDeviceiPhone;
}

// One copy under the lock, so a lookup sees the suffixes and fallback flag from the same moment
// even while setters run.
CCFileUtils::Settings CCFileUtils::settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Settings{enableFallbackSuffixes_, iPhoneRetinaDisplaySuffix_, iPadSuffix_, iPadRetinaDisplaySuffix_};
}

std::optional<std::string> CCFileUtils::pathForResource(const std::string& name, const std::string& type,
                                                        const std::string& directory) const {
  Ref<ResourceBundle> b;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    b = bundle_;  // held across the lookup: another thread may replace it
  }
  if (!b) return std::nullopt;
  return b->pathForResource(name, type, directory);
}

// With suffix "-hd", "img/tex.png" becomes "img/tex-hd.png"; a last component already containing
// the suffix anywhere is left as it is. An absolute candidate is checked on disk, a relative one
// looked up in the bundle by file name within the original path's directory.
std::optional<std::string> CCFileUtils::getPath(const std::string& path, const std::string& suffix) const {
  std::string candidate = path;
  if (!suffix.empty()) {
    std::string base = deletingPathExtension(path);
    std::string name = lastPathComponent(base);
    if (name.find(suffix) == std::string::npos) {
      std::string ext = pathExtension(path);
      // A compressed file keeps its inner extension: tex.pvr.ccz -> tex-hd.pvr.ccz.
      if (ext == "ccz" || ext == "gz") {
        std::string inner = pathExtension(base);
        if (!inner.empty()) {
          ext = inner + "." + ext;
          base = deletingPathExtension(base);
        }
      }
      candidate = appendingPathExtension(base + suffix, ext);
    }
  }
  if (!path.empty() && path.front() == '/') {
    if (fileExists(candidate)) return candidate;
    return std::nullopt;
  }
  return pathForResource(lastPathComponent(candidate), std::string(), deletingLastPathComponent(path));
}

// Empty and absolute names come back unchanged; otherwise the bundle's placement of the name, or
// an empty string when there is no bundle or it refuses the name.
std::string CCFileUtils::unresolvedPath(const std::string& relPath) const {
  if (relPath.empty() || relPath.front() == '/') return relPath;
  Ref<ResourceBundle> b;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    b = bundle_;
  }
  std::optional<std::string> inBundle = b ? b->pathInBundle(relPath) : std::nullopt;
  return inBundle ? *inBundle : std::string();
}

std::string CCFileUtils::fullPathFromRelativePath(const std::string& relPath) {
  return fullPathFromRelativePath(relPath, nullptr);
}

// The lock is dropped while searching, so two threads missing on the same name may both search;
// the later store replaces the earlier.
std::string CCFileUtils::fullPathFromRelativePath(const std::string& relPath, ccResolutionType* resolutionType) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* cached = fullPathCache_->get<CCCacheValue>(relPath)) {
      if (resolutionType) *resolutionType = cached->resolutionType();
      return cached->fullpath();
    }
  }

  Settings s = settings();
  std::optional<std::string> found;
  ccResolutionType type = kCCResolutioniPhone;
  int device = runningDevice();

  // iPad retina with fallback off and no "-ipadhd" file: device stays unchanged, the iPad and hd
  // steps are skipped, and the plain name is tried as kCCResolutioniPhone. With fallback on, the
  // same miss moves on to "-ipad", then "-hd".
  if (device == kCCDeviceiPadRetinaDisplay) {
    found = getPath(relPath, s.ipadhd);
    type = kCCResolutioniPadRetinaDisplay;
    if (!found && s.fallback) device = kCCDeviceiPad;
  }
  if (!found && device == kCCDeviceiPad) {
    found = getPath(relPath, s.ipad);
    type = kCCResolutioniPad;
    if (!found && s.fallback) device = kCCDeviceiPhoneRetinaDisplay;
  }
  if (!found && device == kCCDeviceiPhoneRetinaDisplay) {
    found = getPath(relPath, s.hd);
    type = kCCResolutioniPhoneRetinaDisplay;
  }
  // type always names the last step tried, so a name found nowhere is cached as
  // kCCResolutioniPhone.
  if (!found) {
    found = getPath(relPath, std::string());
    type = kCCResolutioniPhone;
  }

  // A name found nowhere comes back as the place it would have in the bundle,
  // never as itself: opened, a relative name would be looked up in the
  // current directory. One the bundle refuses (it climbs out) stays refused.
  std::string full = found ? *found : unresolvedPath(relPath);
  // Misses are cached too, so a file added later is not seen until purgeCachedEntries.
  Ref<CCCacheValue> value = adopt(new CCCacheValue());
  value->initWithFullPath(full, type);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fullPathCache_->setObject(value.get(), relPath);
  }
  if (resolutionType) *resolutionType = type;
  return full;
}

// An empty suffix returns the path unchanged; a name lacking the suffix gives nullopt so the
// caller can try the next. Every occurrence in the last component is removed and the directory
// kept: with "-hd", "a/b-hd-hd.png" becomes "a/b.png".
std::optional<std::string> CCFileUtils::removeSuffix(const std::string& suffix, const std::string& path) const {
  if (suffix.empty()) return path;
  std::string name = lastPathComponent(path);
  if (name.find(suffix) == std::string::npos) return std::nullopt;
  std::string stripped;
  for (size_t i = 0; i < name.size();) {
    if (name.compare(i, suffix.size(), suffix) == 0) {
      i += suffix.size();
    } else {
      stripped += name[i++];
    }
  }
  return appendingPathComponent(deletingLastPathComponent(path), stripped);
}

std::string CCFileUtils::removeSuffixFromFile(const std::string& path) {
  return removeSuffixFromFileShared(path)->str();
}

// A cached String is handed out through a new reference rather than copied.
Ref<String> CCFileUtils::removeSuffixFromFileShared(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* cached = removeSuffixCache_->get<String>(path)) return Ref<String>(cached);
  }

  Settings s = settings();
  std::optional<std::string> stripped;
  // Same suffix order as fullPathFromRelativePath; a non-retina phone strips nothing, and a path
  // with none of the tried suffixes comes back, and is cached, unchanged.
  switch (runningDevice()) {
    case kCCDeviceiPadRetinaDisplay:
      stripped = removeSuffix(s.ipadhd, path);
      if (!stripped && s.fallback) stripped = removeSuffix(s.ipad, path);
      if (!stripped && s.fallback) stripped = removeSuffix(s.hd, path);
      break;
    case kCCDeviceiPad:
      stripped = removeSuffix(s.ipad, path);
      if (!stripped && s.fallback) stripped = removeSuffix(s.hd, path);
      break;
    case kCCDeviceiPhoneRetinaDisplay:
      stripped = removeSuffix(s.hd, path);
      break;
    default:
      break;
  }

  Ref<String> result(String::string(stripped ? *stripped : path));
  std::lock_guard<std::mutex> lock(mutex_);
  removeSuffixCache_->setObject(result.get(), path);
  return result;
}

// A relative path is first replaced by its bundle location when the plain file is there, and the
// suffix is inserted into that; the answer is whether the suffixed variant exists, not the plain
// file.
bool CCFileUtils::fileExistsAtPath(const std::string& path, const std::string& suffix) const {
  std::string resolved = path;
  if (!path.empty() && path.front() != '/') {
    if (auto inBundle = pathForResource(lastPathComponent(path), std::string(), deletingLastPathComponent(path)))
      resolved = *inBundle;
  }
  return getPath(resolved, suffix).has_value();
}

bool CCFileUtils::iPhoneRetinaDisplayFileExistsAtPath(const std::string& path) const {
  return fileExistsAtPath(path, iPhoneRetinaDisplaySuffix());
}

bool CCFileUtils::iPadFileExistsAtPath(const std::string& path) const { return fileExistsAtPath(path, iPadSuffix()); }

bool CCFileUtils::iPadRetinaDisplayFileExistsAtPath(const std::string& path) const {
  return fileExistsAtPath(path, iPadRetinaDisplaySuffix());
}

// Needed after setBundle, setUserInterfaceIdiom, setEnableFallbackSuffixes or a suffix setter:
// both caches are keyed by the name alone, so answers worked out under old settings keep being
// returned until this runs.
void CCFileUtils::purgeCachedEntries() {
  std::lock_guard<std::mutex> lock(mutex_);
  fullPathCache_->removeAllObjects();
  removeSuffixCache_->removeAllObjects();
}

ResourceBundle* CCFileUtils::bundle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bundle_.get();
}

void CCFileUtils::setBundle(ResourceBundle* bundle) {
  std::lock_guard<std::mutex> lock(mutex_);
  bundle_ = bundle;
}

bool CCFileUtils::enableFallbackSuffixes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enableFallbackSuffixes_;
}

void CCFileUtils::setEnableFallbackSuffixes(bool enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  enableFallbackSuffixes_ = enable;
}

// Each getter copies the whole Settings under the lock and keeps one field.
std::string CCFileUtils::iPhoneRetinaDisplaySuffix() const { return settings().hd; }
std::string CCFileUtils::iPadSuffix() const { return settings().ipad; }
std::string CCFileUtils::iPadRetinaDisplaySuffix() const { return settings().ipadhd; }

void CCFileUtils::setiPhoneRetinaDisplaySuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> lock(mutex_);
  iPhoneRetinaDisplaySuffix_ = suffix;
}

void CCFileUtils::setiPadSuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> lock(mutex_);
  iPadSuffix_ = suffix;
}

void CCFileUtils::setiPadRetinaDisplaySuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> lock(mutex_);
  iPadRetinaDisplaySuffix_ = suffix;
}

}  // namespace cb
