/*
 * Checks the .fnt description reader. parseBMFontDescription takes the text and the path it came
 * from, and fills a BMFontDescription: glyphs keyed by code, kerning amounts keyed by a packed
 * pair, a line height, and a sheet name joined onto the folder of that path. It returns false,
 * with an error that names the path, when the text has no usable sheet or is too large. Lines it
 * cannot read are counted in skippedLines and do not stop the parse. loadBMFontDescription reads a
 * file before parsing, and parseBMFontPadding reads the padding field of one info line.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/BMFontParser.h"

namespace cb {
namespace {

// A small but complete description: an info, common and page line, two glyphs (one with a negative
// xoffset), the two count lines, and one kerning pair with a negative amount.
constexpr const char* kSample =
    "info face=\"Nougat\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=1,2,3,4 spacing=1,1\n"
    "common lineHeight=37 base=29 scaleW=256 scaleH=256 pages=1 packed=0\n"
    "page id=0 file=\"NougatBMFont.png\"\n"
    "chars count=2\n"
    "char id=65   x=2     y=4     width=20    height=24    xoffset=1     yoffset=3     xadvance=22    page=0  chnl=0\n"
    "char id=66 x=30 y=4 width=18 height=24 xoffset=-2 yoffset=3 xadvance=19 page=0 chnl=0\n"
    "kernings count=1\n"
    "kerning first=65  second=66  amount=-2\n";

// The default path puts the description in a fonts folder, so the sheet name comes back with that
// folder in front of it.
BMFontDescription parseOK(std::string_view text, const std::string& fntFile = "fonts/Nougat.fnt") {
  BMFontDescription out;
  std::string error;
  // EXPECT rather than ASSERT: a failed parse is reported with its error text, and the caller then
  // sees whatever the reader left in out.
  EXPECT_TRUE(parseBMFontDescription(text, fntFile, out, &error)) << error;
  return out;
}

TEST(BMFontParserTest, ReadsTheStandardLines) {
  BMFontDescription font = parseOK(kSample);
  EXPECT_EQ(font.commonHeight, 37);
  // The page file "NougatBMFont.png" is joined to the folder "fonts/" of the default description
  // path.
  EXPECT_EQ(font.atlasName, "fonts/NougatBMFont.png");
  // The count lines are neither a glyph nor a pair.
  ASSERT_EQ(font.fontDefs.size(), 2u);
  ASSERT_EQ(font.kernings.size(), 1u);
  // Every line of the sample is recognised, so not even the info or count lines are counted as
  // skipped.
  EXPECT_EQ(font.skippedLines, 0u);

  const BMFontDef& a = font.fontDefs.at(65);
  EXPECT_EQ(a.charID, 65);
  // The glyph's rectangle on the sheet is built from x, y, width and height in that order.
  EXPECT_EQ(a.rect, CGRectMake(2, 4, 20, 24));
  EXPECT_EQ(a.xOffset, 1);
  EXPECT_EQ(a.yOffset, 3);
  EXPECT_EQ(a.xAdvance, 22);
  EXPECT_EQ(font.fontDefs.at(66).xOffset, -2);
  EXPECT_TRUE(font.hasCharacter(65));
  EXPECT_FALSE(font.hasCharacter(67));

  // The map is keyed by bmfontKerningKey(first, second), and kerningAmount looks up the same key,
  // so the order of the pair matters: (66, 65) finds nothing.
  EXPECT_EQ(font.kernings.at(bmfontKerningKey(65, 66)), -2);
  EXPECT_EQ(font.kerningAmount(65, 66), -2);
  EXPECT_EQ(font.kerningAmount(66, 65), 0);
  // The label's first character pairs with 0xFFFF and finds nothing.
  EXPECT_EQ(font.kerningAmount(0xFFFF, 65), 0);
  // The info line's padding is not applied.
  EXPECT_EQ(font.padding.left + font.padding.top + font.padding.right + font.padding.bottom, 0);
}

TEST(BMFontParserTest, KerningKeysPackTwoCodes) {
  // The first code fills the high 16 bits and the second fills the low 16 bits.
  EXPECT_EQ(bmfontKerningKey(65, 66), (65 << 16) | 66);
  // Only the low 16 bits of the second code are kept: 0x12345 becomes 0x2345, and the first code
  // is not disturbed.
  EXPECT_EQ(bmfontKerningKey(1, 0x12345), (1 << 16) | 0x2345);
  // A first code of 0xFFFF sets the sign bit, so the key is a negative int32_t.
  EXPECT_EQ(bmfontKerningKey(0xFFFF, 1), static_cast<int32_t>(0xFFFF0001u));
  BMFontDescription font =
      parseOK("page id=0 file=\"a.png\"\nkerning first=65535 second=1 amount=3\nkerning first=32768 second=0 amount=4\n");
  // Keys with the sign bit set must still be stored and found: 65535 gives 0xFFFF0001, and 32768
  // with 0 gives 0x80000000.
  EXPECT_EQ(font.kerningAmount(0xFFFF, 1), 3);
  EXPECT_EQ(font.kerningAmount(0x8000, 0), 4);
}

TEST(BMFontParserTest, ToleratesOddSpacingAndLineEndings) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"tabs and runs of blanks",
       "page\tid=0\t\tfile=\"s.png\"\n  char   id=65\tx=2 y=4  width=20 height=24 xoffset=1 yoffset=3 xadvance=22\n"},
      {"blanks around =", "page id = 0 file = \"s.png\"\nchar id = 65 x = 2 y= 4 width =20 height=24 xoffset=1 "
                          "yoffset=3 xadvance=22\n"},
      {"CRLF", "page id=0 file=\"s.png\"\r\nchar id=65 x=2 y=4 width=20 height=24 xoffset=1 yoffset=3 xadvance=22\r\n"},
      {"no newline at the end",
       "page id=0 file=\"s.png\"\nchar id=65 x=2 y=4 width=20 height=24 xoffset=1 yoffset=3 xadvance=22"},
      {"byte-order mark and blank lines",
       "\xEF\xBB\xBFpage id=0 file=\"s.png\"\n\n\n   \nchar id=65 x=2 y=4 width=20 height=24 xoffset=1 "
       "yoffset=3 xadvance=22\n"},
      {"keys in another order",
       "page file=\"s.png\" id=0\nchar xadvance=22 yoffset=3 xoffset=1 height=24 width=20 y=4 x=2 id=65\n"},
      {"unquoted file name", "page id=0 file=s.png\nchar id=65 x=2 y=4 width=20 height=24 xoffset=1 yoffset=3 "
                             "xadvance=22\n"},
  };
  // Each variant holds the same page and glyph, so every one of them must produce exactly the same
  // sheet name and glyph with nothing skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The description path has no folder, so the sheet name is the page file as written.
    BMFontDescription font = parseOK(c.text, "s.fnt");
    EXPECT_EQ(font.atlasName, "s.png");
    ASSERT_EQ(font.fontDefs.count(65), 1u);
    const BMFontDef& a = font.fontDefs.at(65);
    EXPECT_EQ(a.rect, CGRectMake(2, 4, 20, 24));
    EXPECT_EQ(a.xOffset, 1);
    EXPECT_EQ(a.yOffset, 3);
    EXPECT_EQ(a.xAdvance, 22);
    EXPECT_EQ(font.skippedLines, 0u);
  }
}

TEST(BMFontParserTest, MissingFieldsAndLinesReadAsZero) {
  // Without xoffset the later values keep their own keys.
  BMFontDescription font =
      parseOK("page id=0 file=\"s.png\"\nchar id=65 x=2 y=4 width=20 height=24 yoffset=3 xadvance=22\n"
              "kerning first=65 second=66\n");
  const BMFontDef& a = font.fontDefs.at(65);
  EXPECT_EQ(a.xOffset, 0);
  EXPECT_EQ(a.yOffset, 3);
  EXPECT_EQ(a.xAdvance, 22);
  // A kerning line without an amount is still kept as a pair, with the amount 0.
  EXPECT_EQ(font.kerningAmount(65, 66), 0);
  EXPECT_EQ(font.kernings.size(), 1u);
  // No common line: line height 0.
  EXPECT_EQ(font.commonHeight, 0);
  // No glyphs at all is still a font.
  EXPECT_TRUE(parseOK("page id=0 file=\"s.png\"\n").fontDefs.empty());
}

TEST(BMFontParserTest, SheetNamesJoinTheDescriptionsFolder) {
  const struct {
    const char* fntFile;
    const char* page;
    const char* expected;
  } cases[] = {
      {"Nougat.fnt", "file=\"Nougat.png\"", "Nougat.png"},
      {"fonts/Nougat-hd.fnt", "file=\"Nougat-hd.png\"", "fonts/Nougat-hd.png"},
      {"/res/fonts/a.fnt", "file=\"sheets/a.png\"", "/res/fonts/sheets/a.png"},
      {"a.fnt", "file=\"my sheet = 1.png\"", "my sheet = 1.png"},
  };
  // Each case pairs a description path with a page field. The sheet name is the path's folder
  // followed by the page file: "/res/fonts/" plus "sheets/a.png" gives "/res/fonts/sheets/a.png".
  // A quoted name keeps its blanks and its '=' characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // Only the page line is given, so these cases also show that no glyph line is needed for
    // success.
    EXPECT_EQ(parseOK(std::string("page id=0 ") + c.page + "\n", c.fntFile).atlasName, c.expected);
  }
  // The last page line names the sheet.
  EXPECT_EQ(parseOK("page id=0 file=\"a.png\"\npage id=1 file=\"b.png\"\n", "x.fnt").atlasName, "b.png");
}

TEST(BMFontParserTest, DamagedLinesAreSkippedAndCounted) {
  const char* damaged[] = {
      "char id=abc x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1",
      "char x=1 y=1 width=1 height=1",                                  // no id
      "char id=70000 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1",  // beyond 16 bits
      "char id=-1 x=1 y=1",
      "char id=67 x=-5 y=1 width=1 height=1",
      "char id=67 x=1 y=1 width=-20 height=1",
      "char id=67 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=99999",
      "char id=67 x=99999999999999999999 y=1",
      "char id=67 x= y=1",
      "kerning first=65 amount=-2",
      "kerning first=65 second=x amount=-2",
      "kerning first=65 second=66 amount=9999999999",
      "kerning first=65 second=66 amount=2147483647",  // beyond what an advance can be
      "kerning first=65 second=66 amount=-32769",
      "common lineHeight=-4",
      "common lineHeight=abc",
  };
  // Each damaged line sits between a valid page line and a valid glyph 65. Rejecting the bad line
  // must leave the rest of the parse unchanged.
  for (const char* line : damaged) {
    SCOPED_TRACE(line);
    BMFontDescription font = parseOK(std::string("page id=0 file=\"s.png\"\n") + line + "\n" +
                                     "char id=65 x=2 y=4 width=20 height=24 xoffset=1 yoffset=3 xadvance=22\n");
    // Exactly the damaged line is skipped, and none of its values leak in: no extra glyph, no
    // pair, no line height.
    EXPECT_EQ(font.skippedLines, 1u);
    EXPECT_EQ(font.fontDefs.size(), 1u);
    EXPECT_TRUE(font.kernings.empty());
    EXPECT_EQ(font.commonHeight, 0);
  }
  // A later definition of the same glyph replaces the earlier one.
  BMFontDescription twice =
      parseOK("page id=0 file=\"s.png\"\nchar id=65 x=1 xadvance=5\nchar id=65 x=9 xadvance=7\n");
  // Redefining a glyph counts as a replacement, not a skip, and the map keeps the second set of
  // values.
  EXPECT_EQ(twice.fontDefs.size(), 1u);
  EXPECT_EQ(twice.fontDefs.at(65).xAdvance, 7);
}

TEST(BMFontParserTest, DescriptionsWithoutASafeSheetFail) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no page line", "common lineHeight=37\nchar id=65 x=2 y=4 width=20 height=24\n"},
      {"page without file", "page id=0\n"},
      {"empty file name", "page id=0 file=\"\"\n"},
      {"climbs out of the folder", "page id=0 file=\"../../etc/passwd\"\n"},
      {"climbs out in the middle", "page id=0 file=\"sheets/../../x.png\"\n"},
      {"absolute", "page id=0 file=\"/etc/passwd\"\n"},
      {"backslashes", "page id=0 file=\"..\\\\x.png\"\n"},
      {"embedded NUL", std::string("page id=0 file=\"a\0b.png\"\n", 25)},
      {"too large", std::string("page id=0 file=\"a.png\"\n") + std::string(kBMFontMaxFileSize, ' ')},
  };
  // The "embedded NUL" case gives its length, 25, so the string keeps the bytes after the NUL that
  // a plain C-string constructor would drop. The "too large" case adds kBMFontMaxFileSize blanks
  // after a valid page line, so the text exceeds the limit by the length of that line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BMFontDescription out;
    std::string error;
    EXPECT_FALSE(parseBMFontDescription(c.text, "fonts/x.fnt", out, &error));
    // A failure must name the description path given to the parser, whatever the cause.
    EXPECT_NE(error.find("fonts/x.fnt"), std::string::npos) << error;
  }
}

TEST(BMFontParserTest, LoadsFilesAndReportsUnreadableOnes) {
  // The file name is fixed under the test temp folder, so a rerun overwrites it.
  std::string path = testing::TempDir() + "cb_bmfont_sample.fnt";
  {
    std::ofstream out(path, std::ios::binary);
    out << kSample;
  }
  BMFontDescription font;
  std::string error;
  // The second argument, not the file's real location, supplies the folder for the sheet.
  // "Nougat.fnt" has no folder, so the sheet name is bare.
  ASSERT_TRUE(loadBMFontDescription(path, "Nougat.fnt", font, &error)) << error;
  EXPECT_EQ(font.atlasName, "NougatBMFont.png");
  EXPECT_EQ(font.fontDefs.size(), 2u);
  std::remove(path.c_str());

  // One path that does not exist, and one that is a directory: both must fail with an error.
  for (const std::string& bad : {testing::TempDir() + "cb_no_such.fnt", testing::TempDir()}) {
    SCOPED_TRACE(bad);
    // The error is cleared each time so that each case must write its own message.
    error.clear();
    EXPECT_FALSE(loadBMFontDescription(bad, "x.fnt", font, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(BMFontParserTest, PaddingFromAnInfoLine) {
  BMFontPadding p;
  // The four padding values are read in the order top, right, bottom, left.
  ASSERT_TRUE(parseBMFontPadding("info face=\"N\" size=32 padding=1,2,3,4 spacing=1,1", p));
  EXPECT_EQ(p.top, 1);
  EXPECT_EQ(p.right, 2);
  EXPECT_EQ(p.bottom, 3);
  EXPECT_EQ(p.left, 4);
  // These fail: no padding field, three or five values, values that are not numbers, and an empty
  // value.
  for (const char* bad : {"info face=\"N\"", "info padding=1,2,3", "info padding=1,2,3,4,5", "info padding=a,b,c,d",
                          "info padding="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseBMFontPadding(bad, p));
  }
}

// Inputs that once broke the reader or a fuzzer found; each must parse or fail cleanly.
TEST(BMFontParserTest, ReplaysTheCorpus) {
  // CB_TEXT_CORPUS_DIR comes from the build, and the stored inputs live in its bmfont subfolder.
  const std::string dir = std::string(CB_TEXT_CORPUS_DIR) + "/bmfont";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  size_t replayed = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // readdir also lists the folder itself and its parent, and these are not inputs.
    if (name == "." || name == "..") continue;
    SCOPED_TRACE(name);
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    BMFontDescription out;
    std::string error;
    // Each input may succeed or fail. On success, every glyph must be stored under its own code.
    // On failure, there must be an error message.
    if (parseBMFontDescription(text.str(), "corpus/" + name, out, &error)) {
      for (const auto& [id, def] : out.fontDefs) EXPECT_EQ(def.charID, id);
    } else {
      EXPECT_FALSE(error.empty());
    }
    ++replayed;
  }
  closedir(d);
  // If the folder was empty, the loop would pass having checked nothing.
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace cb
