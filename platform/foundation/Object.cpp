#include "platform/foundation/Object.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/Contract.h"

namespace cb {

// ---- weak references ------------------------------------------------------

Object* detail::WeakCell::retainObject() {
  std::lock_guard<std::mutex> lock(mutex_);
  return obj_ && obj_->tryRetain() ? obj_ : nullptr;
}

Object* detail::WeakCell::object() {
  std::lock_guard<std::mutex> lock(mutex_);
  return obj_ && obj_->retainCount() != 0 ? obj_ : nullptr;
}

void detail::WeakCell::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  obj_ = nullptr;
}

detail::WeakCell* Object::retainWeakCell() {
  detail::WeakCell* cell = weakCell_.load(std::memory_order_acquire);
  if (!cell) {
    auto* made = new detail::WeakCell(this);
    if (weakCell_.compare_exchange_strong(cell, made, std::memory_order_acq_rel)) cell = made;
    else delete made;  // another thread made it first
  }
  return cell->retain();
}

Object::~Object() {
  // Waits for any lock() in progress on another thread: it sees a count of
  // zero and gives up, and no later one reaches this object.
  if (detail::WeakCell* cell = weakCell_.load(std::memory_order_acquire)) {
    cell->clear();
    cell->release();
  }
}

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

// The room a drained pool keeps for the objects of its next fill.
constexpr size_t kKeptPoolCapacity = 4096;

struct PoolStack {
  std::vector<AutoreleasePool*> pools;
  // Objects autoreleased while the thread has no pool open. Kept apart from
  // the stack, so that a pool opened later is the outermost one and its
  // drains never leave these behind; they go at the thread's own drain with
  // no pool open, or when the thread ends, so nothing leaks.
  std::vector<Object*> withoutPool;
  bool ended = false;

  void drainWithoutPool() {
    // Releasing may autorelease more; keep going until empty.
    while (!withoutPool.empty()) {
      std::vector<Object*> batch;
      batch.swap(withoutPool);
      for (Object* o : batch) o->release();
    }
  }
  ~PoolStack() {
    drainWithoutPool();
    ended = true;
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
  std::vector<Object*> batch;
  while (!impl_->objects.empty()) {
    batch.swap(impl_->objects);
    for (Object* o : batch) o->release();
    batch.clear();
  }
  // A pool drained every frame fills again at once: keep a frame's worth of
  // room so that steady frames do not grow it anew.
  if (batch.capacity() > impl_->objects.capacity() && batch.capacity() <= kKeptPoolCapacity) {
    batch.swap(impl_->objects);
  }
}

size_t AutoreleasePool::pendingCount() const { return impl_->objects.size(); }

void AutoreleasePool::addObject(Object* obj) {
  auto& st = tPools;
  if (!st.pools.empty()) {
    st.pools.back()->impl_->objects.push_back(obj);
  } else if (st.ended) {
    obj->release();  // autoreleased by a destructor after the thread's last drain
  } else {
    st.withoutPool.push_back(obj);
  }
}

void AutoreleasePool::drainCurrent() {
  auto& st = tPools;
  if (!st.pools.empty()) st.pools.back()->drain();
  else st.drainWithoutPool();
}

size_t AutoreleasePool::pendingWithoutPool() { return tPools.withoutPool.size(); }

Object* Object::autorelease() {
  AutoreleasePool::addObject(this);
  return this;
}

// ---- contracts ------------------------------------------------------------

void detail::contractBroken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
  std::abort();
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
