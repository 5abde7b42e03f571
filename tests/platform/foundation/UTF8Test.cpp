#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/UTF8.h"
#include "platform/foundation/Values.h"

using namespace cb;

// Each code point's bytes, at the edges of every length; what has no UTF-8
// form (a surrogate, a value past U+10FFFF) comes out as U+FFFD.
TEST(UTF8, EncodesEveryLengthAndReplacesWhatHasNoForm) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Row {
    uint32_t cp;
    std::string bytes;
    bool valid;
  } rows[] = {
      {0x0, std::string(1, '\0'), true},
      {0x41, "A", true},
      {0x7F, "\x7F", true},
      {0x80, "\xC2\x80", true},
      {0xE9, "\xC3\xA9", true},
      {0x7FF, "\xDF\xBF", true},
      {0x800, "\xE0\xA0\x80", true},
      {0x20AC, "\xE2\x82\xAC", true},
      {0xD7FF, "\xED\x9F\xBF", true},
      {0xD800, replacement, false},  // first high surrogate
      {0xDBFF, replacement, false},
      {0xDC00, replacement, false},  // first low surrogate
      {0xDFFF, replacement, false},
      {0xE000, "\xEE\x80\x80", true},
      {0xFFFD, replacement, true},
      {0xFFFF, "\xEF\xBF\xBF", true},
      {0x10000, "\xF0\x90\x80\x80", true},
      {0x1F600, "\xF0\x9F\x98\x80", true},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", true},
      {0x110000, replacement, false},
      {0x1FFFFF, replacement, false},
      {0xFFFFFFFF, replacement, false},
  };
  for (const Row& r : rows) {
    std::string out = "ab";
    appendUTF8(out, r.cp);
    EXPECT_EQ(out, "ab" + r.bytes) << std::hex << "U+" << r.cp;
    // The foundation's decoder reads back the same character.
    const std::u16string units = String::string(r.bytes)->utf16();
    const uint32_t back = units.size() == 2   ? 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u)
                          : units.size() == 1 ? units[0]
                                              : 0xFFFFFFFFu;
    EXPECT_EQ(back, r.valid ? r.cp : 0xFFFDu) << std::hex << "U+" << r.cp;
  }
}

// UTF-16 text with a surrogate out of its pair still gives valid UTF-8.
TEST(UTF8, LoneSurrogatesOfUtf16BecomeReplacementCharacters) {
  struct Row {
    std::u16string units;
    std::string bytes;
  } rows[] = {
      {u"a\xD83D", "a\xEF\xBF\xBD"},
      {u"\xDE00"
       u"b",
       "\xEF\xBF\xBD"
       "b"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
  };
  for (const Row& r : rows) EXPECT_EQ(String::fromUTF16(r.units), r.bytes);
}
