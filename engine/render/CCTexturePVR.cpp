/*
 * Reads PVR texture files into one GL texture. The file is inflated first when its name ends in
 * .ccz or .gz in any case, then parsed as a version-2 header or, failing that, as version 3. The
 * header's format code picks a row of kFormats, splitLevels cuts the following data into the fixed
 * mipmap array, and createGLTexture uploads each level. Level entries point into the loaded
 * buffer, so the upload must happen while that buffer lives, and the pointers are cleared
 * afterwards. The reader owns the GL name unless retainName_ is set, in which case neither reset
 * nor the destructor deletes it.
 */
#include "engine/render/CCTexturePVR.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/gl/CCConfiguration.h"
#include "engine/gl/MatrixStack.h"
#include "engine/render/TextureGL.h"

namespace cb {

namespace {

// Fills format and type in the compressed rows; those rows go to glCompressedTexImage2D, which
// takes neither.
constexpr GLenum kCompressed = 0xFFFFFFFF;
constexpr GLenum kGL_BGRA = 0x80E1;

// Row indices into kFormats: this order must match the table's row order exactly, since both
// version lookups store an enum value and index kFormats with it.
enum FormatIndex {
  kBGRA8888,
  kRGBA8888,
  kRGBA4444,
  kRGBA5551,
  kRGB565,
  kRGB888,
  kA8,
  kL8,
  kLA88,
  kPVRTC2RGB,
  kPVRTC2RGBA,
  kPVRTC4RGB,
  kPVRTC4RGBA,
};

// Each row holds the GL internal format, GL format, GL type, bits per pixel, compressed flag,
// alpha flag and engine pixel format. The bits per pixel set each level's byte size in
// splitLevels.
const ccPVRTexturePixelFormatInfo kFormats[] = {
    {GL_RGBA, kGL_BGRA, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, kCCTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true, kCCTexture2DPixelFormat_RGBA4444},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, kCCTexture2DPixelFormat_RGB5A1},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, kCCTexture2DPixelFormat_RGB565},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, kCCTexture2DPixelFormat_RGB888},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_A8},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, kCCTexture2DPixelFormat_I8},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true, kCCTexture2DPixelFormat_AI88},
    {0x8C01, kCompressed, kCompressed, 2, true, false, kCCTexture2DPixelFormat_PVRTC2},
    {0x8C03, kCompressed, kCompressed, 2, true, true, kCCTexture2DPixelFormat_PVRTC2},
    {0x8C00, kCompressed, kCompressed, 4, true, false, kCCTexture2DPixelFormat_PVRTC4},
    {0x8C02, kCompressed, kCompressed, 4, true, true, kCCTexture2DPixelFormat_PVRTC4},
};

struct V2Type {
  uint32_t type;
  FormatIndex format;
};
// Matched against the low byte of the header word at offset 16; a type not listed refuses the
// file.
const V2Type kV2Types[] = {
    {0x10, kRGBA4444}, {0x11, kRGBA5551},   {0x12, kRGBA8888},   {0x13, kRGB565},   {0x15, kRGB888}, {0x16, kL8},
    {0x17, kLA88},     {0x18, kPVRTC2RGBA}, {0x19, kPVRTC4RGBA}, {0x1A, kBGRA8888}, {0x1B, kA8},
};

// Version-3 formats: channel letters in the low word and bits per channel in
// the high word, first channel in the lowest byte; the PVRTC codes 0 to 3.
constexpr uint64_t v3(const char* channels, uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0) {
  // Stops at the string's end or after four letters, so for v3("rgb", 5, 6, 5) the top byte of
  // each word stays zero.
  uint64_t low = 0;
  for (int i = 0; i < 4 && channels[i]; ++i) low |= uint64_t{static_cast<unsigned char>(channels[i])} << (8 * i);
  uint64_t high = uint64_t{b0} | (uint64_t{b1} << 8) | (uint64_t{b2} << 16) | (uint64_t{b3} << 24);
  return low | (high << 32);
}
struct V3Format {
  uint64_t code;
  FormatIndex format;
};
// Compared whole against the 64-bit format from header bytes 8 to 15, so channel order matters:
// "bgra" and "rgba" with the same widths are different rows.
const V3Format kV3Formats[] = {
    {0, kPVRTC2RGB},
    {1, kPVRTC2RGBA},
    {2, kPVRTC4RGB},
    {3, kPVRTC4RGBA},
    {v3("bgra", 8, 8, 8, 8), kBGRA8888},
    {v3("rgba", 8, 8, 8, 8), kRGBA8888},
    {v3("rgba", 4, 4, 4, 4), kRGBA4444},
    {v3("rgba", 5, 5, 5, 1), kRGBA5551},
    {v3("rgb", 5, 6, 5), kRGB565},
    {v3("rgb", 8, 8, 8), kRGB888},
    {v3("a", 8), kA8},
    {v3("l", 8), kL8},
    {v3("la", 8, 8), kLA88},
};

// Header fields are little-endian whatever the host's byte order.
uint32_t readLE32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool isPowerOfTwo(unsigned n) { return n == nextPowerOfTwo(n); }

// A full chain: 1 + floor(log2(larger side)).
unsigned levelsForSize(uint64_t width, uint64_t height) {
  unsigned levels = 1;
  // For 256 x 64 the side runs 256, 128 and so on down to 2, adding eight to the starting one:
  // nine levels.
  for (uint64_t side = std::max(width, height); side > 1; side /= 2) ++levels;
  return levels;
}

bool sizeAllowed(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= CCTexturePVR::kMaxDimension && height <= CCTexturePVR::kMaxDimension;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Called only after the parameter calls; upload errors are checked inline and fail the load
// instead of printing.
void printGLErrorIfAny(int line) {
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) std::printf("OpenGL error 0x%04X in %s %d\n", err, "-[CCTexturePVR createGLTexture]", line);
}

std::string pathFromFileURL(const std::string& url) {
  static const std::string kScheme = "file://";
  std::string rest = url.substr(kScheme.size());
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

bool isFileURL(const std::string& url) { return url.rfind("file://", 0) == 0; }

}  // namespace

// A retained name is left alone because its new owner deletes it.
CCTexturePVR::~CCTexturePVR() {
  if (name_ && !retainName_) detail::deleteTexture(name_);
}

CCTexturePVR* CCTexturePVR::pvrTextureWithContentsOfFile(const std::string& path) {
  return createAutoreleased<CCTexturePVR>([&](CCTexturePVR* t) { return t->initWithContentsOfFile(path); });
}

CCTexturePVR* CCTexturePVR::pvrTextureWithContentsOfURL(const std::string& url) {
  // Refuses other schemes before any object is allocated.
  if (!isFileURL(url)) return nullptr;
  return createAutoreleased<CCTexturePVR>([&](CCTexturePVR* t) { return t->initWithContentsOfURL(url); });
}

bool CCTexturePVR::initWithContentsOfURL(const std::string& url) {
  if (!isFileURL(url)) return false;
  return initWithContentsOfFile(pathFromFileURL(url));
}

// Empties the reader so a reused one carries nothing from an earlier file into the next parse.
void CCTexturePVR::reset() {
  for (CCPVRMipmap& m : mipmaps_) m = {};
  numberOfMipmaps_ = 0;
  if (name_ && !retainName_) detail::deleteTexture(name_);
  name_ = 0;
  width_ = height_ = 0;
  hasAlpha_ = false;
  pixelFormatInfo_ = nullptr;
  // Cleared last so the delete check above still sees the old setting.
  retainName_ = false;
}

bool CCTexturePVR::initWithContentsOfFile(const std::string& path) {
  std::string lower = path;
  // Lowercased only for the suffix tests; the original path is opened.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  ByteBuffer data;
  long len;
  if (endsWith(lower, ".ccz")) {
    len = inflateCczFile(path, &data);
  } else if (endsWith(lower, ".gz")) {
    len = inflateGzipFile(path, &data);
  } else {
    len = loadFileIntoMemory(path, &data);
  }
  // A failed read returns before reset, so a reader that already held a texture keeps it.
  if (len < 0) return false;

  reset();
  // Version 3 is tried only when version 2 refuses, and the upload runs only after one of them has
  // split levels.
  bool ok =
      (unpackPVRv2Data(data.data(), data.size()) || unpackPVRv3Data(data.data(), data.size())) && createGLTexture();
  // The GL texture holds the pixels now; the levels pointed into `data`.
  for (CCPVRMipmap& m : mipmaps_) m.address = nullptr;
  return ok;
}

bool CCTexturePVR::splitLevels(const unsigned char* data, size_t length, bool untilDataEnds, unsigned count) {
  const ccPVRTexturePixelFormatInfo& info = *pixelFormatInfo_;
  uint64_t w = width_, h = height_;
  size_t offset = 0;
  numberOfMipmaps_ = 0;
  // Each level halves the larger side down to 1: a file with more levels than
  // that is damaged (version 2 files say so by data left over).
  const unsigned allowed = std::min<unsigned>(levelsForSize(width_, height_), CC_PVRMIPMAP_MAX);
  // A declared count above the possible chain is refused up front; version 2 has no count and
  // meets the check inside the loop instead.
  if (!untilDataEnds && count > allowed) return false;
  // Version 2 reads while bytes remain, version 3 exactly count levels; with a count of 0 nothing
  // is read and the final check refuses the file.
  while (untilDataEnds ? offset < length : numberOfMipmaps_ < count) {
    if (numberOfMipmaps_ == allowed) return false;
    uint64_t blockSize = 1, widthBlocks = w, heightBlocks = h;
    if (info.ccPixelFormat == kCCTexture2DPixelFormat_PVRTC4) {
      // Here blockSize counts pixels: PVRTC4 uses 4 x 4 blocks at 4 bits, so 64 x 64 gives 16 x 16
      // blocks of 8 bytes, 2048 bytes.
      blockSize = 4 * 4;
      widthBlocks = w / 4;
      heightBlocks = h / 4;
    } else if (info.ccPixelFormat == kCCTexture2DPixelFormat_PVRTC2) {
      // PVRTC2 uses 8 x 4 blocks at 2 bits, so 32 x 32 gives 4 x 8 blocks of 8 bytes, 256 bytes.
      blockSize = 8 * 4;
      widthBlocks = w / 8;
      heightBlocks = h / 4;
    } else if (&info == &kFormats[kBGRA8888] && !CCConfiguration::sharedConfiguration()->supportsBGRA8888()) {
      return false;
    }
    // PVRTC cannot address less than 2 x 2 blocks; raw levels are exactly their pixels.
    if (info.compressed) {
      // A 4 x 4 PVRTC4 level has one block per side and is stored as 2 x 2 blocks, 32 bytes.
      widthBlocks = std::max<uint64_t>(widthBlocks, 2);
      heightBlocks = std::max<uint64_t>(heightBlocks, 2);
    }
    // For raw formats blockSize is 1, so this is width x height x bytes per pixel: 16 x 8 RGB565
    // is 256 bytes.
    uint64_t size = widthBlocks * heightBlocks * (blockSize * info.bpp / 8);
    if (size > length - offset) return false;  // a level the file does not hold
    mipmaps_[numberOfMipmaps_++] = {data + offset, static_cast<unsigned>(size)};
    // Never passes length, because each size was checked against the bytes that remain.
    offset += static_cast<size_t>(size);
    // Each side stops halving at 1, so 8 x 2 goes to 4 x 1, then 2 x 1, then 1 x 1.
    w = std::max<uint64_t>(w / 2, 1);
    h = std::max<uint64_t>(h / 2, 1);
  }
  return numberOfMipmaps_ > 0;
}

bool CCTexturePVR::unpackPVRv2Data(const unsigned char* data, size_t len) {
  // A null buffer or one shorter than the header is not a version-2 file.
  if (!data || len < kHeaderSize) return false;
  if (readLE32(data + 44) != kPVRv2Tag) return false;
  // Height comes before width in this header.
  uint32_t height = readLE32(data + 4), width = readLE32(data + 8);
  if (!sizeAllowed(width, height)) return false;
  // Non-power-of-two sides are refused when the configuration reports no support for them.
  if (!CCConfiguration::sharedConfiguration()->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
    return false;
  uint32_t type = readLE32(data + 16) & 0xFF;
  const V2Type* match =
      std::find_if(std::begin(kV2Types), std::end(kV2Types), [&](const V2Type& t) { return t.type == type; });
  if (match == std::end(kV2Types)) return false;
  uint32_t dataLength = readLE32(data + 20);
  // The declared level data must fit after the header, and splitLevels must use up exactly this
  // many bytes; bytes past it are ignored.
  if (dataLength > len - kHeaderSize) return false;

  pixelFormatInfo_ = &kFormats[match->format];
  width_ = width;
  height_ = height;
  // Alpha here comes from the header word at offset 40 being non-zero, not from the format row.
  hasAlpha_ = readLE32(data + 40) != 0;
  format_ = pixelFormatInfo_->ccPixelFormat;
  return splitLevels(data + kHeaderSize, dataLength, true, 0);
}

bool CCTexturePVR::unpackPVRv3Data(const unsigned char* data, size_t len) {
  if (!data || len < kHeaderSize || readLE32(data) != kPVRv3Version) return false;
  // Low word at offset 8, high word at offset 12; the PVRTC rows expect a zero high word.
  uint64_t code = uint64_t{readLE32(data + 8)} | (uint64_t{readLE32(data + 12)} << 32);
  const V3Format* match =
      std::find_if(std::begin(kV3Formats), std::end(kV3Formats), [&](const V3Format& f) { return f.code == code; });
  if (match == std::end(kV3Formats)) return false;
  // Also height before width, at offsets 24 and 28.
  uint32_t height = readLE32(data + 24), width = readLE32(data + 28);
  if (!sizeAllowed(width, height)) return false;
  uint32_t metadataLength = readLE32(data + 48);
  // The metadata is skipped unread; this check keeps start within len below.
  if (metadataLength > len - kHeaderSize) return false;

  pixelFormatInfo_ = &kFormats[match->format];
  // Version 3 takes alpha from the format row.
  hasAlpha_ = pixelFormatInfo_->alpha;
  format_ = pixelFormatInfo_->ccPixelFormat;
  width_ = width;
  height_ = height;
  size_t start = kHeaderSize + metadataLength;
  // Level data runs to the end of the buffer; the count at offset 44 sets how many levels are
  // read.
  return splitLevels(data + start, len - start, false, readLE32(data + 44));
}

bool CCTexturePVR::createGLTexture() {
  // Nothing to upload unless a header parsed and at least one level was split.
  if (numberOfMipmaps_ == 0 || !pixelFormatInfo_) return false;
  if (name_) detail::deleteTexture(name_);
  // Level data is tightly packed, never row-aligned.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenTextures(1, &name_);
  detail::bindTexture2D(name_);
  // With a single level, a mipmapping minification filter would leave the texture incomplete in
  // GL, so plain linear is used.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, numberOfMipmaps_ == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  printGLErrorIfAny(__LINE__);

  const ccPVRTexturePixelFormatInfo& info = *pixelFormatInfo_;
  GLsizei w = static_cast<GLsizei>(width_), h = static_cast<GLsizei>(height_);
  for (unsigned i = 0; i < numberOfMipmaps_; ++i) {
    // Compressed levels need PVRTC support; without it the load fails.
    if (info.compressed && !CCConfiguration::sharedConfiguration()->supportsPVRTC()) return false;
    const CCPVRMipmap& m = mipmaps_[i];
    if (info.compressed) {
      // Compressed levels pass their byte length, while raw levels are described by format and
      // type.
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), info.internalFormat, w, h, 0,
                             static_cast<GLsizei>(m.len), m.address);
    } else {
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(info.internalFormat), w, h, 0, info.format,
                   info.type, m.address);
    }
    // Any error from a level's upload fails the whole load.
    if (glGetError() != GL_NO_ERROR) return false;
    // Halves the same way as splitLevels, so each size passed matches the byte count computed
    // there.
    w = std::max(w >> 1, 1);
    h = std::max(h >> 1, 1);
  }
  return true;
}

}  // namespace cb
