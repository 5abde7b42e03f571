/*
 * Checks how the shared sprite frame cache reads sprite sheets: all four sheet formats from XML
 * and binary property lists at two content scales, texture naming, device suffixes and aliases. It
 * also checks the cache's load-once bookkeeping, retries after unreadable files, and removal by
 * name, dictionary, texture and disuse. Sheets are written with the fixture helpers into a
 * temporary folder that serves as the resource bundle while a test runs. Every test starts from a
 * purged cache, and TearDown restores the content scale and the interface idiom, since both are
 * global. The GL-backed tests cover removal by texture and the purge done by the director's end.
 */
#include <gtest/gtest.h>

#include "engine/scene/CCDirector.h"
#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCSpriteFrameCache.h"
#include "engine/render/CCTextureCache.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SheetFixture.h"

using namespace cb;
using test::dict;
using test::flag;
using test::integer;
using test::num;
using test::str;
using test::strings;

namespace {

using Format = PropertyList::Format;

class SpriteFrameCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // The purge before the lookup gives each test an empty shared cache.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    cache_ = CCSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_NE(cache_, nullptr);
  }
  void TearDown() override {
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    // Tests change these globals, so they are reset for the tests that follow.
    globalContentScaleFactor = 1;
    CCFileUtils::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
  }

  // A sheet of the given frames, with metadata only when a format is given.
  Dictionary* sheet(Dictionary* frames, int format = -1, const char* textureFileName = nullptr) {
    Dictionary* d = dict({{"frames", frames}});
    // With no format, the sheet has no metadata at all, which the format 0 row reads as format 0.
    if (format >= 0) {
      Dictionary* metadata = dict({{"format", integer(format)}});
      if (textureFileName) metadata->setObject(str(textureFileName), "textureFileName");
      d->setObject(metadata, "metadata");
    }
    return d;
  }
  Dictionary* oneFrame(const char* name) {
    // A format 1 sheet holding one 4 x 4 frame at the origin, under the given name.
    return sheet(
        dict({{name, dict({{"frame", str("{{0,0},{4,4}}")}, {"offset", str("{0,0}")}, {"sourceSize", str("{4,4}")}})}}),
        1);
  }

  // Members are initialized in declaration order, so the folder exists before dir_ binds to it.
  test::ResourceFolder resources_;
  const test::TempDir& dir_ = resources_.dir();
  CCSpriteFrameCache* cache_ = nullptr;
};

// One frame in each sheet format, all in pixels; read back at content scale 1
// and 2 from XML and binary files.
TEST_F(SpriteFrameCacheTest, EverySheetFormatInBothFileKinds) {
  // The format 0 rows expect negative original sizes to come back positive (-40 as 40, -6 as 6),
  // and numbers written as strings to be parsed.
  struct Row {
    const char* what;
    int format;  // -1: no metadata at all
    Dictionary* frame;
    CGRect rect;
    bool rotated;
    CGPoint offset;
    CGSize original;
  } rows[] = {
      {"format 0 without metadata", -1,
       dict({{"x", num(2)},
             {"y", num(4)},
             {"width", num(10)},
             {"height", num(20)},
             {"offsetX", num(1.5)},
             {"offsetY", num(-2)},
             {"originalWidth", integer(-40)},
             {"originalHeight", num(30)}}),
       CGRectMake(2, 4, 10, 20), false, CGPointMake(1.5f, -2), CGSizeMake(40, 30)},
      {"format 0 with numbers as strings", 0,
       dict({{"x", str("6")},
             {"y", str("8")},
             {"width", str("2")},
             {"height", str("4")},
             {"offsetX", str("0")},
             {"offsetY", str("1")},
             {"originalWidth", str("4")},
             {"originalHeight", integer(-6)}}),
       CGRectMake(6, 8, 2, 4), false, CGPointMake(0, 1), CGSizeMake(4, 6)},
      {"format 1 ignores a rotated flag", 1,
       dict({{"frame", str("{{2,4},{8,6}}")},
             {"rotated", flag(true)},
             {"offset", str("{1,-1}")},
             {"sourceSize", str("{10,8}")}}),
       CGRectMake(2, 4, 8, 6), false, CGPointMake(1, -1), CGSizeMake(10, 8)},
      {"format 2", 2,
       dict({{"frame", str("{{2,4},{8,6}}")},
             {"rotated", flag(true)},
             {"offset", str("{-3,2}")},
             {"sourceSize", str("{12,10}")}}),
       CGRectMake(2, 4, 8, 6), true, CGPointMake(-3, 2), CGSizeMake(12, 10)},
      {"format 3 takes the size from spriteSize", 3,
       dict({{"textureRect", str("{{6,8},{99,99}}")},
             {"spriteSize", str("{8,6}")},
             {"textureRotated", flag(true)},
             {"spriteOffset", str("{2,-4}")},
             {"spriteSourceSize", str("{14,12}")},
             {"aliases", strings({})}}),
       CGRectMake(6, 8, 8, 6), true, CGPointMake(2, -4), CGSizeMake(14, 12)},
  };
  // 2 file kinds x 2 scales x 5 rows gives 20 loads, each after a purge, because a sheet that is
  // already loaded is not read again.
  for (Format kind : {Format::XML, Format::Binary}) {
    for (float scale : {1.0f, 2.0f}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.what << (kind == Format::XML ? " xml" : " binary") << " scale " << scale);
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        globalContentScaleFactor = scale;
        test::writePlist(dir_, "sheet.plist", sheet(dict({{"f.png", r.frame}}), r.format), kind);
        CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
        cache->addSpriteFramesWithFile("sheet.plist");
        CCSpriteFrame* f = cache->spriteFrameByName("f.png");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->rectInPixels(), r.rect);
        // Points are pixels divided by the scale; at scale 2 the rect {{2,4},{8,6}} becomes
        // {{1,2},{4,3}}.
        EXPECT_EQ(f->rect(), CGRectMake(r.rect.origin.x / scale, r.rect.origin.y / scale, r.rect.size.width / scale,
                                        r.rect.size.height / scale));
        EXPECT_EQ(f->rotated(), r.rotated);
        EXPECT_EQ(f->offsetInPixels(), r.offset);
        EXPECT_EQ(f->offset(), CGPointMake(r.offset.x / scale, r.offset.y / scale));
        EXPECT_EQ(f->originalSizeInPixels(), r.original);
        EXPECT_EQ(f->originalSize(), CGSizeMake(r.original.width / scale, r.original.height / scale));
        // With no textureFileName in the metadata, the name is the sheet's name with .png in place
        // of .plist.
        EXPECT_EQ(f->textureFilename(), "sheet.png");
      }
    }
  }
}

TEST_F(SpriteFrameCacheTest, TextureOfTheFrames) {
  test::writePlist(dir_, "Main.plist", oneFrame("main"));
  test::writePlist(dir_, "ui/sheet.plist",
                   sheet(dict({{"ui", oneFrame("x")->get<Dictionary>("frames")->objectForKey("x")}}), 1, "atlas.png"));
  test::writePlist(dir_, "ui/given.plist", oneFrame("given"));
  test::writePlist(dir_, "object.plist", oneFrame("object"));
  test::writePlist(dir_, "none.plist", oneFrame("none"));

  cache_->addSpriteFramesWithFile("Main.plist");
  cache_->addSpriteFramesWithFile("ui/sheet.plist");
  // A texture file name passed in is used as given, without the sheet's folder.
  cache_->addSpriteFramesWithFile("ui/given.plist", std::string("other/tex.png"));
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  cache_->addSpriteFramesWithFile("object.plist", texture.get());
  // The cast picks the texture overload; passing a texture object, or none, leaves the filename
  // empty.
  cache_->addSpriteFramesWithFile("none.plist", static_cast<CCTexture2D*>(nullptr));

  struct Row {
    const char* frame;
    const char* filename;
  } rows[] = {{"main", "Main.png"}, {"ui", "ui/atlas.png"}, {"given", "other/tex.png"}, {"object", ""}, {"none", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frame);
    CCSpriteFrame* f = cache_->spriteFrameByName(r.frame);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->textureFilename(), r.filename);
  }
  EXPECT_EQ(cache_->spriteFrameByName("object")->texture(), texture.get());
  EXPECT_EQ(cache_->spriteFrameByName("none")->texture(), nullptr);
}

TEST_F(SpriteFrameCacheTest, SheetsAreLookedUpWithDeviceSuffixes) {
  test::writePlist(dir_, "sheet.plist", oneFrame("sd"));
  test::writePlist(dir_, "sheet-hd.plist", oneFrame("hd"));
  // At scale 2 the -hd sheet is read in place of the plain one, so only its frame appears.
  globalContentScaleFactor = 2;
  cache_->addSpriteFramesWithFile("sheet.plist");
  EXPECT_NE(cache_->spriteFrameByName("hd"), nullptr);
  EXPECT_EQ(cache_->spriteFrameByName("sd"), nullptr);
  // The texture name is the unsuffixed one; the texture cache applies its own.
  EXPECT_EQ(cache_->spriteFrameByName("hd")->textureFilename(), "sheet.png");
}

TEST_F(SpriteFrameCacheTest, AliasesOfFormat3) {
  Dictionary* frame = dict({{"textureRect", str("{{0,0},{4,4}}")},
                            {"spriteSize", str("{4,4}")},
                            {"spriteOffset", str("{0,0}")},
                            {"spriteSourceSize", str("{4,4}")}});
  Dictionary* a = Dictionary::dictionaryWithDictionary(frame);
  // a.png carries the aliases b and shared, while c.png claims shared as well.
  a->setObject(strings({"b", "shared"}), "aliases");
  Dictionary* c = Dictionary::dictionaryWithDictionary(frame);
  c->setObject(strings({"shared"}), "aliases");
  test::writePlist(dir_, "sheet.plist", sheet(dict({{"a.png", a}, {"c.png", c}}), 3), Format::Binary);
  cache_->addSpriteFramesWithFile("sheet.plist");

  CCSpriteFrame* frameA = cache_->spriteFrameByName("a.png");
  ASSERT_NE(frameA, nullptr);
  // An alias returns the very frame object stored under the frame's own name.
  EXPECT_EQ(cache_->spriteFrameByName("b"), frameA);
  // A later alias of the same text wins.
  EXPECT_EQ(cache_->spriteFrameByName("shared"), cache_->spriteFrameByName("c.png"));
  EXPECT_EQ(cache_->spriteFrameByName("unknown"), nullptr);

  // Removing through an alias drops both the alias and the frame it points at, while c.png stays.
  cache_->removeSpriteFrameByName("b");
  EXPECT_EQ(cache_->spriteFrameByName("a.png"), nullptr);
  EXPECT_EQ(cache_->spriteFrameByName("b"), nullptr);
  EXPECT_NE(cache_->spriteFrameByName("c.png"), nullptr);
}

// A sheet counts as loaded until a removal forgets it; reading it again only
// happens after that.
TEST_F(SpriteFrameCacheTest, SheetsLoadOnceUntilForgotten) {
  // reloads marks the actions that make the next add parse Main.plist again: any removal by name,
  // even of an unknown name, all frames, or this file; removing another file or by dictionary does
  // not.
  struct Row {
    const char* what;
    std::function<void(CCSpriteFrameCache*)> forget;
    bool reloads;
  } rows[] = {
      {"nothing", [](CCSpriteFrameCache*) {}, false},
      {"a frame of another sheet by name", [](CCSpriteFrameCache* c) { c->removeSpriteFrameByName("other"); }, true},
      {"a name nobody has", [](CCSpriteFrameCache* c) { c->removeSpriteFrameByName("nobody"); }, true},
      {"all frames", [](CCSpriteFrameCache* c) { c->removeSpriteFrames(); }, true},
      {"the sheet by file", [](CCSpriteFrameCache* c) { c->removeSpriteFramesFromFile("Main.plist"); }, true},
      {"another sheet by file", [](CCSpriteFrameCache* c) { c->removeSpriteFramesFromFile("Other.plist"); }, false},
      {"the sheet's dictionary",
       [](CCSpriteFrameCache* c) {
         c->removeSpriteFramesFromDictionary(test::dict({{"frames", test::dict({})}}));
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    test::writePlist(dir_, "Main.plist", oneFrame("first"));
    test::writePlist(dir_, "Other.plist", oneFrame("other"));
    cache->addSpriteFramesWithFile("Main.plist");
    cache->addSpriteFramesWithFile("Other.plist");
    // The file now holds a different frame, which the next add must not see, since the sheet
    // already counts as loaded.
    test::writePlist(dir_, "Main.plist", oneFrame("second"));
    cache->addSpriteFramesWithFile("Main.plist");
    EXPECT_EQ(cache->spriteFrameByName("second"), nullptr);  // parsed once

    r.forget(cache);
    cache->addSpriteFramesWithFile("Main.plist");
    EXPECT_EQ(cache->spriteFrameByName("second") != nullptr, r.reloads);
  }
}

// Reading failures do not count as loaded: once the file is there or
// repaired, the next request reads it.
TEST_F(SpriteFrameCacheTest, UnreadableSheetsAreRetried) {
  struct Row {
    const char* what;
    std::function<void()> breakIt;
  } rows[] = {
      {"missing", [] {}},
      {"damaged xml", [this] { dir_.write("Main.plist", "<?xml version=\"1.0\"?><plist><dict><key>frames"); }},
      {"damaged binary",
       [this] {
         dir_.write("Main.plist", std::vector<unsigned char>{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2});
       }},
      {"not a dictionary", [this] { test::writePlist(dir_, "Main.plist", strings({"frames"})); }},
      {"unknown format",
       [this] { test::writePlist(dir_, "Main.plist", sheet(oneFrame("x")->get<Dictionary>("frames"), 7)); }},
  };
  using Load = std::function<void(CCSpriteFrameCache*)>;
  // Each failure kind is tried with all three load calls, since each keeps its own load
  // bookkeeping.
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  const std::pair<const char*, Load> loads[] = {
      {"by name", [](CCSpriteFrameCache* c) { c->addSpriteFramesWithFile("Main.plist"); }},
      {"with texture file",
       [](CCSpriteFrameCache* c) { c->addSpriteFramesWithFile("Main.plist", std::string("t.png")); }},
      {"with texture", [&](CCSpriteFrameCache* c) { c->addSpriteFramesWithFile("Main.plist", texture.get()); }},
  };
  for (const auto& [how, load] : loads) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.what << ", loaded " << how);
      CCSpriteFrameCache::purgeSharedSpriteFrameCache();
      CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
      // The file is deleted first so the missing row finds nothing left by an earlier row.
      std::filesystem::remove(dir_.file("Main.plist"));
      r.breakIt();
      load(cache);
      // For the unknown format the sheet holds frame x, but format 7 is not read, so nothing is
      // added.
      EXPECT_EQ(cache->spriteFrameByName("x"), nullptr);
      test::writePlist(dir_, "Main.plist", oneFrame("main"));
      // The file lookup remembers misses until purged; that is its own rule.
      resources_.rescan();
      load(cache);
      EXPECT_NE(cache->spriteFrameByName("main"), nullptr);
    }
  }
}

TEST_F(SpriteFrameCacheTest, RemovingASheetByDictionaryLeavesAliases) {
  // keep.png has only a textureRect, yet it still loads as a format 3 frame.
  Dictionary* frames =
      dict({{"a.png",
             dict({{"textureRect", str("{{0,0},{4,4}}")}, {"spriteSize", str("{4,4}")}, {"aliases", strings({"b"})}})},
            {"keep.png", dict({{"textureRect", str("{{0,0},{4,4}}")}})}});
  Dictionary* sheetDict = sheet(frames, 3);
  cache_->addSpriteFramesWithDictionary(sheetDict, std::string("sheet.png"));
  ASSERT_NE(cache_->spriteFrameByName("b"), nullptr);
  // The sheet as the caller holds it, without the frame to keep.
  cache_->removeSpriteFramesFromDictionary(sheet(dict({{"a.png", dict({})}, {"gone.png", dict({})}}), 3));
  EXPECT_EQ(cache_->spriteFrameByName("a.png"), nullptr);
  EXPECT_EQ(cache_->spriteFrameByName("b"), nullptr);  // the alias leads nowhere now
  EXPECT_NE(cache_->spriteFrameByName("keep.png"), nullptr);
  // The stale alias comes back to life when the frame does.
  cache_->addSpriteFramesWithDictionary(sheetDict, std::string("sheet.png"));
  EXPECT_EQ(cache_->spriteFrameByName("b"), cache_->spriteFrameByName("a.png"));
}

TEST_F(SpriteFrameCacheTest, RemovingUnusedFrames) {
  test::writePlist(dir_, "Main.plist",
                   sheet(dict({{"held", dict({{"frame", str("{{0,0},{1,1}}")}})},
                               {"free", dict({{"frame", str("{{0,0},{1,1}}")}})}}),
                         1));
  cache_->addSpriteFramesWithFile("Main.plist");
  // The Ref is a holder outside the cache, so removeUnusedSpriteFrames leaves this frame alone.
  Ref<CCSpriteFrame> held(cache_->spriteFrameByName("held"));
  ASSERT_NE(held, nullptr);

  cache_->removeUnusedSpriteFrames();
  EXPECT_EQ(cache_->spriteFrameByName("free"), nullptr);
  EXPECT_EQ(cache_->spriteFrameByName("held"), held.get());
  // Something was removed, so the sheet loads again (replacing the held frame).
  cache_->addSpriteFramesWithFile("Main.plist");
  EXPECT_NE(cache_->spriteFrameByName("free"), nullptr);
  // The reload stores a new frame object under held, replacing the one still kept by the Ref.
  EXPECT_NE(cache_->spriteFrameByName("held"), held.get());

  // Nothing unused: the sheet stays loaded.
  Ref<CCSpriteFrame> heldFree(cache_->spriteFrameByName("free"));
  Ref<CCSpriteFrame> heldAgain(cache_->spriteFrameByName("held"));
  // Both frames are held, so nothing is removed and the sheet still counts as loaded; the
  // rewritten file below is not read.
  cache_->removeUnusedSpriteFrames();
  test::writePlist(dir_, "Main.plist", oneFrame("new"));
  cache_->addSpriteFramesWithFile("Main.plist");
  EXPECT_EQ(cache_->spriteFrameByName("new"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FramesAddedByHandAndDescription) {
  Ref<CCSpriteFrame> a(CCSpriteFrame::frameWithTextureFilename("a.png", CGRectMake(0, 0, 1, 1)));
  Ref<CCSpriteFrame> b(CCSpriteFrame::frameWithTextureFilename("b.png", CGRectMake(0, 0, 1, 1)));
  cache_->addSpriteFrame(a, "x");
  EXPECT_EQ(cache_->spriteFrameByName("x"), a.get());
  // Adding under a name that is already taken replaces the frame, leaving one entry.
  cache_->addSpriteFrame(b, "x");
  EXPECT_EQ(cache_->spriteFrameByName("x"), b.get());

  char expected[128];
  // The expected text has two spaces before the count, matching description's format exactly.
  std::snprintf(expected, sizeof expected, "<CCSpriteFrameCache = %p | num of sprite frames =  1>",
                static_cast<void*>(cache_));
  EXPECT_EQ(cache_->description(), expected);
  cache_->removeSpriteFrames();
  EXPECT_EQ(cache_->spriteFrameByName("x"), nullptr);
}

// Removal by texture and the purge by the director need GL: lazily bound
// frames load their texture to be compared, and the director's end resets GL
// state.
class SpriteFrameCacheGLTest : public test::TextureFolderTest {
 protected:
  void TearDown() override {
    TextureFolderTest::TearDown();
    // The director's end in a test may leave a different GL context current, so the headless one
    // is made current again.
    test::headlessSurface();  // the director's end may have changed the current context
  }
};

TEST_F(SpriteFrameCacheGLTest, RemovingFramesOfATexture) {
  // A 2 x 2 RGBA image takes 2 * 2 * 4 = 16 bytes, all 255.
  ASSERT_TRUE(test::writePNG(dir_.file("lazy.png"), 2, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(16, 255)));
  Dictionary* frames = test::dict({{"frame", test::str("{{0,0},{1,1}}")}});
  auto sheetOf = [&](const char* name) {
    return test::dict(
        {{"frames", test::dict({{name, frames}})}, {"metadata", test::dict({{"format", test::integer(1)}})}});
  };
  CCSpriteFrameCache* cache = CCSpriteFrameCache::sharedSpriteFrameCache();
  Ref<CCTexture2D> own = adopt(new CCTexture2D());
  // Four sheets: one bound to a texture object, one to a file that exists, one to a missing file,
  // and one to no texture.
  cache->addSpriteFramesWithDictionary(sheetOf("own"), own.get());
  cache->addSpriteFramesWithDictionary(sheetOf("lazy"), std::string("lazy.png"));
  cache->addSpriteFramesWithDictionary(sheetOf("broken"), std::string("missing.png"));
  cache->addSpriteFramesWithDictionary(sheetOf("bare"), static_cast<CCTexture2D*>(nullptr));

  // No texture at all matches nothing, not the frames that have none.
  cache->removeSpriteFramesFromTexture(nullptr);
  // Removing with a null texture must not match the bare frame, which has no texture either.
  for (const char* name : {"own", "lazy", "broken", "bare"}) EXPECT_NE(cache->spriteFrameByName(name), nullptr) << name;

  // addImage returns the cached texture for lazy.png, and the lazily bound frame loads the same
  // texture when compared, so it matches.
  cache->removeSpriteFramesFromTexture(CCTextureCache::sharedTextureCache()->addImage("lazy.png"));
  EXPECT_EQ(cache->spriteFrameByName("lazy"), nullptr);
  EXPECT_NE(cache->spriteFrameByName("own"), nullptr);
  cache->removeSpriteFramesFromTexture(own);
  EXPECT_EQ(cache->spriteFrameByName("own"), nullptr);
  EXPECT_NE(cache->spriteFrameByName("broken"), nullptr);
  // The broken and bare frames have no texture that either removal could match, so both stay.
  EXPECT_NE(cache->spriteFrameByName("bare"), nullptr);
}

TEST_F(SpriteFrameCacheGLTest, TheDirectorsEndPurgesTheSharedCache) {
  CCSpriteFrameCache* first = CCSpriteFrameCache::sharedSpriteFrameCache();
  first->addSpriteFrame(CCSpriteFrame::frameWithTextureFilename("a.png", CGRectMake(0, 0, 1, 1)), "a");
  // The shared cache is the same object on repeated access until something purges it.
  EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache(), first);
  CCDirector::sharedDirector()->end();
  // After the director's end, the shared cache no longer holds the frame added before it.
  EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("a"), nullptr);
}

}  // namespace
