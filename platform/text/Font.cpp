#include "platform/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// Debian's fonts-dejavu-core, installed by scripts/install-deps.sh.
constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu/";

// The names the game and the engine ask for, and the installed face that
// stands in for each. "Nougat" is the game's own font; it looks bold and round,
// and the game may register the file it ships in its place.
constexpr struct {
  const char* name;
  const char* file;
} kDefaultFonts[] = {
    {"Helvetica", "DejaVuSans.ttf"},
    {"Helvetica-Bold", "DejaVuSans-Bold.ttf"},
    {"Arial", "DejaVuSans.ttf"},
    {"Arial-BoldMT", "DejaVuSans-Bold.ttf"},
    {"Marker Felt", "DejaVuSerif.ttf"},
    {"MarkerFelt-Thin", "DejaVuSerif.ttf"},
    {"MarkerFelt-Wide", "DejaVuSerif-Bold.ttf"},
    {"Courier", "DejaVuSansMono.ttf"},
    {"Courier-Bold", "DejaVuSansMono-Bold.ttf"},
    {"Nougat", "DejaVuSans-Bold.ttf"},
};

// Rasterising beyond this many pixels per em would only make huge bitmaps no
// texture can hold.
constexpr float kMaxPixelSize = 4096.0f;

// Characters that take no room and draw nothing: controls and invisible format marks.
bool isInvisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF ||
         (c >= 0xFE00 && c <= 0xFE0F);
}

}  // namespace

namespace detail {

// One opened font file. Only touched with the FreeType lock held.
class FontFace {
 public:
  // The face reads from bytes, which it keeps for as long as it lives.
  FontFace(FT_Face face, std::vector<FT_Byte> bytes) : bytes_(std::move(bytes)), face_(face) {}
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  FT_Face face() const { return face_; }

  FT_UInt glyphFor(char32_t c) const { return FT_Get_Char_Index(face_, c == U'\t' ? U' ' : c); }

  // Unscaled advance in font units.
  FT_Pos advanceUnits(char32_t c) {
    if (isInvisible(c) && c != U'\t') return 0;
    FT_UInt glyph = glyphFor(c);
    auto it = advances_.find(glyph);
    if (it != advances_.end()) return it->second;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    advances_.emplace(glyph, advance);
    return advance;
  }

  FT_Pos kerningUnits(char32_t left, char32_t right) const {
    if (!FT_HAS_KERNING(face_) || isInvisible(left) || isInvisible(right)) return 0;
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(face_, glyphFor(left), glyphFor(right), FT_KERNING_UNSCALED, &k) != 0) return 0;
    return k.x;
  }

 private:
  std::vector<FT_Byte> bytes_;
  FT_Face face_;
  std::map<FT_UInt, FT_Pos> advances_;
};

}  // namespace detail

namespace {

// Process-wide FreeType state: the library, the name table and the faces.
struct FontSystem {
  std::mutex mutex;
  FT_Library library = nullptr;
  bool libraryFailed = false;
  std::map<std::string, std::string> table;
  std::map<std::string, std::shared_ptr<detail::FontFace>> faces;

  FontSystem() {
    for (const auto& f : kDefaultFonts) table[f.name] = std::string(kSystemFontDir) + f.file;
  }

  // With the lock held. nullptr when the file cannot be opened as a scalable font.
  std::shared_ptr<detail::FontFace> faceForFile(const std::string& path) {
    auto it = faces.find(path);
    if (it != faces.end()) return it->second;
    if (!library && !libraryFailed && FT_Init_FreeType(&library) != 0) {
      libraryFailed = true;
      library = nullptr;
      std::fprintf(stderr, "Font: FreeType could not start\n");
    }
    if (!library) return nullptr;
    std::vector<FT_Byte> bytes;
    std::string why;
    FT_Face face = nullptr;
    if (!readRegularFile(path, &bytes, kMaxReadFileSize, &why) ||
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
      std::fprintf(stderr, "Font: cannot open font file %s\n", why.empty() ? path.c_str() : why.c_str());
      return nullptr;
    }
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      std::fprintf(stderr, "Font: %s is not a scalable Unicode font\n", path.c_str());
      FT_Done_Face(face);
      return nullptr;
    }
    auto shared = std::make_shared<detail::FontFace>(face, std::move(bytes));
    faces.emplace(path, shared);
    return shared;
  }
};

FontSystem& fontSystem() {
  // Never destroyed: the texture loader thread may still draw text while the
  // process exits, and faces outlive every Font that shares them.
  static FontSystem* const system = new FontSystem();
  return *system;
}

}  // namespace

detail::FontFace::~FontFace() {
  std::lock_guard<std::mutex> lock(fontSystem().mutex);
  FT_Done_Face(face_);
}

Font* Font::fontWithName(const std::string& name, float pointSize) {
  return createAutoreleased<Font>([&](Font* f) { return f->initWithName(name, pointSize); });
}

void Font::registerFontFile(const std::string& name, const std::string& path) {
  FontSystem& sys = fontSystem();
  std::lock_guard<std::mutex> lock(sys.mutex);
  sys.table[name] = path;
}

int Font::registerFontsInDirectory(const std::string& directory) {
  AutoreleasePool pool;
  auto* table = dynamic_cast<Dictionary*>(PropertyList::readFile(directory + "/" + kFontTableFile));
  if (!table) return 0;
  int registered = 0;
  for (const Dictionary::Entry& e : *table) {
    auto* file = dynamic_cast<String*>(e.value.get());
    // Plain file names only: the table must not point outside the directory.
    if (!file || file->str().empty() || file->str().find('/') != std::string::npos || file->str() == "..") continue;
    const std::string path = directory + "/" + file->str();
    if (!isRegularFile(path)) {
      // A font that cannot be looked at is named once; the game draws with the others.
      std::string why;
      if (keptFileState(path, &why) != KeptRead::Missing)
        sayUnreadableOnce(path, "Font: " + path + " cannot be read (" +
                                    (why.empty() ? "not a regular file" : readFailureReason(why)) + "); skipped");
      continue;
    }
    registerFontFile(e.key->description(), path);
    ++registered;
  }
  return registered;
}

std::string Font::fontFileForName(const std::string& name) {
  FontSystem& sys = fontSystem();
  std::lock_guard<std::mutex> lock(sys.mutex);
  auto it = sys.table.find(name);
  return it == sys.table.end() ? std::string() : it->second;
}

bool Font::initWithName(const std::string& name, float pointSize) {
  if (!(pointSize > 0 && pointSize <= kMaxPointSize)) return false;
  FontSystem& sys = fontSystem();
  std::lock_guard<std::mutex> lock(sys.mutex);
  auto entry = sys.table.find(name);
  if (entry == sys.table.end()) return false;
  std::shared_ptr<detail::FontFace> face = sys.faceForFile(entry->second);
  if (!face) return false;

  FT_Face ft = face->face();
  const float unitsToPoints = pointSize / static_cast<float>(ft->units_per_EM);
  name_ = name;
  pointSize_ = pointSize;
  ascender_ = static_cast<float>(ft->ascender) * unitsToPoints;
  descender_ = static_cast<float>(ft->descender) * unitsToPoints;
  int height = ft->height > 0 ? ft->height : ft->ascender - ft->descender;
  lineHeight_ = static_cast<float>(height) * unitsToPoints;
  if (!(lineHeight_ > 0)) return false;
  face_ = std::move(face);
  return true;
}

bool Font::hasKerning() const {
  if (!face_) return false;
  std::lock_guard<std::mutex> lock(fontSystem().mutex);
  return FT_HAS_KERNING(face_->face());
}

float Font::advanceForCharacter(char32_t c) const {
  float advance = 0;
  measureCharacters(std::u32string_view(&c, 1), &advance, nullptr);
  return advance;
}

float Font::kerningBetween(char32_t left, char32_t right) const {
  char32_t pair[2] = {left, right};
  float advances[2];
  float kerning[2];
  measureCharacters(std::u32string_view(pair, 2), advances, kerning);
  return kerning[1];
}

void Font::measureCharacters(std::u32string_view text, float* advances, float* kerning) const {
  if (!face_) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (advances) advances[i] = 0;
      if (kerning) kerning[i] = 0;
    }
    return;
  }
  std::lock_guard<std::mutex> lock(fontSystem().mutex);
  const float unitsToPoints = pointSize_ / static_cast<float>(face_->face()->units_per_EM);
  for (size_t i = 0; i < text.size(); ++i) {
    if (advances) advances[i] = static_cast<float>(face_->advanceUnits(text[i])) * unitsToPoints;
    if (kerning) {
      kerning[i] = i == 0 ? 0 : static_cast<float>(face_->kerningUnits(text[i - 1], text[i])) * unitsToPoints;
    }
  }
}

void Font::rasterizeCharacters(std::u32string_view text, const float* penX, float scale,
                               const std::function<void(size_t, const GlyphBitmap&)>& sink) const {
  const float pixelSize = pointSize_ * scale;
  if (!face_ || !(pixelSize > 0 && pixelSize <= kMaxPixelSize)) return;
  std::lock_guard<std::mutex> lock(fontSystem().mutex);
  FT_Face ft = face_->face();
  if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0f)), 72, 72) != 0) return;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isInvisible(text[i]) || text[i] == U' ' || !std::isfinite(penX[i])) continue;
    // The pen's fraction of a pixel moves the outline, so glyphs keep their
    // exact spacing instead of snapping to whole pixels.
    float whole = std::floor(penX[i]);
    FT_Vector delta{static_cast<FT_Pos>(std::lround((penX[i] - whole) * 64.0f)), 0};
    FT_Set_Transform(ft, nullptr, &delta);
    if (FT_Load_Glyph(ft, face_->glyphFor(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
      continue;
    }
    const FT_Bitmap& bm = ft->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.pitch <= 0 || !bm.buffer) continue;
    GlyphBitmap glyph;
    glyph.coverage = bm.buffer;
    glyph.width = static_cast<int>(bm.width);
    glyph.rows = static_cast<int>(bm.rows);
    glyph.pitch = bm.pitch;
    glyph.left = ft->glyph->bitmap_left;
    glyph.top = ft->glyph->bitmap_top;
    sink(i, glyph);
  }
  FT_Set_Transform(ft, nullptr, nullptr);
}

std::string Font::description() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%s = %p | Name = %s | Size = %.1f>", className(), static_cast<const void*>(this),
                name_.c_str(), static_cast<double>(pointSize_));
  return buf;
}

}  // namespace cb
