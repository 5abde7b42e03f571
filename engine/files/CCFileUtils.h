// Turns the game's plain resource names into the path of the best variant in
// the resource bundle for the running device ("a.png" -> "a-hd.png" on a
// retina phone), remembers the answers, and strips device suffixes again.
//
// Used by the director's thread and the texture loader's thread: the caches
// and the settings are guarded by one mutex.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

// Which device suffix a file was found with.
enum ccResolutionType : int {
  kCCResolutionUnknown = 0,
  kCCResolutioniPhone = 1,  // no suffix
  kCCResolutioniPhoneRetinaDisplay = 2,
  kCCResolutioniPad = 3,
  kCCResolutioniPadRetinaDisplay = 4,
};

// Results of runningDevice.
enum : int {
  kCCDeviceiPhone = 0,
  kCCDeviceiPhoneRetinaDisplay = 1,
  kCCDeviceiPad = 2,
  kCCDeviceiPadRetinaDisplay = 3,
};

// Phone or tablet; a setting the application makes at start-up.
enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

class CCCacheValue : public Object {
  CB_OBJECT(CCCacheValue)
 public:
  bool initWithFullPath(const std::string& fullpath, ccResolutionType resolutionType);

  const std::string& fullpath() const { return fullpath_; }
  void setFullpath(const std::string& p) { fullpath_ = p; }
  ccResolutionType resolutionType() const { return resolutionType_; }
  void setResolutionType(ccResolutionType t) { resolutionType_ = t; }

 private:
  std::string fullpath_;
  ccResolutionType resolutionType_ = kCCResolutionUnknown;
};

class CCFileUtils : public Object {
  CB_OBJECT(CCFileUtils)
 public:
  static CCFileUtils* sharedFileUtils();
  bool init() override;

  // The device kind; retina means a content scale factor of 2.
  static void setUserInterfaceIdiom(UserInterfaceIdiom idiom);
  static UserInterfaceIdiom userInterfaceIdiom();
  int runningDevice() const;

  // The full path of the best variant, or the relative path itself when no
  // file matches (resolution type 1 then).
  std::string fullPathFromRelativePath(const std::string& relPath, ccResolutionType* resolutionType);
  std::string fullPathFromRelativePath(const std::string& relPath);

  // The path with the suffix applied, when that file exists.
  std::optional<std::string> getPath(const std::string& path, const std::string& suffix) const;
  std::string unresolvedPath(const std::string& relPath) const;
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                             const std::string& directory) const;

  // nullopt when the last path component does not contain the suffix.
  std::optional<std::string> removeSuffix(const std::string& suffix, const std::string& path) const;
  std::string removeSuffixFromFile(const std::string& path);
  // The same name as the remembered string itself: looked up again and again
  // (every frame change of a sheet sprite), it is shared rather than copied.
  Ref<String> removeSuffixFromFileShared(const std::string& path);

  bool fileExistsAtPath(const std::string& path, const std::string& suffix) const;
  bool iPhoneRetinaDisplayFileExistsAtPath(const std::string& path) const;
  bool iPadFileExistsAtPath(const std::string& path) const;
  bool iPadRetinaDisplayFileExistsAtPath(const std::string& path) const;

  void purgeCachedEntries();

  ResourceBundle* bundle() const;
  void setBundle(ResourceBundle* bundle);
  bool enableFallbackSuffixes() const;
  void setEnableFallbackSuffixes(bool enable);
  std::string iPhoneRetinaDisplaySuffix() const;
  void setiPhoneRetinaDisplaySuffix(const std::string& suffix);
  // Older name, on the shared file utilities.
  static void setRetinaDisplaySuffix(const std::string& suffix) { sharedFileUtils()->setiPhoneRetinaDisplaySuffix(suffix); }
  std::string iPadSuffix() const;
  void setiPadSuffix(const std::string& suffix);
  std::string iPadRetinaDisplaySuffix() const;
  void setiPadRetinaDisplaySuffix(const std::string& suffix);

 private:
  struct Settings {
    bool fallback;
    std::string hd, ipad, ipadhd;
  };
  Settings settings() const;

  mutable std::mutex mutex_;
  Ref<ResourceBundle> bundle_;
  Ref<Dictionary> fullPathCache_;
  Ref<Dictionary> removeSuffixCache_;
  bool enableFallbackSuffixes_ = false;
  std::string iPhoneRetinaDisplaySuffix_;
  std::string iPadSuffix_;
  std::string iPadRetinaDisplaySuffix_;
};

}  // namespace cb
