#include <gtest/gtest.h>

#include <string>

#include "platform/services/Localization.h"

namespace cb {
namespace {

// A strings file's \U escapes become UTF-8; one that names a surrogate
// (half of a UTF-16 pair) has no UTF-8 form and reads as U+FFFD, so every
// value is valid text.
TEST(StringTable, UnicodeEscapesBecomeValidUtf8) {
  struct Row {
    const char* escape;
    std::string text;
  } rows[] = {
      {"\\U0041", "A"},
      {"\\U00e9", "\xC3\xA9"},
      {"\\U07FF", "\xDF\xBF"},
      {"\\U20AC", "\xE2\x82\xAC"},
      {"\\UFFFF", "\xEF\xBF\xBF"},
      {"\\UD800", "\xEF\xBF\xBD"},
      {"\\UDFFF", "\xEF\xBF\xBD"},
      {"x\\UDBFFy", "x\xEF\xBF\xBDy"},
  };
  for (const Row& r : rows) {
    StringTable table;
    std::string error;
    ASSERT_TRUE(table.loadText(std::string("\"key\" = \"") + r.escape + "\";", &error)) << r.escape << ": " << error;
    EXPECT_EQ(table.localizedStringForKey("key"), r.text) << r.escape;
  }
}

}  // namespace
}  // namespace cb
