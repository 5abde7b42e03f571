// The coin patterns laid once near the end of a stage, read from the
// encrypted data file "GoldsPatterns.dat": a keyed archive whose "Meta" key
// holds a list of patterns, each a list of "{x, y}" offsets from the
// pattern's anchor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Geometry.h"

namespace cb {

class Data;

struct TrovGoldsPattern {
  std::vector<CGPoint> points;
};

// Patterns in file order. Empty when nothing could be read: the stage then
// simply has no closing pattern.
using TrovGoldsPatternTable = std::vector<TrovGoldsPattern>;

class TrovGoldsPatterns {
 public:
  static constexpr const char* kFileName = "GoldsPatterns.dat";
  static constexpr const char* kRootKey = "Meta";

  // The table of an encrypted file image, decrypted with `password`. Entries
  // that are not lists of point strings are left out; `why` receives the
  // reason when the table comes out empty or entries were left out.
  static TrovGoldsPatternTable tableWithFileData(const Data* file, std::string_view password, std::string* why);
  // The table of the plain archive bytes.
  static TrovGoldsPatternTable tableWithArchiveData(const Data* plain, std::string* why);
  // The bundle's file with the data-file password of the settings; a missing
  // or unreadable file gives an empty table and one line on stderr.
  static TrovGoldsPatternTable tableFromBundle();
};

}  // namespace cb
