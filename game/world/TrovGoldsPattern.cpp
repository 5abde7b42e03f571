/*
 * Turns the encrypted pattern file into a table of point lists in three layers: tableFromBundle
 * locates and reads the file, tableWithFileData decrypts it, and tableWithArchiveData unarchives
 * the root list and converts each entry. Bad entries are dropped one by one while good ones are
 * kept. Each failure path ends in an empty or shortened table plus a reason in `why`, never an
 * error.
 */
#include "game/world/TrovGoldsPattern.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace cb {

namespace {

// "{x, y}" with two finite numbers; anything else is not a point.
bool pointFromText(const std::string& text, CGPoint* out) {
  // The brace, comma and closing brace must come in that order because each search starts at the
  // previous hit: "{3, 4}" gives open=0, comma=2, close=5, while "3, 4}" fails because no '{' is
  // found.
  const size_t open = text.find('{');
  const size_t comma = text.find(',', open == std::string::npos ? 0 : open);
  const size_t close = text.find('}', comma == std::string::npos ? 0 : comma);
  if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) return false;
  CGPoint p = CGPointFromString(text);
  // Non-finite coordinates are rejected as well, so no NaN or infinity reaches a coin position.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  *out = p;
  return true;
}

// One bad element rejects the whole pattern, and the caller then discards the partly filled `out`.
// An empty list succeeds and yields a pattern with no points.
bool patternFromArray(const Array* list, TrovGoldsPattern* out) {
  out->points.reserve(list->count());
  for (size_t i = 0; i < list->count(); ++i) {
    auto* text = dynamic_cast<String*>(list->objectAtIndex(i));
    CGPoint p;
    if (!text || !pointFromText(text->str(), &p)) return false;
    out->points.push_back(p);
  }
  return true;
}

}  // namespace

TrovGoldsPatternTable TrovGoldsPatterns::tableWithArchiveData(const Data* plain, std::string* why) {
  TrovGoldsPatternTable table;
  std::string error;
  KeyedUnarchiver* reader = plain ? KeyedUnarchiver::unarchiverForReadingWithData(plain, &error) : nullptr;
  if (!reader) {
    if (why) *why = "not a keyed archive" + (error.empty() ? std::string() : ": " + error);
    return table;
  }
  auto* meta = dynamic_cast<Array*>(reader->decodeObjectForKey(kRootKey));
  reader->finishDecoding();
  if (!meta) {
    if (why) *why = std::string("no list of patterns under \"") + kRootKey + "\"";
    return table;
  }
  // Counts entries dropped for not being lists or for holding a non-point element. For example,
  // three entries with one string among them give a table of two and skipped=1.
  size_t skipped = 0;
  for (size_t i = 0; i < meta->count(); ++i) {
    auto* list = dynamic_cast<Array*>(meta->objectAtIndex(i));
    TrovGoldsPattern pattern;
    if (!list || !patternFromArray(list, &pattern)) {
      ++skipped;
      continue;
    }
    table.push_back(std::move(pattern));
  }
  if (why) {
    // A skip report takes precedence over the empty-table message, even when every entry was
    // skipped.
    if (skipped) {
      *why = std::to_string(skipped) + " pattern(s) that are not lists of \"{x, y}\" points left out";
    } else if (table.empty()) {
      *why = "the list of patterns is empty";
    }
  }
  return table;
}

TrovGoldsPatternTable TrovGoldsPatterns::tableWithFileData(const Data* file, std::string_view password,
                                                           std::string* why) {
  if (!file || file->length() == 0) {
    if (why) *why = "empty file";
    return {};
  }
  Data* plain = crypto::AES256DecryptWithKey(file, password);
  if (!plain) {
    if (why) *why = "cannot be decrypted with the data-file password";
    return {};
  }
  return tableWithArchiveData(plain, why);
}

TrovGoldsPatternTable TrovGoldsPatterns::tableFromBundle() {
  std::string why;
  TrovGoldsPatternTable table;
  std::optional<std::string> path = ResourceBundle::mainBundle()->pathForResource(kFileName, "", "");
  Data* file = path ? Data::dataWithContentsOfFile(*path) : nullptr;
  if (!file) {
    why = "missing or unreadable";
  } else {
    table = tableWithFileData(file, Settings::current()->get(settings::kDataFilePassword), &why);
  }
  // Said once per read (a game layer reads the file once): the stage still
  // plays, only without its closing coin pattern.
  if (!why.empty())
    std::fprintf(stderr, "cinderbramble: %s: %s%s\n", kFileName, why.c_str(),
                 table.empty() ? "; no closing coin pattern" : "");
  return table;
}

}  // namespace cb
