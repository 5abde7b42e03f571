/*
 * Renders into an offscreen texture and saves what it holds as a PNG or JPEG file. initWithWidth
 * makes a texture sized in pixels, attaches it and an optional depth or depth-stencil buffer to a
 * framebuffer, and shows it through a vertically flipped child sprite. Drawing must be wrapped in
 * begin, or a beginWithClear form, and end. begin pushes a projection mapping the window onto the
 * texture and binds the framebuffer; end rebinds the earlier framebuffer and pops the matrix.
 * newCGImage reads pixels back through the same pair, and saveToFile encodes them into a per-user
 * documents folder.
 */
#include "engine/extras/CCRenderTexture.h"

#include <png.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <new>
#include <vector>

#include "engine/gl/CCConfiguration.h"
#include "engine/scene/CCDirector.h"
#include "engine/gl/MatrixStack.h"
#include "engine/render/CCSprite.h"
#include "engine/render/Image.h"
#include "platform/foundation/Values.h"

namespace cb {

namespace {

// JPEG quality on libjpeg's scale of 0 to 100.
constexpr int kJPEGQuality = 90;

// Framebuffer pixels are premultiplied; files hold straight colour.
std::vector<uint8_t> straightAlpha(const std::vector<uint8_t>& premultiplied) {
  std::vector<uint8_t> out(premultiplied);
  // Stops at the last whole pixel, so a trailing partial group of bytes is left as it is.
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    const unsigned a = out[i + 3];
    // Fully transparent and fully opaque pixels need no change, and skipping them also avoids
    // dividing by zero.
    if (a == 0 || a == 255) continue;
    // Rounded division capped at 255: colour 64 at alpha 128 becomes (64·255 + 64) / 128 = 128.
    for (size_t c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>(std::min(255u, (out[i + c] * 255u + a / 2) / a));
  }
  return out;
}

bool encodePNG(const Image& image, std::vector<uint8_t>* out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width();
  png.height = image.height();
  png.format = PNG_FORMAT_RGBA;
  const std::vector<uint8_t> pixels = straightAlpha(image.pixels());
  png_alloc_size_t size = 0;
  // The first call, with no buffer, asks libpng for the size needed. The second writes into a
  // buffer of that size, and the last resize keeps only the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  if (!png_image_write_to_memory(&png, out->data(), &size, 0, pixels.data(), 0, nullptr)) return false;
  out->resize(size);
  return true;
}

// libjpeg's error manager comes first, so the library's err pointer can be cast back to this
// struct to reach the jump buffer.
struct JPEGErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
};

// Kept free of C++ objects with destructors: a library error jumps back here.
bool compressJPEG(jpeg_compress_struct* cinfo, const uint8_t* rgba, unsigned width, unsigned height, uint8_t* row,
                  unsigned char** buffer, unsigned long* size) {
  auto* errors = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
  // setjmp returns nonzero when error_exit jumps back, so an error inside any later libjpeg call
  // ends here with false.
  if (setjmp(errors->escape)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = width;
  cinfo->image_height = height;
  // Three components: the alpha byte of each RGBA pixel is dropped as each row is copied.
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, kJPEGQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < height) {
    // Rows are taken top first, in the order libjpeg asks for them.
    const uint8_t* line = rgba + size_t{cinfo->next_scanline} * width * 4;
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < 3; ++c) row[x * 3 + c] = line[x * 4 + c];
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// JPEG has no alpha: the premultiplied colour is the picture over black.
bool encodeJPEG(const Image& image, std::vector<uint8_t>* out) {
  jpeg_compress_struct cinfo{};
  JPEGErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  // The library's default error exit ends the process; report a failure instead.
  errors.base.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JPEGErrorManager*>(c->err)->escape, 1); };
  // The row buffer is made here, outside compressJPEG, so no destructor lies in the path a longjmp
  // can skip.
  std::vector<uint8_t> row(size_t{image.width()} * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok =
      compressJPEG(&cinfo, image.pixels().data(), image.width(), image.height(), row.data(), &buffer, &size);
  // The output buffer comes from libjpeg through jpeg_mem_dest and is freed below with free,
  // whether or not compression succeeded.
  if (ok) out->assign(buffer, buffer + size);
  // Runs on both paths to release the compressor's memory.
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return ok;
}

// A plain file name: no folder parts, so a save cannot leave the documents folder.
bool isPlainFileName(const std::string& name) {
  // Rejects empty names, the two dot entries, any slash and any embedded NUL byte.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

CCRenderTexture* CCRenderTexture::renderTextureWithWidth(int w, int h, CCTexture2DPixelFormat format,
                                                         GLuint depthStencilFormat) {
  return createAutoreleased<CCRenderTexture>(
      [&](CCRenderTexture* r) { return r->initWithWidth(w, h, format, depthStencilFormat); });
}

CCRenderTexture* CCRenderTexture::renderTextureWithWidth(int w, int h, CCTexture2DPixelFormat format) {
  return renderTextureWithWidth(w, h, format, 0);
}

CCRenderTexture* CCRenderTexture::renderTextureWithWidth(int w, int h) {
  return renderTextureWithWidth(w, h, kCCTexture2DPixelFormat_RGBA8888, 0);
}

CCRenderTexture::CCRenderTexture() = default;

CCRenderTexture::~CCRenderTexture() {
  // Only handles that init actually created are nonzero, so only those are deleted.
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (depthRenderBufffer_) glDeleteRenderbuffers(1, &depthRenderBufffer_);
}

bool CCRenderTexture::initWithWidth(int w, int h) { return initWithWidth(w, h, kCCTexture2DPixelFormat_RGBA8888, 0); }

bool CCRenderTexture::initWithWidth(int w, int h, CCTexture2DPixelFormat format) {
  return initWithWidth(w, h, format, 0);
}

bool CCRenderTexture::initWithWidth(int w, int h, CCTexture2DPixelFormat format, GLuint depthStencilFormat) {
  if (!CCNode::init()) return false;
  // Non-positive sizes fail before any GL object is made.
  if (w <= 0 || h <= 0) return false;
  // Saved so that init can rebind the framebuffer that was current when it started.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);

  const float scale = CCDirector::sharedDirector()->contentScaleFactor();
  // Sizes are given in points and the content scale turns them into pixels; for example, 100 by 50
  // at scale 2 gives 200 by 100.
  const auto pixelsWide = static_cast<unsigned>(static_cast<float>(w) * scale);
  const auto pixelsHigh = static_cast<unsigned>(static_cast<float>(h) * scale);
  // A scale below 1 can truncate a small size to 0, which fails here.
  if (pixelsWide == 0 || pixelsHigh == 0) return false;
  unsigned storageWide = pixelsWide;
  unsigned storageHigh = pixelsHigh;
  // Without support for non-power-of-two textures the storage is rounded up, for example 200 to
  // 256, while the content size keeps the 200 in use.
  if (!CCConfiguration::sharedConfiguration()->supportsNPOT()) {
    storageWide = nextPowerOfTwo(pixelsWide);
    storageHigh = nextPowerOfTwo(pixelsHigh);
  }
  pixelFormat_ = format;
  Ref<CCTexture2D> texture = adopt(new CCTexture2D());
  {
    // Zero-filled so the texture starts fully transparent; the block scope frees this buffer right
    // after initWithData.
    std::vector<uint8_t> zeros(size_t{storageWide} * storageHigh * 4);
    if (!texture->initWithData(zeros.data(), format, storageWide, storageHigh,
                               CGSizeMake(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh))))
      return false;
  }

  // The renderbuffer binding is saved too, because attaching a depth buffer rebinds it.
  GLint oldRBO = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRBO);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name(), 0);
  if (depthStencilFormat) {
    glGenRenderbuffers(1, &depthRenderBufffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRenderBufffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, static_cast<GLsizei>(storageWide),
                          static_cast<GLsizei>(storageHigh));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderBufffer_);
    // A combined depth-stencil format is attached as both the depth and the stencil attachment.
    if (depthStencilFormat == GL_DEPTH24_STENCIL8_OES)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderBufffer_);
  }
  // Checked here but acted on only at the end, so the earlier bindings are restored on failure as
  // well.
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

  texture->setAliasTexParameters();
  CCSprite* sprite = CCSprite::spriteWithTexture(texture.get());
  texture_ = texture.get();
  sprite_ = sprite;
  if (sprite) {
    // The framebuffer's rows run bottom up.
    sprite->setScaleY(-1);
    // Source factor one, because colour drawn into the texture is already stored multiplied by
    // alpha.
    sprite->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    addChild(sprite);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRBO));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
  // Fails when the framebuffer is incomplete or no sprite was made; objects made up to that point
  // stay in the members for the destructor.
  return complete && sprite;
}

void CCRenderTexture::begin() {
  // The matrix pushed here is popped by end, so each begin needs exactly one end.
  matrixPush();
  CCDirector* director = CCDirector::sharedDirector();
  const CGSize texSize = texture_->contentSizeInPixels();
  const CGSize winSize = director->winSizeInPixels();
  glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));
  // Map the window's coordinates onto the texture.
  const float widthRatio = winSize.width / texSize.width;
  const float heightRatio = winSize.height / texSize.height;
  kmMat4 ortho;
  // Example: a window 480 wide and a texture 240 wide give ratio 2 and an x range of -0.5 to 0.5.
  mat4Orthographic(&ortho, -1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio, 1.0f / heightRatio, -1, 1);
  matrixMultiply(&ortho);
  // Saved on every begin, so end returns to whatever was bound just before it.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFBO_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

void CCRenderTexture::beginWithClearMask(float r, float g, float b, float a, float depthValue, int stencilValue,
                                         GLbitfield mask) {
  begin();
  // Clear values are saved and put back afterwards, so the clear leaves GL's clear settings as it
  // found them.
  GLfloat oldColor[4] = {0, 0, 0, 0};
  GLfloat oldDepth = 0;
  GLint oldStencil = 0;
  glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
  glClearColor(r, g, b, a);
  // Depth and stencil clear values are read and changed only when the mask asks for those buffers.
  if (mask & GL_DEPTH_BUFFER_BIT) {
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
    glClearDepthf(depthValue);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
    glClearStencil(stencilValue);
  }
  glClear(mask);
  glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
  if (mask & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepth);
  if (mask & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a) {
  // Colour and depth, with the depth clear value in force.
  GLfloat depth = 1;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  beginWithClearMask(r, g, b, a, depth, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue) {
  beginWithClearMask(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue) {
  beginWithClearMask(r, g, b, a, depthValue, stencilValue,
                     GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void CCRenderTexture::end() {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
  matrixPop();
  CCDirector* director = CCDirector::sharedDirector();
  director->setProjection(director->projection());
}

void CCRenderTexture::clear(float r, float g, float b, float a) {
  beginWithClear(r, g, b, a);
  end();
}

void CCRenderTexture::clearDepth(float depthValue) {
  // begin and end bracket the clear so that it reaches the texture's depth buffer.
  begin();
  GLfloat oldDepth = 0;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
  glClearDepthf(depthValue);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepthf(oldDepth);
  end();
}

void CCRenderTexture::clearStencil(int stencilValue) {
  // Clears the stencil of whichever framebuffer is bound, without begin or end; called between
  // begin and end, that is the texture's own.
  GLint oldStencil = 0;
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
  glClearStencil(stencilValue);
  glClear(GL_STENCIL_BUFFER_BIT);
  glClearStencil(oldStencil);
}

Image* CCRenderTexture::newCGImage() {
  // Returns nullptr with no texture, when a buffer cannot be allocated, or when the image cannot
  // be built.
  if (!texture_) return nullptr;
  const CGSize size = texture_->contentSizeInPixels();
  const auto w = static_cast<unsigned>(size.width);
  const auto h = static_cast<unsigned>(size.height);
  // Rows are tightly packed at four bytes per pixel, which matches the pack alignment of 1 set
  // below.
  const size_t rowBytes = size_t{w} * 4;
  std::vector<uint8_t> read, flipped;
  // Both buffers are made before begin, so an allocation failure returns without leaving a begin
  // open.
  try {
    read.resize(rowBytes * h);
    flipped.resize(rowBytes * h);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  begin();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  end();
  // GL reads bottom up; images hold the top row first.
  for (unsigned y = 0; y < h; ++y)
    std::copy_n(read.data() + (h - 1 - y) * rowBytes, rowBytes, flipped.data() + y * rowBytes);
  Ref<Image> image = adopt(new Image());
  if (!image->initWithPixels(w, h, std::move(flipped), ImageAlphaInfo::PremultipliedLast, true)) return nullptr;
  // detach hands the one reference to the caller, who owns it; getUIImage autoreleases it instead.
  return image.detach();
}

Image* CCRenderTexture::getUIImage() { return autoreleased(newCGImage()); }

// Without a format the file is written as JPEG.
bool CCRenderTexture::saveToFile(const std::string& fileName) { return saveToFile(fileName, kCCImageFormatJPEG); }

std::string CCRenderTexture::documentsDirectory() {
  std::filesystem::path base;
  // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME/.local/share is used,
  // and with neither set the empty result makes every save fail.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return {};
  }
  return (base / "cinderbramble" / "Documents").string();
}

bool CCRenderTexture::saveToFile(const std::string& fileName, tCCImageFormat format) {
  // Only JPEG and PNG are written; other formats fail before any pixels are read back.
  if (format != kCCImageFormatJPEG && format != kCCImageFormatPNG) return false;
  if (!isPlainFileName(fileName)) {
    std::fprintf(stderr, "CCRenderTexture: refusing to save \"%s\": not a plain file name\n", fileName.c_str());
    return false;
  }
  const std::string folder = documentsDirectory();
  if (folder.empty()) return false;
  Ref<Image> image = adopt(newCGImage());
  if (!image) return false;
  std::vector<uint8_t> bytes;
  // PNG keeps alpha, written as straight colour; JPEG drops it.
  const bool encoded = format == kCCImageFormatPNG ? encodePNG(*image, &bytes) : encodeJPEG(*image, &bytes);
  if (!encoded) return false;
  std::error_code ec;
  // Creates the folder and any missing parents; an existing folder is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  Data* data = Data::dataWithVector(std::move(bytes));
  return data && data->writeToFile((std::filesystem::path(folder) / fileName).string(), true);
}

}  // namespace cb
