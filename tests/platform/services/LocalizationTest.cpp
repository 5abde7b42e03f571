#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/services/Localization.h"
#include "tests/support/TempDir.h"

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

// A table file that is there but cannot be read (a folder, whose read fails
// as a bad sector's would) is a failure that says so, not an empty table.
TEST(StringTable, AFileThatCannotBeReadIsAFailureNotAnEmptyTable) {
  test::TempDir dir("cb-strings");
  const std::string path = dir.file(StringTable::kMainTableFile);
  std::filesystem::create_directory(path);
  StringTable table;
  std::string error;
  EXPECT_FALSE(table.loadFile(path, &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_EQ(table.count(), 0u);
}

}  // namespace
}  // namespace cb
