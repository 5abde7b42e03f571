// Headless GL for tests: one offscreen GLES2 context per test program, made
// current on first use, and helpers to count the GL calls the engine makes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gl/Surface.h"

namespace cb::test {

// The shared headless surface (480x320 points at scale 1 unless a test asks
// otherwise before first use). Fails the calling test when GL is missing.
platform::Surface* headlessSurface();

// Counts calls of the wrapped GL entry points by name until destroyed; the
// real functions still run.
class GLCallCounter {
 public:
  GLCallCounter();
  ~GLCallCounter();
  int count(const std::string& name) const;
  void reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class GLTest : public testing::Test {
 protected:
  void SetUp() override;
  platform::Surface* surface_ = nullptr;
};

}  // namespace cb::test
