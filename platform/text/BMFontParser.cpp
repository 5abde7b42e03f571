/*
 * Parses the text form of a bitmap-font description one line at a time. splitLine breaks each line
 * into a tag and key=value fields, and the tag picks the handler that copies range-checked numbers
 * into the BMFontDescription. A damaged char, kerning or common line is counted in skippedLines
 * and the parse goes on. A page line must name a sheet that stays inside the description's folder;
 * a refused name, or no page line at all, fails the whole parse. loadBMFontDescription reads the
 * file under the same size cap, then hands its text to the parser.
 */
#include "platform/text/BMFontParser.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/FileReader.h"

namespace cb {

namespace {

// '\n' is left out because lines are split on it first; '\r' counts as blank so CRLF endings leave
// nothing behind in a line's last value.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// One line split into its tag and its key=value fields.
struct FntLine {
  std::string_view tag;
  std::vector<std::pair<std::string_view, std::string_view>> fields;

  // The last value given for `key`, or nullopt when the key is absent.
  std::optional<std::string_view> value(std::string_view key) const {
    std::optional<std::string_view> found;
    for (const auto& [k, v] : fields) {
      // No early exit: a repeated key takes its last value, so "x=1 x=5" reads as "5".
      if (k == key) found = v;
    }
    return found;
  }
};

// The tag is the first word. A key ends at a blank or '=', and blanks may surround '='. A key with
// no '=' gets an empty value, which readInteger later refuses. For example, "char id=65 x = 3"
// gives tag "char" with fields (id, 65) and (x, 3).
FntLine splitLine(std::string_view line) {
  FntLine out;
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < line.size() && isSpace(line[i])) ++i;
  };
  auto word = [&] {
    size_t start = i;
    while (i < line.size() && !isSpace(line[i]) && line[i] != '=') ++i;
    return line.substr(start, i - start);
  };
  skipSpace();
  out.tag = word();
  while (true) {
    skipSpace();
    if (i >= line.size()) break;
    std::string_view key = word();
    skipSpace();
    std::string_view value;
    if (i < line.size() && line[i] == '=') {
      ++i;
      skipSpace();
      if (i < line.size() && line[i] == '"') {
        // Quoted text may hold blanks and '='; an unclosed quote runs to the end.
        size_t start = ++i;
        while (i < line.size() && line[i] != '"') ++i;
        value = line.substr(start, i - start);
        if (i < line.size()) ++i;
      } else {
        size_t start = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        value = line.substr(start, i - start);
      }
    }
    // A stray "=3" makes an empty key. It is dropped so that no lookup can match it.
    if (!key.empty()) out.fields.emplace_back(key, value);
  }
  return out;
}

// The integer at the start of `text` ("12", "-3", "7px"), within [lo, hi].
std::optional<int64_t> readInteger(std::string_view text, int64_t lo, int64_t hi) {
  size_t i = 0;
  bool negative = false;
  // A sign must be followed by a digit, so "-" or "+x" is refused.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Checked after every digit, so v never grows much past the int32 maximum and the int64 cannot
    // overflow.
    if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (negative) v = -v;
  // The range is checked after the sign is applied, so "-1" fails when lo is 0.
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// A field that may be absent (reads as 0) but must be a number in range when present.
bool field(const FntLine& line, std::string_view key, int64_t lo, int64_t hi, int64_t& out, bool required = false) {
  std::optional<std::string_view> text = line.value(key);
  if (!text) {
    out = 0;
    // An absent key reads as 0 only when it is optional and 0 lies within [lo, hi]. An absent
    // required key, such as a char line without "id", fails.
    return !required && lo <= 0 && 0 <= hi;
  }
  std::optional<int64_t> v = readInteger(*text, lo, hi);
  if (!v) return false;
  out = *v;
  return true;
}

constexpr int64_t kMaxCharCode = 0xFFFF;  // glyphs are keyed by 16-bit character codes
constexpr int64_t kMaxSheetCoordinate = 0xFFFF;
constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min();
constexpr int64_t kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool parseCharLine(const FntLine& line, BMFontDescription& out) {
  int64_t id, x, y, w, h, xo, yo, xa;
  if (!field(line, "id", 0, kMaxCharCode, id, true) || !field(line, "x", 0, kMaxSheetCoordinate, x) ||
      !field(line, "y", 0, kMaxSheetCoordinate, y) || !field(line, "width", 0, kMaxSheetCoordinate, w) ||
      !field(line, "height", 0, kMaxSheetCoordinate, h) || !field(line, "xoffset", kInt16Min, kInt16Max, xo) ||
      !field(line, "yoffset", kInt16Min, kInt16Max, yo) || !field(line, "xadvance", kInt16Min, kInt16Max, xa)) {
    return false;
  }
  BMFontDef def;
  // These casts cannot truncate, because field has already held each value within its type's
  // range.
  def.charID = static_cast<uint16_t>(id);
  def.rect = CGRectMake(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  def.xOffset = static_cast<int16_t>(xo);
  def.yOffset = static_cast<int16_t>(yo);
  def.xAdvance = static_cast<int16_t>(xa);
  // A later definition of the same character replaces the earlier one.
  out.fontDefs[static_cast<uint32_t>(id)] = def;
  return true;
}

bool parseKerningLine(const FntLine& line, BMFontDescription& out) {
  int64_t first, second, amount;
  if (!field(line, "first", 0, kMaxCharCode, first, true) || !field(line, "second", 0, kMaxCharCode, second, true) ||
      !field(line, "amount", kInt16Min, kInt16Max, amount)) {
    return false;
  }
  // Both codes are at most 0xFFFF, so each pair gets its own key: (65, 86) gives 0x00410056. A
  // repeated pair replaces the earlier amount.
  out.kernings[bmfontKerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] =
      static_cast<int32_t>(amount);
  return true;
}

// The sheet is looked up beside the description: names that climb out of
// its folder or start from the root are refused.
bool isSafeSheetName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  // The loop runs to "<=" so that the segment after the last slash is checked too. "a/.." fails on
  // its final segment, and "a/../b" fails on its middle one.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string joinToDirectoryOf(const std::string& fntFile, std::string_view name) {
  // "fonts/a.fnt" with "a.png" gives "fonts/a.png". A name with no slash returns the sheet name
  // alone.
  size_t slash = fntFile.rfind('/');
  if (slash == std::string::npos) return std::string(name);
  std::string dir = fntFile.substr(0, slash + 1);
  return dir + std::string(name);
}

// Always returns false, so callers can return its result directly.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

int32_t BMFontDescription::kerningAmount(uint32_t first, uint32_t second) const {
  auto it = kernings.find(bmfontKerningKey(first, second));
  return it == kernings.end() ? 0 : it->second;
}

bool parseBMFontDescription(std::string_view text, const std::string& fntFile, BMFontDescription& out,
                            std::string* error) {
  // Reset first, so an object reused from an earlier parse carries nothing over.
  out = BMFontDescription();
  if (text.size() > kBMFontMaxFileSize) return fail(error, fntFile + ": font description is too large");
  // A leading UTF-8 byte order mark is dropped so that the first line's tag still compares equal.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  bool hasSheet = false;
  size_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    // After the last line, start lands one past the end and the loop stops, so a trailing newline
    // adds no empty line.
    start = end + 1;
    ++lineNumber;

    FntLine line = splitLine(raw);
    bool ok = true;
    if (line.tag == "common") {
      int64_t height;
      // A bad value leaves commonHeight as it was (0, or an earlier common line's) and counts the
      // line as skipped.
      ok = field(line, "lineHeight", 0, kInt32Max, height);
      if (ok) out.commonHeight = static_cast<int32_t>(height);
    } else if (line.tag == "page") {
      std::optional<std::string_view> file = line.value("file");
      if (!file || !isSafeSheetName(*file)) {
        return fail(error, fntFile + ":" + std::to_string(lineNumber) + ": page has no usable sheet file name");
      }
      // With several pages the last one named is the sheet, as there is only one texture.
      out.atlasName = joinToDirectoryOf(fntFile, *file);
      hasSheet = true;
    } else if (line.tag == "char") {
      ok = parseCharLine(line, out);
    } else if (line.tag == "kerning") {
      ok = parseKerningLine(line, out);
    }
    // "info", "chars", "kernings" and anything else carry nothing the font uses.
    if (!ok) ++out.skippedLines;
  }
  if (!hasSheet) return fail(error, fntFile + ": no page line names the glyph sheet");
  return true;
}

bool loadBMFontDescription(const std::string& path, const std::string& fntFile, BMFontDescription& out,
                           std::string* error) {
  std::string text;
  std::string why;
  // The read is capped at the same size the parser accepts, and the reader's reason is passed on
  // in the message.
  if (!readRegularFile(path, &text, kBMFontMaxFileSize, &why)) {
    return fail(error, "cannot read font description: " + why);
  }
  return parseBMFontDescription(text, fntFile, out, error);
}

bool parseBMFontPadding(std::string_view infoLine, BMFontPadding& out) {
  FntLine line = splitLine(infoLine);
  std::optional<std::string_view> text = line.value("padding");
  if (!text) return false;
  int64_t v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text->find(',', start);
    // A comma must follow each of the first three pieces and must not follow the fourth. "1,2,3"
    // fails at the third piece, and "1,2,3,4,5" fails at the fourth.
    if ((comma == std::string_view::npos) != (i == 3)) return false;
    std::string_view piece = text->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Only the leading integer of each piece is read, so text after the digits, as in "2px", is
    // ignored.
    std::optional<int64_t> n = readInteger(piece, kInt32Min, kInt32Max);
    if (!n) return false;
    v[i] = *n;
    start = comma + 1;
  }
  out.top = static_cast<int32_t>(v[0]);
  out.right = static_cast<int32_t>(v[1]);
  out.bottom = static_cast<int32_t>(v[2]);
  out.left = static_cast<int32_t>(v[3]);
  return true;
}

}  // namespace cb
