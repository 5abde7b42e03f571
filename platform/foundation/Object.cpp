#include "platform/foundation/Object.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace cb {

std::string Object::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%s: %p>", className(), static_cast<const void*>(this));
  return buf;
}

// ---- autorelease pools ----------------------------------------------------

struct AutoreleasePool::Impl {
  std::vector<Object*> objects;
};

namespace {

struct PoolStack {
  std::vector<AutoreleasePool*> pools;
  // Catches objects autoreleased on a thread with no pool of its own; drained
  // when the thread ends so nothing leaks.
  AutoreleasePool* fallback = nullptr;

  ~PoolStack() {
    if (fallback) {
      AutoreleasePool* f = fallback;
      fallback = nullptr;
      delete f;
    }
  }
};

thread_local PoolStack tPools;

}  // namespace

AutoreleasePool::AutoreleasePool() : impl_(new Impl) { tPools.pools.push_back(this); }

AutoreleasePool::~AutoreleasePool() {
  drain();
  auto& pools = tPools.pools;
  // Pools nest strictly; tolerate out-of-order destruction by removing this one.
  for (auto it = pools.rbegin(); it != pools.rend(); ++it) {
    if (*it == this) {
      pools.erase(std::next(it).base());
      break;
    }
  }
  delete impl_;
}

void AutoreleasePool::drain() {
  // Releasing may autorelease more objects into this pool; keep going until empty.
  while (!impl_->objects.empty()) {
    std::vector<Object*> batch;
    batch.swap(impl_->objects);
    for (Object* o : batch) o->release();
  }
}

size_t AutoreleasePool::pendingCount() const { return impl_->objects.size(); }

void AutoreleasePool::addObject(Object* obj) {
  auto& st = tPools;
  if (st.pools.empty()) {
    if (!st.fallback) st.fallback = new AutoreleasePool();  // pushes itself
    else st.pools.push_back(st.fallback);
  }
  st.pools.back()->impl_->objects.push_back(obj);
}

void AutoreleasePool::drainCurrent() {
  auto& st = tPools;
  if (!st.pools.empty()) st.pools.back()->drain();
}

Object* Object::autorelease() {
  AutoreleasePool::addObject(this);
  return this;
}

// ---- class registry -------------------------------------------------------

namespace {
std::mutex gRegistryMutex;
std::map<std::string, ClassRegistry::Factory>& registry() {
  static std::map<std::string, ClassRegistry::Factory> r;
  return r;
}
}  // namespace

void ClassRegistry::add(const char* name, Factory factory) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  registry()[name] = factory;
}

ClassRegistry::Factory ClassRegistry::find(const std::string& name) {
  registerFoundationClasses();
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace cb
