/*
 * Creates one process-wide headless GL surface and makes its context current on each call. A call
 * counter swaps the global gl::api table for wrappers that tally each call by name, then forward
 * it to the saved table.
 */
#include "tests/support/GLFixture.h"

#include <mutex>

namespace cb::test {

platform::Surface* headlessSurface() {
  static std::unique_ptr<platform::Surface> surface;
  static std::string error;
  static std::once_flag once;
  // Creation runs once even if it fails, so every later call reports the same stored error.
  std::call_once(once, [] {
    platform::SurfaceOptions o;
    surface = platform::createHeadlessSurface(o, &error);
  });
  if (!surface) {
    ADD_FAILURE() << "headless GL unavailable: " << error;
    return nullptr;
  }
  // The context is made current on every call, because a test may have left another context
  // current.
  surface->context().makeCurrent();
  return surface.get();
}

void GLTest::SetUp() {
  surface_ = headlessSurface();
  ASSERT_NE(surface_, nullptr);
}

// Each wrapped entry point records its name, then calls the saved original.
namespace {
std::map<std::string, int>* gCounts = nullptr;
gl::Api gOriginal;

void bump(const char* name) {
  if (gCounts) ++(*gCounts)[name];
}

template <class Sig>
struct Wrap;
template <class R, class... A>
struct Wrap<R(GL_APIENTRY*)(A...)> {
  // Each pair of table member and name gives a distinct plain function with the entry point's own
  // signature, so it fits the table slot.
  template <R(GL_APIENTRY* gl::Api::*Member)(A...), const char* Name>
  static R GL_APIENTRY call(A... args) {
    bump(Name);
    return (gOriginal.*Member)(args...);
  }
};

// The name arrays are objects with a fixed address, which a const char* template argument
// requires.
#define CB_NAME_CONST(ret, name, params, args) constexpr char kName##name[] = #name;
CB_GL_TABLE(CB_NAME_CONST)
#undef CB_NAME_CONST
}  // namespace

struct GLCallCounter::Impl {
  std::map<std::string, int> counts;
};

GLCallCounter::GLCallCounter() : impl_(std::make_unique<Impl>()) {
  gOriginal = gl::api;
  gCounts = &impl_->counts;
// Null entries stay null, so code that checks for a missing entry point still sees it missing.
#define CB_WRAP(ret, name, params, args)                                                     \
  if (gOriginal.name)                                                                         \
    gl::api.name = &Wrap<decltype(gl::Api::name)>::call<&gl::Api::name, kName##name>;
  CB_GL_TABLE(CB_WRAP)
#undef CB_WRAP
}

GLCallCounter::~GLCallCounter() {
  gl::api = gOriginal;
  gCounts = nullptr;
}

int GLCallCounter::count(const std::string& name) const {
  auto it = impl_->counts.find(name);
  // Names never called read as 0 without adding a map entry.
  return it == impl_->counts.end() ? 0 : it->second;
}

void GLCallCounter::reset() { impl_->counts.clear(); }

}  // namespace cb::test
