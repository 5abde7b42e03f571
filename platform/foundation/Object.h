// The reference-counted object model every subsystem builds on.
//
// Objects start with a count of one (the creator's reference). Factories hand
// out autoreleased objects; fields that own an object hold it through Ref<T>;
// raw pointers never own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Contract.h"

namespace cb {

class Object;
class Coder;

namespace detail {
// What weak references share with their object: the object's address while
// it lives. Made on the first weak reference; the object clears it when it
// is destroyed, under the lock that lock() takes, so a weak reference never
// reaches freed memory.
class WeakCell {
 public:
  explicit WeakCell(Object* obj) : obj_(obj) {}
  WeakCell* retain() {
    count_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  void release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // A new reference to the object, or nullptr once its count reached zero.
  Object* retainObject();
  // The object while its count is above zero.
  Object* object();
  void clear();

 private:
  std::mutex mutex_;
  Object* obj_;
  std::atomic<uint32_t> count_{1};  // the object's own, then one per weak reference
};
}  // namespace detail

// Class identity for descriptions, archives and class-by-name lookups. Every
// subclass declares it: Self then names the class itself, which factories and
// the class registry check at compile time (a subclass without it would pass
// for its parent).
#define CB_OBJECT(Name)                                                        \
 public:                                                                       \
  using Self = Name;                                                           \
  static constexpr const char* kClassName = #Name;                             \
  const char* className() const override { return #Name; }                     \
                                                                               \
 private:

// True when T declares its own identity (CB_OBJECT).
template <class T>
inline constexpr bool declaresObjectIdentity = std::is_same_v<typename T::Self, T>;

class Object {
 public:
  using Self = Object;
  static constexpr const char* kClassName = "Object";

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Object* retain() {
    refCount_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  void release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // Takes a reference unless the count already reached zero (the object is
  // being destroyed); for holders of unretained pointers that learn of the
  // destruction under their own lock.
  bool tryRetain() {
    uint32_t n = refCount_.load(std::memory_order_relaxed);
    while (n != 0 && !refCount_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
    }
    return n != 0;
  }
  // Hands the caller's reference to the innermost autorelease pool of this thread.
  Object* autorelease();
  // The cell weak references to this object share (+1 for the caller).
  detail::WeakCell* retainWeakCell();
  uint32_t retainCount() const { return refCount_.load(std::memory_order_relaxed); }

  // Second construction phase; subclasses add their own init overloads.
  virtual bool init() { return true; }

  virtual const char* className() const { return kClassName; }
  virtual std::string description() const;
  virtual bool isEqual(const Object* other) const { return this == other; }
  virtual size_t hash() const { return std::hash<const void*>()(this); }
  // A new object (+1) equal to this one, or nullptr when the class cannot copy.
  [[nodiscard]] virtual Object* copy() const { return nullptr; }
  // A mutable copy (+1); defaults to copy().
  [[nodiscard]] virtual Object* mutableCopy() const { return copy(); }

  // Keyed archiving: classes that archive override both and register by name.
  virtual bool supportsCoding() const { return false; }
  virtual void encodeWithCoder(Coder&) const {}
  virtual bool initWithCoder(Coder&) { return false; }

  template <class T>
  bool isKindOf() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

 protected:
  virtual ~Object();

 private:
  std::atomic<uint32_t> refCount_{1};
  std::atomic<detail::WeakCell*> weakCell_{nullptr};
};

// Strong reference. Ref(p) takes a new reference; adopt(p) takes over a
// reference the caller already holds (the +1 of `new` or `copy`). Taking a
// reference from a raw pointer is spelled out (`Ref<T> r(p)`), so that
// `Ref<T> r = new T()` cannot compile and leak.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  ~Ref() { reset(); }

  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }

  Ref& operator=(const Ref& o) {
    Ref(o).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).swap(*this);
    return *this;
  }
  Ref& operator=(T* p) {
    Ref(p).swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  void reset() {
    T* old = p_;
    p_ = nullptr;
    if (old) old->release();
  }
  // Gives up ownership without releasing: the caller now holds the +1.
  T* detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T>
Ref<T> adopt(T* p) {
  return Ref<T>::adopt(p);
}

// Zeroing weak reference: it does not keep the object alive and reads null
// from the moment the object's count reaches zero (its destructor included).
// For callbacks, timers and back-pointers that may outlive their object.
// lock() is safe on any thread; get() only where nothing else can release
// the object before the caller is done with the pointer (its own thread).
// T may also be an interface (a delegate protocol) whose implementers are
// Objects: the reference follows the object behind it; lock() is then not
// offered, as the interface cannot be retained.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(std::nullptr_t) {}
  WeakRef(T* p) : p_(p), cell_(cellOf(p)) {}
  WeakRef(const Ref<T>& r) : WeakRef(r.get()) {}
  WeakRef(const WeakRef& o) : p_(o.p_), cell_(o.cell_ ? o.cell_->retain() : nullptr) {}
  WeakRef(WeakRef&& o) noexcept : p_(o.p_), cell_(o.cell_) {
    o.p_ = nullptr;
    o.cell_ = nullptr;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakRef(const WeakRef<U>& o) : p_(o.p_), cell_(o.cell_ ? o.cell_->retain() : nullptr) {}
  ~WeakRef() { reset(); }

  WeakRef& operator=(WeakRef o) noexcept {
    std::swap(p_, o.p_);
    std::swap(cell_, o.cell_);
    return *this;
  }
  WeakRef& operator=(T* p) { return *this = WeakRef(p); }
  WeakRef& operator=(const Ref<T>& r) { return *this = WeakRef(r.get()); }
  WeakRef& operator=(std::nullptr_t) {
    reset();
    return *this;
  }

  void reset() {
    if (cell_) cell_->release();
    p_ = nullptr;
    cell_ = nullptr;
  }

  // A strong reference to the object, or null once it is gone.
  Ref<T> lock() const { return cell_ && cell_->retainObject() ? Ref<T>::adopt(p_) : Ref<T>(); }
  T* get() const { return cell_ && cell_->object() ? p_ : nullptr; }
  // True once the object is gone (or never was).
  bool expired() const { return get() == nullptr; }
  // Names the object it was made for, alive or not (for comparisons only).
  bool refersTo(const T* p) const { return p != nullptr && p == p_; }

 private:
  template <class U>
  friend class WeakRef;
  static detail::WeakCell* cellOf(T* p) {
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<Object, T>) {
      return p->retainWeakCell();
    } else {
      static_assert(std::is_polymorphic_v<T>, "a weak reference needs an Object, or an interface one implements");
      Object* object = dynamic_cast<Object*>(p);
      // Something that is no Object cannot say when it goes: it reads null at once.
      if (!CB_CONTRACT(object, "a weak reference to an interface whose implementer is not an Object")) return nullptr;
      return object->retainWeakCell();
    }
  }
  T* p_ = nullptr;
  detail::WeakCell* cell_ = nullptr;
};

// Builds a T, runs its init step and returns it autoreleased, or nullptr when
// init fails.  `initStep` receives the fresh object.
template <class T, class F>
T* createAutoreleased(F&& initStep) {
  static_assert(declaresObjectIdentity<T>, "the class lacks CB_OBJECT");
  Ref<T> obj = adopt(new T());
  if (!initStep(obj.get())) return nullptr;
  return static_cast<T*>(obj.detach()->autorelease());
}

template <class T>
T* createAutoreleased() {
  return createAutoreleased<T>([](T* o) { return o->init(); });
}

template <class T>
T* autoreleased(T* retainedObject) {
  return retainedObject ? static_cast<T*>(retainedObject->autorelease()) : nullptr;
}

// Per-thread stack of pools. Constructing one pushes, destroying it drains and pops.
class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  // Releases everything in this pool now (objects autoreleased while draining
  // land in the same pool and are released too).
  void drain();
  size_t pendingCount() const;

  static void addObject(Object* obj);
  // Drains the innermost pool of the calling thread; on a thread with no pool
  // open, the objects autoreleased there so far.
  static void drainCurrent();
  // Objects autoreleased on the calling thread while it had no pool open and
  // not yet released.
  static size_t pendingWithoutPool();

 private:
  struct Impl;
  Impl* impl_;
};

// A selector: a typed member-function pointer plus its name. Two selectors
// are equal when they call the same member.
template <class Sig>
class Sel;

template <class R, class... A>
class Sel<R(A...)> {
 public:
  using Fn = R (Object::*)(A...);

  Sel() = default;
  Sel(std::nullptr_t) {}
  template <class T>
  Sel(R (T::*m)(A...), const char* name) : fn_(static_cast<Fn>(m)), name_(name) {}

  R operator()(Object* target, A... args) const { return (target->*fn_)(std::forward<A>(args)...); }

  explicit operator bool() const { return fn_ != nullptr; }
  bool operator==(const Sel& o) const { return fn_ == o.fn_; }
  bool operator!=(const Sel& o) const { return !(*this == o); }
  const char* name() const { return name_ ? name_ : "(null)"; }

 private:
  Fn fn_ = nullptr;
  const char* name_ = nullptr;
};

using SelVoid = Sel<void()>;
using SelObject = Sel<void(Object*)>;
using SelFloat = Sel<void(float)>;
using SelCompare = Sel<int(Object*)>;  // 1 = receiver orders after the argument

#define CB_SEL(Class, method) ::cb::makeSel(&Class::method, #method)

template <class T, class R, class... A>
Sel<R(A...)> makeSel(R (T::*m)(A...), const char* name) {
  return Sel<R(A...)>(m, name);
}

// Class-by-name: only registered classes can be made from a name, so names
// read from files or servers can reach nothing else.
class ClassRegistry {
 public:
  // Makes a new (+1), not yet initialised object: the caller adopts it.
  class Factory {
   public:
    using Fn = Object* (*)();
    constexpr Factory(std::nullptr_t = nullptr) {}
    constexpr Factory(Fn fn) : fn_(fn) {}
    [[nodiscard]] Object* operator()() const { return fn_(); }
    explicit operator bool() const { return fn_ != nullptr; }
    bool operator==(const Factory& o) const { return fn_ == o.fn_; }
    bool operator==(std::nullptr_t) const { return fn_ == nullptr; }

   private:
    Fn fn_ = nullptr;
  };

  static void add(const char* name, Factory factory);
  // nullptr for an unknown name.
  static Factory find(const std::string& name);
  static bool contains(const std::string& name) { return find(name) != nullptr; }

  template <class T>
  static void add() {
    static_assert(declaresObjectIdentity<T>, "the class lacks CB_OBJECT: it would register under its parent's name");
    add(T::kClassName, +[]() -> Object* { return new T(); });
  }
};

// Registers the foundation's own archivable classes (idempotent).
void registerFoundationClasses();

}  // namespace cb
