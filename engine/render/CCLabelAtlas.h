// Text in a fixed-width character map: each byte of the text shows the tile
// whose number is the byte minus the map's first character. Cheap to change
// every frame, so it carries readouts such as the director's statistics.
#pragma once

#include <string>

#include "engine/scene/CCProtocols.h"
#include "engine/render/CCAtlasNode.h"

namespace cb {

class CCLabelAtlas : public CCAtlasNode, public CCLabelProtocol {
  CB_OBJECT(CCLabelAtlas)
 public:
  static CCLabelAtlas* labelWithString(const std::string& string, const std::string& charMapFile,
                                       unsigned itemWidth, unsigned itemHeight, unsigned startCharMap);
  static CCLabelAtlas* labelWithString(const std::string& string, const std::string& fntFile);

  // Item size in points; startCharMap is the character code of tile 0.
  bool initWithString(const std::string& string, const std::string& charMapFile, unsigned itemWidth,
                      unsigned itemHeight, unsigned startCharMap);
  // A property list naming the map image ("textureFilename"), the item size
  // in pixels ("itemWidth", "itemHeight") and the first character ("firstChar").
  bool initWithString(const std::string& string, const std::string& fntFile);

  // Does nothing when the text is unchanged.
  void setString(const std::string& label) override;
  const std::string& string() const override { return string_; }
  void updateAtlasValues() override;

  unsigned mapStartChar() const { return mapStartChar_; }

 private:
  std::string string_;
  unsigned mapStartChar_ = 0;
};

}  // namespace cb
