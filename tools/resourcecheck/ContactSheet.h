// One picture of every frame with its name under it, sheet by sheet, cut
// out of the atlases the way the frame cache describes them (turned and
// trimmed frames put back to their whole size).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cb {
class CCSpriteFrame;
}

namespace cb::resourcecheck {

class ContactSheet {
 public:
  // Copies the frame's pixels out of its sheet's atlas ("<sheet>.png" in the
  // resource directory `dir`).
  void add(const std::string& dir, const std::string& sheet, const std::string& name, const CCSpriteFrame* frame);
  bool write(const std::string& path, std::string* error) const;

  struct Cell {
    std::string sheet, name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
  };
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  std::vector<Cell> cells_;
  std::map<std::string, std::vector<uint8_t>> atlases_;  // decoded sheet pictures
  std::map<std::string, std::pair<int, int>> atlasSizes_;
};

}  // namespace cb::resourcecheck
