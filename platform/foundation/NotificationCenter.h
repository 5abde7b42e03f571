// Synchronous notifications: observers are called on the posting thread, in
// the order they were added.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

// The application's life-cycle notifications, posted (object nil) by the
// application layer right after it has told its delegate.
inline constexpr const char* kAppWillResignActiveNotification = "AppWillResignActive";
inline constexpr const char* kAppDidEnterBackgroundNotification = "AppDidEnterBackground";
inline constexpr const char* kAppWillEnterForegroundNotification = "AppWillEnterForeground";
inline constexpr const char* kAppDidBecomeActiveNotification = "AppDidBecomeActive";
inline constexpr const char* kAppWillTerminateNotification = "AppWillTerminate";
inline constexpr const char* kAppDidReceiveMemoryWarningNotification = "AppDidReceiveMemoryWarning";
inline constexpr const char* kAppSignificantTimeChangeNotification = "AppSignificantTimeChange";
inline constexpr const char* kAppDidFinishLaunchingNotification = "AppDidFinishLaunching";

class Notification : public Object {
  CB_OBJECT(Notification)
 public:
  static Notification* notificationWithName(const std::string& name, Object* sender, Dictionary* userInfo = nullptr);
  const std::string& name() const { return name_; }
  Object* object() const { return object_.get(); }
  Dictionary* userInfo() const { return userInfo_.get(); }

 private:
  std::string name_;
  Ref<Object> object_;
  Ref<Dictionary> userInfo_;
};

class NotificationCenter {
 public:
  using Block = std::function<void(Notification*)>;

  static NotificationCenter& defaultCenter();

  // The observer is not retained. An empty name matches every name; a null
  // sender matches every sender. Returns a token for removing block observers.
  uint64_t addObserver(Object* observer, SelObject selector, const std::string& name, Object* sender);
  uint64_t addObserver(const std::string& name, Object* sender, Block block);
  void removeObserver(Object* observer);
  void removeObserver(Object* observer, const std::string& name, Object* sender);
  void removeObserverToken(uint64_t token);

  void postNotification(Notification* n);
  void postNotificationName(const std::string& name, Object* sender, Dictionary* userInfo = nullptr);

  size_t observerCount() const;

 private:
  struct Entry {
    uint64_t token;
    Object* observer;  // not retained
    SelObject selector;
    Block block;
    std::string name;
    Object* sender;  // compared by identity only
    bool removed = false;
  };
  mutable std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
  uint64_t nextToken_ = 1;
};

}  // namespace cb
