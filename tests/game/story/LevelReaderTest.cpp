// The level reader: what a file must hold to make a stage, the ways values
// may be written, and the files that make none.
#include <cmath>
#include <limits>

#include "tests/game/story/StoryFixture.h"

namespace cb::test {
namespace {

// message only matters when ok is false; it is a substring that the reader's error must contain.
struct ReadCase {
  const char* name;
  float speed;
  std::vector<LevelRow> rows;
  bool ok;
  const char* message;  // part of the error when not ok
};

TEST(StoryLevelReader, WhatMakesALevelAndWhatDoesNot) {
  AutoreleasePool pool;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The accepted rows show that numeric strings may carry leading spaces and "YES" counts as a
  // boolean. The rejected rows show that each bad key is named in quotes in the error.
  const ReadCase cases[] = {
      {"numbers", 1.2f, {{integer(0), num(300), num(120), Number::numberWithBool(true)}}, true, ""},
      {"numeric strings", 1.0f, {{text("1"), text("250.5"), text(" 80"), text("YES")}}, true, ""},
      {"an unknown type is read (and passed over when shown)",
       1.0f,
       {{integer(9), num(10), num(10), nullptr}},
       true,
       ""},
      {"empty Meta", 1.0f, {}, false, "no items"},
      {"a NaN x", 1.0f, {{integer(0), num(nan), num(100), nullptr}}, false, "\"X\""},
      {"an infinite y", 1.0f, {{integer(1), num(100), num(inf), nullptr}}, false, "\"Y\""},
      {"a NaN string", 1.0f, {{integer(1), text("nan"), num(100), nullptr}}, false, "\"X\""},
      {"an absurd x", 1.0f, {{integer(1), num(5e7), num(100), nullptr}}, false, "\"X\""},
      {"a zero speed", 0.0f, {{integer(1), num(100), num(100), nullptr}}, false, "\"Speed\""},
      {"an infinite speed",
       std::numeric_limits<float>::infinity(),
       {{integer(1), num(1), num(1), nullptr}},
       false,
       "\"Speed\""},
      {"a value that is a collection", 1.0f, {{integer(1), Array::array(), num(1), nullptr}}, false, "neither"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // levelArchive returns no bytes when encoding fails, so this assertion separates a fixture
    // failure from a reader failure.
    const std::vector<uint8_t> bytes = levelArchive(c.speed, c.rows);
    ASSERT_FALSE(bytes.empty());
    TrovStoryMetaData level;
    std::string error;
    EXPECT_EQ(TrovStoryLevel::read(bytes.data(), bytes.size(), &level, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

TEST(StoryLevelReader, ValuesAsThePlatformReadsThem) {
  AutoreleasePool pool;
  // Row 2: "no" reads as false. Row 3: type 2.9 becomes 2 and flip integer 2 becomes true. Row 4:
  // a missing type, y or flip reads as 0, 0 and false.
  const std::vector<uint8_t> bytes = levelArchive(1.5f, {{integer(0), num(300), num(120), Number::numberWithBool(true)},
                                                         {text("4"), text("350.25"), text("77"), text("no")},
                                                         {num(2.9), integer(400), integer(90), integer(2)},
                                                         {nullptr, num(500), nullptr, nullptr}});
  TrovStoryMetaData level;
  std::string error;
  ASSERT_TRUE(TrovStoryLevel::read(bytes.data(), bytes.size(), &level, &error)) << error;
  EXPECT_FLOAT_EQ(level.speed, 1.5f);
  ASSERT_EQ(level.count, 4u);
  EXPECT_EQ(level.index, 0u);
  const TrovStoryMetaItem want[] = {
      {0, 300, 120, true}, {4, 350.25f, 77, false}, {2, 400, 90, true}, {0, 500, 0, false}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(level.items[i].type, want[i].type);
    EXPECT_FLOAT_EQ(level.items[i].x, want[i].x);
    EXPECT_FLOAT_EQ(level.items[i].y, want[i].y);
    EXPECT_EQ(level.items[i].isFlip, want[i].isFlip);
  }
}

TEST(StoryLevelReader, FilesThatAreNoLevel) {
  AutoreleasePool pool;
  std::string error;
  TrovStoryMetaData level;
  // Starts with the binary property list signature, then three bytes that form no valid archive.
  const uint8_t junk[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
  EXPECT_FALSE(TrovStoryLevel::read(junk, sizeof junk, &level, &error));
  // A null, zero-length buffer fails with an error mentioning "empty".
  EXPECT_FALSE(TrovStoryLevel::read(nullptr, 0, &level, &error));
  EXPECT_NE(error.find("empty"), std::string::npos);
  // No "Meta" at all.
  KeyedArchiver* a = KeyedArchiver::archiver();
  a->encodeFloat(1.0f, "Speed");
  ASSERT_TRUE(a->finishEncoding());
  EXPECT_FALSE(TrovStoryLevel::read(a->encodedData()->bytes(), a->encodedData()->length(), &level, &error));
  EXPECT_NE(error.find("\"Meta\""), std::string::npos);
  // More items than any stage holds.
  std::vector<LevelRow> many(TrovStoryLevel::kMaxItems + 1, LevelRow{integer(1), num(10), num(10), nullptr});
  const std::vector<uint8_t> big = levelArchive(1.0f, many);
  EXPECT_FALSE(TrovStoryLevel::read(big.data(), big.size(), &level, &error));
  EXPECT_NE(error.find("items"), std::string::npos);
  // A file that is not there.
  EXPECT_FALSE(TrovStoryLevel::loadFile("/nonexistent/Story0_0.dat", &level, &error));
}

TEST(StoryLevelReader, FileNames) {
  // Quest and stage are written in decimal with no padding, for example 7 and 10 giving
  // "Story7_10.dat".
  EXPECT_EQ(TrovStoryLevel::fileName(0, 0), "Story0_0.dat");
  EXPECT_EQ(TrovStoryLevel::fileName(7, 10), "Story7_10.dat");
}

}  // namespace
}  // namespace cb::test
