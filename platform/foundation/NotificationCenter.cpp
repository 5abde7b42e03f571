#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace cb {

Notification* Notification::notificationWithName(const std::string& name, Object* sender, Dictionary* userInfo) {
  return createAutoreleased<Notification>([&](Notification* n) {
    n->name_ = name;
    n->object_ = sender;
    n->userInfo_ = userInfo;
    return true;
  });
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers held by static objects (the shared audio
  // manager) leave it while the process exits, in any order.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

uint64_t NotificationCenter::addObserver(Object* observer, SelObject selector, const std::string& name,
                                         Object* sender) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!observer || !selector) return 0;
  entries_.push_back({nextToken_, observer, selector, nullptr, name, sender});
  return nextToken_++;
}

uint64_t NotificationCenter::addObserver(const std::string& name, Object* sender, Block block) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!block) return 0;
  entries_.push_back({nextToken_, nullptr, nullptr, std::move(block), name, sender});
  return nextToken_++;
}

void NotificationCenter::removeObserver(Object* observer) { removeObserver(observer, "", nullptr); }

void NotificationCenter::removeObserver(Object* observer, const std::string& name, Object* sender) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& e : entries_) {
    if (e.observer == observer && observer && (name.empty() || e.name == name) && (!sender || e.sender == sender))
      e.removed = true;
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.removed; }),
                 entries_.end());
}

void NotificationCenter::removeObserverToken(uint64_t token) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                 entries_.end());
}

void NotificationCenter::postNotification(Notification* n) {
  if (!n) return;
  Ref<Notification> keep(n);
  // Observers may add or remove observers while being called: work from a
  // snapshot of the matching tokens and re-check each before calling it.
  std::vector<uint64_t> matching;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& e : entries_)
      if ((e.name.empty() || e.name == n->name()) && (!e.sender || e.sender == n->object()))
        matching.push_back(e.token);
  }
  for (uint64_t token : matching) {
    Ref<Object> observer;
    SelObject sel;
    Block block;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
      if (it == entries_.end()) continue;
      // Kept alive for the call, taken under the lock: an observer destroyed
      // on another thread cannot finish leaving (removeObserver) meanwhile.
      // One already being destroyed (even one that posts from its destructor
      // before leaving) is neither called nor revived.
      if (it->observer) {
        if (!it->observer->tryRetain()) continue;
        observer = adopt(it->observer);
      }
      sel = it->selector;
      block = it->block;
    }
    if (observer) {
      sel(observer.get(), n);
    } else if (block) {
      block(n);
    }
  }
}

void NotificationCenter::postNotificationName(const std::string& name, Object* sender, Dictionary* userInfo) {
  postNotification(Notification::notificationWithName(name, sender, userInfo));
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace cb
