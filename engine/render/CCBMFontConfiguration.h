// A parsed bitmap font (".fnt"): line height, the glyph sheet's path, one
// definition per character and the kerning pairs. Parsed once per file name
// and shared between labels through a cache that the director purges.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/text/BMFontParser.h"

namespace cb {

class CCBMFontConfiguration : public Object {
  CB_OBJECT(CCBMFontConfiguration)
 public:
  // Autoreleased; nullptr when the file cannot be read or parsed.
  static CCBMFontConfiguration* configurationWithFNTFile(const std::string& fntFile);
  // The file is looked up with the device suffixes.
  bool initWithFNTfile(const std::string& fntFile);

  // The glyph sheet, joined to the directory of the .fnt name.
  const std::string& atlasName() const { return font_.atlasName; }
  void setAtlasName(const std::string& name) { font_.atlasName = name; }
  int32_t commonHeight() const { return font_.commonHeight; }
  const BMFontPadding& padding() const { return font_.padding; }

  // Whether the font has a glyph for the character.
  bool hasCharacter(uint32_t c) const { return font_.hasCharacter(c); }
  // The glyph of a character, or nullptr.
  const BMFontDef* fontDef(uint32_t c) const;
  // 0 when the pair has no entry.
  int32_t kerningAmount(uint32_t first, uint32_t second) const { return font_.kerningAmount(first, second); }
  size_t glyphCount() const { return font_.fontDefs.size(); }
  size_t kerningCount() const { return font_.kernings.size(); }

  std::string description() const override;

 private:
  BMFontDescription font_;
};

// The shared configuration of a .fnt name (kept under the name unchanged),
// parsed on first use; nullptr when it cannot be read.
CCBMFontConfiguration* fontConfigLoadFile(const std::string& fntFile);
// Empties the shared configurations; the director's purges call it.
void fontConfigRemoveCache();

}  // namespace cb
