/*
 * Checks sprite frames: how the pixel and point forms of the rectangle, offset and untrimmed size
 * follow the global content scale factor, how copying and setTexture change the texture's retain
 * count, what description() prints, and how a frame bound only by file name gets its texture from
 * the shared texture cache. ScaleGuard sets the global scale for one scope. Each test that needs a
 * scale other than 1 holds one while its frames are built and read. The retain counts asserted
 * here depend on Ref and adopt each holding exactly one reference.
 */
#include <gtest/gtest.h>

#include "engine/files/CCFileUtils.h"
#include "engine/base/CCGlobals.h"
#include "engine/render/CCSpriteFrame.h"
#include "engine/render/CCTextureCache.h"
#include "tests/engine/render/RenderSupport.h"
#include "tests/engine/render/SheetFixture.h"

using namespace cb;

namespace {

// Restores 1 on exit, not the value it replaced, so a nested guard or one entered at another scale
// leaves the scale at 1 afterwards.
class ScaleGuard {
 public:
  explicit ScaleGuard(float scale) { globalContentScaleFactor = scale; }
  ~ScaleGuard() { globalContentScaleFactor = 1; }
};

// A texture object that is never uploaded: frames only hold and compare it.
Ref<CCTexture2D> bareTexture() { return adopt(new CCTexture2D()); }

// Each row gives pixel inputs and the point values expected at its scale. At scale 2, rect
// (2,4,30,40) halves to (1,2,15,20), offset (-3,5) to (-1.5,2.5) and untrimmed size (34,48) to
// (17,24). At scale 1 both forms are equal.
TEST(SpriteFrame, PixelInitialiserDerivesPointsAtEachScale) {
  struct Row {
    float scale;
    CGRect rectInPixels;
    CGPoint offsetInPixels;
    CGSize originalInPixels;
    CGRect rect;
    CGPoint offset;
    CGSize original;
  } rows[] = {
      {1, CGRectMake(2, 4, 30, 40), CGPointMake(-3, 5), CGSizeMake(34, 48), CGRectMake(2, 4, 30, 40),
       CGPointMake(-3, 5), CGSizeMake(34, 48)},
      {2, CGRectMake(2, 4, 30, 40), CGPointMake(-3, 5), CGSizeMake(34, 48), CGRectMake(1, 2, 15, 20),
       CGPointMake(-1.5f, 2.5f), CGSizeMake(17, 24)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scale);
    // Held for the whole row, so the frames are built and read at that row's scale.
    ScaleGuard scale(r.scale);
    Ref<CCTexture2D> tex = bareTexture();
    // The texture factory and the file-name factory are checked against the same row. The rotated
    // flag passed here is true, and the test expects it back unchanged.
    for (CCSpriteFrame* f :
         {CCSpriteFrame::frameWithTexture(tex, r.rectInPixels, true, r.offsetInPixels, r.originalInPixels),
          CCSpriteFrame::frameWithTextureFilename("a.png", r.rectInPixels, true, r.offsetInPixels,
                                                  r.originalInPixels)}) {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->rectInPixels(), r.rectInPixels);
      EXPECT_EQ(f->rect(), r.rect);
      EXPECT_EQ(f->offsetInPixels(), r.offsetInPixels);
      EXPECT_EQ(f->offset(), r.offset);
      EXPECT_EQ(f->originalSizeInPixels(), r.originalInPixels);
      EXPECT_EQ(f->originalSize(), r.original);
      EXPECT_TRUE(f->rotated());
    }
  }
}

// At scale 2 the point initialiser doubles into pixels: (1,2,10,20) becomes (2,4,20,40). Each rect
// or offset setter for one form updates the other. For example, setRectInPixels(8,8,4,4) reads
// back as rect (4,4,2,2).
TEST(SpriteFrame, PointInitialiserAndSetters) {
  ScaleGuard scale(2);
  Ref<CCTexture2D> tex = bareTexture();
  CCSpriteFrame* f = CCSpriteFrame::frameWithTexture(tex, CGRectMake(1, 2, 10, 20));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->rectInPixels(), CGRectMake(2, 4, 20, 40));
  EXPECT_FALSE(f->rotated());
  EXPECT_EQ(f->offsetInPixels(), CGPointZero);
  // Untrimmed size is the rectangle's size, in pixels and in points.
  EXPECT_EQ(f->originalSizeInPixels(), CGSizeMake(20, 40));
  EXPECT_EQ(f->originalSize(), CGSizeMake(10, 20));
  EXPECT_EQ(f->texture(), tex.get());
  EXPECT_EQ(f->textureFilename(), "");

  f->setRect(CGRectMake(3, 3, 5, 5));
  EXPECT_EQ(f->rectInPixels(), CGRectMake(6, 6, 10, 10));
  f->setRectInPixels(CGRectMake(8, 8, 4, 4));
  EXPECT_EQ(f->rect(), CGRectMake(4, 4, 2, 2));
  f->setOffset(CGPointMake(1, -1));
  EXPECT_EQ(f->offsetInPixels(), CGPointMake(2, -2));
  f->setOffsetInPixels(CGPointMake(6, 2));
  EXPECT_EQ(f->offset(), CGPointMake(3, 1));
  // The untrimmed sizes are independent fields.
  f->setOriginalSize(CGSizeMake(7, 7));
  // Setting the point size to (7,7) leaves the pixel size at (20,40) rather than making it
  // (14,14).
  EXPECT_EQ(f->originalSizeInPixels(), CGSizeMake(20, 40));
  f->setOriginalSizeInPixels(CGSizeMake(9, 9));
  EXPECT_EQ(f->originalSize(), CGSizeMake(7, 7));

  // A frame built by file name still converts its rectangle with the current scale, and it keeps
  // the name exactly as given, directory included.
  CCSpriteFrame* byName = CCSpriteFrame::frameWithTextureFilename("ui/sheet.png", CGRectMake(1, 1, 2, 2));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->rectInPixels(), CGRectMake(2, 2, 4, 4));
  EXPECT_EQ(byName->textureFilename(), "ui/sheet.png");
}

// copy() returns an object the caller owns, so adopt takes it without another retain and the count
// is 1. The copy points at the same texture and adds one retain to it. It also carries the file
// name, rotation, offset and untrimmed size.
TEST(SpriteFrame, CopySharesTextureAndKeepsFileName) {
  Ref<CCTexture2D> tex = bareTexture();
  CCSpriteFrame* f = CCSpriteFrame::frameWithTextureFilename("sheet.png", CGRectMake(1, 2, 3, 4), true,
                                                             CGPointMake(5, 6), CGSizeMake(7, 8));
  ASSERT_NE(f, nullptr);
  // The frame then has both a texture and a file name, so the copy is checked for carrying both.
  f->setTexture(tex);
  uint32_t before = tex->retainCount();
  Ref<CCSpriteFrame> copy = adopt(static_cast<CCSpriteFrame*>(f->copy()));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), f);
  EXPECT_EQ(copy->retainCount(), 1u);
  EXPECT_EQ(copy->texture(), tex.get());
  EXPECT_EQ(tex->retainCount(), before + 1);
  EXPECT_EQ(copy->textureFilename(), "sheet.png");
  EXPECT_EQ(copy->rectInPixels(), f->rectInPixels());
  EXPECT_TRUE(copy->rotated());
  EXPECT_EQ(copy->offsetInPixels(), CGPointMake(5, 6));
  EXPECT_EQ(copy->originalSizeInPixels(), CGSizeMake(7, 8));
}

// Counts include the reference each Ref holds.
TEST(SpriteFrame, SetTextureRetainsAndReplaces) {
  Ref<CCTexture2D> a = bareTexture(), b = bareTexture();
  CCSpriteFrame* f = CCSpriteFrame::frameWithTexture(a, CGRectMake(0, 0, 1, 1));
  ASSERT_NE(f, nullptr);
  // Two references: the Ref's and the frame's.
  EXPECT_EQ(a->retainCount(), 2u);
  // Setting the texture the frame already holds leaves the count unchanged.
  f->setTexture(a);
  EXPECT_EQ(a->retainCount(), 2u);
  // Replacing releases the old texture and retains the new one.
  f->setTexture(b);
  EXPECT_EQ(a->retainCount(), 1u);
  EXPECT_EQ(b->retainCount(), 2u);
  // Clearing releases b back to the Ref's single reference.
  f->setTexture(nullptr);
  EXPECT_EQ(f->texture(), nullptr);  // no file name either
  EXPECT_EQ(b->retainCount(), 1u);
}

// The expected text has the frame's address, the texture name, the rect with two decimals, rotated
// as 0 or 1, and the offset.
TEST(SpriteFrame, Description) {
  CCSpriteFrame* f = CCSpriteFrame::frameWithTextureFilename("sheet.png", CGRectMake(1, 2, 3, 4), true,
                                                             CGPointMake(-5, 6), CGSizeMake(7, 8));
  ASSERT_NE(f, nullptr);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "<CCSpriteFrame = %p | Texture=sheet.png, Rect = (1.00,2.00,3.00,4.00)> rotated:1 "
                "offset=(-5.00,6.00)",
                static_cast<void*>(f));
  EXPECT_EQ(f->description(), expected);
  // A 500-character name must appear in full, followed by the rest of the text.
  std::string longName(500, 'n');
  // With neither a texture nor a file name, (null) is printed in place of the name.
  CCSpriteFrame* g = CCSpriteFrame::frameWithTexture(nullptr, CGRectMake(0, 0, 1, 1));
  EXPECT_NE(g->description().find("Texture=(null), Rect"), std::string::npos);
  CCSpriteFrame* h = CCSpriteFrame::frameWithTextureFilename(longName, CGRectMake(0, 0, 1, 1));
  EXPECT_NE(h->description().find(longName + ", Rect = (0.00,0.00,1.00,1.00)> rotated:0"), std::string::npos);
}

// Lazily bound frames load their texture through the shared texture cache
// and do not keep it themselves.
using SpriteFrameTextureTest = test::TextureFolderTest;

// A 2x2 opaque white PNG is written into the fixture's folder before the frame is made. The frame
// then resolves the name on its first texture() call.
TEST_F(SpriteFrameTextureTest, LazyTextureComesFromTheCache) {
  ASSERT_TRUE(test::writePNG(dir_.file("sheet.png"), 2, 2, PNG_FORMAT_RGBA, std::vector<uint8_t>(16, 255)));
  Ref<CCSpriteFrame> f(CCSpriteFrame::frameWithTextureFilename("sheet.png", CGRectMake(0, 0, 1, 1)));
  ASSERT_NE(f, nullptr);
  CCTexture2D* t = nullptr;
  {
    // Scoped so that references autoreleased while the texture loads are gone before its count is
    // read below.
    AutoreleasePool pool;
    t = f->texture();
    ASSERT_NE(t, nullptr);
    // A second call returns the same texture rather than loading another.
    EXPECT_EQ(f->texture(), t);
    EXPECT_EQ(t, CCTextureCache::sharedTextureCache()->textureForKey("sheet.png"));
  }
  EXPECT_EQ(t->retainCount(), 1u);  // held by the cache only

  // A name with no file behind it still gives a frame, but its texture is null.
  CCSpriteFrame* missing = CCSpriteFrame::frameWithTextureFilename("nothing.png", CGRectMake(0, 0, 1, 1));
  EXPECT_EQ(missing->texture(), nullptr);
}

}  // namespace
