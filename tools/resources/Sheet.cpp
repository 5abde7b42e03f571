/*
 * Lays out painted frames in one texture atlas and writes it with its frame list. packFrames must
 * run first: it trims each frame to its visible rectangle, marks frames over 16 pixels high and
 * more than twice as high as wide as rotated, and places them tallest first on shelves at the
 * smallest power-of-two width that works. writeSheet then copies each kept rectangle to its x, y
 * in a transparent buffer, writes the PNG, and lists every frame by name in the property list.
 */
#include "tools/resources/Sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/common/RGBAImage.h"

namespace cb::resources {

namespace {

constexpr int kPadding = 2;  // pixels between frames, so filtering keeps them apart
// Caps both atlas sides; when no power-of-two width up to this holds every frame at a height
// within it, packFrames fails.
constexpr int kMaxAtlasSide = 4096;

// Finds the smallest rectangle holding every pixel of nonzero alpha: a 10x8 picture opaque only
// over x 2..5 and y 1..6 trims to x 2, y 1, 4 wide, 6 high.
void trim(PackedFrame& f) {
  const Pixels& p = f.pixels;
  int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + 3] != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // x1 stays -1 only when no pixel has nonzero alpha, which includes a picture with no pixels at
  // all.
  if (x1 < 0) {
    // Nothing visible: keep one pixel so the frame still has a place.
    f.trimX = f.trimY = 0;
    f.trimW = f.trimH = 1;
    return;
  }
  f.trimX = x0;
  f.trimY = y0;
  f.trimW = x1 - x0 + 1;
  f.trimH = y1 - y0 + 1;
}

int nextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

// Shelf packing at a given width; returns the height used, or -1.
int shelves(std::vector<PackedFrame*>& order, int width) {
  // A frame that would cross the right margin opens a new shelf below the tallest frame of the
  // current one; rotated frames lie with their trimmed height as their width.
  int x = kPadding, y = kPadding, shelfHeight = 0;
  for (PackedFrame* f : order) {
    const int w = f->rotated ? f->trimH : f->trimW, h = f->rotated ? f->trimW : f->trimH;
    // A frame wider than the width less both margins can never fit, so no layout exists at this
    // width.
    if (w + 2 * kPadding > width) return -1;
    if (x + w + kPadding > width) {
      x = kPadding;
      y += shelfHeight + kPadding;
      shelfHeight = 0;
    }
    f->x = x;
    f->y = y;
    x += w + kPadding;
    shelfHeight = std::max(shelfHeight, h);
  }
  return y + shelfHeight + kPadding;
}

// Appended piece by piece: "{" + text draws a false -Wrestrict from GCC 12 at -O2.
std::string fmt(int a, int b) {
  std::string s = "{";
  s += std::to_string(a);
  s += ',';
  s += std::to_string(b);
  s += '}';
  return s;
}
std::string fmtRect(int x, int y, int w, int h) {
  std::string s = "{";
  s += fmt(x, y);
  s += ',';
  s += fmt(w, h);
  s += '}';
  return s;
}

}  // namespace

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool packFrames(std::vector<PackedFrame>& frames, int* atlasWidth, int* atlasHeight, std::string* error) {
  long area = 0;
  for (PackedFrame& f : frames) {
    trim(f);
    // Tall, narrow pictures lie down, so that they share shelves.
    f.rotated = f.trimH > 2 * f.trimW && f.trimH > 16;
    area += static_cast<long>(f.trimW + kPadding) * (f.trimH + kPadding);
  }
  std::vector<PackedFrame*> order;
  for (PackedFrame& f : frames) order.push_back(&f);
  // Tallest first as laid out, so each shelf's height is set by its first frame; equal heights are
  // ordered by name, keeping the layout the same from run to run.
  std::stable_sort(order.begin(), order.end(), [](const PackedFrame* a, const PackedFrame* b) {
    const int ha = a->rotated ? a->trimW : a->trimH, hb = b->rotated ? b->trimW : b->trimH;
    if (ha != hb) return ha > hb;
    return a->name < b->name;
  });
  int widest = 0;
  for (const PackedFrame* f : order) widest = std::max(widest, (f->rotated ? f->trimH : f->trimW) + 2 * kPadding);
  // Starts at the larger of the widest padded frame and the square root of the padded area, each
  // rounded up to a power of two (an area of 10000 starts at 128), and doubles after each failed
  // width.
  for (int width = std::max(nextPowerOfTwo(widest), nextPowerOfTwo(static_cast<int>(std::sqrt(area))));
       width <= kMaxAtlasSide; width *= 2) {
    const int used = shelves(order, width);
    if (used < 0) continue;
    const int height = nextPowerOfTwo(used);
    if (height > kMaxAtlasSide) continue;
    // A height more than twice the width is skipped while a wider atlas is still allowed; at the
    // maximum width it is accepted.
    if (height > 2 * width && width < kMaxAtlasSide) continue;  // prefer a squarer atlas
    *atlasWidth = width;
    *atlasHeight = height;
    return true;
  }
  if (error) *error = "the frames do not fit into a " + std::to_string(kMaxAtlasSide) + " pixel atlas";
  return false;
}

bool writeSheet(const std::string& dir, const std::string& base, const std::vector<PackedFrame>& frames, int atlasWidth,
                int atlasHeight, std::string* error) {
  // Starts fully transparent, so padding and trimmed margins stay empty.
  std::vector<uint8_t> atlas(static_cast<size_t>(atlasWidth) * atlasHeight * 4, 0);
  for (const PackedFrame& f : frames) {
    for (int r = 0; r < f.trimH; ++r)
      for (int c = 0; c < f.trimW; ++c) {
        // Turned a quarter clockwise: the picture's bottom row becomes the atlas's left column.
        const int ax = f.rotated ? f.x + (f.trimH - 1 - r) : f.x + c;
        const int ay = f.rotated ? f.y + c : f.y + r;
        const uint8_t* src = &f.pixels.rgba[(static_cast<size_t>(f.trimY + r) * f.pixels.width + f.trimX + c) * 4];
        std::copy_n(src, 4, &atlas[(static_cast<size_t>(ay) * atlasWidth + ax) * 4]);
      }
  }
  if (!tools::writeRGBAPNG(dir + "/" + base + ".png", atlas, atlasWidth, atlasHeight, error)) return false;

  std::vector<const PackedFrame*> sorted;
  for (const PackedFrame& f : frames) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const PackedFrame* a, const PackedFrame* b) { return a->name < b->name; });

  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n\t<key>frames</key>\n\t<dict>\n";
  for (const PackedFrame* f : sorted) {
    // The offset is from the picture's centre to the kept part's centre, y up;
    // whole pixels, since the trim is symmetric only when the sizes allow.
    const int offsetX2 = 2 * f->trimX + f->trimW - f->pixels.width;
    // Width 10, trimX 2 and trimW 4 give offsetX2 -2, written as -1; with width 9 it is -1, which
    // half writes as -0.5.
    const int offsetY2 = f->pixels.height - (2 * f->trimY + f->trimH);
    auto half = [](int v) {
      if (v % 2 == 0) return std::to_string(v / 2);
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", v / 2.0);
      return std::string(text);
    };
    // The frame rectangle gives the unrotated trimmed size even when the frame lies turned in the
    // atlas; the rotated flag tells the reader.
    out << "\t\t<key>" << xmlEscape(f->name) << "</key>\n\t\t<dict>\n"
        << "\t\t\t<key>frame</key>\n\t\t\t<string>" << fmtRect(f->x, f->y, f->trimW, f->trimH) << "</string>\n"
        << "\t\t\t<key>offset</key>\n\t\t\t<string>{" << half(offsetX2) << "," << half(offsetY2) << "}</string>\n"
        << "\t\t\t<key>rotated</key>\n\t\t\t<" << (f->rotated ? "true" : "false") << "/>\n"
        << "\t\t\t<key>sourceColorRect</key>\n\t\t\t<string>" << fmtRect(f->trimX, f->trimY, f->trimW, f->trimH)
        << "</string>\n"
        << "\t\t\t<key>sourceSize</key>\n\t\t\t<string>" << fmt(f->pixels.width, f->pixels.height) << "</string>\n"
        << "\t\t</dict>\n";
  }
  out << "\t</dict>\n\t<key>metadata</key>\n\t<dict>\n"
      << "\t\t<key>format</key>\n\t\t<integer>2</integer>\n"
      << "\t\t<key>realTextureFileName</key>\n\t\t<string>" << xmlEscape(base) << ".png</string>\n"
      << "\t\t<key>size</key>\n\t\t<string>" << fmt(atlasWidth, atlasHeight) << "</string>\n"
      << "\t\t<key>textureFileName</key>\n\t\t<string>" << xmlEscape(base) << ".png</string>\n"
      << "\t</dict>\n</dict>\n</plist>\n";
  std::ofstream file(dir + "/" + base + ".plist", std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    if (error) *error = "cannot write " + dir + "/" + base + ".plist";
    return false;
  }
  return true;
}

}  // namespace cb::resources
