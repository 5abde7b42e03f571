#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTextureCache.h"
#include "engine/render/CCTexturePVR.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/support/FileEvents.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

constexpr double kDeliveryTimeout = 20;  // seconds; a loaded llvmpipe under ASan is slow

// A 2 x 2 opaque image whose pixels name it: (seed, 10, 20) at the top left.
std::vector<uint8_t> pixelsFor(uint8_t seed) {
  return {seed, 10, 20, seed, 30, 40, seed, 50, 60, seed, 70, 80};
}

class TextureCacheTest : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    MainThread::markCurrentAsMain();
    files_ = CCFileUtils::sharedFileUtils();
    files_->setBundle(ResourceBundle::bundleWithPath(dir_.path()));
    files_->purgeCachedEntries();
    CCTextureCache::purgeSharedTextureCache();
    platform::Surface* surface = surface_;
    CCTextureCache::setAuxiliaryContextFactory([surface] { return surface->createSharedContext(); });
    target_ = std::make_unique<test::OffscreenTarget>();
  }
  void TearDown() override {
    // Deliveries still queued go before the next test.
    RunLoop::main().runOnce();
    CCTextureCache::purgeSharedTextureCache();
    CCTextureCache::setAuxiliaryContextFactory(nullptr);
    files_->setBundle(ResourceBundle::mainBundle());
    CCFileUtils::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    globalContentScaleFactor = 1;
    files_->purgeCachedEntries();
    target_.reset();
  }

  void writeImage(const std::string& name, uint8_t seed) {
    ASSERT_TRUE(test::writePNG(dir_.file(name), 2, 2, PNG_FORMAT_RGB, pixelsFor(seed)));
  }

  // The texture drawn on the main context: red channel of the top-left pixel.
  int topLeftRed(CCTexture2D* t) {
    target_->clear();
    t->setAliasTexParameters();
    t->drawInRect(CGRectMake(0, 0, 2, 2));
    return target_->pixel(0, 1)[0];
  }

  bool pumpUntil(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, kDeliveryTimeout); }

  test::TempDir dir_;
  CCFileUtils* files_ = nullptr;
  std::unique_ptr<test::OffscreenTarget> target_;
};

// Counts the opens of one file: every read of a picture opens it once.
class PictureOpens {
 public:
  // The closes are watched too: identical events in a row would be merged into one.
  explicit PictureOpens(const std::string& path) : events_(path, IN_OPEN | IN_CLOSE_NOWRITE) {}
  bool ok() const { return events_.ok(); }
  // The opens since the last call.
  int take() {
    int opens = 0;
    for (const test::FileEvents::Event& e : events_.take()) opens += (e.mask & IN_OPEN) != 0;
    return opens;
  }

 private:
  test::FileEvents events_;
};

class Receiver : public Object {
  CB_OBJECT(Receiver)
 public:
  void loaded(Object* texture) {
    calls.push_back(Ref<CCTexture2D>(dynamic_cast<CCTexture2D*>(texture)));
    onMain = MainThread::isMainThread();
  }
  std::vector<Ref<CCTexture2D>> calls;
  bool onMain = false;
};

class FailingContext : public platform::GLContext {
 public:
  bool makeCurrent() override { return false; }
  void clearCurrent() override {}
  bool isCurrent() const override { return false; }
};

TEST_F(TextureCacheTest, KeysAreSuffixFreePaths) {
  writeImage("ship.png", 1);
  writeImage("ship-hd.png", 2);
  CCFileUtils::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
  globalContentScaleFactor = 2;  // retina phone
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();

  CCTexture2D* a = cache->addImage("ship-hd.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache->addImage("ship.png"), a);
  EXPECT_EQ(cache->textureForKey("ship.png"), a);
  EXPECT_EQ(cache->textureForKey("ship-hd.png"), nullptr);
  EXPECT_EQ(cache->textureForKey("Ship.png"), nullptr);
  EXPECT_EQ(a->resolutionType(), kCCResolutioniPhoneRetinaDisplay);
  EXPECT_EQ(topLeftRed(a), 2);  // the -hd file was loaded
  EXPECT_EQ(cache->addImage("missing.png"), nullptr);
  EXPECT_EQ(cache->textureForKey("missing.png"), nullptr);
}

TEST_F(TextureCacheTest, CompressedTextureFilesGoToTheirReader) {
  // An 8 x 4 RGBA8888 version-2 file in a CCZ container, named in capitals.
  std::vector<unsigned char> pvr(52, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) pvr[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put(4, 4);
  put(8, 8);
  put(16, 0x12);
  put(20, 128);
  put(44, CCTexturePVR::kPVRv2Tag);
  pvr.resize(52 + 128, 0x80);
  uLongf zlen = compressBound(pvr.size());
  std::vector<unsigned char> z(zlen);
  compress(z.data(), &zlen, pvr.data(), pvr.size());
  std::vector<unsigned char> ccz = {'C', 'C', 'Z', '!', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(pvr.size())};
  ccz.insert(ccz.end(), z.begin(), z.begin() + static_cast<long>(zlen));
  dir_.write("Bg.PVR.CCZ", ccz);

  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  CCTexture2D* t = cache->addImage("Bg.PVR.CCZ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixelsWide(), 8u);
  EXPECT_EQ(t->shaderProgram(), nullptr);  // the PVR path, not the image path
  EXPECT_EQ(cache->textureForKey("Bg.PVR.CCZ"), t);
  EXPECT_EQ(cache->addPVRImage("Bg.PVR.CCZ"), t);
}

TEST_F(TextureCacheTest, ImagesWithAndWithoutKeys) {
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  Image* image = Image::imageWithRGBA(2, 2, std::vector<uint8_t>(16, 200), ImageAlphaInfo::None);
  CCTexture2D* a = cache->addCGImage(image);
  CCTexture2D* b = cache->addCGImage(image);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache->dumpCachedTextureInfo().count, 0u);
  CCTexture2D* keyed = cache->addCGImage(image, "made");
  EXPECT_EQ(cache->addCGImage(image, "made"), keyed);
  EXPECT_EQ(cache->textureForKey("made"), keyed);
  EXPECT_EQ(keyed->resolutionType(), kCCResolutionUnknown);
  EXPECT_EQ(cache->addCGImage(nullptr, "none"), nullptr);
  EXPECT_EQ(cache->textureForKey("none"), nullptr);

  CCTextureCache::CachedTextureInfo info = cache->dumpCachedTextureInfo();
  EXPECT_EQ(info.count, 1u);
  EXPECT_EQ(info.bytes, 32u * 2 * 2 / 8);
  char head[100];
  std::snprintf(head, sizeof head, "<CCTextureCache = %p | num of textures =  1 | keys: ", static_cast<void*>(cache));
  EXPECT_EQ(cache->description().rfind(head, 0), 0u) << cache->description();
  EXPECT_NE(cache->description().find("made"), std::string::npos);
}

TEST_F(TextureCacheTest, Removal) {
  for (const char* name : {"a.png", "b.png", "c.png"}) writeImage(name, 5);
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  Ref<CCTexture2D> shown(cache->addImage("a.png"));  // as a sprite would hold it
  cache->addImage("b.png");
  cache->addImage("c.png");
  AutoreleasePool::drainCurrent();

  cache->removeUnusedTextures();
  EXPECT_EQ(cache->textureForKey("a.png"), shown.get());
  EXPECT_EQ(cache->textureForKey("b.png"), nullptr);
  EXPECT_EQ(cache->textureForKey("c.png"), nullptr);

  CCTexture2D* b = cache->addImage("b.png");
  cache->removeTexture(shown.get());
  EXPECT_EQ(cache->textureForKey("a.png"), nullptr);
  EXPECT_EQ(cache->textureForKey("b.png"), b);
  EXPECT_TRUE(glIsTexture(shown->name()));  // still shown elsewhere
  cache->removeTexture(nullptr);
  cache->removeTextureForKey("b.png");
  EXPECT_EQ(cache->textureForKey("b.png"), nullptr);
  cache->addImage("c.png");
  cache->removeAllTextures();
  EXPECT_EQ(cache->textureForKey("c.png"), nullptr);
  EXPECT_EQ(cache->dumpCachedTextureInfo().count, 0u);
}

// Pictures decoded ahead (before any GL context) are taken by the next load
// of their path, once; the file is read again afterwards. A missing file
// loads nothing, and leftovers go with the cache's textures.
TEST_F(TextureCacheTest, PicturesDecodedAheadAreTakenOnceByTheirPath) {
  writeImage("a.png", 1);
  writeImage("b.png", 3);
  CCTextureCache::decodeAhead({"a.png", "missing.png", "b.png"});
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  // One thread reads a call's files in order: with b's picture, a's is made.
  CCTexture2D* b = cache->addImage("b.png");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(topLeftRed(b), 3);
  writeImage("a.png", 2);  // what a read of the file now shows
  CCTexture2D* a = cache->addImage("a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(topLeftRed(a), 1);
  EXPECT_EQ(cache->addImage("missing.png"), nullptr);
  cache->removeTextureForKey("a.png");
  a = cache->addImage("a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(topLeftRed(a), 2);

  writeImage("c.png", 5);
  CCTextureCache::decodeAhead({"c.png"});
  cache->removeAllTextures();  // waits for the reading, then drops its picture
  writeImage("c.png", 6);
  CCTexture2D* c = cache->addImage("c.png");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(topLeftRed(c), 6);
}

// A picture that cannot be read is tried once, not once for every sprite
// made from its sheet (a failing disk may take a second per read), and named
// once on stderr. Emptying the cache or removing its key lets it be tried again.
TEST_F(TextureCacheTest, APictureThatCannotBeReadIsTriedOnceAndNamedOnce) {
  constexpr int kSprites = 50;
  struct Row {
    const char* what;
    std::function<bool(const std::string&)> make;
  } rows[] = {
      {"a file that does not decode",
       [](const std::string& path) { return static_cast<bool>(std::ofstream(path) << "not a picture"); }},
      {"a pipe in its place", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
  };
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  int rowIndex = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = "Red" + std::to_string(rowIndex++) + ".png";
    const std::string path = dir_.file(name);
    ASSERT_TRUE(row.make(path));
    PictureOpens opens(path);
    ASSERT_TRUE(opens.ok());

    testing::internal::CaptureStderr();
    for (int i = 0; i < kSprites; ++i)
      EXPECT_EQ(CCSpriteFrame::frameWithTextureFilename(name, CGRectMake(0, 0, 1, 1))->texture(), nullptr);
    const int firstOpens = opens.take();
    cache->removeAllTextures();
    EXPECT_EQ(cache->addImage(name), nullptr);
    const int opensAfterEmptying = opens.take();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(firstOpens, 1);
    EXPECT_EQ(opensAfterEmptying, 1);
    size_t lines = 0;
    for (size_t at = said.find(path); at != std::string::npos; at = said.find(path, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << said;

    // The picture comes back: remembered as failed until its key is removed.
    std::filesystem::remove(path);
    writeImage(name, 7);
    EXPECT_EQ(cache->addImage(name), nullptr);
    cache->removeTextureForKey(name);
    CCTexture2D* loaded = cache->addImage(name);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(topLeftRed(loaded), 7);
  }
}

// One effect may let go of a shared texture by name while another still draws
// it: the cache forgets the name, the texture lives as long as it is held.
TEST_F(TextureCacheTest, RemovingANameStillDrawnLeavesItsTextureAlive) {
  writeImage("shared.png", 9);
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  Ref<CCTexture2D> drawn(cache->addImage("shared.png"));
  const GLuint name = drawn->name();
  AutoreleasePool::drainCurrent();

  cache->removeTextureForKey("shared.png");
  EXPECT_EQ(cache->textureForKey("shared.png"), nullptr);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(drawn->name(), name);

  // The next user loads its own copy; the first one is still whole.
  CCTexture2D* again = cache->addImage("shared.png");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, drawn.get());
  EXPECT_TRUE(glIsTexture(name));
  cache->removeAllTextures();
  AutoreleasePool::drainCurrent();
  EXPECT_TRUE(glIsTexture(name));
  drawn = nullptr;
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureCacheTest, AsyncLoadsDeliverDrawableTexturesOnTheMainThreadInOrder) {
  for (int i = 0; i < 4; ++i) writeImage("async" + std::to_string(i) + ".png", static_cast<uint8_t>(100 + i));
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();

  std::vector<std::pair<int, Ref<CCTexture2D>>> delivered;
  bool allOnMain = true;
  for (int i = 0; i < 4; ++i) {
    cache->addImageAsync("async" + std::to_string(i) + ".png", [&, i](CCTexture2D* t) {
      delivered.emplace_back(i, Ref<CCTexture2D>(t));
      allOnMain = allOnMain && MainThread::isMainThread();
    });
  }
  // Meanwhile the main thread keeps using the cache.
  writeImage("sync.png", 7);
  EXPECT_NE(cache->addImage("sync.png"), nullptr);
  EXPECT_TRUE(delivered.empty());  // nothing arrives outside the main run loop

  ASSERT_TRUE(pumpUntil([&] { return delivered.size() == 4; }));
  EXPECT_TRUE(allOnMain);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(delivered[i].first, i);
    ASSERT_NE(delivered[i].second, nullptr);
    EXPECT_EQ(cache->textureForKey("async" + std::to_string(i) + ".png"), delivered[i].second.get());
    EXPECT_EQ(topLeftRed(delivered[i].second), 100 + i);
  }

  // Cached: answered at once, before returning.
  bool atOnce = false;
  cache->addImageAsync("async0.png", [&](CCTexture2D* t) { atOnce = t == delivered[0].second.get(); });
  EXPECT_TRUE(atOnce);
}

// The loader binds in its own context without telling the director's GL
// state cache; otherwise the cache would claim the new texture is bound on
// the main context, and drawing it there would show the previous one.
TEST_F(TextureCacheTest, TheLoaderLeavesTheMainContextsBindingsAlone) {
  writeImage("first.png", 11);
  writeImage("second.png", 22);
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  CCTexture2D* first = cache->addImage("first.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(topLeftRed(first), 11);  // first is now bound on the main context

  Ref<CCTexture2D> second;
  cache->addImageAsync("second.png", [&](CCTexture2D* t) { second = t; });
  ASSERT_TRUE(pumpUntil([&] { return second != nullptr; }));
  EXPECT_EQ(topLeftRed(second), 22);
}

TEST_F(TextureCacheTest, AsyncLoadsToATargetAndFailuresDeliverNil) {
  writeImage("target.png", 42);
  CCTextureCache* cache = CCTextureCache::sharedTextureCache();
  Ref<Receiver> receiver = adopt(new Receiver());
  cache->addImageAsync("target.png", receiver.get(), CB_SEL(Receiver, loaded));
  cache->addImageAsync("missing.png", receiver.get(), CB_SEL(Receiver, loaded));
  EXPECT_TRUE(receiver->calls.empty());
  ASSERT_TRUE(pumpUntil([&] { return receiver->calls.size() == 2; }));
  EXPECT_TRUE(receiver->onMain);
  ASSERT_NE(receiver->calls[0], nullptr);
  EXPECT_EQ(topLeftRed(receiver->calls[0]), 42);
  EXPECT_EQ(receiver->calls[1], nullptr);

  cache->addImageAsync("target.png", receiver.get(), CB_SEL(Receiver, loaded));
  EXPECT_EQ(receiver->calls.size(), 3u);  // cached: at once
}

TEST_F(TextureCacheTest, AContextThatCannotBeUsedDeliversNil) {
  writeImage("x.png", 1);
  struct Row {
    const char* what;
    CCTextureCache::ContextFactory factory;
  } rows[] = {
      {"context refuses to become current", [] { return std::make_unique<FailingContext>(); }},
      {"no context can be made", [] { return std::unique_ptr<platform::GLContext>(); }},
      {"no factory", nullptr},
  };
  for (Row& r : rows) {
    CCTextureCache::setAuxiliaryContextFactory(r.factory);
    Ref<CCTextureCache> cache = adopt(new CCTextureCache());
    ASSERT_TRUE(cache->init());
    int calls = 0;
    CCTexture2D* got = reinterpret_cast<CCTexture2D*>(1);
    cache->addImageAsync("x.png", [&](CCTexture2D* t) {
      ++calls;
      got = t;
    });
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; })) << r.what;
    EXPECT_EQ(got, nullptr) << r.what;
    EXPECT_EQ(cache->textureForKey("x.png"), nullptr) << r.what;
  }
}

TEST_F(TextureCacheTest, PurgingWithLoadsPendingStillDelivers) {
  writeImage("late.png", 9);
  Ref<Receiver> receiver = adopt(new Receiver());
  CCTextureCache::sharedTextureCache()->addImageAsync("late.png", receiver.get(), CB_SEL(Receiver, loaded));
  CCTextureCache::purgeSharedTextureCache();  // waits for the load
  ASSERT_TRUE(pumpUntil([&] { return receiver->calls.size() == 1; }));
  ASSERT_NE(receiver->calls[0], nullptr);
  EXPECT_EQ(topLeftRed(receiver->calls[0]), 9);
  EXPECT_EQ(receiver->retainCount(), 1u);  // the request let go of its target
}

}  // namespace
