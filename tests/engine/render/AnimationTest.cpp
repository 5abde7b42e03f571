/*
 * Exercises animations built in code, their copies and descriptions, the shared animation cache,
 * and loading animations from property lists in two formats. The file tests use a fixture that
 * writes a three-frame sprite sheet in SetUp. loadFile then purges both shared caches, writes an
 * animation file naming that sheet and loads it into the shared animation cache. The shared
 * animation and sprite-frame caches are the state every test touches, so they are purged before
 * and after each test and before each load.
 */
#include <gtest/gtest.h>

#include "engine/render/CCAnimation.h"
#include "engine/files/CCFileUtils.h"
#include "engine/render/CCSpriteFrame.h"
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

// Each frame gets its own filename and a 2 x 2 rect at the origin; the tests only need distinct
// frames to compare by pointer.
CCSpriteFrame* frameNamed(const char* filename) {
  return CCSpriteFrame::frameWithTextureFilename(filename, CGRectMake(0, 0, 2, 2));
}

TEST(Animation, BuiltFromSpriteFrames) {
  CCSpriteFrame* a = frameNamed("a.png");
  CCSpriteFrame* b = frameNamed("b.png");
  // Each sprite frame is wrapped in an animation frame of one delay unit, so two frames give a
  // total of 2 units.
  CCAnimation* anim = CCAnimation::animationWithSpriteFrames(Array::arrayWithObjects({a, b}), 0.25f);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->loops(), 1u);
  EXPECT_FALSE(anim->restoreOriginalFrame());
  EXPECT_FLOAT_EQ(anim->delayPerUnit(), 0.25f);
  EXPECT_FLOAT_EQ(anim->totalDelayUnits(), 2);
  ASSERT_EQ(anim->frames()->count(), 2u);
  auto* first = anim->frames()->at<CCAnimationFrame>(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(spriteFrameOf(first), a);
  EXPECT_FLOAT_EQ(first->delayUnits(), 1);
  EXPECT_EQ(first->userInfo(), nullptr);

  // Adding a frame adds one unit, and duration is units times delay per unit: 3 x 0.25 = 0.75.
  anim->addSpriteFrame(frameNamed("c.png"));
  EXPECT_FLOAT_EQ(anim->totalDelayUnits(), 3);
  EXPECT_FLOAT_EQ(anim->duration(), 0.75f);
  // The total is kept, not recomputed, when the frames change afterwards.
  anim->setFrames(Array::array());
  EXPECT_FLOAT_EQ(anim->totalDelayUnits(), 3);

  // With no frames, loops still defaults to 1 and duration is 0 because the total is 0 units.
  CCAnimation* empty = CCAnimation::animation();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->frames()->count(), 0u);
  EXPECT_EQ(empty->loops(), 1u);
  EXPECT_FLOAT_EQ(empty->duration(), 0);

  // The frame holds an object that is not a sprite frame, so spriteFrameOf yields null, as it does
  // for a null frame.
  Ref<CCAnimationFrame> holdsString = adopt(new CCAnimationFrame());
  holdsString->initWithSpriteFrame(String::string("not a frame"), 1, nullptr);
  EXPECT_EQ(spriteFrameOf(holdsString), nullptr);
  EXPECT_EQ(spriteFrameOf(nullptr), nullptr);
}

TEST(Animation, CopiesOfFramesAndAnimations) {
  // The sprite frame is given a real texture so the copy can be checked to share it rather than
  // hold a new one.
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  CCSpriteFrame* sprite = frameNamed("a.png");
  sprite->setTexture(texture);
  Dictionary* info = dict({{"event", str("step")}});
  Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
  ASSERT_TRUE(frame->initWithSpriteFrame(sprite, 2.5f, info));

  // Copying an animation frame copies its sprite frame (a new object with the same texture and
  // filename) and its user info (a new dictionary equal to the old one).
  Ref<CCAnimationFrame> copy = adopt(frame->copy());
  ASSERT_NE(copy, nullptr);
  CCSpriteFrame* copied = spriteFrameOf(copy);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, sprite);
  EXPECT_EQ(copied->texture(), texture.get());
  EXPECT_EQ(copied->textureFilename(), "a.png");
  EXPECT_FLOAT_EQ(copy->delayUnits(), 2.5f);
  ASSERT_NE(copy->userInfo(), nullptr);
  EXPECT_NE(copy->userInfo(), info);
  EXPECT_TRUE(copy->userInfo()->isEqual(info));

  // Animation frames are taken as they are: the single 2.5-unit frame makes the total 2.5, with
  // 0.1 per unit and 4 loops.
  CCAnimation* anim = CCAnimation::animationWithAnimationFrames(Array::arrayWithObjects({frame.get()}), 0.1f, 4);
  anim->setRestoreOriginalFrame(true);
  Ref<CCAnimation> animCopy = adopt(anim->copy());
  ASSERT_NE(animCopy, nullptr);
  // The copy gets its own frame array, but the array holds the same frame objects.
  EXPECT_NE(animCopy->frames(), anim->frames());
  EXPECT_EQ(animCopy->frames()->objectAtIndex(0), frame.get());  // frames are shared
  EXPECT_FLOAT_EQ(animCopy->totalDelayUnits(), 2.5f);
  EXPECT_EQ(animCopy->loops(), 4u);
  EXPECT_FLOAT_EQ(animCopy->delayPerUnit(), 0.1f);
  EXPECT_TRUE(animCopy->restoreOriginalFrame());
}

TEST(Animation, Descriptions) {
  CCSpriteFrame* sprite = frameNamed("a.png");
  Ref<CCAnimationFrame> frame = adopt(new CCAnimationFrame());
  frame->initWithSpriteFrame(sprite, 1.5f, nullptr);
  // 200 bytes is enough for each expected string, including two formatted pointers.
  char expected[200];
  // The frame description prints its pointers with %p and its delay units with two decimals, so
  // 1.5 appears as 1.50.
  std::snprintf(expected, sizeof expected, "<CCAnimationFrame = %p | SpriteFrame = %p, delayUnits = 1.50 >",
                static_cast<void*>(frame.get()), static_cast<void*>(sprite));
  EXPECT_EQ(frame->description(), expected);

  CCAnimation* anim = CCAnimation::animationWithAnimationFrames(Array::arrayWithObjects({frame.get()}), 0.5f, 2);
  // The animation description prints its floats with six decimals: 1.5 units become 1.500000.
  std::snprintf(expected, sizeof expected,
                "<CCAnimation = %p | frames=1, totalDelayUnits=1.500000, delayPerUnit=0.500000, loops=2>",
                static_cast<void*>(anim));
  EXPECT_EQ(anim->description(), expected);

  // A private cache made with new and init keeps this test away from the shared cache.
  Ref<CCAnimationCache> cache = adopt(new CCAnimationCache());
  cache->init();
  cache->addAnimation(anim, "x");
  // The expected text has two spaces after "=", matching the cache's output character for
  // character.
  std::snprintf(expected, sizeof expected, "<CCAnimationCache = %p | num of animations =  1>",
                static_cast<void*>(cache.get()));
  EXPECT_EQ(cache->description(), expected);
}

TEST(AnimationCache, Lookups) {
  // Purging first keeps animations added by earlier tests out of this cache.
  CCAnimationCache::purgeSharedAnimationCache();
  CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
  // The accessor returns the same instance until it is purged.
  EXPECT_EQ(CCAnimationCache::sharedAnimationCache(), cache);
  CCAnimation* first = CCAnimation::animation();
  CCAnimation* second = CCAnimation::animation();
  cache->addAnimation(first, "walk");
  EXPECT_EQ(cache->animationByName("walk"), first);
  // Adding under a name already in use replaces the earlier animation.
  cache->addAnimation(second, "walk");
  EXPECT_EQ(cache->animationByName("walk"), second);
  EXPECT_EQ(cache->animationByName("run"), nullptr);
  // Removing a name that is absent must leave "walk" in place; removing "walk" then clears it.
  cache->removeAnimationByName("run");
  cache->removeAnimationByName("walk");
  EXPECT_EQ(cache->animationByName("walk"), nullptr);

  cache->addAnimation(first, "walk");
  // A purge drops the whole cache, so the next accessor call builds an empty one.
  CCAnimationCache::purgeSharedAnimationCache();
  EXPECT_EQ(CCAnimationCache::sharedAnimationCache()->animationByName("walk"), nullptr);
  // Purged again so the next test starts without this cache.
  CCAnimationCache::purgeSharedAnimationCache();
}

// Animation property lists against a sheet of frames "f1" .. "f3".
class AnimationFileTest : public testing::Test {
 protected:
  // Three 2 x 2 frames named f1, f2 and f3 go into sheet.plist, which the animation files name as
  // their sprite sheet.
  void SetUp() override {
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    CCAnimationCache::purgeSharedAnimationCache();
    Dictionary* frames = Dictionary::dictionary();
    for (const char* name : {"f1", "f2", "f3"}) frames->setObject(dict({{"frame", str("{{0,0},{2,2}}")}}), name);
    test::writePlist(dir_, "sheet.plist", dict({{"frames", frames}, {"metadata", dict({{"format", integer(1)}})}}));
  }
  void TearDown() override {
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
  }

  // Fresh caches, then the animations of the given format from a file of the
  // given kind that names the sheet; returns the shared animation cache.
  CCAnimationCache* loadFile(Dictionary* animations, int format, PropertyList::Format kind) {
    // The purge is needed because the tests call this once per file kind, and the frames and
    // animations of the earlier load must not carry over.
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    test::writePlist(dir_, "anims.plist",
                     dict({{"animations", animations}, {"properties", withSheet(dict({{"format", integer(format)}}))}}),
                     kind);
    CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
    cache->addAnimationsWithFile("anims.plist");
    return cache;
  }
  // The spritesheets list tells the loader which sheet to read so that frame names resolve.
  static Dictionary* withSheet(Dictionary* properties) {
    properties->setObject(strings({"sheet.plist"}), "spritesheets");
    return properties;
  }
  // Builds a format-2 frame entry; a notification dictionary, when given, is stored under
  // "notification".
  static Dictionary* frameV2(const char* name, double units, Dictionary* notification = nullptr) {
    Dictionary* d = dict({{"spriteframe", str(name)}, {"delayUnits", num(units)}});
    if (notification) d->setObject(notification, "notification");
    return d;
  }

  test::ResourceFolder resources_;
  // It refers into resources_, so it must stay declared after resources_, which is initialised
  // first.
  const test::TempDir& dir_ = resources_.dir();
};

// In format 1 an animation is a list of frame names plus one delay; each frame found becomes one
// delay unit.
TEST_F(AnimationFileTest, Format1) {
  Dictionary* animations = dict({{"walk", dict({{"frames", strings({"f1", "nope", "f3"})}, {"delay", num(0.2)}})},
                                 {"ghost", dict({{"frames", strings({"nope", "nada"})}, {"delay", num(0.1)}})},
                                 {"framesless", dict({{"delay", num(0.1)}})}});
  // The same data is written as XML and as binary, and both must read alike.
  for (auto kind : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
    CCAnimationCache* cache = loadFile(animations, 1, kind);

    CCAnimation* walk = cache->animationByName("walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->frames()->count(), 2u);  // the unknown name is left out
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(spriteFrameOf(walk->frames()->at<CCAnimationFrame>(0)), frames->spriteFrameByName("f1"));
    EXPECT_EQ(spriteFrameOf(walk->frames()->at<CCAnimationFrame>(1)), frames->spriteFrameByName("f3"));
    // Each format-1 frame counts one unit, and the file's "delay" becomes the delay per unit.
    EXPECT_FLOAT_EQ(walk->frames()->at<CCAnimationFrame>(1)->delayUnits(), 1);
    EXPECT_FLOAT_EQ(walk->delayPerUnit(), 0.2f);
    EXPECT_EQ(walk->loops(), 1u);
    EXPECT_FALSE(walk->restoreOriginalFrame());
    // No frame found: not stored at all.
    EXPECT_EQ(cache->animationByName("ghost"), nullptr);
    // An entry with no frames list is likewise not stored.
    EXPECT_EQ(cache->animationByName("framesless"), nullptr);
  }
}

TEST_F(AnimationFileTest, Format2) {
  Dictionary* notification = dict({{"sound", str("step.wav")}});
  // "run" lists f1 (1 unit), an unknown frame (5), f2 (2, with a notification) and an entry with
  // no name; only f1 and f2 survive, so the total is 1 + 2 = 3 and the unknown frame's units are
  // not counted.
  Dictionary* animations = dict({
      {"run", dict({{"frames",
                     [&] {
                       Array* a = Array::array();
                       a->addObject(frameV2("f1", 1));
                       a->addObject(frameV2("nope", 5));
                       a->addObject(frameV2("f2", 2, notification));
                       a->addObject(dict({{"delayUnits", num(1)}}));  // no sprite frame named
                       return a;
                     }()},
                    {"loops", integer(3)},
                    {"restoreOriginalFrame", flag(true)},
                    {"delayPerUnit", num(0.05)}})},
      {"defaults", dict({{"frames",
                          [] {
                            Array* a = Array::array();
                            a->addObject(dict({{"spriteframe", str("f3")}}));
                            return a;
                          }()}})},
      {"ghost", dict({{"frames",
                       [] {
                         Array* a = Array::array();
                         a->addObject(frameV2("nope", 1));
                         return a;
                       }()},
                      {"loops", integer(2)}})},
      {"framesless", dict({{"loops", integer(2)}})},
  });
  for (auto kind : {PropertyList::Format::XML, PropertyList::Format::Binary}) {
    CCAnimationCache* cache = loadFile(animations, 2, kind);

    CCAnimation* run = cache->animationByName("run");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->frames()->count(), 2u);
    EXPECT_EQ(run->loops(), 3u);
    EXPECT_TRUE(run->restoreOriginalFrame());
    EXPECT_FLOAT_EQ(run->delayPerUnit(), 0.05f);
    EXPECT_FLOAT_EQ(run->totalDelayUnits(), 3);
    auto* second = run->frames()->at<CCAnimationFrame>(1);
    EXPECT_EQ(spriteFrameOf(second), CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("f2"));
    EXPECT_FLOAT_EQ(second->delayUnits(), 2);
    ASSERT_NE(second->userInfo(), nullptr);
    // The frame's notification dictionary becomes its user info.
    EXPECT_TRUE(second->userInfo()->isEqual(notification));
    EXPECT_EQ(run->frames()->at<CCAnimationFrame>(0)->userInfo(), nullptr);

    // With every optional key missing: loops 1, no restore, 0 per unit and 0 units for the frame.
    CCAnimation* defaults = cache->animationByName("defaults");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->loops(), 1u);
    EXPECT_FALSE(defaults->restoreOriginalFrame());
    EXPECT_FLOAT_EQ(defaults->delayPerUnit(), 0);
    EXPECT_FLOAT_EQ(defaults->frames()->at<CCAnimationFrame>(0)->delayUnits(), 0);

    // Every frame unknown: stored, with no frames.
    CCAnimation* ghost = cache->animationByName("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->frames()->count(), 0u);
    EXPECT_EQ(ghost->loops(), 2u);
    // Unlike "ghost", an entry without a frames key is not stored in format 2.
    EXPECT_EQ(cache->animationByName("framesless"), nullptr);
  }
}

// What the top level decides: which format, whether the sheets load.
TEST_F(AnimationFileTest, FormatAndSheetsFromTheProperties) {
  // Each row names whether the sheet is loaded beforehand, whether f1 is known afterwards and
  // whether "walk" was read. Without properties no sheet loads, so f1 is unknown and walk is not
  // kept unless the sheet was preloaded. A properties dictionary loads its sheets even when its
  // format is missing or unknown, yet reads no animation. A file without animations loads nothing,
  // not even its sheets.
  Dictionary* v1 = dict({{"walk", dict({{"frames", strings({"f1"})}, {"delay", num(0.1)}})}});
  struct Row {
    const char* what;
    Dictionary* file;
    bool preloadSheet;
    bool sheetLoaded;
    bool animationRead;
  } rows[] = {
      {"no properties: format 1, no sheets", dict({{"animations", v1}}), false, false, false},
      {"no properties, sheet loaded beforehand", dict({{"animations", v1}}), true, true, true},
      {"properties without a format", dict({{"animations", v1}, {"properties", withSheet(dict({}))}}), false, true,
       false},
      {"unknown format", dict({{"animations", v1}, {"properties", withSheet(dict({{"format", integer(3)}}))}}), false,
       true, false},
      {"no animations: nothing at all", dict({{"properties", withSheet(dict({{"format", integer(1)}}))}}), false, false,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both caches are emptied per row so each row's outcome depends on that row alone.
    CCAnimationCache::purgeSharedAnimationCache();
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    if (r.preloadSheet) CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("sheet.plist");
    CCAnimationCache::sharedAnimationCache()->addAnimationsWithDictionary(r.file);
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("f1") != nullptr, r.sheetLoaded);
    EXPECT_EQ(CCAnimationCache::sharedAnimationCache()->animationByName("walk") != nullptr, r.animationRead);
  }

  // Unreadable files read nothing, quietly.
  CCAnimationCache* cache = CCAnimationCache::sharedAnimationCache();
  cache->addAnimationsWithFile("missing.plist");
  // The XML stops before the animations value, so it cannot be parsed.
  dir_.write("broken.plist", "<plist><dict><key>animations</key>");
  cache->addAnimationsWithFile("broken.plist");
  // These three calls assert nothing; the test needs only that they return.
  cache->addAnimationsWithDictionary(nullptr);
}

// Loading into a cache of one's own fills that cache, not the shared one.
TEST_F(AnimationFileTest, ParsersFillTheReceiver) {
  Ref<CCAnimationCache> own = adopt(new CCAnimationCache());
  ASSERT_TRUE(own->init());
  own->addAnimationsWithDictionary(
      dict({{"animations", dict({{"walk", dict({{"frames", strings({"f1"})}, {"delay", num(0.1)}})}})},
            {"properties", withSheet(dict({{"format", integer(1)}}))}}));
  EXPECT_NE(own->animationByName("walk"), nullptr);
  // The shared cache, purged in SetUp, must still lack "walk".
  EXPECT_EQ(CCAnimationCache::sharedAnimationCache()->animationByName("walk"), nullptr);
}

using AnimationTextureTest = test::TextureFolderTest;

TEST_F(AnimationTextureTest, FramesFromImagesAndTextures) {
  // A 4 x 2 RGBA image: 4 * 2 * 4 = 32 bytes, all 255.
  ASSERT_TRUE(test::writePNG(dir_.file("wide.png"), 4, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(32, 255)));
  CCAnimation* anim = CCAnimation::animation();
  // A frame made from an image file takes the texture from the texture cache and the image's full
  // size as its rect.
  anim->addSpriteFrameWithFilename("wide.png");
  // A missing image still adds a frame, with no texture and a zero rect.
  anim->addSpriteFrameWithFilename("missing.png");
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  anim->addSpriteFrameWithTexture(texture, CGRectMake(1, 1, 2, 2));
  ASSERT_EQ(anim->frames()->count(), 3u);
  // Each of the three added frames counts one unit.
  EXPECT_FLOAT_EQ(anim->totalDelayUnits(), 3);

  CCSpriteFrame* wide = spriteFrameOf(anim->frames()->at<CCAnimationFrame>(0));
  ASSERT_NE(wide, nullptr);
  // addImage returns the cached texture, so equality shows the frame used the same cache entry.
  EXPECT_EQ(wide->texture(), CCTextureCache::sharedTextureCache()->addImage("wide.png"));
  EXPECT_EQ(wide->rect(), CGRectMake(0, 0, 4, 2));
  CCSpriteFrame* missing = spriteFrameOf(anim->frames()->at<CCAnimationFrame>(1));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->texture(), nullptr);
  EXPECT_EQ(missing->rect(), CGRectZero);
  CCSpriteFrame* fromTexture = spriteFrameOf(anim->frames()->at<CCAnimationFrame>(2));
  ASSERT_NE(fromTexture, nullptr);
  EXPECT_EQ(fromTexture->texture(), texture.get());
  EXPECT_EQ(fromTexture->rect(), CGRectMake(1, 1, 2, 2));
}

}  // namespace
