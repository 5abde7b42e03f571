/*
 * Tests resource lookup in CCFileUtils: how the device idiom and content scale pick a suffixed
 * variant of a file in a resource bundle, with and without fallback to other devices' suffixes,
 * and also caching, suffix removal and the refusal of names that climb out of the bundle. The
 * fixture fills a temporary directory with small variant files and points a fresh CCFileUtils at
 * it. use() sets the global idiom and scale, then the fallback flag, then purges the cache,
 * because cached answers would otherwise survive a device change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

// A device is an idiom paired with a content scale; a scale of 2 marks a retina display.
struct Device {
  UserInterfaceIdiom idiom;
  float scale;
};
const Device kPhone{UserInterfaceIdiom::Phone, 1};
const Device kRetinaPhone{UserInterfaceIdiom::Phone, 2};
const Device kPad{UserInterfaceIdiom::Pad, 1};
const Device kRetinaPad{UserInterfaceIdiom::Pad, 2};

class FileLookup : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.png", "a-hd.png", "a-ipad.png", "a-ipadhd.png",  // every variant
                             "b.png", "b-hd.png",                                // phone variants only
                             "c.png",                                            // plain only
                             "e-hd.png",                                         // no plain file
                             "f.png", "f-ipad.png",                              // tablet, no retina tablet
                             "sub/g.png", "sub/g-hd.png", "tex-hd.pvr.ccz", "snd-hd.gz", "x-hd-hd.png"})
      dir_.write(name, "x");
    // A fresh instance per test, initialised and then given the temporary directory as its bundle.
    utils_ = adopt(new CCFileUtils());
    utils_->init();
    utils_->setBundle(ResourceBundle::bundleWithPath(dir_.path()));
  }
  // Idiom and scale are process-wide, so each test ends by putting back a plain phone at scale 1.
  void TearDown() override { use(kPhone, false); }

  void use(Device d, bool fallback) {
    CCFileUtils::setUserInterfaceIdiom(d.idiom);
    globalContentScaleFactor = d.scale;
    // Guards the case where utils_ was never created.
    if (utils_) {
      utils_->setEnableFallbackSuffixes(fallback);
      // Purges after the settings change so that no answer cached under the previous device is
      // reused.
      utils_->purgeCachedEntries();
    }
  }

  test::TempDir dir_;
  Ref<CCFileUtils> utils_;
};

TEST_F(FileLookup, RunningDeviceFollowsIdiomAndScale) {
  struct Row {
    Device device;
    int kind;
  } rows[] = {{kPhone, kCCDeviceiPhone},
              {kRetinaPhone, kCCDeviceiPhoneRetinaDisplay},
              {kPad, kCCDeviceiPad},
              {kRetinaPad, kCCDeviceiPadRetinaDisplay}};
  for (const Row& r : rows) {
    use(r.device, false);
    EXPECT_EQ(utils_->runningDevice(), r.kind);
  }
}

TEST_F(FileLookup, SuffixRulesPerDeviceWithAndWithoutFallback) {
  struct Row {
    Device device;
    bool fallback;
    const char* name;
    // type is the resolution of the variant actually found; the plain file reports the phone
    // resolution.
    const char* found;  // relative to the bundle; null: the name comes back unresolved
    ccResolutionType type;
  } rows[] = {
      {kPhone, false, "a.png", "a.png", kCCResolutioniPhone},
      {kPhone, true, "a.png", "a.png", kCCResolutioniPhone},
      {kPhone, false, "e.png", nullptr, kCCResolutioniPhone},
      {kRetinaPhone, false, "a.png", "a-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPhone, false, "c.png", "c.png", kCCResolutioniPhone},
      {kRetinaPhone, false, "e.png", "e-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPhone, false, "d.png", nullptr, kCCResolutioniPhone},
      {kRetinaPhone, false, "a-hd.png", "a-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPhone, false, "sub/g.png", "sub/g-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPhone, false, "tex.pvr.ccz", "tex-hd.pvr.ccz", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPhone, false, "snd.gz", "snd-hd.gz", kCCResolutioniPhoneRetinaDisplay},
      {kPad, false, "a.png", "a-ipad.png", kCCResolutioniPad},
      {kPad, false, "b.png", "b.png", kCCResolutioniPhone},
      {kPad, true, "b.png", "b-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPad, false, "a.png", "a-ipadhd.png", kCCResolutioniPadRetinaDisplay},
      {kRetinaPad, false, "f.png", "f.png", kCCResolutioniPhone},
      {kRetinaPad, false, "b.png", "b.png", kCCResolutioniPhone},
      {kRetinaPad, true, "f.png", "f-ipad.png", kCCResolutioniPad},
      {kRetinaPad, true, "b.png", "b-hd.png", kCCResolutioniPhoneRetinaDisplay},
      {kRetinaPad, true, "c.png", "c.png", kCCResolutioniPhone},
      // Names may not climb out of the bundle.
      {kPhone, false, "../c.png", nullptr, kCCResolutioniPhone},
      {kRetinaPhone, false, "sub/../../a.png", nullptr, kCCResolutioniPhone},
  };
  for (const Row& r : rows) {
    use(r.device, r.fallback);
    ccResolutionType type = kCCResolutionUnknown;
    std::string full = utils_->fullPathFromRelativePath(r.name, &type);
    // Unresolved, a name stays in the bundle (never the current directory);
    // one that climbs out of it is refused outright.
    const bool climbsOut = std::string(r.name).find("..") != std::string::npos;
    // The expected path is the variant found in the bundle; otherwise the empty string for a
    // climbing name, or else the bundle path of the name itself.
    std::string want = r.found ? dir_.file(r.found) : climbsOut ? std::string() : dir_.file(r.name);
    EXPECT_EQ(full, want) << r.name << " scale " << r.device.scale << " fallback " << r.fallback;
    EXPECT_EQ(type, r.type) << r.name;
  }
}

// A name the bundle does not have is never looked up in the current
// directory, whatever lies there.
TEST_F(FileLookup, UnresolvedNamesNeverReachTheCurrentDirectory) {
  use(kPhone, false);
  test::TempDir elsewhere;
  elsewhere.write("loose.plist", std::string("<plist/>"));
  elsewhere.write("sub/inner.plist", std::string("<plist/>"));
  const std::filesystem::path saved = std::filesystem::current_path();
  // Runs the lookups from inside a different directory that holds files of the same names.
  std::filesystem::current_path(elsewhere.path());
  const std::string loose = utils_->fullPathFromRelativePath("loose.plist");
  const std::string name = std::filesystem::path(elsewhere.path()).filename().string();
  // Climbs out of the bundle and back down into the current directory's file, and must still get
  // the empty string.
  const std::string climbing = utils_->fullPathFromRelativePath("../" + name + "/sub/inner.plist");
  // The working directory is restored before the checks, so later tests run from where they
  // started.
  std::filesystem::current_path(saved);
  EXPECT_EQ(loose, dir_.file("loose.plist"));
  EXPECT_FALSE(std::filesystem::exists(loose));
  EXPECT_EQ(climbing, "");
}

TEST_F(FileLookup, AbsolutePathsAreCheckedOnDisk) {
  use(kRetinaPhone, false);
  // An absolute path gets the device suffix as well when that variant exists on disk; c has no -hd
  // file, so it stays plain.
  EXPECT_EQ(utils_->fullPathFromRelativePath(dir_.file("a.png")), dir_.file("a-hd.png"));
  EXPECT_EQ(utils_->fullPathFromRelativePath(dir_.file("c.png")), dir_.file("c.png"));
  // A missing absolute file gives no path, even with an empty suffix.
  EXPECT_EQ(utils_->getPath(dir_.file("nothing.png"), ""), std::nullopt);
}

TEST_F(FileLookup, GetPathBuildsTheSuffixedName) {
  struct Row {
    const char* path;
    const char* suffix;
    const char* found;
  } rows[] = {
      {"tex.pvr.ccz", "-hd", "tex-hd.pvr.ccz"},
      {"snd.gz", "-hd", "snd-hd.gz"},
      {"a.png", "-ipadhd", "a-ipadhd.png"},
      {"a-hd.png", "-hd", "a-hd.png"},
      {"a.png", "", "a.png"},
      {"c.png", "-hd", nullptr},
  };
  for (const Row& r : rows) {
    auto found = utils_->getPath(r.path, r.suffix);
    if (r.found) {
      EXPECT_EQ(found, dir_.file(r.found)) << r.path;
    } else {
      EXPECT_EQ(found, std::nullopt) << r.path;
    }
  }
}

TEST_F(FileLookup, AnswersAreCachedUntilPurged) {
  use(kRetinaPhone, false);
  EXPECT_EQ(utils_->fullPathFromRelativePath("c.png"), dir_.file("c.png"));
  dir_.write("c-hd.png", "x");
  ccResolutionType type = kCCResolutionUnknown;
  EXPECT_EQ(utils_->fullPathFromRelativePath("c.png", &type), dir_.file("c.png"));
  EXPECT_EQ(type, kCCResolutioniPhone);
  // Suffix removal gives the lookup key: c-hd.png maps to c.png.
  EXPECT_EQ(utils_->removeSuffixFromFile("c-hd.png"), "c.png");
  utils_->setiPhoneRetinaDisplaySuffix("-2x");
  // Changing the retina suffix to -2x does not affect the cached key.
  EXPECT_EQ(utils_->removeSuffixFromFile("c-hd.png"), "c.png");  // still the cached answer
  utils_->purgeCachedEntries();
  // After the purge, -hd is no longer a suffix, so the name stays as it is.
  EXPECT_EQ(utils_->removeSuffixFromFile("c-hd.png"), "c-hd.png");
  utils_->setiPhoneRetinaDisplaySuffix("-hd");
  utils_->purgeCachedEntries();
  // With -hd back and the cache purged, the new c-hd.png is found and reports the retina
  // resolution.
  EXPECT_EQ(utils_->fullPathFromRelativePath("c.png", &type), dir_.file("c-hd.png"));
  EXPECT_EQ(type, kCCResolutioniPhoneRetinaDisplay);
}

TEST_F(FileLookup, RemoveSuffixFromFilePerDevice) {
  struct Row {
    Device device;
    bool fallback;
    const char* path;
    const char* key;
  } rows[] = {
      {kRetinaPhone, false, "dir/a-hd.png", "dir/a.png"},
      {kPhone, false, "dir/a-hd.png", "dir/a-hd.png"},
      {kRetinaPhone, false, "x-hd-hd.png", "x.png"},
      {kRetinaPhone, false, "dir-hd/a.png", "dir-hd/a.png"},
      {kRetinaPhone, false, "/abs/dir/a-hd.png", "/abs/dir/a.png"},
      {kPad, false, "a-ipad.png", "a.png"},
      {kPad, false, "a-hd.png", "a-hd.png"},
      {kPad, true, "a-hd.png", "a.png"},
      {kRetinaPad, false, "a-ipadhd.png", "a.png"},
      {kRetinaPad, false, "a-ipad.png", "a-ipad.png"},
      {kRetinaPad, true, "a-ipad.png", "a.png"},
      {kRetinaPad, true, "a-hd.png", "a.png"},
  };
  for (const Row& r : rows) {
    use(r.device, r.fallback);
    EXPECT_EQ(utils_->removeSuffixFromFile(r.path), r.key) << r.path;
  }
  // An empty suffix returns the path unchanged.
  EXPECT_EQ(utils_->removeSuffix("", "a-hd.png"), "a-hd.png");
  // When the suffix appears only in a directory name, removeSuffix finds nothing and returns no
  // value.
  EXPECT_EQ(utils_->removeSuffix("-hd", "dir-hd/a.png"), std::nullopt);
}

TEST_F(FileLookup, FileExistsWithSuffix) {
  EXPECT_TRUE(utils_->iPhoneRetinaDisplayFileExistsAtPath("a.png"));
  EXPECT_TRUE(utils_->iPadFileExistsAtPath("a.png"));
  EXPECT_TRUE(utils_->iPadRetinaDisplayFileExistsAtPath("a.png"));
  EXPECT_FALSE(utils_->iPhoneRetinaDisplayFileExistsAtPath("c.png"));
  EXPECT_TRUE(utils_->iPhoneRetinaDisplayFileExistsAtPath("sub/g.png"));
  // An absolute path works too: b has a -hd file but no -ipad file.
  EXPECT_TRUE(utils_->iPhoneRetinaDisplayFileExistsAtPath(dir_.file("b.png")));
  EXPECT_FALSE(utils_->iPadFileExistsAtPath(dir_.file("b.png")));
}

TEST(ResourceBundleTest, DefaultsBesideTheExecutableUnlessTheEnvironmentSaysOtherwise) {
  // Saves any existing value so the test can restore the environment at the end.
  const char* old = std::getenv(ResourceBundle::kEnvironmentVariable);
  std::string saved = old ? old : "";
  unsetenv(ResourceBundle::kEnvironmentVariable);
  std::string def = ResourceBundle::defaultResourcePath();
  // With the variable unset, the default path ends in a directory named resources.
  EXPECT_EQ(std::filesystem::path(def).filename(), "resources");
  setenv(ResourceBundle::kEnvironmentVariable, "/some/where", 1);
  // A set variable replaces the default outright.
  EXPECT_EQ(ResourceBundle::defaultResourcePath(), "/some/where");
  if (old) {
    setenv(ResourceBundle::kEnvironmentVariable, saved.c_str(), 1);
  } else {
    unsetenv(ResourceBundle::kEnvironmentVariable);
  }
}

}  // namespace
