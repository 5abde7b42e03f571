/*
 * Checks Font. fontWithName turns an exact face name and a usable point size into a font, or gives
 * null. The font reports metrics that scale with the size, per-character advances, and kerning
 * when the face has any. Names can be mapped to files one at a time with registerFontFile, or
 * through a directory's font table with registerFontsInDirectory, and fontFileForName reports the
 * mapping. rasterizeCharacters hands one coverage bitmap per inked character to a callback. The
 * last test checks that separate fonts give the same results when built and used on several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Font.h"

namespace cb {
namespace {

TEST(FontTest, NamesTheGameAndEngineUseAreInTheTable) {
  for (const char* name : {"Helvetica", "Helvetica-Bold", "Arial", "Marker Felt", "Nougat", "Courier"}) {
    SCOPED_TRACE(name);
    // The result is used here without being released.
    Font* font = Font::fontWithName(name, 12);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontName(), name);
    EXPECT_FLOAT_EQ(font->pointSize(), 12);
    EXPECT_GT(font->ascender(), 0);
    EXPECT_LT(font->descender(), 0);
    // The line height must cover ascender to descender, within a small float tolerance. The
    // descender is negative, so it is subtracted.
    EXPECT_GE(font->lineHeight(), font->ascender() - font->descender() - 1e-4f);
    EXPECT_GT(font->advanceForCharacter(U'M'), 0);
  }
}

TEST(FontTest, UnknownNamesAndUnusableSizesMakeNoFont) {
  const struct {
    const char* name;
    float size;
  } cases[] = {
      {"NoSuchFont", 12}, {"", 12},        {"helvetica", 12},         {"Helvetica ", 12},
      {"Helvetica", 0},   {"Helvetica", -3}, {"Helvetica", NAN},      {"Helvetica", INFINITY},
      {"Helvetica", Font::kMaxPointSize * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    // Name lookup is exact, so a change of case or a trailing blank finds no face. A size that is
    // zero, negative, NaN, infinite or above kMaxPointSize also gives null.
    EXPECT_EQ(Font::fontWithName(c.name, c.size), nullptr);
  }
}

TEST(FontTest, MetricsScaleWithTheSize) {
  Font* small = Font::fontWithName("Helvetica", 10);
  Font* large = Font::fontWithName("Helvetica", 30);
  ASSERT_TRUE(small && large);
  // Every metric is linear in the point size: at 30 points it is three times the value at 10
  // points.
  EXPECT_NEAR(large->lineHeight(), 3 * small->lineHeight(), 1e-3);
  EXPECT_NEAR(large->ascender(), 3 * small->ascender(), 1e-3);
  EXPECT_NEAR(large->advanceForCharacter(U'W'), 3 * small->advanceForCharacter(U'W'), 1e-3);
}

TEST(FontTest, KerningComesFromTheFaceWhenItHasAny) {
  Font* sans = Font::fontWithName("Helvetica", 20);
  Font* mono = Font::fontWithName("Courier", 20);
  ASSERT_TRUE(sans && mono);
  EXPECT_TRUE(sans->hasKerning());
  EXPECT_LT(sans->kerningBetween(U'A', U'V'), 0);
  EXPECT_FALSE(mono->hasKerning());
  EXPECT_EQ(mono->kerningBetween(U'A', U'V'), 0);

  // "AVA" gives one A–V pair at index 1 and one V–A pair at index 2.
  std::u32string text = U"AVA";
  float advances[3];
  float kerning[3];
  // Both arrays need one slot per character. kerning[i] holds the adjustment between character i-1
  // and character i, so kerning[0] has no pair and is 0.
  sans->measureCharacters(text, advances, kerning);
  EXPECT_EQ(kerning[0], 0);
  EXPECT_FLOAT_EQ(kerning[1], sans->kerningBetween(U'A', U'V'));
  EXPECT_FLOAT_EQ(advances[2], sans->advanceForCharacter(U'A'));
}

TEST(FontTest, ControlsTakeNoRoomAndTabsTakeABlank) {
  Font* font = Font::fontWithName("Helvetica", 12);
  ASSERT_NE(font, nullptr);
  // A newline and U+200B take no room, and a tab is as wide as a blank.
  EXPECT_EQ(font->advanceForCharacter(U'\n'), 0);
  EXPECT_EQ(font->advanceForCharacter(0x200B), 0);
  EXPECT_FLOAT_EQ(font->advanceForCharacter(U'\t'), font->advanceForCharacter(U' '));
}

TEST(FontTest, RegisteredNamesUseTheirFileAndDamagedFilesMakeNoFont) {
  std::string junk = testing::TempDir() + "cb_font_junk.ttf";
  {
    std::ofstream out(junk, std::ios::binary);
    out << "\x00\x01\x00\x00 this is not a font" << std::string(200, '\x7f');
  }
  // Registering only records the path: the lookup returns it even though the file cannot be loaded
  // as a face.
  Font::registerFontFile("Junk Font", junk);
  EXPECT_EQ(Font::fontFileForName("Junk Font"), junk);
  // A file that exists but is not a valid font, and a file that is missing, both give null rather
  // than a font.
  EXPECT_EQ(Font::fontWithName("Junk Font", 12), nullptr);

  Font::registerFontFile("Missing Font", testing::TempDir() + "cb_no_such_font.ttf");
  EXPECT_EQ(Font::fontWithName("Missing Font", 12), nullptr);

  // A second name for a shipped face's file loads that face, with its lack of kerning.
  Font::registerFontFile("Shipped Font", Font::fontFileForName("Courier"));
  Font* shipped = Font::fontWithName("Shipped Font", 12);
  ASSERT_NE(shipped, nullptr);
  EXPECT_FALSE(shipped->hasKerning());
  // A name that was never registered maps to the empty string.
  EXPECT_EQ(Font::fontFileForName("Never Registered"), "");
  std::remove(junk.c_str());
}

TEST(FontTest, ADirectorysFontTableRegistersItsOwnFilesOnly) {
  const std::string dir = testing::TempDir() + "cb_font_table";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(Font::fontFileForName("Courier"), dir + "/Shipped.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  {
    // The font table is a property list in the directory, mapping face names to file names inside
    // it.
    std::ofstream out(dir + "/" + Font::kFontTableFile);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>Table Font</key><string>Shipped.ttf</string>\n"
           "<key>Absent Font</key><string>Absent.ttf</string>\n"
           "<key>Escaping Font</key><string>../Shipped.ttf</string>\n"
           "<key>Not A Name</key><integer>3</integer>\n"
           "</dict>\n</plist>\n";
  }
  // Only "Table Font" registers. "Absent Font" names a missing file, "Escaping Font" climbs out of
  // the directory, and "Not A Name" maps to an integer. A directory that does not exist registers
  // nothing.
  EXPECT_EQ(Font::registerFontsInDirectory(dir), 1);
  EXPECT_EQ(Font::fontFileForName("Table Font"), dir + "/Shipped.ttf");
  EXPECT_NE(Font::fontWithName("Table Font", 12), nullptr);
  EXPECT_EQ(Font::fontFileForName("Absent Font"), "");
  EXPECT_EQ(Font::fontFileForName("Escaping Font"), "");
  EXPECT_EQ(Font::registerFontsInDirectory(dir + "/nowhere"), 0);
  std::filesystem::remove_all(dir);
}

// A file the table names whose look fails (a link that loops gives ELOOP,
// as a bad inode gives EIO) is skipped and named once; the rest register.
TEST(FontTest, AFontFileThatCannotBeLookedAtIsNamedOnceAndSkipped) {
  const std::string dir = testing::TempDir() + "cb_font_unlookable";
  // Clears leftovers from an earlier run. Without this, copy_file, which has no overwrite option
  // here, would throw.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/Folder.ttf");
  std::filesystem::copy_file(Font::fontFileForName("Courier"), dir + "/Shipped.ttf");
  // The link points at itself, so following it fails with ELOOP. Folder.ttf is a directory, not a
  // file.
  std::filesystem::create_symlink("Looping.ttf", dir + "/Looping.ttf");
  {
    std::ofstream out(dir + "/" + Font::kFontTableFile);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>Looping Font</key><string>Looping.ttf</string>\n"
           "<key>Folder Font</key><string>Folder.ttf</string>\n"
           "<key>Kept Font</key><string>Shipped.ttf</string>\n"
           "</dict>\n</plist>\n";
  }
  // Standard error is captured across both registrations, so the check below sees everything
  // either call printed.
  testing::internal::CaptureStderr();
  int first = -1, second = -1;
  EXPECT_NO_THROW(first = Font::registerFontsInDirectory(dir));
  EXPECT_NO_THROW(second = Font::registerFontsInDirectory(dir));
  const std::string said = testing::internal::GetCapturedStderr();
  // Both calls register only "Kept Font". Repeating the call neither throws nor changes the count.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Font::fontFileForName("Looping Font"), "");
  EXPECT_EQ(Font::fontFileForName("Folder Font"), "");
  EXPECT_NE(Font::fontWithName("Kept Font", 12), nullptr);
  struct Named {
    const char* file;
    const char* reason;
  } rows[] = {{"/Looping.ttf", "Too many levels of symbolic links"}, {"/Folder.ttf", "not a regular file"}};
  for (const Named& row : rows) {
    SCOPED_TRACE(row.file);
    // The expected message gives the full path, the reason, and "skipped". The reason text for
    // ELOOP is the platform's strerror wording.
    const std::string line = "Font: " + dir + row.file + " cannot be read (" + row.reason + "); skipped\n";
    const size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    // Searching again after the first hit covers both calls. The second registration of the same
    // directory must not print the message again.
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "named more than once:\n" << said;
  }
  std::filesystem::remove_all(dir);
}

TEST(FontTest, RasterisedGlyphsSitOnTheBaselineAtTheScale) {
  Font* font = Font::fontWithName("Helvetica", 20);
  ASSERT_NE(font, nullptr);
  const std::u32string text = U"H H";
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    // One pen x position per character, in pixels, so it is multiplied by the scale. The blank at
    // index 1 still needs a slot.
    float pen[3] = {0.0f, 10.0f * scale, 20.5f * scale};
    std::vector<size_t> seen;
    // The callback receives the character's index and its bitmap, with coverage rows pitch bytes
    // apart.
    font->rasterizeCharacters(text, pen, scale, [&](size_t i, const GlyphBitmap& g) {
      seen.push_back(i);
      EXPECT_GT(g.width, 0);
      // H stands on the baseline: its top is about the cap height above it.
      EXPECT_NEAR(g.top, font->ascender() * scale * 0.76, 3 * scale);
      // H has no descender, so its rows end at the baseline and the bitmap height is about its
      // top.
      EXPECT_NEAR(g.rows, g.top, 1);
      int ink = 0;
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) ink += g.coverage[r * g.pitch + c] > 0;
      EXPECT_GT(ink, 0);
    });
    // Only characters that leave ink reach the callback, so index 1 is missing.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 2}));  // the blank draws nothing
  }
}

TEST(FontTest, FontsWorkFromSeveralThreadsAtOnce) {
  auto work = [] {
    float total = 0;
    for (int i = 0; i < 200; ++i) {
      // Each thread builds and sets up its own fonts rather than sharing one. A failed setup
      // returns -1, and the serial run below then fails.
      Ref<Font> font = adopt(new Font());
      // Alternates faces, and sizes run from 8 to 12 points.
      if (!font->initWithName(i % 2 ? "Nougat" : "Helvetica", 8.0f + static_cast<float>(i % 5))) return -1.0f;
      float pen = 0;
      font->rasterizeCharacters(U"g", &pen, 1.0f, [&](size_t, const GlyphBitmap& g) { total += g.rows; });
      total += font->advanceForCharacter(U'x');
    }
    return total;
  };
  // A run on the test's own thread sets the expected total. Each of the four threads must then
  // reach exactly the same sum, so running at the same time may not change any result.
  float expected = work();
  ASSERT_GT(expected, 0);
  std::vector<float> results(4);
  std::vector<std::thread> threads;
  for (float& r : results) threads.emplace_back([&r, &work] { r = work(); });
  for (std::thread& t : threads) t.join();
  for (float r : results) EXPECT_FLOAT_EQ(r, expected);
}

}  // namespace
}  // namespace cb
