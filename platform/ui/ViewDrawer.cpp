/*
 * Uploads RGBA8 images as ViewTexture objects, and draws tinted, textured triangles through one
 * shader program. Vertices are collected in a CPU-side list and sent to GL in batches. A drawing
 * pass calls begin(), then any mix of fills, texture draws, save, concat, clipToRect and restore,
 * then end(). begin() saves the GL state it will touch and end() puts it back. Transform and alpha
 * are applied to each vertex as it is added, so only a texture switch or a scissor change makes
 * flush() issue a draw call. All colour is premultiplied: textures on upload, tints per vertex,
 * and blending with ONE, ONE_MINUS_SRC_ALPHA.
 */
#include "platform/ui/ViewDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cb::ui {

namespace {

// Fixed attribute locations. They are bound before linking in ensureProgram, enabled in begin()
// and pointed at vertices_ in flush(), so all three uses must agree.
constexpr GLuint kPositionAttrib = 0;
constexpr GLuint kTexCoordAttrib = 1;
constexpr GLuint kColorAttrib = 2;
constexpr GLuint kAttribs[] = {kPositionAttrib, kTexCoordAttrib, kColorAttrib};

// Maps window points to clip space through u_matrix, and passes the texture coordinates and the
// per-vertex premultiplied colour through unchanged.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_matrix;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
  gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
  v_texCoord = a_texCoord;
  v_color = a_color;
}
)";

// Multiplies the sampled texel by the vertex colour. With both premultiplied the product stays
// premultiplied, and the white texture turns this into a flat fill.
const char* const kFragmentShader = R"(
precision mediump float;
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() {
  gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// Returns 0 when compilation fails, after printing the info log and deleting the shader, so
// callers test the result for zero.
GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "views: shader does not compile: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Clamps to [0, 1] and rounds to nearest: 0.5 gives 127.5, which lround makes 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Multiplies each colour channel by alpha/255, rounding by adding 127 before the division: red 200
// at alpha 128 gives (25600 + 127) / 255 = 100. `out` is resized to hold exactly `pixels` RGBA
// pixels.
void premultiplyInto(const uint8_t* rgba, size_t pixels, std::vector<uint8_t>& out) {
  out.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba + i * 4;
    unsigned a = p[3];
    out[i * 4 + 0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
    out[i * 4 + 1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
    out[i * 4 + 2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
    out[i * 4 + 3] = static_cast<uint8_t>(a);
  }
}

}  // namespace

// ---- texture ------------------------------------------------------------------

ViewTexture* ViewTexture::textureWithPixels(const uint8_t* rgba, int width, int height, Alpha alpha) {
  // The lambda passes update()'s result to createAutoreleased. update returns false for missing
  // pixels, a non-positive size or no texture name.
  return createAutoreleased<ViewTexture>([&](ViewTexture* t) { return t->update(rgba, width, height, alpha); });
}

ViewTexture::~ViewTexture() {
  // A name of 0 means update never obtained a texture, so there is nothing to delete.
  if (name_) glDeleteTextures(1, &name_);
}

// Uploads through the currently active texture unit, then rebinds the 2D texture and unpack
// alignment it found, so it can run mid-frame without disturbing the caller's GL state.
bool ViewTexture::update(const uint8_t* rgba, int width, int height, Alpha alpha) {
  if (!rgba || width <= 0 || height <= 0) return false;
  const uint8_t* pixels = rgba;
  // Premultiplied input is uploaded as given. Straight input is converted into scratch_, which is
  // kept between calls to avoid reallocating.
  if (alpha == Alpha::Straight) {
    premultiplyInto(rgba, static_cast<size_t>(width) * static_cast<size_t>(height), scratch_);
    pixels = scratch_.data();
  }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLint unpack = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  // RGBA8 rows are a multiple of 4 bytes long, so alignment 4 matches any width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (!name_) {
    glGenTextures(1, &name_);
    if (!name_) return false;
  }
  glBindTexture(GL_TEXTURE_2D, name_);
  // At the same size the pixels are replaced in place. Otherwise, including the first upload when
  // width_ is 0, new storage is allocated with linear filtering and edge clamping.
  if (width == width_ && height == height_) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    width_ = width;
    height_ = height;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  // A straight-alpha scratch buffer over 1 MiB (more than 262144 pixels, anything bigger than 512
  // by 512) is released rather than kept.
  if (alpha == Alpha::Straight && scratch_.size() > (1u << 20)) std::vector<uint8_t>().swap(scratch_);
  return true;
}

// ---- drawer -------------------------------------------------------------------

// What begin() found, put back by end().
struct ViewDrawer::SavedGL {
  // The initial values are GL's defaults; begin() overwrites each of them.
  GLint program = 0, activeTexture = GL_TEXTURE0, texture = 0, arrayBuffer = 0, elementBuffer = 0, vao = 0;
  GLboolean blend = GL_FALSE, depth = GL_FALSE, scissor = GL_FALSE, cull = GL_FALSE;
  GLint blendSrcRGB = GL_ONE, blendDstRGB = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
  GLint scissorBox[4] = {0, 0, 0, 0};
  // Whether each of the three attributes in kAttribs was enabled, read while no vertex array
  // object is bound.
  GLint attribEnabled[3] = {0, 0, 0};
};

ViewDrawer::ViewDrawer() = default;

ViewDrawer::~ViewDrawer() {
  // end() restores the caller's GL state before the program is deleted. The white texture
  // reference is also dropped before the program goes.
  if (drawing_) end();
  white_ = nullptr;
  if (program_) glDeleteProgram(program_);
}

// Builds the program once per drawer; later calls return at once while program_ is set.
bool ViewDrawer::ensureProgram() {
  if (program_) return true;
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Locations are bound before linking so they match kAttribs without a query.
  glBindAttribLocation(program, kPositionAttrib, "a_position");
  glBindAttribLocation(program, kTexCoordAttrib, "a_texCoord");
  glBindAttribLocation(program, kColorAttrib, "a_color");
  glLinkProgram(program);
  // Deleting shaders after the link only marks them; the linked program keeps working.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::fprintf(stderr, "views: the drawing program does not link\n");
    glDeleteProgram(program);
    return false;
  }
  program_ = program;
  matrixUniform_ = glGetUniformLocation(program_, "u_matrix");
  samplerUniform_ = glGetUniformLocation(program_, "u_texture");
  // A single opaque white texel lets flat fills share the textured path: the sampled colour is 1,
  // so the output is the tint.
  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = ViewTexture::textureWithPixels(white, 1, 1, ViewTexture::Alpha::Premultiplied);
  return white_ != nullptr;
}

// An unfinished pass is ended first, so the state saved for it is restored before new state is
// saved.
bool ViewDrawer::begin(const CGSize& size, float scale) {
  if (drawing_) end();
  if (!ensureProgram()) return false;
  saved_ = new SavedGL();
  SavedGL& s = *saved_;
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  // The drawer binds its textures on unit 0, so unit 0's binding is the one saved and later
  // restored.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  if (gl::hasVertexArrayObjects()) glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &s.vao);
  s.blend = glIsEnabled(GL_BLEND);
  s.depth = glIsEnabled(GL_DEPTH_TEST);
  s.scissor = glIsEnabled(GL_SCISSOR_TEST);
  s.cull = glIsEnabled(GL_CULL_FACE);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRGB);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRGB);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
  // Unbinding the caller's vertex array object keeps the drawer's attribute setup from changing
  // it. The element buffer and the attribute enables are read afterwards because they belong to
  // whichever vertex array is bound.
  if (s.vao && gl::hasVertexArrayObjects()) glBindVertexArrayOES(0);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
  for (int i = 0; i < 3; ++i) glGetVertexAttribiv(kAttribs[i], GL_VERTEX_ATTRIB_ARRAY_ENABLED, &s.attribEnabled[i]);

  size_ = size;
  // A non-positive scale falls back to 1.
  scale_ = scale > 0 ? scale : 1;
  transform_ = CGAffineTransformIdentity;
  alpha_ = 1;
  clipping_ = false;
  stack_.clear();
  vertices_.clear();
  batchTexture_ = 0;
  drawCalls_ = 0;
  drawing_ = true;

  glUseProgram(program_);
  // Window points (origin top left, y down) to clip space.
  float w = size.width > 0 ? size.width : 1, h = size.height > 0 ? size.height : 1;
  // Column-major, giving x' = 2x/w - 1 and y' = 1 - 2y/h. For 320 by 480 points, (0, 0) maps to
  // (-1, 1) and (320, 480) maps to (1, -1).
  const float m[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  glUniformMatrix4fv(matrixUniform_, 1, GL_FALSE, m);
  glUniform1i(samplerUniform_, 0);
  glEnable(GL_BLEND);
  // Premultiplied-alpha blending, matching both textures and tints.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  // With no array buffer bound, the attribute pointers set in flush() address vertices_ in client
  // memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  for (GLuint a : kAttribs) glEnableVertexAttribArray(a);
  return true;
}

// Flushes first so pending vertices are drawn under the drawer's own state, then restores. The
// attribute enables are undone before the caller's vertex array is rebound.
void ViewDrawer::end() {
  if (!drawing_) return;
  flush();
  drawing_ = false;
  SavedGL& s = *saved_;
  for (int i = 0; i < 3; ++i)
    if (!s.attribEnabled[i]) glDisableVertexAttribArray(kAttribs[i]);
  if (s.vao && gl::hasVertexArrayObjects()) glBindVertexArrayOES(static_cast<GLuint>(s.vao));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
  glUseProgram(static_cast<GLuint>(s.program));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  // begin() enabled blending, so it is turned off only when the caller had it off. Depth and
  // culling are turned back on only when they were on.
  if (!s.blend) glDisable(GL_BLEND);
  glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRGB), static_cast<GLenum>(s.blendDstRGB),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
  if (s.depth) glEnable(GL_DEPTH_TEST);
  if (s.cull) glEnable(GL_CULL_FACE);
  glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  if (s.scissor) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
  delete saved_;
  saved_ = nullptr;
}

// Only state is pushed and nothing is flushed, because transform and alpha are already baked into
// the queued vertices.
void ViewDrawer::save() { stack_.push_back({transform_, alpha_, clipping_, {clip_[0], clip_[1], clip_[2], clip_[3]}}); }

// `t` is applied first, then the current transform.
void ViewDrawer::concat(const CGAffineTransform& t) { transform_ = CGAffineTransformConcat(t, transform_); }

// A restore with nothing saved does nothing.
void ViewDrawer::restore() {
  if (stack_.empty()) return;
  const State& s = stack_.back();
  transform_ = s.transform;
  alpha_ = s.alpha;
  // Only a scissor change needs a flush, since the vertices already queued were made under the old
  // clip.
  bool clipChanged = clipping_ != s.clipping || (s.clipping && !std::equal(clip_, clip_ + 4, s.clip));
  if (clipChanged) flush();
  clipping_ = s.clipping;
  std::copy(s.clip, s.clip + 4, clip_);
  stack_.pop_back();
  // The scissor is updated after the flush, so queued vertices are drawn under the clip they were
  // made with.
  if (clipChanged) applyClip();
}

// Does nothing outside a pass. The rectangle's bounding box after the transform is rounded
// outwards to whole pixels.
void ViewDrawer::clipToRect(const CGRect& rect) {
  if (!drawing_) return;
  CGRect box = CGRectApplyAffineTransform(rect, transform_);
  // Window points (y down) to pixels (y up).
  float x0 = std::floor(CGRectGetMinX(box) * scale_), x1 = std::ceil(CGRectGetMaxX(box) * scale_);
  // Example: height 480 points, scale 2, box y from 10 to 30. This gives y0 = floor(450 * 2) = 900
  // and y1 = ceil(470 * 2) = 940, a box 40 pixels high starting 900 pixels up.
  float y0 = std::floor((size_.height - CGRectGetMaxY(box)) * scale_);
  float y1 = std::ceil((size_.height - CGRectGetMinY(box)) * scale_);
  int c[4] = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(0.0f, x1 - x0)),
              static_cast<int>(std::max(0.0f, y1 - y0))};
  // Intersects with the current clip. Disjoint boxes give a width or height of 0, which clips
  // everything out.
  if (clipping_) {
    int nx0 = std::max(c[0], clip_[0]), ny0 = std::max(c[1], clip_[1]);
    int nx1 = std::min(c[0] + c[2], clip_[0] + clip_[2]), ny1 = std::min(c[1] + c[3], clip_[1] + clip_[3]);
    c[0] = nx0;
    c[1] = ny0;
    c[2] = std::max(0, nx1 - nx0);
    c[3] = std::max(0, ny1 - ny0);
  }
  // Flushes before the scissor changes, as restore() does.
  flush();
  clipping_ = true;
  std::copy(c, c + 4, clip_);
  applyClip();
}

void ViewDrawer::applyClip() {
  if (clipping_) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip_[0], clip_[1], clip_[2], clip_[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

void ViewDrawer::fillRect(const CGRect& rect, const Color& color) {
  // Stretches the whole 1-by-1 white texture over `rect`, so the output is the colour alone.
  drawTexture(white_.get(), CGRectMake(0, 0, 1, 1), rect, color);
}

void ViewDrawer::fillRoundedRect(const CGRect& rect, float radius, const Color& color) {
  const float w = std::fabs(rect.size.width), h = std::fabs(rect.size.height);
  // The radius is capped at half the shorter side. A radius of zero or less falls back to a plain
  // rectangle.
  radius = std::min(radius, std::min(w, h) / 2);
  if (radius <= 0) {
    fillRect(rect, color);
    return;
  }
  if (!drawing_ || !white_ || !white_->name()) return;
  // The effective alpha is the colour's alpha times the current alpha; fully transparent shapes
  // add no vertices.
  const float a = color.a * alpha_;
  if (a <= 0) return;
  // Joins the current batch when it already uses the white texture, so flat and rounded fills of
  // any colour can share one draw call.
  if (white_->name() != batchTexture_) {
    flush();
    batchTexture_ = white_->name();
  }
  const uint8_t r = toByte(color.r * a), g = toByte(color.g * a), b = toByte(color.b * a), al = toByte(a);
  auto vertex = [&](float x, float y) {
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(x, y), transform_);
    // Every vertex samples the centre of the white texel, so the texture contributes exactly 1.
    return Vertex{p.x, p.y, 0.5f, 0.5f, r, g, b, al};
  };
  // Enough segments per quarter circle that no chord strays half a pixel.
  const float pixels = radius * scale_;
  // One segment per 2 pixels of radius, kept between 2 and 32. A radius of 6 points at scale 2 is
  // 12 pixels, giving 6 segments; 64 pixels or more gives 32.
  const int segments = std::clamp(static_cast<int>(std::ceil(pixels / 2)), 2, 32);
  const float x0 = CGRectGetMinX(rect), y0 = CGRectGetMinY(rect), x1 = CGRectGetMaxX(rect), y1 = CGRectGetMaxY(rect);
  struct Corner {
    float cx, cy, startAngle;
  };
  // Clockwise on screen from the top-left corner (y grows downwards).
  const float kPi = 3.14159265358979f;
  const Corner corners[] = {{x0 + radius, y0 + radius, kPi},
                            {x1 - radius, y0 + radius, 1.5f * kPi},
                            {x1 - radius, y1 - radius, 0},
                            {x0 + radius, y1 - radius, 0.5f * kPi}};
  std::vector<Vertex> outline;
  // Each corner contributes segments + 1 points, including both ends of its arc. The straight
  // sides are the gaps between consecutive corners.
  outline.reserve(4 * (static_cast<size_t>(segments) + 1));
  for (const Corner& c : corners)
    for (int i = 0; i <= segments; ++i) {
      const float angle = c.startAngle + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(segments);
      outline.push_back(vertex(c.cx + radius * std::cos(angle), c.cy + radius * std::sin(angle)));
    }
  // The outline is convex: a fan from the centre covers it exactly once.
  const Vertex centre = vertex((x0 + x1) / 2, (y0 + y1) / 2);
  // One triangle per outline edge, including the edge that closes back to the first point. They
  // are emitted as plain triangles so they batch with quads.
  for (size_t i = 0; i < outline.size(); ++i)
    vertices_.insert(vertices_.end(), {centre, outline[i], outline[(i + 1) % outline.size()]});
}

void ViewDrawer::drawTexture(ViewTexture* texture, const CGRect& rect, const Color& tint) {
  if (!texture) return;
  // The source covers the whole texture in points (pixels divided by its scale), giving texture
  // coordinates from 0 to 1.
  drawTexture(texture, CGRectMake(0, 0, texture->size().width, texture->size().height), rect, tint);
}

void ViewDrawer::drawTexture(ViewTexture* texture, const CGRect& source, const CGRect& rect, const Color& tint) {
  // Quietly skips when not drawing, when there is no texture, or when the texture was never
  // uploaded.
  if (!drawing_ || !texture || !texture->name()) return;
  float a = tint.a * alpha_;
  if (a <= 0) return;
  // A different texture ends the current batch; the same texture keeps appending to it.
  if (texture->name() != batchTexture_) {
    flush();
    batchTexture_ = texture->name();
  }
  CGSize ts = texture->size();
  // Texture coordinates are the source divided by the size in points. A 64-pixel texture at scale
  // 2 is 32 points, so source x from 8 to 24 gives u from 0.25 to 0.75. A zero-size texture uses 0
  // to 1.
  float u0 = ts.width > 0 ? source.origin.x / ts.width : 0, u1 = ts.width > 0 ? CGRectGetMaxX(source) / ts.width : 1;
  float v0 = ts.height > 0 ? source.origin.y / ts.height : 0,
        v1 = ts.height > 0 ? CGRectGetMaxY(source) / ts.height : 1;
  // Premultiplied tint.
  uint8_t r = toByte(tint.r * a), g = toByte(tint.g * a), b = toByte(tint.b * a), al = toByte(a);
  auto corner = [&](float x, float y, float u, float v) {
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(x, y), transform_);
    return Vertex{p.x, p.y, u, v, r, g, b, al};
  };
  float x0 = CGRectGetMinX(rect), x1 = CGRectGetMaxX(rect), y0 = CGRectGetMinY(rect), y1 = CGRectGetMaxY(rect);
  // v0 goes with the top edge: rows were uploaded top row first, so v = 0 is the image's top.
  Vertex tl = corner(x0, y0, u0, v0), tr = corner(x1, y0, u1, v0), bl = corner(x0, y1, u0, v1),
         br = corner(x1, y1, u1, v1);
  // Two triangles sharing the tr-bl diagonal.
  vertices_.insert(vertices_.end(), {tl, bl, tr, tr, bl, br});
}

void ViewDrawer::flush() {
  // Vertices queued with no texture are dropped rather than drawn.
  if (vertices_.empty() || !batchTexture_) {
    vertices_.clear();
    return;
  }
  glBindTexture(GL_TEXTURE_2D, batchTexture_);
  // Pointers into vertices_ stay valid only until it changes; glDrawArrays consumes them before
  // the clear.
  const char* base = reinterpret_cast<const char*>(vertices_.data());
  glVertexAttribPointer(kPositionAttrib, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, x));
  glVertexAttribPointer(kTexCoordAttrib, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), base + offsetof(Vertex, u));
  // GL normalizes the colour bytes to the range 0 to 1.
  glVertexAttribPointer(kColorAttrib, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), base + offsetof(Vertex, r));
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  // Counts each glDrawArrays issued since begin().
  ++drawCalls_;
  vertices_.clear();
}

}  // namespace cb::ui
