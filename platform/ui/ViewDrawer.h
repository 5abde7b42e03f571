// The small GL drawer the view tree draws with: coloured rectangles and
// textured quads under the current view's transform and alpha, at the
// screen's scale. Quads of the same texture are batched into one draw call.
// The drawer saves the GL state it changes at begin() and restores it at
// end(), so it can run in the middle of the engine's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"
#include "platform/ui/View.h"

namespace cb::ui {

// A GL texture from RGBA8 pixels (rows top to bottom). Straight alpha is
// premultiplied on upload; the drawer blends premultiplied colour.
class ViewTexture : public Object {
  CB_OBJECT(ViewTexture)
 public:
  enum class Alpha { Straight, Premultiplied };
  // Needs a current GL context; nullptr for empty sizes or missing pixels.
  static ViewTexture* textureWithPixels(const uint8_t* rgba, int width, int height, Alpha alpha = Alpha::Straight);
  ~ViewTexture() override;

  // Replaces the pixels; a different size reallocates.
  bool update(const uint8_t* rgba, int width, int height, Alpha alpha = Alpha::Straight);
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // The pixels per point the image was made for (2 for "@2x" images).
  float scale() const { return scale_; }
  void setScale(float scale) { scale_ = scale > 0 ? scale : 1; }
  // Size in points.
  CGSize size() const { return CGSizeMake(width_ / scale_, height_ / scale_); }
  GLuint name() const { return name_; }

 private:
  GLuint name_ = 0;
  int width_ = 0, height_ = 0;
  float scale_ = 1;
  std::vector<uint8_t> scratch_;
};

// One drawer per GL context: its program and white texture live in the
// context that was current at the first begin().
class ViewDrawer {
 public:
  ViewDrawer();
  ~ViewDrawer();
  ViewDrawer(const ViewDrawer&) = delete;
  ViewDrawer& operator=(const ViewDrawer&) = delete;

  // Starts drawing onto the current framebuffer, `size` points at `scale`
  // pixels per point. False when GL cannot draw (no context, no program).
  bool begin(const CGSize& size, float scale);
  // Flushes and restores the GL state found at begin().
  void end();
  bool isDrawing() const { return drawing_; }

  // The current transform (points of the current view to window points) and alpha.
  const CGAffineTransform& transform() const { return transform_; }
  float alpha() const { return alpha_; }
  float scale() const { return scale_; }
  // Saves the current state, then concatenates `t` (applied first) and multiplies the alpha.
  void save();
  void concat(const CGAffineTransform& t);
  void multiplyAlpha(float alpha) { alpha_ *= alpha; }
  void restore();
  // Cuts everything that follows to `rect` (current points, its axis-aligned
  // box on screen) intersected with the clip already set; undone by restore().
  void clipToRect(const CGRect& rect);

  // `rect` in the current view's points.
  void fillRect(const CGRect& rect, const Color& color);
  // The same with corners rounded by `radius` points (0: a plain rectangle).
  void fillRoundedRect(const CGRect& rect, float radius, const Color& color);
  // The whole texture, or the part `source` (in texture points), into `rect`,
  // tinted by `tint` (white: as it is).
  void drawTexture(ViewTexture* texture, const CGRect& rect, const Color& tint = Color::white());
  void drawTexture(ViewTexture* texture, const CGRect& source, const CGRect& rect, const Color& tint);

  // Draw calls sent since begin() (benchmarks, tests).
  unsigned drawCalls() const { return drawCalls_; }

 private:
  struct Vertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
  };
  struct State {
    CGAffineTransform transform;
    float alpha;
    bool clipping;
    int clip[4];
  };
  void flush();
  void applyClip();
  bool ensureProgram();

  bool drawing_ = false;
  CGSize size_ = CGSizeZero;
  float scale_ = 1;
  CGAffineTransform transform_ = CGAffineTransformIdentity;
  float alpha_ = 1;
  bool clipping_ = false;
  int clip_[4] = {0, 0, 0, 0};  // pixels: x, y (bottom left), width, height
  std::vector<State> stack_;
  std::vector<Vertex> vertices_;
  GLuint batchTexture_ = 0;
  unsigned drawCalls_ = 0;

  GLuint program_ = 0;
  GLint matrixUniform_ = -1;
  GLint samplerUniform_ = -1;
  Ref<ViewTexture> white_;

  struct SavedGL;
  SavedGL* saved_ = nullptr;
};

}  // namespace cb::ui
