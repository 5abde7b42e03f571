/*
 * Loads story level files: keyed archives holding a "Meta" array of item dictionaries and a
 * positive "Speed". read checks every value against fixed bounds and fills the output only when
 * the whole file passes. loadFile reads a size-capped file from disk into read. load finds the
 * bundled file for a quest and stage and prefixes the file name to any error.
 */
#include "game/modes/story/TrovStoryLevel.h"

#include <cmath>
#include <optional>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// A level file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxFileBytes = size_t{8} << 20;

// Numbers, or numeric strings read the way the platform reads them.
std::optional<double> realOf(const Object* o) {
  // A missing key reads as 0 (false in flagOf); a value that is neither a number nor a string
  // makes the item fail.
  if (!o) return 0.0;
  if (auto* n = dynamic_cast<const Number*>(o)) return n->doubleValue();
  if (auto* s = dynamic_cast<const String*>(o)) return s->doubleValue();
  return std::nullopt;
}

std::optional<bool> flagOf(const Object* o) {
  if (!o) return false;
  if (auto* n = dynamic_cast<const Number*>(o)) return n->boolValue();
  if (auto* s = dynamic_cast<const String*>(o)) return s->boolValue();
  return std::nullopt;
}

// Lets callers pass a null error; it always returns false, so each failure is a single return.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

// E.g. quest 2, stage 5 gives "Story2_5.dat".
std::string TrovStoryLevel::fileName(unsigned quest, unsigned stage) {
  return "Story" + std::to_string(quest) + "_" + std::to_string(stage) + ".dat";
}

bool TrovStoryLevel::read(const uint8_t* bytes, size_t length, TrovStoryMetaData* out, std::string* error) {
  if (!bytes || length == 0) return fail(error, "empty file");
  // Objects autoreleased while decoding are released when read returns.
  AutoreleasePool pool;
  std::string why;
  KeyedUnarchiver* coder = KeyedUnarchiver::unarchiverForReadingWithData(Data::dataWithBytes(bytes, length), &why);
  if (!coder) return fail(error, "not a keyed archive: " + why);
  auto* meta = dynamic_cast<Array*>(coder->decodeObjectForKey("Meta"));
  const double speed = coder->decodeDoubleForKey("Speed");
  coder->finishDecoding();
  if (!meta) return fail(error, "no \"Meta\" array");
  if (meta->count() == 0) return fail(error, "\"Meta\" has no items");
  if (meta->count() > kMaxItems) {
    return fail(error,
                "\"Meta\" has " + std::to_string(meta->count()) + " items, more than " + std::to_string(kMaxItems));
  }
  // Speed must lie in (0, kMaxSpeed]; zero, negative and infinite values all fail.
  if (!std::isfinite(speed) || !(speed > 0) || speed > kMaxSpeed) {
    return fail(error, "\"Speed\" " + std::to_string(speed) + " is not in (0, " + std::to_string(kMaxSpeed) + "]");
  }
  TrovStoryMetaData level;
  level.speed = static_cast<float>(speed);
  level.items.reserve(meta->count());
  for (size_t i = 0; i < meta->count(); ++i) {
    const std::string at = "item " + std::to_string(i) + ": ";
    auto* d = dynamic_cast<Dictionary*>(meta->objectAtIndex(i));
    if (!d) return fail(error, at + "not a dictionary");
    const std::optional<double> type = realOf(d->objectForKey("Type"));
    const std::optional<double> x = realOf(d->objectForKey("X"));
    const std::optional<double> y = realOf(d->objectForKey("Y"));
    const std::optional<bool> flip = flagOf(d->objectForKey("IsFlip"));
    if (!type || !x || !y || !flip) return fail(error, at + "a value is neither a number nor a string");
    // The 1e9 bound keeps the later int32 conversion within range.
    if (!std::isfinite(*type) || std::fabs(*type) > 1e9) return fail(error, at + "\"Type\" is not a number");
    if (!std::isfinite(*x) || std::fabs(*x) > kMaxX) return fail(error, at + "\"X\" is not in [-1000000, 1000000]");
    if (!std::isfinite(*y) || std::fabs(*y) > kMaxAbsY) return fail(error, at + "\"Y\" is not in [-10000, 10000]");
    TrovStoryMetaItem item;
    // The cast truncates toward zero, e.g. 3.7 becomes 3 and -2.5 becomes -2.
    item.type = static_cast<int32_t>(*type);  // as an integer: the fraction goes
    item.x = static_cast<float>(*x);
    item.y = static_cast<float>(*y);
    item.isFlip = *flip;
    level.items.push_back(item);
  }
  // count mirrors the item total, and index starts at 0.
  level.count = static_cast<uint32_t>(level.items.size());
  level.index = 0;
  // `out` stays untouched on any failure, and a null `out` only validates.
  if (out) *out = std::move(level);
  return true;
}

bool TrovStoryLevel::loadFile(const std::string& path, TrovStoryMetaData* out, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string why;
  // The read is capped at kMaxFileBytes; an empty reason is reported as "cannot read".
  if (!readRegularFile(path, &bytes, kMaxFileBytes, &why)) return fail(error, why.empty() ? "cannot read" : why);
  return read(bytes.data(), bytes.size(), out, error);
}

bool TrovStoryLevel::load(unsigned quest, unsigned stage, TrovStoryMetaData* out, std::string* error) {
  const std::string name = fileName(quest, stage);
  const std::optional<std::string> path = ResourceBundle::mainBundle()->pathForResource(name, "", "");
  if (!path) return fail(error, name + ": no such level");
  std::string why;
  // Errors come back as the file name and the reason, e.g. "Story2_5.dat: item 3: not a
  // dictionary".
  if (!loadFile(*path, out, &why)) return fail(error, name + ": " + why);
  return true;
}

}  // namespace cb
