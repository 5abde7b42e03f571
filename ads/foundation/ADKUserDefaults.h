// The SDK's user defaults: one small key/value store per process, kept as a
// property list in the data folder ("ADKUserDefaults.plist" in the library
// folder). Every ADKUserDefaults object is a view of the same store.
#pragma once

#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

// Life-cycle notification names the SDK observes on the default centre.
inline constexpr const char* kADKAppWillResignActiveNotification = "AppWillResignActive";
inline constexpr const char* kADKAppDidEnterBackgroundNotification = "AppDidEnterBackground";
inline constexpr const char* kADKAppWillEnterForegroundNotification = "AppWillEnterForeground";
inline constexpr const char* kADKAppDidBecomeActiveNotification = "AppDidBecomeActive";
inline constexpr const char* kADKAppWillTerminateNotification = "AppWillTerminate";
inline constexpr const char* kADKAppDidFinishLaunchingNotification = "AppDidFinishLaunching";

class ADKUserDefaults : public Object {
  CB_OBJECT(ADKUserDefaults)
 public:
  static ADKUserDefaults* standardUserDefaults();

  Object* objectForKey(const std::string& key) const;
  String* stringForKey(const std::string& key) const;     // nullptr unless a string
  void setObject(Object* value, const std::string& key);  // nullptr removes
  void removeObjectForKey(const std::string& key) { setObject(nullptr, key); }
  // Writes the store to its file now.
  bool synchronize();
  // False while the file is there but could not be read: what it holds is
  // unknown, so nothing may be made from a key's absence.
  bool isRead() const;

  // Forgets what is in memory: the next read loads the file again, as a new
  // process would (tests simulate a restart with it).
  static void resetStandardUserDefaults();
  // Where the store lives; empty: the library folder's default.
  static void setStorePath(const std::string& path);
  static std::string storePath();
  // Removes what a killed write of the store's file left. The store loads
  // only once an ad is asked for, so the game calls this at every start.
  static void removeKilledWrites();
};

}  // namespace cb
