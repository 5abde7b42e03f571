/*
 * Creates GL 2D textures and draws them. Raw pixels go to initWithData, which picks the unpack
 * alignment, uploads, and resets the texture's size, format, coordinates and flags. The image and
 * text initialisers first build a pixel buffer and call it, then set what it resets, such as
 * premultiplication. The compressed-file path takes over a GL name and sets the fields itself. A
 * table indexed by pixel format gives every path its format names, bits per pixel and GL upload
 * types. The default alpha format and the compressed-file premultiplication flag are process-wide
 * atomics that later loads read.
 */
#include "engine/render/CCTexture2D.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <limits>

#include "engine/gl/CCConfiguration.h"
#include "engine/base/CCGlobals.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/render/CCTexturePVR.h"
#include "engine/render/TextureGL.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

namespace cb {

namespace {

// Read by the texture loader's thread as well.
std::atomic<CCTexture2DPixelFormat> gDefaultAlphaPixelFormat{kCCTexture2DPixelFormat_Default};
std::atomic<bool> gPVRHavePremultipliedAlpha{false};

// Versions compare as packed numbers with the major version in the top byte: hasAlpha masks that
// byte off, while initWithCGImage compares the whole value.
constexpr unsigned kOSVersion4 = 0x04000000;
constexpr unsigned kOSVersion5 = 0x05000000;
// Returned for formats outside the table; the row padding in initWithCGImage must skip it, since
// ~0u / 8 would be a huge byte count.
constexpr unsigned kUnknownBitsPerPixel = ~0u;

// What each pixel format is: its name, its bits per pixel, and how raw
// pixels in it go to GL (bytesPerPixel 0: not from raw pixels).
struct FormatTraits {
  const char* name;
  unsigned bitsPerPixel;
  GLenum format;  // also the internal format
  GLenum type;
  unsigned bytesPerPixel;  // as the pixels are handed to GL
};

// Indexed by CCTexture2DPixelFormat, so the rows must stay in the enum's order: RGB565 is row 2
// because the enum gives it 2. The I8 and PVRTC rows have bytesPerPixel 0, so initWithData refuses
// them.
constexpr FormatTraits kFormatTraits[] = {
    {"RGBA8888", 32, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {"RGB888", 32, GL_RGB, GL_UNSIGNED_BYTE, 3},  // 32: drawn in 32 bits before conversion
    {"RGB565", 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {"A8", 8, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    {"I8", 8, 0, 0, 0},
    {"AI88", 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
    {"RGBA4444", 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
    {"RGB5A1", 16, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},
    {"PVRTC4", 4, 0, 0, 0},
    {"PVRTC2", 2, 0, 0, 0},
};

// Null for negative or past-the-end values, so a stray enum value never reads outside the table.
const FormatTraits* traitsFor(CCTexture2DPixelFormat f) {
  return f >= 0 && static_cast<size_t>(f) < std::size(kFormatTraits) ? &kFormatTraits[f] : nullptr;
}

// Relies on nextPowerOfTwo returning a power of two unchanged.
bool isPowerOfTwo(unsigned n) { return n == nextPowerOfTwo(n); }

bool hasAlpha(ImageAlphaInfo info, unsigned osVersion) {
  switch (info) {
    case ImageAlphaInfo::PremultipliedLast:
    case ImageAlphaInfo::PremultipliedFirst:
    case ImageAlphaInfo::Last:
    case ImageAlphaInfo::First:
      return true;
    case ImageAlphaInfo::NoneSkipLast:
      // NoneSkipLast counts as alpha only when the major version is 4; on other versions such
      // images are treated as opaque.
      return (osVersion & 0xFF000000u) == kOSVersion4;
    default:
      return false;
  }
}

bool isPremultiplied(ImageAlphaInfo info) {
  return info == ImageAlphaInfo::PremultipliedLast || info == ImageAlphaInfo::PremultipliedFirst;
}

// Draws the image into the top rows of a width x height RGBA8 buffer, as a
// bitmap context would: premultiplied when drawn with alpha (pixels that
// already are stay as they are), alpha 255 when drawn opaque.
std::vector<uint8_t> drawRGBA(const Image* image, unsigned width, unsigned height, bool withAlpha) {
  // Rows below the image and columns to its right stay zero, so padding is transparent black.
  std::vector<uint8_t> out(size_t{width} * height * 4, 0);
  const std::vector<uint8_t>& src = image->pixels();
  // Already-premultiplied sources are copied row by row; the others are scaled here, so the result
  // is premultiplied whenever it is drawn with alpha.
  const bool multiply = withAlpha && !isPremultiplied(image->alphaInfo());
  for (unsigned y = 0; y < image->height(); ++y) {
    // Source rows are image->width() pixels apart, destination rows the padded width apart: a
    // 100-wide image in a 128-wide buffer starts row 1 at source byte 400 and destination byte
    // 512.
    const uint8_t* s = src.data() + size_t{y} * image->width() * 4;
    uint8_t* d = out.data() + size_t{y} * width * 4;
    if (withAlpha && !multiply) {
      std::copy_n(s, size_t{image->width()} * 4, d);
      continue;
    }
    for (unsigned x = 0; x < image->width(); ++x, s += 4, d += 4) {
      if (withAlpha) {
        d[0] = premultipliedChannel(s[0], s[3]);
        d[1] = premultipliedChannel(s[1], s[3]);
        d[2] = premultipliedChannel(s[2], s[3]);
        d[3] = s[3];
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
    }
  }
  return out;
}

// An alpha-only context keeps the coverage of masks and the alpha of colour images.
std::vector<uint8_t> drawAlpha(const Image* image, unsigned width, unsigned height) {
  std::vector<uint8_t> out(size_t{width} * height, 0);
  const std::vector<uint8_t>& src = image->pixels();
  // Images with a colour space are read as four bytes a pixel with alpha last; images without one
  // as one byte a pixel.
  unsigned stride = image->hasColorSpace() ? 4 : 1;
  unsigned offset = image->hasColorSpace() ? 3 : 0;
  for (unsigned y = 0; y < image->height(); ++y)
    for (unsigned x = 0; x < image->width(); ++x)
      out[size_t{y} * width + x] = src[(size_t{y} * image->width() + x) * stride + offset];
  return out;
}

// Packs RGBA8 pixels into RGB888 or one of the 16-bit formats; any other format yields zero words.
std::vector<uint8_t> convertRGBA(const std::vector<uint8_t>& rgba, CCTexture2DPixelFormat format) {
  size_t pixels = rgba.size() / 4;
  std::vector<uint8_t> out;
  if (format == kCCTexture2DPixelFormat_RGB888) {
    out.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) out[i * 3 + c] = rgba[i * 4 + c];
    return out;
  }
  out.resize(pixels * 2);
  // Each pixel becomes one native-order 16-bit word, the layout GL reads for the packed
  // UNSIGNED_SHORT types.
  auto* words = reinterpret_cast<uint16_t*>(out.data());
  for (size_t i = 0; i < pixels; ++i) {
    unsigned r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
    uint16_t w = 0;
    switch (format) {
      case kCCTexture2DPixelFormat_RGB565:
        // Keeps the top bits of each channel: r=255, g=128, b=0 gives 31<<11 | 32<<5 | 0 = 0xFC00.
        w = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
      case kCCTexture2DPixelFormat_RGBA4444:
        w = static_cast<uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
        break;
      case kCCTexture2DPixelFormat_RGB5A1:
        // Under half coverage the whole pixel is dropped, colour included.
        w = a >= 128 ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | 1) : 0;
        break;
      default:
        break;
    }
    words[i] = w;
  }
  return out;
}

}  // namespace

CCTexture2D::~CCTexture2D() { releaseName(); }

void CCTexture2D::releaseName() {
  // Zero means no GL texture, and the name is zeroed after deletion, so a second call deletes
  // nothing.
  if (name_) detail::deleteTexture(name_);
  name_ = 0;
}

bool CCTexture2D::initWithData(const void* data, CCTexture2DPixelFormat pixelFormat, unsigned pixelsWide,
                               unsigned pixelsHigh, CGSize contentSize) {
  const FormatTraits* upload = traitsFor(pixelFormat);
  if (!upload || upload->bytesPerPixel == 0) {
    std::fprintf(stderr, "CCTexture2D: pixel format %d cannot be uploaded from raw data\n", pixelFormat);
    return false;
  }
  // Any earlier GL texture is deleted before a new name is generated, so re-initialising does not
  // leave the old one behind.
  releaseName();

  // Rows are read 4-byte aligned only where they really are: a power-of-two
  // size alone does not make rows of 1, 2 or 3 bytes per pixel whole words.
  size_t rowBytes = size_t{pixelsWide} * upload->bytesPerPixel;
  bool wordRows = rowBytes % 4 == 0;
  bool alignedFormat =
      pixelFormat == kCCTexture2DPixelFormat_RGBA8888 || (isPowerOfTwo(pixelsWide) && isPowerOfTwo(pixelsHigh));
  // RGB565 at 64x64 has 128-byte rows and gets 4; RGB888 at width 2 has 6-byte rows and gets 1;
  // RGBA8888 rows are always whole words.
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignedFormat && wordRows ? 4 : 1);

  glGenTextures(1, &name_);
  detail::bindTexture2D(name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(upload->format), static_cast<GLsizei>(pixelsWide),
               static_cast<GLsizei>(pixelsHigh), 0, upload->format, upload->type, data);

  size_ = contentSize;
  width_ = pixelsWide;
  height_ = pixelsHigh;
  format_ = pixelFormat;
  // The share of the texture the content fills: 100 pixels of content in a 128-wide texture gives
  // 0.78125.
  maxS_ = contentSize.width / static_cast<float>(pixelsWide);
  maxT_ = contentSize.height / static_cast<float>(pixelsHigh);
  // Every field is reset here, so callers must set premultiplication and resolution after this
  // call, not before.
  hasPremultipliedAlpha_ = false;
  hasMipmaps_ = false;
  resolutionType_ = kCCResolutionUnknown;
  shaderProgram_ = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
  return true;
}

bool CCTexture2D::initWithCGImage(Image* image, ccResolutionType resolutionType) {
  if (!image) return false;
  CCConfiguration* conf = CCConfiguration::sharedConfiguration();
  unsigned os = conf->OSVersion();

  ImageAlphaInfo drawInfo = image->alphaInfo();
  CCTexture2DPixelFormat format;
  // Images without a colour space become A8; images with alpha take the default alpha format and
  // are drawn premultiplied; opaque ones become RGBA8888 when that is the default, else RGB565.
  if (!image->hasColorSpace()) {
    format = kCCTexture2DPixelFormat_A8;
  } else if (hasAlpha(image->alphaInfo(), os)) {
    format = defaultAlphaPixelFormat();
    drawInfo = ImageAlphaInfo::PremultipliedLast;
  } else {
    format = defaultAlphaPixelFormat() == kCCTexture2DPixelFormat_RGBA8888 ? kCCTexture2DPixelFormat_RGBA8888
                                                                           : kCCTexture2DPixelFormat_RGB565;
    drawInfo = ImageAlphaInfo::NoneSkipLast;
  }

  unsigned width = image->width();
  unsigned height = image->height();
  // Without NPOT support the buffer grows to the next power of two; the image sits in its top rows
  // and maxS/maxT shrink to match.
  if (!conf->supportsNPOT()) {
    width = nextPowerOfTwo(width);
    height = nextPowerOfTwo(height);
  }
  // Rows of whole 32-bit words.
  unsigned bpp = bitsPerPixelForFormat(format);
  // A8 at width 5 has remainder 1, so 3 pixels are added to make 8 bytes; RGB565 at width 5 has 10
  // bytes, remainder 2, so one pixel is added. Skipped below OS version 5 and for formats under a
  // byte per pixel.
  if (os >= kOSVersion5 && bpp >= 8 && bpp != kUnknownBitsPerPixel) {
    unsigned bytesPerPixel = bpp / 8;
    unsigned remainder = (width * bytesPerPixel) % 4;
    if (remainder != 0) width += (4 - remainder) / bytesPerPixel;
  }
  // Checked after padding, so the padded size is what must fit.
  if (width > static_cast<unsigned>(conf->maxTextureSize()) || height > static_cast<unsigned>(conf->maxTextureSize()))
    return false;

  std::vector<uint8_t> pixels;
  const uint8_t* data = nullptr;  // what goes to GL
  switch (format) {
    case kCCTexture2DPixelFormat_RGBA8888:
    case kCCTexture2DPixelFormat_RGB888:
    case kCCTexture2DPixelFormat_RGB565:
    case kCCTexture2DPixelFormat_RGBA4444:
    case kCCTexture2DPixelFormat_RGB5A1:
      // The image's own buffer is uploaded only when nothing would change: already premultiplied
      // RGBA8 at exactly the texture size.
      if (format == kCCTexture2DPixelFormat_RGBA8888 && drawInfo == ImageAlphaInfo::PremultipliedLast &&
          image->alphaInfo() == ImageAlphaInfo::PremultipliedLast && width == image->width() &&
          height == image->height()) {
        // Already as the texture holds it: no copy.
        data = image->pixels().data();
        break;
      }
      // Opaque images are drawn with alpha 255 before any 16-bit packing; images with alpha are
      // drawn premultiplied.
      pixels = drawRGBA(image, width, height, drawInfo == ImageAlphaInfo::PremultipliedLast);
      if (format != kCCTexture2DPixelFormat_RGBA8888) pixels = convertRGBA(pixels, format);
      break;
    case kCCTexture2DPixelFormat_A8:
      // Reached for images without a colour space, and also for colour images when the default
      // alpha format is A8.
      pixels = drawAlpha(image, width, height);
      break;
    // I8, AI88 and the compressed formats can only arrive here through the default alpha format;
    // such images fail.
    default:
      std::fprintf(stderr, "CCTexture2D: Invalid pixel format\n");
      return false;
  }

  // The content size is the image's own size, not the padded texture size.
  CGSize imageSize = CGSizeMake(static_cast<float>(image->width()), static_cast<float>(image->height()));
  if (!initWithData(data ? data : pixels.data(), format, width, height, imageSize)) return false;
  // Set after initWithData, which resets it to false.
  hasPremultipliedAlpha_ =
      drawInfo == ImageAlphaInfo::PremultipliedLast || drawInfo == ImageAlphaInfo::PremultipliedFirst;
  // Empty when the image's pixels were uploaded directly.
  releaseData(pixels);
  resolutionType_ = resolutionType;
  return true;
}

bool CCTexture2D::initWithPVRFile(const std::string& relPath) {
  ccResolutionType resolution = kCCResolutionUnknown;
  std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(relPath, &resolution);
  Ref<CCTexturePVR> pvr = adopt(new CCTexturePVR());
  // A file that fails to load returns before releaseName, so the current texture stays intact.
  if (!pvr->initWithContentsOfFile(fullPath)) return false;

  // The GL texture is ours from here on.
  pvr->setRetainName(true);
  releaseName();
  name_ = pvr->name();
  maxS_ = maxT_ = 1.0f;
  width_ = pvr->width();
  height_ = pvr->height();
  size_ = CGSizeMake(static_cast<float>(width_), static_cast<float>(height_));
  hasPremultipliedAlpha_ = PVRImagesHavePremultipliedAlpha();
  format_ = pvr->format();
  // A single level counts as no mipmaps, which keeps the filter setters on their non-mipmap modes.
  hasMipmaps_ = pvr->numberOfMipmaps() > 1;
  resolutionType_ = resolution;
  return true;
}

bool CCTexture2D::initWithString(const std::string& string, CGSize dimensions, CCTextAlignment hAlignment,
                                 CCVerticalTextAlignment vAlignment, CCLineBreakMode lineBreakMode, const Font* font) {
  if (!font) return false;
  // An empty or oversized box has no drawing context to render into.
  const float maxSize = static_cast<float>(CCConfiguration::sharedConfiguration()->maxTextureSize());
  // Written as a negated conjunction so that NaN dimensions fail as well.
  if (!(dimensions.width >= 1 && dimensions.height >= 1 && dimensions.width <= maxSize &&
        dimensions.height <= maxSize))
    return false;
  unsigned width = nextPowerOfTwo(static_cast<unsigned>(dimensions.width));
  unsigned height = nextPowerOfTwo(static_cast<unsigned>(dimensions.height));
  // Rounding up to a power of two can pass the maximum even when the box itself fits, so the
  // rounded size is checked again.
  if (width > static_cast<unsigned>(maxSize) || height > static_cast<unsigned>(maxSize)) return false;

  // Gray coverage in the first half, widened in place to luminance-alpha pairs.
  const size_t pixels = size_t{width} * height;
  // Two bytes per pixel for the AI88 upload; drawInBox fills only the first width*height bytes,
  // one coverage byte per pixel.
  std::vector<uint8_t> buffer(pixels * 2, 0);
  Ref<String> text(String::string(string));
  drawInBox(text, font, dimensions, static_cast<TextAlignment>(hAlignment),
            static_cast<VerticalTextAlignment>(vAlignment), static_cast<LineBreakMode>(lineBreakMode), buffer.data(),
            width, height, 1.0f);
  // Runs backwards so the bytes written for pixel i, at 2i and 2i+1, never overwrite coverage
  // bytes still to be read. The coverage is copied before the 255 is written because for i=0 both
  // refer to byte 0.
  for (size_t i = pixels; i-- > 0;) {
    buffer[i * 2 + 1] = buffer[i];
    buffer[i * 2] = 255;
  }

  // The content size is the box, so maxS is the box width over the rounded width.
  if (!initWithData(buffer.data(), kCCTexture2DPixelFormat_AI88, width, height, dimensions)) return false;
  releaseData(buffer);
  return true;
}

bool CCTexture2D::initWithString(const std::string& string, const std::string& fontName, float fontSize) {
  Font* font = Font::fontWithName(fontName, fontSize);
  if (!font) return false;
  const float unbounded = std::numeric_limits<float>::max();
  // An unbounded box gives the text's natural size, which then becomes the layout box.
  CGSize size = sizeWithFont(string, font, CGSizeMake(unbounded, unbounded), LineBreakMode::CharacterWrap);
  return initWithString(string, size, kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap,
                        font);
}

bool CCTexture2D::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                 CGSize dimensions, CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment) {
  return initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment, kCCLineBreakModeWordWrap);
}

bool CCTexture2D::initWithString(const std::string& string, const std::string& fontName, float fontSize,
                                 CGSize dimensions, CCTextAlignment hAlignment, CCVerticalTextAlignment vAlignment,
                                 CCLineBreakMode lineBreakMode) {
  Font* font = Font::fontWithName(fontName, fontSize);
  if (!font) return false;
  return initWithString(string, dimensions, hAlignment, vAlignment, lineBreakMode, font);
}

void CCTexture2D::releaseData(std::vector<uint8_t>& data) {
  data.clear();
  data.shrink_to_fit();
}

// Returns the pointer unchanged; nothing is copied.
const void* CCTexture2D::keepData(const void* data, size_t) { return data; }

void CCTexture2D::draw(const GLfloat* vertices, const GLfloat* coordinates) {
  // Files' textures have no program of their own; they draw like the rest.
  CCGLProgram* program = shaderProgram_ ? shaderProgram_.get()
                                        : CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture);
  glStateEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords);
  if (program) {
    program->use();
    program->setUniformsForBuiltins();
  }
  glStateBindTexture2D(name_);
  glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++globalDrawCount;
}

void CCTexture2D::drawAtPoint(const CGPoint& point) {
  // Strip order is bottom-left, bottom-right, top-left, top-right; the bottom vertices take t=maxT
  // so the first pixel row appears at the top.
  GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
  // Only the content part is drawn: a 128-wide texture with maxS 0.78125 gives a 100-pixel-wide
  // quad.
  GLfloat w = static_cast<GLfloat>(width_) * maxS_;
  GLfloat h = static_cast<GLfloat>(height_) * maxT_;
  GLfloat vertices[] = {point.x, point.y, w + point.x, point.y, point.x, h + point.y, w + point.x, h + point.y};
  draw(vertices, coordinates);
}

void CCTexture2D::drawInRect(const CGRect& rect) {
  GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
  GLfloat x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
  GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
  draw(vertices, coordinates);
}

void CCTexture2D::setTexParameters(const ccTexParams* texParams) {
  if (!texParams) return;
  detail::bindTexture2D(name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams->minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams->magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams->wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams->wrapT));
}

void CCTexture2D::setAliasTexParameters() {
  detail::bindTexture2D(name_);
  // The mipmapped filter is used only once mipmaps exist, so a texture without them is still
  // sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasMipmaps_ ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void CCTexture2D::setAntiAliasTexParameters() {
  detail::bindTexture2D(name_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasMipmaps_ ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void CCTexture2D::generateMipmap() {
  detail::bindTexture2D(name_);
  glGenerateMipmap(GL_TEXTURE_2D);
  hasMipmaps_ = true;
}

CGSize CCTexture2D::contentSize() const {
  // Pixels to points: 200 pixels at a scale factor of 2 is 100 points.
  float scale = CC_CONTENT_SCALE_FACTOR();
  return CGSizeMake(size_.width / scale, size_.height / scale);
}

const char* CCTexture2D::stringForFormat() const {
  const FormatTraits* traits = traitsFor(format_);
  return traits ? traits->name : nullptr;
}

std::string CCTexture2D::description() const {
  const char* format = stringForFormat();
  char buf[256];
  // An unknown format prints as "(null)", since stringForFormat returns nullptr for it.
  std::snprintf(buf, sizeof buf,
                "<%s = %p | Name = %i | Dimensions = %lux%lu | Pixel format = %s | Coordinates = (%.2f, %.2f)>",
                className(), static_cast<const void*>(this), static_cast<int>(name_),
                static_cast<unsigned long>(width_), static_cast<unsigned long>(height_), format ? format : "(null)",
                static_cast<double>(maxS_), static_cast<double>(maxT_));
  return buf;
}

void CCTexture2D::setDefaultAlphaPixelFormat(CCTexture2DPixelFormat format) { gDefaultAlphaPixelFormat.store(format); }
CCTexture2DPixelFormat CCTexture2D::defaultAlphaPixelFormat() { return gDefaultAlphaPixelFormat.load(); }

unsigned CCTexture2D::bitsPerPixelForFormat(CCTexture2DPixelFormat format) {
  const FormatTraits* traits = traitsFor(format);
  // RGB565 gives 16; a value outside the table gives all ones.
  return traits ? traits->bitsPerPixel : kUnknownBitsPerPixel;
}

void CCTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
  gPVRHavePremultipliedAlpha.store(haveAlphaPremultiplied);
}
bool CCTexture2D::PVRImagesHavePremultipliedAlpha() { return gPVRHavePremultipliedAlpha.load(); }

}  // namespace cb
