/*
 * Sends one input to one of three story-file readers, chosen by its first byte, and checks what
 * each accepted file promises the stage code. level needs a bounded, non-empty item list with
 * finite positions, a positive bounded speed, and count equal to the item count with index 0.
 * goldPatterns needs finite points, or a reason for an empty table. staffRoll first enciphers the
 * bytes with kPassword, so that the reader's own deciphering reaches the parser, then checks its
 * points the same way.
 */
#include "tests/fuzz/StoryLevelFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/modes/story/TrovGameEnding.h"
#include "game/modes/story/TrovStoryLevel.h"
#include "game/world/TrovGoldsPattern.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

namespace {

// The same password both enciphers the input and is handed to the reader, so deciphering succeeds
// and the roll's parser sees the fuzzed bytes.
constexpr const char* kPassword = "fuzz-password";

void level(const uint8_t* data, size_t size) {
  TrovStoryMetaData meta;
  std::string error;
  if (!TrovStoryLevel::read(data, size, &meta, &error)) {
    check(!error.empty(), "a refusal without a message");
    return;
  }
  // What the stage builder trusts.
  check(!meta.items.empty() && meta.items.size() <= TrovStoryLevel::kMaxItems, "item count out of range");
  check(meta.count == meta.items.size() && meta.index == 0, "count or index wrong");
  check(std::isfinite(meta.speed) && meta.speed > 0 && meta.speed <= TrovStoryLevel::kMaxSpeed, "speed out of range");
  for (const TrovStoryMetaItem& item : meta.items)
    check(std::isfinite(item.x) && std::isfinite(item.y) && std::fabs(item.x) <= TrovStoryLevel::kMaxX &&
              std::fabs(item.y) <= TrovStoryLevel::kMaxAbsY,
          "item position out of range");
}

void goldPatterns(const uint8_t* data, size_t size) {
  std::string why;
  const TrovGoldsPatternTable table = TrovGoldsPatterns::tableWithArchiveData(Data::dataWithBytes(data, size), &why);
  // An empty table must come with a reason; a non-empty one may still carry one.
  check(!table.empty() || !why.empty(), "an empty table without a reason");
  for (const TrovGoldsPattern& p : table)
    for (const CGPoint& point : p.points) check(std::isfinite(point.x) && std::isfinite(point.y), "a point not finite");
}

void staffRoll(const uint8_t* data, size_t size) {
  Data* file = crypto::AES256EncryptWithKey(Data::dataWithBytes(data, size), kPassword);
  // When enciphering fails there is nothing to read, and the input is dropped.
  if (!file) return;
  TrovStaffRollData roll;
  std::string why;
  if (!TrovGameEnding::readStaffRoll(file, kPassword, &roll, &why)) {
    check(!why.empty(), "a refusal without a reason");
    return;
  }
  // A roll that was read must be non-empty and start at its first point.
  check(!roll.points.empty() && roll.count == roll.points.size() && roll.index == 0, "count or index wrong");
  for (const CGPoint& point : roll.points)
    check(std::isfinite(point.x) && std::isfinite(point.y), "a point not finite");
}

}  // namespace

int storyLevelFuzzOne(const uint8_t* data, size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  AutoreleasePool pool;
  // The selector byte is dropped from what the reader gets. For example, a first byte of 4 gives 4
  // % 3 = 1, so the gold-pattern reader gets bytes 1 to size-1.
  switch (data[0] % 3) {
    case 0: level(data + 1, size - 1); break;
    case 1: goldPatterns(data + 1, size - 1); break;
    default: staffRoll(data + 1, size - 1); break;
  }
  return 0;
}

}  // namespace cb::fuzz
