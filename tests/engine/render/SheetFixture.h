// Property-list fixtures for the sprite-sheet and animation tests: literal
// dictionaries and arrays, written as XML or binary files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/files/CCFileUtils.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "tests/support/GLFixture.h"
#include "tests/support/TempDir.h"

namespace cb::test {

inline Dictionary* dict(std::initializer_list<std::pair<const char*, Object*>> entries) {
  Dictionary* d = Dictionary::dictionary();
  for (const auto& [key, value] : entries) d->setObject(value, key);
  return d;
}

inline String* str(const char* s) { return String::string(s); }
inline Number* num(double v) { return Number::numberWithDouble(v); }
inline Number* integer(int64_t v) { return Number::numberWithInt(v); }
inline Number* flag(bool v) { return Number::numberWithBool(v); }

inline Array* strings(std::initializer_list<const char*> items) {
  Array* a = Array::array();
  for (const char* s : items) a->addObject(str(s));
  return a;
}

// Writes the tree to a path relative to the directory, creating folders.
inline void writePlist(const TempDir& dir, const std::string& relative, const Object* root,
                       PropertyList::Format format = PropertyList::Format::XML) {
  std::string full = dir.file(relative);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::string error;
  ASSERT_TRUE(PropertyList::writeFile(root, format, full, false, &error)) << error;
}

// A temporary folder that serves as the resource bundle while it lives.
class ResourceFolder {
 public:
  ResourceFolder() {
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setBundle(ResourceBundle::bundleWithPath(dir_.path()));
    files->purgeCachedEntries();
  }
  ~ResourceFolder() {
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setBundle(ResourceBundle::mainBundle());
    files->purgeCachedEntries();
  }
  ResourceFolder(const ResourceFolder&) = delete;
  ResourceFolder& operator=(const ResourceFolder&) = delete;

  const TempDir& dir() const { return dir_; }
  // Forgets remembered lookups (misses included) after files changed.
  void rescan() { CCFileUtils::sharedFileUtils()->purgeCachedEntries(); }

 private:
  TempDir dir_;
};

// GL tests over a resource folder, with fresh shared texture and sprite-frame
// caches.
class TextureFolderTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    CCTextureCache::purgeSharedTextureCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  }
  void TearDown() override {
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCTextureCache::purgeSharedTextureCache();
  }
  ResourceFolder resources_;
  const TempDir& dir_ = resources_.dir();
};

}  // namespace cb::test
