/*
 * Renders the game's pictures with cairo. paint() sizes an ARGB surface for a Picture at a given
 * scale and fills an Art record with its colours, its place in a sequence and a seed hashed from
 * its name. It then calls the drawing named before the colon of look.draw from the drawings()
 * table, builds a crumbling column, or falls back to a plain shape varied along the sequence.
 * Several drawings copy their outline with SavedPath, clip detail to it and stroke the outline
 * last. Caption text is blended into the pixels, which are then unpremultiplied into RGBA bytes.
 */
#include "tools/resources/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "tools/resources/Caption.h"

namespace cb::resources {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Colours, patterns and small shapes.

struct RGBA {
  // Channels are in 0..1, not bytes; alpha defaults to opaque, so a braced RGBA{r, g, b} is a
  // solid colour.
  double r = 0, g = 0, b = 0, a = 1;
};

// Color holds 0..255 bytes; each is divided down to cairo's 0..1 range, so 128 becomes about
// 0.502.
RGBA rgb(Color c) { return RGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }
RGBA mix(RGBA x, RGBA y, double t) {
  return RGBA{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
// light and dark blend towards white or black but keep c's own alpha, so a half-transparent colour
// stays half transparent; light(c, 0.35) moves each channel 35% of the way to 1.
RGBA light(RGBA c, double f) { return mix(c, RGBA{1, 1, 1, c.a}, f); }
RGBA dark(RGBA c, double f) { return mix(c, RGBA{0, 0, 0, c.a}, f); }
// Multiplies the alpha rather than replacing it: faded(c, 0.5) on a colour already at 0.8 gives
// 0.4.
RGBA faded(RGBA c, double a) { return RGBA{c.r, c.g, c.b, c.a * a}; }
// Takes a 0xRRGGBB value, red in bits 16 to 23, with alpha passed separately in 0..1; the top byte
// of v is ignored.
RGBA hex(uint32_t v, double a = 1) {
  return RGBA{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, a};
}

void set(cairo_t* cr, RGBA c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

using Stops = std::initializer_list<std::pair<double, RGBA>>;

// Each stop is an offset in 0..1 along the gradient paired with a colour, added in the order
// listed.
void addStops(cairo_pattern_t* p, Stops stops) {
  for (const auto& [at, c] : stops) cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, c.a);
}
// Makes a gradient the current source. The pattern can be destroyed at once because
// cairo_set_source takes its own reference, which keeps the source valid until it is replaced.
void linear(cairo_t* cr, double x0, double y0, double x1, double y1, Stops stops) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  addStops(p, stops);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}
// A two-circle radial gradient: offset 0 lies on the circle (x0, y0, r0) and offset 1 on (x1, y1,
// r1). With r0 = 0 and the first centre moved off the second, the bright spot sits off centre.
void radial(cairo_t* cr, double x0, double y0, double r0, double x1, double y1, double r1, Stops stops) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x0, y0, r0, x1, y1, r1);
  addStops(p, stops);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, std::max(rx, 1e-3), std::max(ry, 1e-3));
  // A fresh sub-path keeps the arc from being joined by a straight line to wherever the path
  // already ended.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the shorter side so the corner arcs never overlap: w = 10, h = 4,
  // r = 3 gives r = 2 and fully round ends.
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  // Corners go clockwise from the top right, with angles in cairo's y-down space; each arc starts
  // with a line from the previous arc's end, and those lines are the straight sides.
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

struct Pt {
  double x, y;
};

// On a new sub-path the first cairo_line_to acts as a move to the first point; the close adds the
// edge from the last point back to it.
void polygonPath(cairo_t* cr, const std::vector<Pt>& points) {
  cairo_new_sub_path(cr);
  for (const Pt& p : points) cairo_line_to(cr, p.x, p.y);
  cairo_close_path(cr);
}

// A closed curve through the points (Catmull-Rom turned into Béziers).
void smoothPath(cairo_t* cr, const std::vector<Pt>& p) {
  // Needs at least one point, since p[0] is read at once. Each of the n segments runs from p[i] to
  // p[(i + 1) % n], so the curve passes through every point and closes smoothly.
  const size_t n = p.size();
  cairo_new_sub_path(cr);
  cairo_move_to(cr, p[0].x, p[0].y);
  for (size_t i = 0; i < n; ++i) {
    const Pt& a = p[(i + n - 1) % n];
    const Pt& b = p[i];
    const Pt& c = p[(i + 1) % n];
    const Pt& d = p[(i + 2) % n];
    // The control points lie a sixth of (c - a) after b and a sixth of (d - b) before c. For a =
    // (0,0), b = (6,0), c = (12,6), d = (18,6) they come out as (8,1) and (10,5).
    cairo_curve_to(cr, b.x + (c.x - a.x) / 6, b.y + (c.y - a.y) / 6, c.x - (d.x - b.x) / 6, c.y - (d.y - b.y) / 6, c.x,
                   c.y);
  }
  cairo_close_path(cr);
}

// Appends, without clearing out, 2 * points vertices that alternate between the full radii and
// inner times them. The first points straight up, rotated by turn, and each next one is pi /
// points further round, so 5 points give 10 vertices 36 degrees apart.
void starPoints(std::vector<Pt>* out, double cx, double cy, double rx, double ry, int points, double inner,
                double turn) {
  for (int i = 0; i < 2 * points; ++i) {
    const double r = i % 2 == 0 ? 1.0 : inner;
    const double a = -kPi / 2 + turn + i * kPi / points;
    out->push_back(Pt{cx + std::cos(a) * rx * r, cy + std::sin(a) * ry * r});
  }
}

// The current path kept aside while a clip uses it up, for the outline after.
class SavedPath {
 public:
  // Copies the path at construction, so it must be built once the path is complete and before the
  // cairo_clip that clears it.
  explicit SavedPath(cairo_t* cr) : cr_(cr), path_(cairo_copy_path(cr)) {}
  ~SavedPath() { cairo_path_destroy(path_); }
  // Copying is deleted because two copies would destroy the same cairo_path_t.
  SavedPath(const SavedPath&) = delete;
  SavedPath& operator=(const SavedPath&) = delete;
  // Replaces whatever path is current with the saved one; the copy stays owned here and could be
  // appended again.
  void restore() {
    cairo_new_path(cr_);
    cairo_append_path(cr_, path_);
  }

 private:
  cairo_t* cr_;
  cairo_path_t* path_;
};

// A small deterministic generator, seeded per picture.
struct Rng {
  // A linear congruential step; unsigned overflow makes it wrap modulo 2^32.
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 give a value in [0, 1); 1 itself never comes out.
    return static_cast<double>(state >> 8) / 16777216.0;
  }
  // Uniform between a and b; a may be larger than b, which just runs the interval backwards.
  double range(double a, double b) { return a + (b - a) * next(); }
};

// A byte-by-byte xor-then-multiply hash of the picture's name; equal names give equal seeds, so a
// picture draws the same way on every run.
uint32_t hashText(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// ---------------------------------------------------------------------------
// What a drawing sees.

struct Art {
  cairo_t* cr;
  double w, h;  // points
  // Held by reference, so an Art must not outlive the Picture it was built from.
  const Look& look;
  RGBA fill, edge, accent;
  double line;  // outline width, points
  double t;     // 0..1 along a sequence
  double loop;  // 0..1 along a repeating sequence: the last step leads back to the first
  int index;    // the picture's index in its sequence
  int count;    // pictures in the sequence
  // The part of look.draw after the first colon, empty if there is none.
  std::string variant;
  uint32_t seed;
  // Each call returns a fresh generator: different salts give different streams, and the same salt
  // repeats the same numbers for one picture however often it is asked for.
  Rng rng(uint32_t salt = 0) const { return Rng{seed * 2654435761u + salt}; }
};

// Ends shading clipped to a kept outline: the clip goes, then the outline is
// stroked in the edge colour.
void strokeKeptOutline(Art& a, SavedPath& kept, bool roundJoins) {
  // The caller must have done cairo_save before cairo_clip. This restore pops that save, lifting
  // the clip; only then is the kept path put back and stroked, so the whole line width shows
  // instead of the half inside the clip.
  cairo_restore(a.cr);
  kept.restore();
  set(a.cr, a.edge);
  cairo_set_line_width(a.cr, a.line);
  // The join is set only when asked, so without roundJoins the join left by earlier drawing
  // applies.
  if (roundJoins) cairo_set_line_join(a.cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(a.cr);
}

// Fills the current path with a top-lit gradient of `base` and outlines it.
void body(Art& a, RGBA base, double y0, double y1, double lineWidth = -1) {
  cairo_t* cr = a.cr;
  // Light at y0, the base at 45% and dark at y1; the gradient is vertical, so x plays no part.
  // Callers pass the shape's top and bottom.
  linear(cr, 0, y0, 0, y1, {{0, light(base, 0.35)}, {0.45, base}, {1, dark(base, 0.35)}});
  cairo_fill_preserve(cr);
  // A negative width means the Art's outline width; zero skips the outline entirely.
  const double lw = lineWidth < 0 ? a.line : lineWidth;
  if (lw > 0) {
    set(cr, a.edge);
    cairo_set_line_width(cr, lw);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
  }
  // Clears the preserved path so the next shape starts empty.
  cairo_new_path(cr);
}

// A lit ball: a highlight towards the top left, shade at the bottom right.
void ball(Art& a, double cx, double cy, double rx, double ry, RGBA base, double lineWidth = -1) {
  cairo_t* cr = a.cr;
  ellipsePath(cr, cx, cy, rx, ry);
  // The gradient runs from a point up and left of the centre out to 1.15 times the larger radius,
  // so its darkest stop falls just outside the rim and the edge itself is never fully shaded.
  const double r = std::max(rx, ry);
  radial(cr, cx - rx * 0.35, cy - ry * 0.4, 0, cx, cy, r * 1.15,
         {{0, light(base, 0.6)}, {0.45, base}, {1, dark(base, 0.4)}});
  cairo_fill_preserve(cr);
  const double lw = lineWidth < 0 ? a.line : lineWidth;
  if (lw > 0) {
    set(cr, a.edge);
    cairo_set_line_width(cr, lw);
    cairo_stroke_preserve(cr);
  }
  cairo_new_path(cr);
}

// A soft white shine on the upper part of the current clip.
void shine(cairo_t* cr, double cx, double cy, double rx, double ry, double strength = 0.5) {
  ellipsePath(cr, cx, cy, rx, ry);
  // White at strength in the middle, fully clear at the rim; it is painted wherever the caller's
  // clip allows, so a clip shapes the shine.
  radial(cr, cx, cy, 0, cx, cy, std::max(rx, ry), {{0, RGBA{1, 1, 1, strength}}, {1, RGBA{1, 1, 1, 0}}});
  cairo_fill(cr);
}

void strokeLine(cairo_t* cr, RGBA c, double width, std::initializer_list<Pt> points, bool round = true) {
  // Clears any leftover path so only these points are stroked; the first line_to then acts as a
  // move.
  cairo_new_path(cr);
  for (const Pt& p : points) cairo_line_to(cr, p.x, p.y);
  set(cr, c);
  cairo_set_line_width(cr, width);
  // Cap and join stay set on the context afterwards and apply to later strokes that do not set
  // their own.
  cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void dot(cairo_t* cr, RGBA c, double x, double y, double r) {
  // Starts a new path so the dot is never joined to an earlier shape.
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  set(cr, c);
  cairo_fill(cr);
}

// ---------------------------------------------------------------------------
// Plain shapes, with the manifest's sequence variations.

void shapePath(cairo_t* cr, const std::string& kind, double cx, double cy, double hw, double hh, double degrees) {
  // Degrees to radians. turned rotates a point given relative to the centre, but only the diamond,
  // triangle and star pass through it; every other kind ignores the angle.
  const double an = degrees * kPi / 180;
  auto turned = [&](double x, double y) {
    return Pt{cx + x * std::cos(an) - y * std::sin(an), cy + x * std::sin(an) + y * std::cos(an)};
  };
  std::vector<Pt> p;
  if (kind == "diamond") {
    p = {turned(0, -hh), turned(hw, 0), turned(0, hh), turned(-hw, 0)};
  } else if (kind == "triangle") {
    p = {turned(0, -hh), turned(hw, hh), turned(-hw, hh)};
  } else if (kind == "star") {
    for (int i = 0; i < 10; ++i) {
      const double r = i % 2 == 0 ? 1.0 : 0.45, t = -kPi / 2 + i * kPi / 5;
      p.push_back(turned(std::cos(t) * hw * r, std::sin(t) * hh * r));
    }
  } else if (kind == "spike") {
    // The point's depth is limited to twice the half width: hw = 5, hh = 20 gives a tip 10 deep
    // over 5 across on each side.
    const double tip = std::min(hh, 2 * hw);
    p = {{cx - hw, cy + hh}, {cx - hw, cy - hh + tip}, {cx, cy - hh}, {cx + hw, cy - hh + tip}, {cx + hw, cy + hh}};
  } else if (kind == "ghost") {
    // Thirteen points on the upper half of a circle of radius hw whose top touches cy - hh, then
    // seven points from right to left that zigzag between the bottom and three quarters of the way
    // down, forming a hem.
    for (int i = 0; i <= 12; ++i) {
      const double t = kPi + i * kPi / 12;
      p.push_back(Pt{cx + std::cos(t) * hw, cy - hh + hw + std::sin(t) * hw});
    }
    for (int i = 0; i <= 6; ++i) p.push_back(Pt{cx + hw - i * hw / 3, cy + (i % 2 == 0 ? hh : hh * 0.75)});
  } else if (kind == "flame") {
    // The lower half of a circle of radius hw with its bottom at cy + hh, then four points that
    // climb to a tip at the top, a little right of centre.
    for (int i = 0; i <= 12; ++i) {
      const double t = i * kPi / 12;
      p.push_back(Pt{cx + std::cos(t) * hw, cy + hh - hw + std::sin(t) * hw});
    }
    p.push_back(Pt{cx - hw * 0.8, cy - hh * 0.1});
    p.push_back(Pt{cx + hw * 0.2, cy - hh});
    p.push_back(Pt{cx + hw * 0.5, cy - hh * 0.35});
    p.push_back(Pt{cx + hw * 0.9, cy - hh * 0.1});
  } else if (kind == "ellipse" || kind == "ring" || kind == "glow") {
    ellipsePath(cr, cx, cy, hw, hh);
    return;
  } else if (kind == "round") {
    roundRectPath(cr, cx - hw, cy - hh, 2 * hw, 2 * hh, std::min(hw, hh) * 0.35);
    return;
  } else {  // rect, column, dots
    // Any name not matched above ends up here as a plain rectangle too.
    cairo_rectangle(cr, cx - hw, cy - hh, 2 * hw, 2 * hh);
    return;
  }
  polygonPath(cr, p);
}

// Seeded with salt 7 so the same picture gets the same stars each time. The count grows with the
// area: a 30 x 30 picture gives 900 / 90 + 1 = 11 dots.
void starField(Art& a, RGBA c) {
  cairo_t* cr = a.cr;
  Rng r = a.rng(7);
  const int count = static_cast<int>(a.w * a.h / 90) + 1;
  for (int i = 0; i < count; ++i) {
    const double x = r.range(0, a.w), y = r.range(0, a.h), size = r.range(0.3, 1.0);
    dot(cr, faded(c, r.range(0.4, 1.0)), x, y, size);
    // Sizes run from 0.3 to 1.0, so only about the top tenth of them get the thin cross.
    if (size > 0.93) {
      strokeLine(cr, faded(c, 0.6), 0.4, {{x - 3, y}, {x + 3, y}});
      strokeLine(cr, faded(c, 0.6), 0.4, {{x, y - 3}, {x, y + 3}});
    }
  }
}

// Draws look.shape in the box less margin on every side: a top-lit or side-lit gradient, optional
// stripes and a shine clipped to the shape, then the outline. margin, angle and fill arrive from
// paint already varied along the sequence.
void plainShape(Art& a, const std::string& kind, double margin, double angle, RGBA fill) {
  cairo_t* cr = a.cr;
  // Half sizes never drop below 0.5, so a margin wider than the picture still leaves a tiny shape
  // rather than a negative one.
  const double hw = std::max(0.5, a.w / 2 - margin), hh = std::max(0.5, a.h / 2 - margin);
  const double cx = a.w / 2, cy = a.h / 2;
  // The glow has no outline: a radial fade scaled to the ellipse, full colour at the centre and
  // clear at the rim.
  if (kind == "glow") {
    ellipsePath(cr, cx, cy, hw, hh);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, hw, hh);
    radial(cr, 0, 0, 0, 0, 0, 1, {{0, fill}, {0.3, faded(fill, 0.5)}, {0.6, faded(fill, 0.16)}, {1, faded(fill, 0)}});
    cairo_fill(cr);  // before the restore, which would bring back the old source
    cairo_restore(cr);
    return;
  }
  if (kind == "dots") {
    starField(a, fill);
    return;
  }
  shapePath(cr, kind, cx, cy, hw, hh, angle);
  if (kind == "ring") {
    // The ring's width is at least three outline widths or 35% of the smaller half size, whichever
    // is larger; under the even-odd rule the inner ellipse cuts a hole in the outer one.
    const double hole = std::max(a.line * 3, std::min(hw, hh) * 0.35);
    ellipsePath(cr, cx, cy, std::max(0.5, hw - hole), std::max(0.5, hh - hole));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  }
  // Columns and spikes are lit from the side, like cylinders; every other shape is lit from above.
  const bool across = kind == "column" || kind == "spike";
  if (across) {
    linear(cr, cx - hw, 0, cx + hw, 0,
           {{0, dark(fill, 0.3)}, {0.35, light(fill, 0.3)}, {0.6, fill}, {1, dark(fill, 0.4)}});
  } else {
    linear(cr, 0, cy - hh, 0, cy + hh, {{0, light(fill, 0.35)}, {0.5, fill}, {1, dark(fill, 0.3)}});
  }
  cairo_fill_preserve(cr);
  // Save first, then copy the path, then clip: the restore further down lifts the clip, and the
  // copy brings the shape back for the outline because cairo_clip clears the path.
  cairo_save(cr);
  SavedPath kept(cr);
  cairo_clip(cr);
  if (a.look.stripes) {
    // Darker bands across the fill.
    const double band = 6;
    set(cr, faded(dark(fill, 0.2), 0.8));
    cairo_new_path(cr);
    // Side-lit shapes get horizontal bands every 12 points. Others get slanted bands that start a
    // picture height to the left, so the slant still reaches the left edge at the bottom.
    if (across) {
      for (double y = cy - hh + band; y < cy + hh; y += 2 * band) cairo_rectangle(cr, cx - hw, y, 2 * hw, band);
    } else {
      for (double x = -a.h; x < a.w + a.h; x += 2 * band) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + band, 0);
        cairo_line_to(cr, x + band + a.h, a.h);
        cairo_line_to(cr, x + a.h, a.h);
        cairo_close_path(cr);
      }
    }
    cairo_fill(cr);
  }
  // No shine on side-lit shapes, plain rectangles, or anything 2 points or less in half size.
  if (!across && kind != "rect" && hw > 2 && hh > 2)
    shine(cr, cx - hw * 0.25, cy - hh * 0.45, hw * 0.5, hh * 0.35, 0.45);
  // Lifts the clip; the kept path is then put back for the outline.
  cairo_restore(cr);
  kept.restore();
  if (a.line > 0) {
    set(cr, faded(a.edge, fill.a > 0 ? std::min(1.0, a.edge.a) : a.edge.a));
    cairo_set_line_width(cr, a.line);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  // Back to the default rule, since a ring leaves even-odd set on the context.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// Eight slabs of a column (the box less the margin at either side) that
// drift apart, tilt, sink and fade as t goes from 0 to 1: a column breaking up.
void crumble(Art& a, double margin) {
  cairo_t* cr = a.cr;
  constexpr int kSlabs = 8;
  const double hw = std::max(0.5, a.w / 2 - margin), slab = a.h / kSlabs, t = a.t;
  // A fixed seed rather than the picture's, so every picture of the sequence draws the same
  // offsets and only t moves the slabs, giving smooth motion.
  Rng r{12345};
  std::vector<std::vector<Pt>> slabs;
  for (int j = 0; j < kSlabs; ++j) {
    // Sideways drift of up to 0.9 of the margin either way and a tilt of up to 0.7 radians, both
    // zero at t = 0.
    const double dx = (r.range(0, 2) - 1) * margin * 0.9 * t;
    const double turn = (r.range(0, 2) - 1) * 0.7 * t;
    const double centreY = (j + 0.5) * slab;
    // Higher slabs fall further; the lowest rests on the ground.
    const double sink = t * t * (a.h - centreY - slab / 2) * 0.6;
    // Each slab thins by up to 35% and a further t points, opening gaps between neighbours.
    const double half = slab / 2 * (1 - 0.35 * t) - t;
    const Pt c{a.w / 2 + dx, centreY + sink};
    std::vector<Pt> box;
    for (Pt k : {Pt{-hw, -half}, Pt{hw, -half}, Pt{hw, half}, Pt{-hw, half}})
      box.push_back(
          Pt{c.x + k.x * std::cos(turn) - k.y * std::sin(turn), c.y + k.x * std::sin(turn) + k.y * std::cos(turn)});
    slabs.push_back(std::move(box));
  }
  const double fade = 1 - 0.6 * t;
  // Drawn into a group and painted once with the fade, so overlapping slabs and outlines fade as
  // one layer instead of darkening where they cross.
  cairo_push_group(cr);
  for (const auto& box : slabs) polygonPath(cr, box);
  linear(cr, a.w / 2 - hw, 0, a.w / 2 + hw, 0,
         {{0, dark(a.fill, 0.35)}, {0.35, light(a.fill, 0.25)}, {0.65, a.fill}, {1, dark(a.fill, 0.45)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  // The outline is capped at 40% of the half width so a thin column is not swallowed by its
  // stroke.
  cairo_set_line_width(cr, std::min(a.line, hw * 0.4));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, fade);
}

// ---------------------------------------------------------------------------
// Scenery.

// Heights along a width that repeat exactly at both ends, so that the
// picture tiles side by side without a seam.
std::vector<Pt> jaggedEdge(Rng& r, double width, int teeth, double base, double low, double high) {
  // teeth + 1 points spaced evenly from 0 to width. Even ones add to base a height between low and
  // high, odd ones up to half of low, and the last copies the first point's y. Width 120 with 12
  // teeth gives a point every 10.
  std::vector<Pt> points;
  for (int i = 0; i <= teeth; ++i) {
    const double x = width * i / teeth;
    const double y = i == teeth ? points.front().y : base + (i % 2 == 0 ? r.range(low, high) : r.range(0, low * 0.5));
    points.push_back(Pt{x, y});
  }
  return points;
}

// A cave: dark rock above and below, stalactites, lighter strata and the
// world's own touches. Tiles side by side.
void cave(Art& a) {
  cairo_t* cr = a.cr;
  // k scales every size from a design 320 points high, so a 160-high cave draws everything at half
  // size.
  const double w = a.w, h = a.h, k = h / 320;
  const RGBA base = a.fill, rock = a.edge, glow = a.accent;
  // Dark at top and bottom and lightest just past the middle; cairo_paint covers the whole picture
  // with it.
  linear(cr, 0, 0, 0, h,
         {{0, dark(base, 0.55)}, {0.3, base}, {0.55, light(base, 0.08)}, {0.8, base}, {1, dark(base, 0.5)}});
  cairo_paint(cr);
  // One stream feeds the boulders, strata, speckles and the variant's extras in that order, so any
  // extra draw early on changes everything after it.
  Rng r = a.rng(1);
  // Far boulders, drawn again a width to either side so the edges meet.
  for (int i = 0; i < 9; ++i) {
    const double x = r.range(0, w), y = r.range(h * 0.2, h * 0.85), rx = r.range(18, 46) * k,
                 ry = rx * r.range(0.5, 0.8);
    for (double shift : {-w, 0.0, w}) {
      ellipsePath(cr, x + shift, y, rx, ry);
      // Each copy's highlight sits up and left of its centre and fades to clear at the rim.
      radial(cr, x + shift - rx * 0.3, y - ry * 0.4, 0, x + shift, y, rx,
             {{0, faded(light(base, 0.12), 0.55)}, {1, faded(dark(base, 0.2), 0.0)}});
      cairo_fill(cr);
    }
  }
  // Strata: gentle waves that repeat every width.
  for (int i = 0; i < 5; ++i) {
    const double y0 = r.range(0.2, 0.8) * h, amp = r.range(3, 9) * k, phase = r.range(0, 2 * kPi);
    // A whole number of waves, 1 to 3, across the width, so the wave has the same height at x = 0
    // and x = w.
    const int waves = 1 + static_cast<int>(r.range(0, 2.99));
    cairo_new_path(cr);
    for (int s = 0; s <= 64; ++s) {
      const double x = w * s / 64;
      cairo_line_to(cr, x, y0 + amp * std::sin(2 * kPi * waves * x / w + phase));
    }
    set(cr, faded(dark(base, 0.3), 0.35));
    cairo_set_line_width(cr, r.range(1.5, 4) * k);
    cairo_stroke(cr);
  }
  // Ceiling with stalactites, floor with stalagmites.
  for (int side = 0; side < 2; ++side) {
    // Each side has its own generator, so its outline stays fixed however many numbers the earlier
    // loops drew.
    Rng e = a.rng(10 + static_cast<uint32_t>(side));
    // With low = 60k and high = 0, even teeth reach anywhere from 0 to 60k past the 8k base and
    // odd teeth up to 30k, long spikes between short ones; the floor mirrors this upward.
    std::vector<Pt> edge = jaggedEdge(e, w, 12, 8 * k, 60 * k, 0);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, side == 0 ? 0 : h);
    for (const Pt& p : edge) cairo_line_to(cr, p.x, side == 0 ? p.y : h - p.y);
    cairo_line_to(cr, w, side == 0 ? 0 : h);
    cairo_close_path(cr);
    // The rock gradient covers only the first 48k from the wall, from darker at the wall to the
    // rock colour.
    if (side == 0) linear(cr, 0, 0, 0, 48 * k, {{0, dark(rock, 0.3)}, {1, rock}});
    else linear(cr, 0, h, 0, h - 48 * k, {{0, dark(rock, 0.3)}, {1, rock}});
    cairo_fill_preserve(cr);
    set(cr, faded(light(rock, 0.35), 0.8));
    cairo_set_line_width(cr, 1.2 * k);
    cairo_stroke(cr);
  }
  // Speckles of lighter and darker stone.
  for (int i = 0; i < 70; ++i) {
    const double x = r.range(0, w), y = r.range(0, h), s = r.range(0.5, 1.6) * k;
    dot(cr, faded(i % 2 ? light(base, 0.3) : dark(base, 0.4), 0.5), x, y, s);
  }
  // variant picks the world's touches; any value not listed gets the warm glow of the last branch.
  const std::string& v = a.variant;
  if (v == "ice") {
    // Crystals catching the light.
    for (int i = 0; i < 7; ++i) {
      const double x = r.range(8, w - 8), y = r.range(h * 0.15, h * 0.85), s = r.range(5, 11) * k;
      std::vector<Pt> c = {{x, y - s * 1.6}, {x + s * 0.6, y}, {x, y + s * 0.6}, {x - s * 0.6, y}};
      polygonPath(cr, c);
      set(cr, faded(light(glow, 0.2), 0.35));
      cairo_fill_preserve(cr);
      set(cr, faded(RGBA{1, 1, 1, 1}, 0.5));
      cairo_set_line_width(cr, 0.8 * k);
      cairo_stroke(cr);
    }
  } else if (v == "forest") {
    // Roots and vines hanging from the ceiling, with leaves.
    for (int i = 0; i < 6; ++i) {
      // One vine in each sixth of the width, hanging 50k to 140k from the ceiling with a sway of
      // up to 10k.
      const double x = w * (i + r.range(0.1, 0.9)) / 6, len = r.range(50, 140) * k, sway = r.range(-10, 10) * k;
      cairo_new_path(cr);
      cairo_move_to(cr, x, 0);
      cairo_curve_to(cr, x + sway, len * 0.3, x - sway, len * 0.7, x + sway * 0.5, len);
      set(cr, faded(dark(glow, 0.35), 0.9));
      cairo_set_line_width(cr, 1.6 * k);
      cairo_stroke(cr);
      // Leaves at a quarter, a half and three quarters of the length, on alternating sides.
      for (double f = 0.25; f < 1; f += 0.25) {
        const double ly = len * f, lx = x + sway * std::sin(f * kPi) * 0.6;
        ellipsePath(cr, lx + (f < 0.5 ? 3 : -3) * k, ly, 3.5 * k, 1.8 * k);
        set(cr, faded(glow, 0.9));
        cairo_fill(cr);
      }
    }
  } else if (v == "fire") {
    // Glowing cracks in the floor and embers in the air.
    for (int i = 0; i < 4; ++i) {
      double x = r.range(0, w), y = h - r.range(4, 16) * k;
      cairo_new_path(cr);
      cairo_move_to(cr, x, y);
      // Each crack takes five steps that move right and mostly upward.
      for (int s = 0; s < 5; ++s) {
        x += r.range(4, 10) * k;
        y -= r.range(-4, 6) * k;
        cairo_line_to(cr, x, y);
      }
      set(cr, faded(glow, 0.85));
      cairo_set_line_width(cr, 1.4 * k);
      cairo_stroke(cr);
    }
    for (int i = 0; i < 24; ++i)
      dot(cr, faded(light(glow, 0.3), r.range(0.4, 0.9)), r.range(0, w), r.range(0, h), r.range(0.5, 1.3) * k);
    // Over everything drawn so far: a glow from the floor that fades to clear at 60% of the
    // height.
    linear(cr, 0, h, 0, h * 0.6, {{0, faded(glow, 0.35)}, {1, faded(glow, 0)}});
    cairo_paint(cr);
  } else if (v == "machine") {
    // Pipes across the cave with joints and rivets.
    for (int i = 0; i < 2; ++i) {
      const double y = h * (0.3 + 0.4 * i) + r.range(-10, 10) * k, th = 7 * k;
      cairo_rectangle(cr, 0, y - th, w, 2 * th);
      linear(cr, 0, y - th, 0, y + th, {{0, dark(glow, 0.3)}, {0.35, light(glow, 0.25)}, {1, dark(glow, 0.55)}});
      cairo_fill(cr);
      // Joint collars at w/8, 3w/8, 5w/8 and 7w/8 along each pipe, with a rivet top and bottom.
      for (double x = w / 8; x < w; x += w / 4) {
        cairo_rectangle(cr, x - 3 * k, y - th - 1.5 * k, 6 * k, 2 * th + 3 * k);
        set(cr, dark(glow, 0.35));
        cairo_fill(cr);
        dot(cr, light(glow, 0.3), x, y - th + 1.5 * k, 0.9 * k);
        dot(cr, light(glow, 0.3), x, y + th - 1.5 * k, 0.9 * k);
      }
    }
  } else {
    // Red: warm light seeping through from behind the rock.
    for (int i = 0; i < 5; ++i) {
      const double x = r.range(0, w), y = r.range(h * 0.3, h * 0.7), rr = r.range(10, 22) * k;
      // Shifted copies, as for the boulders, so a glow cut by one edge continues on the other.
      for (double shift : {-w, 0.0, w}) {
        ellipsePath(cr, x + shift, y, rr, rr * 0.6);
        radial(cr, x + shift, y, 0, x + shift, y, rr, {{0, faded(glow, 0.28)}, {1, faded(glow, 0)}});
        cairo_fill(cr);
      }
    }
  }
}

// A lump of rock standing on the ground, lit from the top left.
void cliff(Art& a) {
  cairo_t* cr = a.cr;
  // Salt 2 gives the cliff its own stream, separate from the cave's.
  Rng r = a.rng(2);
  const double w = a.w, h = a.h;
  // The outline: the bottom left, up a steep side, six peaks 0.14 of the width apart between 8%
  // and 30% down from the top, down the right side and back to the bottom.
  std::vector<Pt> p = {{w * 0.02, h}, {w * 0.06, h * 0.55}};
  for (int i = 1; i <= 6; ++i) p.push_back(Pt{w * (0.06 + 0.14 * i), h * r.range(0.08, 0.3)});
  p.push_back(Pt{w * 0.96, h * 0.5});
  p.push_back(Pt{w * 0.99, h});
  polygonPath(cr, p);
  linear(cr, 0, 0, w, h, {{0, light(a.fill, 0.3)}, {0.5, a.fill}, {1, dark(a.fill, 0.45)}});
  cairo_fill_preserve(cr);
  // Save, copy and clip in that order, so strokeKeptOutline can lift the clip and stroke the whole
  // outline.
  cairo_save(cr);
  SavedPath kept(cr);
  cairo_clip(cr);
  // Ledges and cracks.
  for (int i = 0; i < 6; ++i) {
    const double y = h * r.range(0.3, 0.95), x = w * r.range(0.1, 0.7), len = w * r.range(0.15, 0.35);
    strokeLine(cr, faded(dark(a.fill, 0.45), 0.8), 1.5,
               {{x, y}, {x + len * 0.5, y + r.range(-6, 6)}, {x + len, y + r.range(-4, 4)}});
    strokeLine(cr, faded(light(a.fill, 0.35), 0.6), 1, {{x + 1, y - 1.5}, {x + len * 0.5, y - 1.5}});
  }
  // Drawn while the clip is still on, so only the inner half of the cover stroke shows along the
  // top.
  if (a.variant == "grass" || a.variant == "snow" || a.variant == "embers") {
    // The world's cover on the top.
    cairo_new_path(cr);
    // Skips the first and last points, the bottom corners, and traces only the sides' tops and the
    // peaks.
    for (size_t i = 1; i + 1 < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
    set(cr, a.accent);
    cairo_set_line_width(cr, a.variant == "embers" ? 3 : 7);
    cairo_stroke(cr);
  }
  strokeKeptOutline(a, kept, true);
}

// A pillar of the cave: rock, ice, a trunk, cooled lava or a metal pipe,
// shaded as a cylinder. Numbered pillars differ in their details.
void pillar(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h;
  const std::string& v = a.variant;
  // The salt depends on the index, so each numbered pillar gets its own bumps and marks: index 0
  // uses salt 3, index 1 salt 20.
  Rng r = a.rng(3 + static_cast<uint32_t>(a.index) * 17);
  const double bump = std::max(0.6, w * 0.08);
  // The outline: knobbly sides for rock, straight for ice and metal.
  std::vector<Pt> side;
  // One step per 14 points of height and at least six: a 140-high pillar has 10 steps, 11 points
  // per side.
  const int steps = std::max(6, static_cast<int>(h / 14));
  for (int i = 0; i <= steps; ++i) {
    const double y = h * i / steps;
    const double in = (v == "metal" || v == "ice") ? 0 : r.range(0, bump);
    // Inset by half the outline width so the stroke stays inside the picture.
    side.push_back(Pt{in + a.line / 2, y});
  }
  std::vector<Pt> outline;
  for (const Pt& p : side) outline.push_back(p);
  // The right side runs back upward, so the polygon goes down the left side and up the right.
  for (int i = steps; i >= 0; --i) {
    const double in = (v == "metal" || v == "ice") ? 0 : r.range(0, bump);
    outline.push_back(Pt{w - in - a.line / 2, h * i / steps});
  }
  polygonPath(cr, outline);
  const RGBA f = a.fill;
  if (v == "ice")
    linear(cr, 0, 0, w, 0, {{0, faded(light(f, 0.1), 0.95)}, {0.25, light(f, 0.6)}, {0.4, f}, {1, dark(f, 0.3)}});
  else linear(cr, 0, 0, w, 0, {{0, dark(f, 0.35)}, {0.3, light(f, 0.25)}, {0.55, f}, {1, dark(f, 0.5)}});
  cairo_fill_preserve(cr);
  cairo_save(cr);
  SavedPath kept(cr);
  cairo_clip(cr);
  cairo_new_path(cr);
  // Mark width scales with the pillar's width, never below 0.6.
  const double lw = std::max(0.6, w * 0.06);
  if (v == "ice") {
    // A bright streak and facets.
    strokeLine(cr, RGBA{1, 1, 1, 0.75}, std::max(1.0, w * 0.12), {{w * 0.3, 0}, {w * 0.3, h}}, false);
    // One facet per 24 points of height; pillars shorter than 24 get none.
    for (int i = 0; i < static_cast<int>(h / 24); ++i) {
      const double y = r.range(0, h);
      strokeLine(cr, RGBA{1, 1, 1, 0.45}, lw, {{w * 0.1, y}, {w * 0.9, y - w * 0.6}});
    }
  } else if (v == "trunk") {
    // Bark grooves, knots and leaves.
    for (int g = 1; g < 4; ++g) {
      const double x = w * g / 4 + r.range(-1, 1);
      cairo_new_path(cr);
      // Each groove wiggles by 5% of the width; the index in the phase makes neighbouring pillars
      // differ.
      for (int s = 0; s <= 20; ++s) cairo_line_to(cr, x + std::sin(s * 0.9 + g + a.index) * w * 0.05, h * s / 20);
      set(cr, faded(dark(f, 0.45), 0.8));
      cairo_set_line_width(cr, lw);
      cairo_stroke(cr);
    }
    for (int i = 0; i < 3; ++i) {
      const double y = r.range(h * 0.1, h * 0.9), x = r.range(w * 0.3, w * 0.7);
      ellipsePath(cr, x, y, w * 0.12, w * 0.2);
      set(cr, dark(f, 0.5));
      cairo_fill(cr);
    }
    for (int i = 0; i < 5; ++i) {
      // Each leaf hugs the left or right side, chosen by an even draw from the stream.
      const double y = r.range(h * 0.05, h * 0.95), x = r.next() < 0.5 ? w * 0.15 : w * 0.85;
      ellipsePath(cr, x, y, w * 0.22, w * 0.12);
      set(cr, a.accent);
      cairo_fill(cr);
    }
  } else if (v == "lava") {
    // Cooled rock with glowing seams.
    for (int i = 0; i < static_cast<int>(h / 30); ++i) {
      double x = r.range(0, w), y = r.range(0, h);
      cairo_new_path(cr);
      cairo_move_to(cr, x, y);
      for (int s = 0; s < 4; ++s) {
        // Seams stay inside the width and run downward 4 to 12 points each step.
        x = std::clamp(x + r.range(-w * 0.4, w * 0.4), 0.0, w);
        y += r.range(4, 12);
        cairo_line_to(cr, x, y);
      }
      set(cr, faded(a.accent, 0.9));
      cairo_set_line_width(cr, lw * 1.2);
      cairo_stroke(cr);
    }
  } else if (v == "metal") {
    // Bands with rivets, placed differently on each pillar.
    const double gap = 40 + 6 * (a.index % 4);
    // Bands are 40, 46, 52 or 58 points apart by index % 4, and the first band's offset is drawn
    // from the stream.
    for (double y = r.range(4, gap); y < h; y += gap) {
      cairo_rectangle(cr, 0, y, w, std::max(2.0, h * 0.02));
      set(cr, dark(f, 0.4));
      cairo_fill(cr);
      // Rivets at 20%, 50% and 80% of the width on each band.
      for (double x = w * 0.2; x < w; x += w * 0.3)
        dot(cr, light(f, 0.5), x, y + std::max(1.0, h * 0.01), std::max(0.6, w * 0.05));
    }
    strokeLine(cr, faded(a.accent, 0.9), std::max(1.0, w * 0.1), {{w * 0.72, 0}, {w * 0.72, h}}, false);
  } else {
    // Rock: cracks across and a few pebbles.
    for (int i = 0; i < static_cast<int>(h / 18); ++i) {
      const double y = r.range(0, h);
      strokeLine(cr, faded(dark(f, 0.5), 0.75), lw, {{0, y}, {w * 0.5, y + r.range(-2, 2)}, {w, y + r.range(-3, 3)}});
      strokeLine(cr, faded(light(f, 0.4), 0.5), lw * 0.7, {{w * 0.1, y - lw}, {w * 0.5, y - lw}});
    }
  }
  strokeKeptOutline(a, kept, false);
}

// A broken-off lump of pillar, tumbling as the sequence goes on.
void chunk(Art& a) {
  cairo_t* cr = a.cr;
  Rng r = a.rng(4);
  std::vector<Pt> p;
  // rad leaves room for the outline. turn goes once round over a repeating sequence, because loop
  // stops one step short of 1.
  const double cx = a.w / 2, cy = a.h / 2, rad = std::min(a.w, a.h) / 2 - a.line, turn = 2 * kPi * a.loop;
  for (int i = 0; i < 7; ++i) {
    // Seven vertices at fixed angles plus turn, each at 65% to 100% of rad; the same salt gives
    // the same radii in every picture, so only the rotation changes.
    const double an = turn + i * 2 * kPi / 7, rr = rad * r.range(0.65, 1.0);
    p.push_back(Pt{cx + std::cos(an) * rr, cy + std::sin(an) * rr});
  }
  polygonPath(cr, p);
  body(a, a.fill, cy - rad, cy + rad);
  // A lit facet turning with the lump.
  std::vector<Pt> facet = {{cx, cy}, p[0], p[1]};
  // p[0] and p[1] rotate with turn, so the lit facet turns with the lump.
  polygonPath(cr, facet);
  set(cr, faded(light(a.fill, 0.5), 0.6));
  cairo_fill(cr);
}

// Fills a star of equal radii in one colour; starPoints gives the vertex layout.
void stars(cairo_t* cr, RGBA c, double cx, double cy, double r, int points, double inner, double turn) {
  std::vector<Pt> p;
  starPoints(&p, cx, cy, r, r, points, inner, turn);
  polygonPath(cr, p);
  set(cr, c);
  cairo_fill(cr);
}

// A puffy cloud; each picture of a sequence is its own cloud.
void cloud(Art& a) {
  cairo_t* cr = a.cr;
  // Salted by index so each picture of a sequence is a different cloud. pad keeps the doubled
  // outline inside the picture.
  Rng r = a.rng(5 + static_cast<uint32_t>(a.index) * 31);
  const double w = a.w, h = a.h, pad = a.line + 1;
  struct Puff {
    double x, y, r;
  };
  std::vector<Puff> puffs;
  // Four to six puffs, since the range stops short of 3.
  const int n = 4 + static_cast<int>(r.range(0, 2.99));
  for (int i = 0; i < n; ++i) {
    // Puffs are centred in equal slots across the inner width, with up to 2 points of jitter.
    const double x = pad + (w - 2 * pad) * (i + 0.5) / n + r.range(-2, 2);
    // The radius is the slot width times 0.7 to 1.0, capped at 32% of the height, then scaled by
    // 0.8 for the two end puffs and by 1.1 for the inner ones.
    const double rr = std::min((w - 2 * pad) / n * r.range(0.7, 1.0), h * 0.32) * (i == 0 || i == n - 1 ? 0.8 : 1.1);
    // Multiplying by the comparison raises only the inner puffs, by up to 18% of the height above
    // 62% down.
    puffs.push_back(Puff{x, h * 0.62 - r.range(0, h * 0.18) * (i != 0 && i != n - 1), rr});
  }
  // The end puffs are pulled inward so their circles stay inside the padding.
  puffs.front().x = std::max(puffs.front().x, pad + puffs.front().r);
  puffs.back().x = std::min(puffs.back().x, w - pad - puffs.back().r);
  cairo_push_group(cr);
  cairo_new_path(cr);
  for (const Puff& p : puffs) {
    cairo_new_sub_path(cr);
    // The centre is raised where needed so the puff's bottom stays inside the picture.
    cairo_arc(cr, p.x, std::min(p.y, h - pad - p.r), p.r, 0, 2 * kPi);
  }
  // A rounded base from the first puff's centre to the last one's fills the gaps underneath the
  // puffs.
  roundRectPath(cr, puffs.front().x, h * 0.55, puffs.back().x - puffs.front().x, h * 0.45 - pad, h * 0.15);
  set(cr, a.edge);
  // Stroked at twice the width before the fill, which covers the stroke's inner half: one outline
  // width remains outside, and the overlaps between puffs show no seams.
  cairo_set_line_width(cr, 2 * a.line);
  cairo_stroke_preserve(cr);
  linear(cr, 0, 0, 0, h, {{0, RGBA{1, 1, 1, a.fill.a}}, {0.55, a.fill}, {1, dark(a.fill, 0.15)}});
  cairo_fill(cr);
  cairo_pop_group_to_source(cr);
  // The group lets the fade act on the finished cloud; only the fade variant fades, down to 15% at
  // t = 1.
  cairo_paint_with_alpha(cr, a.variant == "fade" ? 1 - 0.85 * a.t : 1.0);
}

// A cloud bursting into puffs that spread and fade.
void puffs(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, t = a.t;
  for (int i = 0; i < 6; ++i) {
    // Six puffs 60 degrees apart move out from 15% to 75% of the half size and shrink from 45% to
    // 15%, stretched 1.3 times sideways; fill and outline fade to 15% and 10% alpha at t = 1.
    const double an = i * kPi / 3 + 0.3, d = (0.15 + 0.6 * t) * std::min(cx, cy),
                 rr = std::min(cx, cy) * (0.45 - 0.3 * t);
    ellipsePath(cr, cx + std::cos(an) * d * 1.3, cy + std::sin(an) * d, rr * 1.2, rr);
    set(cr, faded(a.fill, 1 - 0.85 * t));
    cairo_fill_preserve(cr);
    set(cr, faded(a.edge, 1 - 0.9 * t));
    cairo_set_line_width(cr, a.line * 0.7);
    cairo_stroke(cr);
  }
}

// ---------------------------------------------------------------------------
// Things to collect.

// A gold coin turning about its upright axis: each picture a step of half a
// turn, with the light sliding across it.
void coin(Art& a) {
  cairo_t* cr = a.cr;
  // Half a turn is spread across the count: with 8 pictures, index 3 gives 3pi/8. The raw index is
  // used, so a sequence starting above 0 starts part of the way through the turn.
  const double turn = a.count > 1 ? kPi * a.index / a.count : 0;
  // The face narrows with |cos(turn)| and is kept at least 1.2 wide, so the edge-on picture still
  // shows a sliver.
  const double cx = a.w / 2, cy = a.h / 2, ry = a.h / 2 - a.line, rx = std::max(ry * std::fabs(std::cos(turn)), 1.2);
  // The rim seen edge-on.
  // Past a quarter turn the rim shows on the other side and the light moves over.
  const double rim = ry * 0.18 * std::sin(turn) * (std::cos(turn) >= 0 ? 1 : -1);
  // turn = pi/4 puts the rim about 0.13 ry to the right (0.18 * sin, sign +1); turn = 3pi/4 puts
  // the same amount to the left, as cos is negative there.
  ellipsePath(cr, cx + rim, cy, rx, ry);
  set(cr, dark(a.fill, 0.35));
  cairo_fill(cr);
  ellipsePath(cr, cx, cy, rx, ry);
  // The highlight starts left of centre and slides right as the coin turns.
  const double hx = cx - rx * 0.5 * std::cos(turn) + ry * 0.3 * std::sin(turn);
  radial(cr, hx, cy - ry * 0.4, 0, cx, cy, ry * 1.1, {{0, light(a.fill, 0.7)}, {0.5, a.fill}, {1, dark(a.fill, 0.3)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // The face: an inner ring and a star, squeezed by the turn.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The face is squeezed by the disc's own rx / ry, kept above 0.05 so the matrix stays
  // invertible.
  cairo_scale(cr, std::max(rx / ry, 0.05), 1);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, ry * 0.7, 0, 2 * kPi);
  set(cr, faded(dark(a.fill, 0.3), 0.8));
  cairo_set_line_width(cr, std::max(0.5, ry * 0.1));
  cairo_stroke(cr);
  std::vector<Pt> s;
  starPoints(&s, 0, 0, ry * 0.45, ry * 0.45, 5, 0.45, 0);
  polygonPath(cr, s);
  set(cr, faded(dark(a.fill, 0.25), 0.9));
  cairo_fill(cr);
  cairo_restore(cr);
}

// A burst of sparkles that spreads and fades as the sequence goes on.
void sparkle(Art& a) {
  cairo_t* cr = a.cr;
  // big is the largest radius that fits, less a point; every size below is a fraction of it.
  const double cx = a.w / 2, cy = a.h / 2, big = std::min(cx, cy) - 1, t = a.t;
  const double fade = 1 - 0.8 * t;
  cairo_new_path(cr);
  // The ring grows from 30% to 95% of big while its width thins towards 0.6 points.
  cairo_arc(cr, cx, cy, big * (0.3 + 0.65 * t), 0, 2 * kPi);
  set(cr, faded(a.edge, 0.8 * fade));
  cairo_set_line_width(cr, std::max(0.6, 2.5 * (1 - t)));
  cairo_stroke(cr);
  for (int i = 0; i < 6; ++i) {
    // Six four-point stars move out from 20% to 90% of big, turn 0.6 radians over the sequence and
    // shrink from 32% to 14% of big.
    const double an = i * kPi / 3 + t * 0.6, d = big * (0.2 + 0.7 * t);
    stars(cr, faded(a.fill, fade), cx + std::cos(an) * d, cy + std::sin(an) * d, big * (0.32 - 0.18 * t), 4, 0.3, an);
  }
  // The white centre star shrinks to nothing at t = 1.
  stars(cr, faded(RGBA{1, 1, 1, 1}, fade), cx, cy, big * 0.5 * (1 - t), 4, 0.25, 0);
}

// An egg with speckles. "crack": a crack grows along the sequence; "tilt":
// the egg rocks from side to side; "monster": a flying egg with eyes.
void egg(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2;
  double rx = a.w / 2 - a.line, ry = a.h / 2 - a.line;
  double tilt = 0;
  // tilt rolls the egg one full turn over a repeating sequence, and the egg is narrowed so the
  // roll reads.
  if (a.variant == "tilt") {
    tilt = 2 * kPi * a.loop;  // rolling over
    rx = std::min(rx, ry * 0.78);
  }
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // The monster egg lies on its side: a quarter turn back with the radii swapped, so it spans the
  // picture's width.
  cairo_rotate(cr, a.variant == "monster" ? -kPi / 2 : tilt);
  if (a.variant == "monster") std::swap(rx, ry);
  // Wider below than above.
  cairo_new_path(cr);
  // Four Béziers going clockwise from the top; the widest point is 0.3 ry below the centre.
  cairo_move_to(cr, 0, -ry);
  cairo_curve_to(cr, rx * 0.75, -ry, rx, ry * 0.05, rx, ry * 0.3);
  cairo_curve_to(cr, rx, ry * 0.8, rx * 0.5, ry, 0, ry);
  cairo_curve_to(cr, -rx * 0.5, ry, -rx, ry * 0.8, -rx, ry * 0.3);
  cairo_curve_to(cr, -rx, ry * 0.05, -rx * 0.75, -ry, 0, -ry);
  cairo_close_path(cr);
  radial(cr, -rx * 0.35, -ry * 0.4, 0, 0, 0, ry * 1.1,
         {{0, light(a.fill, 0.6)}, {0.5, a.fill}, {1, dark(a.fill, 0.3)}});
  cairo_fill_preserve(cr);
  // The outer save holds the translate and rotate; this inner one is popped by strokeKeptOutline
  // to lift the clip, so the outline is still stroked in the egg's turned space, before the outer
  // restore.
  cairo_save(cr);
  SavedPath kept(cr);
  cairo_clip(cr);
  Rng r = a.rng(6);
  for (int i = 0; i < 9; ++i)
    dot(cr, faded(a.accent, 0.7), r.range(-rx, rx) * 0.8, r.range(-ry, ry) * 0.8,
        std::max(0.6, rx * r.range(0.06, 0.14)));
  // Index 0 has no crack. reach grows by half rx per step, so index 1 spans the full width and
  // later ones run past the shell, where the clip cuts them off.
  if (a.variant == "crack" && a.index > 0) {
    const double reach = rx * (0.5 + 0.5 * a.index);
    strokeLine(cr, a.edge, std::max(0.8, a.line * 0.8),
               {{-reach, -ry * 0.05},
                {-reach * 0.5, -ry * 0.2},
                {-reach * 0.2, ry * 0.02},
                {reach * 0.2, -ry * 0.22},
                {reach * 0.55, 0},
                {reach, -ry * 0.15}});
  }
  strokeKeptOutline(a, kept, false);
  cairo_restore(cr);
  // The eyes come after the restore, in the picture's unrotated space.
  if (a.variant == "monster") {
    dot(cr, RGBA{1, 1, 1, 1}, cx + a.w * 0.18, cy - a.h * 0.08, a.h * 0.14);
    dot(cr, RGBA{0, 0, 0, 1}, cx + a.w * 0.21, cy - a.h * 0.08, a.h * 0.07);
  }
}

// ---------------------------------------------------------------------------
// Creatures and the hero.

// A feathered wing, pointing right; its feathers spread along the sequence.
void wing(Art& a) {
  cairo_t* cr = a.cr;
  // pad keeps half the outline and a little more inside the picture.
  const double w = a.w, h = a.h, pad = a.line / 2 + 0.3;
  const bool down = a.variant == "down";
  cairo_save(cr);
  // down mirrors the wing top to bottom about the middle.
  if (down) {
    cairo_translate(cr, 0, h);
    cairo_scale(cr, 1, -1);
  }
  cairo_new_path(cr);
  cairo_move_to(cr, pad, h * 0.55);
  cairo_curve_to(cr, w * 0.3, pad, w * 0.75, pad, w - pad, h * 0.2);
  // Three scalloped feather tips along the lower edge.
  const double tips[] = {0.9, 0.62, 0.36};
  double x = w - pad;
  for (double tip : tips) {
    // Each scallop ends at its fraction of the width less 0.18 w: for w = 40 they end at 28.8,
    // 17.6 and 7.2, each curve dipping towards the bottom between the previous end and the next.
    const double nx = w * tip - w * 0.18;
    cairo_curve_to(cr, x, h * 0.55, (x + nx) / 2 + w * 0.04, h - pad, nx, h * 0.62);
    x = nx;
  }
  cairo_curve_to(cr, w * 0.12, h * 0.9, pad, h * 0.8, pad, h * 0.55);
  cairo_close_path(cr);
  linear(cr, 0, 0, 0, h, {{0, light(a.fill, 0.4)}, {0.6, a.fill}, {1, dark(a.fill, 0.25)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  // A single vein, still drawn inside the mirror transform.
  strokeLine(cr, faded(a.edge, 0.5), a.line * 0.6, {{w * 0.25, h * 0.5}, {w * 0.7, h * 0.35}});
  cairo_restore(cr);
}

// A bat's wing: membrane between finger bones.
void batWing(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // Nine points: the shoulder at the left, over the top edge to the far tip, then in and out along
  // the bottom to form the membrane's scallops.
  std::vector<Pt> pts = {{p, h * 0.4},         {w * 0.55, p},       {w - p, h * 0.15},
                         {w * 0.85, h * 0.55}, {w * 0.7, h * 0.45}, {w * 0.6, h - p},
                         {w * 0.45, h * 0.6},  {w * 0.3, h * 0.85}, {w * 0.25, h * 0.55}};
  polygonPath(cr, pts);
  body(a, a.fill, 0, h);
  // Two finger bones from the shoulder to inner points of the scallops.
  strokeLine(cr, dark(a.fill, 0.5), a.line * 0.6, {{p, h * 0.4}, {w * 0.7, h * 0.45}});
  strokeLine(cr, dark(a.fill, 0.5), a.line * 0.6, {{p, h * 0.4}, {w * 0.45, h * 0.6}});
}

// A clear insect wing with veins.
void clearWing(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, rx = a.w / 2 - a.line, ry = a.h / 2 - a.line;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Tilted about the centre, one way for down and the other otherwise; body works in the rotated
  // coordinates, so its gradient follows the tilt.
  cairo_rotate(cr, a.variant == "down" ? 0.35 : -0.35);
  ellipsePath(cr, 0, 0, rx * 0.95, ry * 0.8);
  body(a, a.fill, -ry, ry);
  strokeLine(cr, faded(a.edge, 0.7), 0.5, {{-rx * 0.8, 0}, {rx * 0.8, 0}});
  strokeLine(cr, faded(a.edge, 0.7), 0.5, {{-rx * 0.2, 0}, {rx * 0.4, -ry * 0.6}});
  cairo_restore(cr);
}

// Draws a pair at cx ± spread. lookX moves the pupils sideways by 35% of r per unit, positive to
// the right, and the small highlight moves with the pupil.
void eyes(cairo_t* cr, double cx, double cy, double spread, double r, double lookX) {
  for (double s : {-1.0, 1.0}) {
    dot(cr, RGBA{1, 1, 1, 1}, cx + s * spread, cy, r);
    dot(cr, RGBA{0.08, 0.06, 0.06, 1}, cx + s * spread + lookX * r * 0.35, cy + r * 0.1, r * 0.55);
    dot(cr, RGBA{1, 1, 1, 0.9}, cx + s * spread + lookX * r * 0.35 - r * 0.2, cy - r * 0.15, r * 0.18);
  }
}

// The hero's round face, by mood: normal, flash, angry, dead, burned.
void face(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, rx = a.w / 2 - a.line, ry = a.h / 2 - a.line;
  // The head is a lit ball; the features then sit at fixed fractions of its radii.
  ball(a, cx, cy, rx, ry, a.fill);
  const double er = ry * 0.26, ey = cy - ry * 0.1, spread = rx * 0.38;
  const RGBA ink = a.edge;
  const std::string& m = a.variant;
  // The dead and burned moods return early, so they get no cheeks.
  if (m == "dead") {
    for (double s : {-1.0, 1.0}) {
      const double x = cx + s * spread;
      strokeLine(cr, ink, 1, {{x - er, ey - er}, {x + er, ey + er}});
      strokeLine(cr, ink, 1, {{x - er, ey + er}, {x + er, ey - er}});
    }
    strokeLine(cr, ink, 0.9, {{cx - rx * 0.25, cy + ry * 0.5}, {cx + rx * 0.25, cy + ry * 0.5}});
    return;
  }
  if (m == "burned") {
    Rng r = a.rng(8);
    for (int i = 0; i < 6; ++i)
      dot(cr, faded(RGBA{0, 0, 0, 1}, 0.4), cx + r.range(-rx, rx) * 0.7, cy + r.range(-ry, ry) * 0.7, ry * 0.18);
    for (double s : {-1.0, 1.0}) dot(cr, RGBA{1, 1, 1, 1}, cx + s * spread, ey, er * 0.7);
    strokeLine(cr, ink, 0.9, {{cx - rx * 0.2, cy + ry * 0.5}, {cx, cy + ry * 0.4}, {cx + rx * 0.2, cy + ry * 0.5}});
    return;
  }
  // Normal, angry and flash all get eyes looking right; flash enlarges them by 30%.
  eyes(cr, cx, ey, spread, m == "flash" ? er * 1.3 : er, 0.6);
  if (m == "angry") {
    for (double s : {-1.0, 1.0})
      strokeLine(cr, ink, 1.1,
                 {{cx + s * (spread + er), ey - er * 1.5}, {cx + s * (spread - er) * 0.6, ey - er * 0.6}});
    strokeLine(cr, ink, 0.9,
               {{cx - rx * 0.22, cy + ry * 0.55}, {cx, cy + ry * 0.45}, {cx + rx * 0.22, cy + ry * 0.55}});
  } else if (m == "flash") {
    ellipsePath(cr, cx, cy + ry * 0.5, rx * 0.14, ry * 0.16);
    set(cr, ink);
    cairo_fill(cr);
  } else {
    cairo_new_path(cr);
    // The smile is the arc from 0.2pi to 0.8pi, the lower part of a circle in cairo's y-down
    // space.
    cairo_arc(cr, cx, cy + ry * 0.2, rx * 0.28, 0.2 * kPi, 0.8 * kPi);
    set(cr, ink);
    cairo_set_line_width(cr, 0.9);
    cairo_stroke(cr);
  }
  // Rosy cheeks.
  for (double s : {-1.0, 1.0}) {
    ellipsePath(cr, cx + s * rx * 0.65, cy + ry * 0.3, rx * 0.14, ry * 0.09);
    set(cr, RGBA{1, 0.45, 0.45, 0.5});
    cairo_fill(cr);
  }
}

// A round creature body with eyes: bat, monkey, penguin, bee, ghost, starfish.
void creature(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, cx = w / 2, cy = h / 2, rx = w / 2 - a.line, ry = h / 2 - a.line;
  const std::string& v = a.variant;
  if (v == "bat") {
    // Ears are drawn first so the head drawn after covers their base.
    for (double s : {-1.0, 1.0}) {
      std::vector<Pt> ear = {
          {cx + s * rx * 0.2, cy - ry * 0.5}, {cx + s * rx * 0.55, cy - ry + 0.2}, {cx + s * rx * 0.6, cy - ry * 0.3}};
      polygonPath(cr, ear);
      // body gets the whole height, so the ears share the head's shading range.
      body(a, a.fill, 0, h);
    }
    ball(a, cx, cy + ry * 0.1, rx * 0.8, ry * 0.85, a.fill);
    eyes(cr, cx, cy, rx * 0.28, ry * 0.22, 0);
    for (double s : {-1.0, 1.0}) {
      std::vector<Pt> fang = {{cx + s * rx * 0.12, cy + ry * 0.45},
                              {cx + s * rx * 0.02, cy + ry * 0.45},
                              {cx + s * rx * 0.07, cy + ry * 0.7}};
      polygonPath(cr, fang);
      set(cr, RGBA{1, 1, 1, 1});
      cairo_fill(cr);
    }
  } else if (v == "monkey") {
    // The side ears come before the head, which overlaps their inner halves.
    for (double s : {-1.0, 1.0}) ball(a, cx + s * rx * 0.85, cy - ry * 0.1, rx * 0.18, ry * 0.25, a.accent);
    ball(a, cx, cy, rx * 0.75, ry, a.fill);
    ellipsePath(cr, cx, cy + ry * 0.2, rx * 0.5, ry * 0.55);
    set(cr, a.accent);
    cairo_fill(cr);
    eyes(cr, cx, cy - ry * 0.15, rx * 0.2, ry * 0.2, 0.5);
    strokeLine(cr, a.edge, 0.8,
               {{cx - rx * 0.15, cy + ry * 0.45}, {cx, cy + ry * 0.52}, {cx + rx * 0.15, cy + ry * 0.45}});
  } else if (v == "penguin") {
    ball(a, cx, cy, rx, ry, a.fill);
    ellipsePath(cr, cx + rx * 0.05, cy + ry * 0.3, rx * 0.7, ry * 0.55);
    set(cr, RGBA{0.95, 0.95, 1, 1});
    cairo_fill(cr);
    dot(cr, RGBA{1, 1, 1, 1}, cx + rx * 0.6, cy - ry * 0.25, ry * 0.25);
    dot(cr, RGBA{0, 0, 0, 1}, cx + rx * 0.65, cy - ry * 0.25, ry * 0.13);
    std::vector<Pt> beak = {
        {cx + rx * 0.85, cy - ry * 0.1}, {w - 0.3, cy + ry * 0.05}, {cx + rx * 0.85, cy + ry * 0.2}};
    polygonPath(cr, beak);
    set(cr, a.accent);
    cairo_fill(cr);
  } else if (v == "bee") {
    ellipsePath(cr, cx, cy, rx, ry);
    linear(cr, 0, cy - ry, 0, cy + ry, {{0, light(a.fill, 0.4)}, {0.5, a.fill}, {1, dark(a.fill, 0.25)}});
    cairo_fill_preserve(cr);
    cairo_save(cr);
    SavedPath kept(cr);
    cairo_clip(cr);
    // Stripes every 0.45 rx across the middle, cut to the body by the clip.
    for (double x = cx - rx * 0.5; x < cx + rx * 0.6; x += rx * 0.45) {
      cairo_rectangle(cr, x, 0, rx * 0.2, h);
    }
    set(cr, a.accent);
    cairo_fill(cr);
    strokeKeptOutline(a, kept, false);
    dot(cr, RGBA{1, 1, 1, 1}, cx + rx * 0.65, cy - ry * 0.2, ry * 0.28);
    dot(cr, RGBA{0, 0, 0, 1}, cx + rx * 0.7, cy - ry * 0.2, ry * 0.15);
  } else if (v == "ghost") {
    shapePath(cr, "ghost", cx, cy, rx, ry, 0);
    // Drawn into a group and painted with an alpha that falls from 1 to 0.2 along a sequence of
    // more than one picture, so overlapping parts fade together.
    cairo_push_group(cr);
    shapePath(cr, "ghost", cx, cy, rx, ry, 0);
    body(a, a.fill, 0, h);
    eyes(cr, cx, cy - ry * 0.2, rx * 0.35, rx * 0.22, -0.6);
    ellipsePath(cr, cx, cy + ry * 0.2, rx * 0.15, ry * 0.12);
    set(cr, a.edge);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, a.count > 1 ? 1 - 0.8 * a.t : 1.0);
    cairo_new_path(cr);
  } else {  // starfish
    std::vector<Pt> p;
    // smoothPath rounds the star's sharp vertices into soft arms.
    starPoints(&p, cx, cy + ry * 0.05, rx, ry, 5, 0.5, 0);
    smoothPath(cr, p);
    body(a, a.fill, 0, h);
    Rng r = a.rng(9);
    for (int i = 0; i < 10; ++i)
      dot(cr, faded(light(a.fill, 0.5), 0.8), cx + r.range(-0.4, 0.4) * rx, cy + r.range(-0.3, 0.4) * ry, rx * 0.05);
    eyes(cr, cx, cy, rx * 0.15, rx * 0.11, 0.2);
  }
}

// A stone head from the forest.
void statue(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // The head, inset by 8% of the width on each side, with large rounded corners.
  roundRectPath(cr, p + w * 0.08, p, w - 2 * p - w * 0.16, h - 2 * p, w * 0.2);
  linear(cr, 0, 0, w, 0, {{0, light(a.fill, 0.25)}, {0.5, a.fill}, {1, dark(a.fill, 0.45)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // Brow, deep eyes, long nose and a closed mouth.
  cairo_rectangle(cr, w * 0.18, h * 0.22, w * 0.64, h * 0.05);
  set(cr, dark(a.fill, 0.3));
  cairo_fill(cr);
  for (double s : {-1.0, 1.0}) {
    ellipsePath(cr, w / 2 + s * w * 0.2, h * 0.32, w * 0.12, h * 0.035);
    set(cr, dark(a.fill, 0.55));
    cairo_fill(cr);
  }
  std::vector<Pt> nose = {{w * 0.45, h * 0.3}, {w * 0.55, h * 0.3}, {w * 0.64, h * 0.55}, {w * 0.36, h * 0.55}};
  polygonPath(cr, nose);
  // The nose gets its own lighter shading and a thinner outline.
  body(a, light(a.fill, 0.1), h * 0.3, h * 0.55, a.line * 0.6);
  strokeLine(cr, dark(a.fill, 0.5), a.line, {{w * 0.32, h * 0.68}, {w * 0.68, h * 0.68}});
  // Moss on the top.
  Rng r = a.rng(10);
  for (int i = 0; i < 8; ++i)
    dot(cr, faded(a.accent, 0.85), r.range(w * 0.2, w * 0.8), r.range(h * 0.01, h * 0.07), w * 0.06);
}

// A cogwheel.
void gear(cairo_t* cr, double cx, double cy, double r, int teeth, double turn) {
  // Four vertices per tooth, pi / (2 * teeth) apart; (i / 2) % 2 puts two at the full radius and
  // two at 78% in turn. With 8 teeth that is 32 vertices 11.25 degrees apart.
  cairo_new_sub_path(cr);
  for (int i = 0; i < teeth * 4; ++i) {
    const double an = turn + i * kPi / (teeth * 2), rr = (i / 2) % 2 == 0 ? r : r * 0.78;
    cairo_line_to(cr, cx + std::cos(an) * rr, cy + std::sin(an) * rr);
  }
  cairo_close_path(cr);
  cairo_new_sub_path(cr);
  // The hole runs the other way round, so under cairo's default winding rule it stays empty.
  cairo_arc_negative(cr, cx, cy, r * 0.32, 2 * kPi, 0);
  cairo_close_path(cr);
}

void gearArt(Art& a) {
  const double r = std::min(a.w, a.h) / 2 - a.line;
  // pi/4 is one tooth's spacing for 8 teeth, so the last picture matches the first and the
  // sequence can repeat.
  gear(a.cr, a.w / 2, a.h / 2, r, 8, a.t * kPi / 4);
  body(a, a.fill, a.h / 2 - r, a.h / 2 + r);
}

// A monitor whose trace differs picture by picture.
void screen(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // The case, shaded in the edge colour with no outline.
  roundRectPath(cr, p / 2, p / 2, w - p, h - p, 4);
  body(a, a.edge, 0, h, 0);
  roundRectPath(cr, p * 1.5, p * 1.5, w - 3 * p, h - 3 * p, 2);
  radial(cr, w / 2, h / 2, 0, w / 2, h / 2, w / 2, {{0, light(a.fill, 0.15)}, {1, dark(a.fill, 0.5)}});
  cairo_fill(cr);
  // Dark scanlines every 3 points, filled together as one path.
  for (double y = p * 1.5; y < h - p * 1.5; y += 3) {
    cairo_rectangle(cr, p * 1.5, y, w - 3 * p, 1);
  }
  set(cr, RGBA{0, 0, 0, 0.18});
  cairo_fill(cr);
  cairo_new_path(cr);
  // Frequency, height and phase all follow the index, so each picture shows a different trace.
  const double waves = 1 + a.index, amp = h * (0.15 + 0.05 * (a.index % 3));
  for (int s = 0; s <= 60; ++s) {
    const double x = p * 2 + (w - 4 * p) * s / 60;
    cairo_line_to(cr, x, h / 2 + amp * std::sin(2 * kPi * waves * s / 60 + a.index));
  }
  set(cr, a.accent);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  shine(cr, w * 0.3, h * 0.25, w * 0.25, h * 0.12, 0.25);
}

// A hammer standing upright: a head on a handle.
void hammer(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // The handle comes first so the head covers its top.
  cairo_rectangle(cr, w * 0.38, h * 0.25, w * 0.24, h * 0.75 - p);
  linear(cr, w * 0.38, 0, w * 0.62, 0,
         {{0, dark(a.accent, 0.3)}, {0.4, light(a.accent, 0.3)}, {1, dark(a.accent, 0.4)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line * 0.7);
  cairo_stroke(cr);
  roundRectPath(cr, p, p, w - 2 * p, h * 0.3, 3);
  body(a, a.fill, p, h * 0.3);
  for (double y = h * 0.1; y < h * 0.28; y += h * 0.08)
    strokeLine(cr, dark(a.fill, 0.3), 1, {{p * 2, y}, {w - p * 2, y}});
}

// A flame flickering: its tip sways and its height breathes along the
// sequence; "grow" makes it rise from nothing.
void flame(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, i = a.index;
  double grow = 1;
  // grow rises from about 0.46 at t = 0 (0.3 + 0.7 * sin(0.075pi)) to 1 at t = 1.
  if (a.variant == "grow") grow = 0.3 + 0.7 * std::sin(kPi * (0.15 + 0.85 * a.t) / 2);
  // sway and stretch depend only on the index; stretch shortens the flame by 0 to 16%.
  const double sway = std::sin(i * 1.9) * w * 0.12, stretch = 1 - 0.08 * (1 + std::sin(i * 2.7));
  const double fw = (w / 2 - a.line) * grow, fh = (h - 2 * a.line) * grow * stretch;
  const double base = h - a.line, cx = w / 2;
  // Each tongue is a teardrop of the given fractions of fw and fh standing on base; its tip sways
  // in proportion to its height.
  auto tongue = [&](double sx, double sy, RGBA c) {
    const double hw = fw * sx, hh = fh * sy;
    cairo_new_path(cr);
    cairo_move_to(cr, cx + sway * sy, base - hh);
    cairo_curve_to(cr, cx + hw * 0.6, base - hh * 0.55, cx + hw * 1.05, base - hh * 0.3, cx + hw * 0.9,
                   base - hh * 0.15);
    cairo_curve_to(cr, cx + hw * 0.75, base + 0.1, cx - hw * 0.75, base + 0.1, cx - hw * 0.9, base - hh * 0.15);
    cairo_curve_to(cr, cx - hw * 1.05, base - hh * 0.3, cx - hw * 0.4, base - hh * 0.6, cx + sway * sy, base - hh);
    cairo_close_path(cr);
    // Dimmer at the tip, plain at 60% and lighter at the base.
    linear(cr, 0, base - hh, 0, base, {{0, faded(c, c.a * 0.6)}, {0.6, c}, {1, light(c, 0.3)}});
    cairo_fill(cr);
  };
  // Outer to inner in edge, fill and accent, each smaller and painted over the last.
  tongue(1, 1, a.edge);
  tongue(0.75, 0.78, a.fill);
  tongue(0.45, 0.5, a.accent);
  // Sparks above.
  Rng r = a.rng(11 + static_cast<uint32_t>(a.index));
  for (int k = 0; k < 3; ++k)
    dot(cr, faded(a.accent, 0.8), cx + r.range(-fw, fw) * 0.7, base - fh * r.range(0.9, 1.05), std::max(0.5, w * 0.03));
}

// ---------------------------------------------------------------------------
// The skewer tree.

// A long wooden skewer: grain along it, a sharp tip, knots.
void skewer(Art& a) {
  cairo_t* cr = a.cr;
  // tip is the length of the point: at most 2.5 times the width and never more than the height.
  const double w = a.w, h = a.h, p = a.line / 2, tip = std::min(h, 2.5 * w);
  std::vector<Pt> s = {{p, h}, {p, tip}, {w / 2, p}, {w - p, tip}, {w - p, h}};
  polygonPath(cr, s);
  linear(cr, 0, 0, w, 0, {{0, dark(a.fill, 0.3)}, {0.35, light(a.fill, 0.35)}, {0.6, a.fill}, {1, dark(a.fill, 0.45)}});
  cairo_fill_preserve(cr);
  cairo_save(cr);
  SavedPath kept(cr);
  cairo_clip(cr);
  Rng r = a.rng(12);
  for (int i = 0; i < 3; ++i) {
    const double x = w * (0.25 + 0.25 * i);
    cairo_new_path(cr);
    // Grain lines, each a point every 6 along the length, wave from 60% of the tip length down.
    for (double y = tip * 0.6; y <= h; y += 6) cairo_line_to(cr, x + std::sin(y * 0.15 + i) * w * 0.06, y);
    set(cr, faded(dark(a.fill, 0.45), 0.7));
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  }
  // One knot per 40 points of length.
  for (int i = 0; i < static_cast<int>(h / 40); ++i) {
    ellipsePath(cr, w * r.range(0.35, 0.65), r.range(tip, h), w * 0.18, w * 0.3);
    set(cr, dark(a.fill, 0.45));
    cairo_fill(cr);
  }
  strokeKeptOutline(a, kept, true);
}

// A little tree: a trunk that ends in a skewer point, with leafy tufts.
void tree(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // The trunk narrows to a point at the top.
  std::vector<Pt> trunk = {
      {w * 0.32, h - p}, {w * 0.4, h * 0.35}, {w * 0.5, p}, {w * 0.6, h * 0.35}, {w * 0.68, h - p}};
  polygonPath(cr, trunk);
  linear(cr, w * 0.3, 0, w * 0.7, 0, {{0, dark(a.fill, 0.3)}, {0.4, light(a.fill, 0.3)}, {1, dark(a.fill, 0.4)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, p);
  cairo_stroke(cr);
  strokeLine(cr, a.edge, p * 1.6, {{w * 0.45, h * 0.6}, {w * 0.2, h * 0.42}});
  strokeLine(cr, a.edge, p * 1.6, {{w * 0.55, h * 0.5}, {w * 0.8, h * 0.36}});
  // Leaves are drawn after the branches so they cover the branch ends.
  for (Pt leaf : {Pt{w * 0.2, h * 0.38}, Pt{w * 0.8, h * 0.32}, Pt{w * 0.5, h * 0.55}}) {
    ellipsePath(cr, leaf.x, leaf.y, w * 0.2, h * 0.08);
    body(a, a.accent, leaf.y - h * 0.08, leaf.y + h * 0.08, p * 0.6);
  }
  // Roots.
  strokeLine(cr, a.edge, p, {{w * 0.32, h - p}, {w * 0.18, h - p}});
  strokeLine(cr, a.edge, p, {{w * 0.68, h - p}, {w * 0.84, h - p}});
}

// A knot of bark.
void knot(Art& a) {
  ellipsePath(a.cr, a.w / 2, a.h / 2, a.w / 2 - a.line, a.h / 2 - a.line);
  body(a, a.fill, 0, a.h);
  strokeLine(a.cr, dark(a.fill, 0.4), 0.6, {{a.w * 0.3, a.h / 2}, {a.w * 0.7, a.h / 2}});
}

// ---------------------------------------------------------------------------
// Pictograms: drawn in `ink` inside a box of side `s` centred on (cx, cy).

void pictogram(cairo_t* cr, const std::string& what, double cx, double cy, double s, RGBA ink, RGBA line) {
  const double u = s / 20;  // the pictograms are drawn on a 20 x 20 grid
  // P maps a grid point to the picture: (10, 10) is (cx, cy) and each unit is s / 20, so P(0, 0)
  // is the box's top-left corner.
  auto P = [&](double x, double y) { return Pt{cx + (x - 10) * u, cy + (y - 10) * u}; };
  // Fills with ink, outlines in line at 1.2 grid units, and uses up the path.
  auto fillOutline = [&]() {
    set(cr, ink);
    cairo_fill_preserve(cr);
    set(cr, line);
    cairo_set_line_width(cr, 1.2 * u);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  };
  // A thick stroke with a darker border, so it reads on any colour.
  auto thick = [&](std::initializer_list<Pt> pts, double width) {
    // The border line is 2.4 grid units wider than the ink, leaving 1.2 units of border on each
    // side.
    strokeLine(cr, line, width + 2.4 * u, pts);
    strokeLine(cr, ink, width, pts);
  };
  // Like thick, but for an arc about the box's centre; radius and widths are in grid units.
  auto arcStroke = [&](double r, double a0, double a1, double width) {
    for (int pass = 0; pass < 2; ++pass) {
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, r * u, a0, a1);
      set(cr, pass == 0 ? line : ink);
      cairo_set_line_width(cr, (pass == 0 ? width + 2.4 : width) * u);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(cr);
    }
  };
  // A closed polygon, filled and outlined.
  auto poly = [&](std::initializer_list<Pt> pts) {
    cairo_new_path(cr);
    for (const Pt& q : pts) cairo_line_to(cr, q.x, q.y);
    cairo_close_path(cr);
    fillOutline();
  };
  // A name not listed below draws nothing.
  if (what == "play") {
    poly({P(5, 3), P(17, 10), P(5, 17)});
  } else if (what == "pause") {
    cairo_new_path(cr);
    roundRectPath(cr, P(4, 3).x, P(4, 3).y, 4.5 * u, 14 * u, u);
    roundRectPath(cr, P(11.5, 3).x, P(11.5, 3).y, 4.5 * u, 14 * u, u);
    fillOutline();
  } else if (what == "gear") {
    gear(cr, cx, cy, 8.5 * u, 8, 0.2);
    fillOutline();
  } else if (what == "speaker" || what == "mute") {
    poly({P(2, 7), P(6, 7), P(11, 3), P(11, 17), P(6, 13), P(2, 13)});
    if (what == "speaker") {
      // Two sound waves at radii 4 and 7 units, spanning 0.9 radians either side of straight
      // right.
      for (double r : {4.0, 7.0}) {
        cairo_new_path(cr);
        cairo_arc(cr, P(11, 10).x, P(11, 10).y, r * u, -0.9, 0.9);
        set(cr, line);
        cairo_set_line_width(cr, 3.2 * u);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke_preserve(cr);
        set(cr, ink);
        cairo_set_line_width(cr, 1.4 * u);
        cairo_stroke(cr);
      }
    } else {
      thick({P(13, 7), P(18, 13)}, 1.8 * u);
      thick({P(18, 7), P(13, 13)}, 1.8 * u);
    }
  } else if (what == "bag") {
    cairo_new_path(cr);
    roundRectPath(cr, P(3, 7).x, P(3, 7).y, 14 * u, 11 * u, 2 * u);
    fillOutline();
    cairo_new_path(cr);
    cairo_arc(cr, cx, P(0, 7).y, 3.5 * u, kPi, 2 * kPi);
    set(cr, line);
    cairo_set_line_width(cr, 1.6 * u);
    cairo_stroke(cr);
  } else if (what == "trophy") {
    cairo_new_path(cr);
    cairo_move_to(cr, P(5, 3).x, P(5, 3).y);
    cairo_line_to(cr, P(15, 3).x, P(15, 3).y);
    cairo_curve_to(cr, P(15, 9).x, P(15, 9).y, P(13, 12).x, P(13, 12).y, P(10, 12).x, P(10, 12).y);
    cairo_curve_to(cr, P(7, 12).x, P(7, 12).y, P(5, 9).x, P(5, 9).y, P(5, 3).x, P(5, 3).y);
    cairo_close_path(cr);
    fillOutline();
    for (double sd : {-1.0, 1.0}) {
      cairo_new_path(cr);
      cairo_arc(cr, P(10 + sd * 5.5, 6).x, P(0, 6).y, 2.2 * u, 0, 2 * kPi);
      set(cr, line);
      cairo_set_line_width(cr, 1.2 * u);
      cairo_stroke(cr);
    }
    poly({P(9, 12), P(11, 12), P(11, 15), P(9, 15)});
    poly({P(6, 15), P(14, 15), P(14, 17.5), P(6, 17.5)});
  } else if (what == "podium") {
    poly({P(2, 10), P(7, 10), P(7, 17), P(2, 17)});
    poly({P(7.5, 5), P(12.5, 5), P(12.5, 17), P(7.5, 17)});
    poly({P(13, 12), P(18, 12), P(18, 17), P(13, 17)});
  } else if (what == "film") {
    cairo_new_path(cr);
    roundRectPath(cr, P(2, 5).x, P(2, 5).y, 16 * u, 10 * u, 1.5 * u);
    fillOutline();
    for (double x = 3.5; x < 17; x += 3.2) {
      cairo_rectangle(cr, P(x, 6).x, P(x, 6).y, 1.6 * u, 1.4 * u);
      cairo_rectangle(cr, P(x, 12.6).x, P(x, 12.6).y, 1.6 * u, 1.4 * u);
    }
    set(cr, line);
    cairo_fill(cr);
  } else if (what == "back") {
    poly({P(2, 10), P(9, 3), P(9, 7), P(18, 7), P(18, 13), P(9, 13), P(9, 17)});
  } else if (what == "reset" || what == "refresh") {
    // The arc runs from -0.4pi round to 1.25pi with an arrowhead at its start; refresh adds a
    // second head at 0.6pi, half a turn from the first.
    arcStroke(6.5, -kPi * 0.4, kPi * 1.25, 2.4);
    const Pt head = P(10 + 6.5 * std::cos(-kPi * 0.4), 10 + 6.5 * std::sin(-kPi * 0.4));
    poly({Pt{head.x - 3.5 * u, head.y - 2.5 * u}, Pt{head.x + 2 * u, head.y - 4.5 * u},
          Pt{head.x + 2.5 * u, head.y + 2 * u}});
    if (what == "refresh") {
      const Pt tail = P(10 + 6.5 * std::cos(kPi * 0.6), 10 + 6.5 * std::sin(kPi * 0.6));
      poly({Pt{tail.x + 3.5 * u, tail.y + 2.5 * u}, Pt{tail.x - 2 * u, tail.y + 4.5 * u},
            Pt{tail.x - 2.5 * u, tail.y - 2 * u}});
    }
  } else if (what == "x") {
    thick({P(4, 4), P(16, 16)}, 3.2 * u);
    thick({P(16, 4), P(4, 16)}, 3.2 * u);
  } else if (what == "check") {
    thick({P(3, 10), P(8, 15), P(17, 4)}, 3.2 * u);
  } else if (what == "info") {
    thick({P(10, 9), P(10, 16)}, 3 * u);
    cairo_new_path(cr);
    cairo_arc(cr, P(10, 4.5).x, P(10, 4.5).y, 2 * u, 0, 2 * kPi);
    fillOutline();
  } else if (what == "help") {
    cairo_new_path(cr);
    // The question mark's hook as an arc, then a line down to its stem, stroked twice for border
    // and ink.
    cairo_arc(cr, cx, P(0, 7).y, 4 * u, kPi * 1.05, kPi * 2.35);
    const Pt mid = P(10, 13);
    cairo_line_to(cr, mid.x, mid.y);
    for (int pass = 0; pass < 2; ++pass) {
      set(cr, pass == 0 ? line : ink);
      cairo_set_line_width(cr, (pass == 0 ? 5.2 : 2.8) * u);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, P(10, 17).x, P(10, 17).y, 1.8 * u, 0, 2 * kPi);
    fillOutline();
  } else if (what == "book") {
    poly({P(10, 5), P(18, 3), P(18, 15), P(10, 17)});
    poly({P(10, 5), P(2, 3), P(2, 15), P(10, 17)});
    for (double y = 7; y < 14; y += 2.5) {
      strokeLine(cr, line, 0.7 * u, {P(4, y), P(8, y + 0.5)});
      strokeLine(cr, line, 0.7 * u, {P(12, y + 0.5), P(16, y)});
    }
  } else if (what == "people") {
    for (double sd : {-1.0, 1.0}) {
      cairo_new_path(cr);
      cairo_arc(cr, P(10 + sd * 4, 6).x, P(0, 6).y, 2.8 * u, 0, 2 * kPi);
      fillOutline();
      cairo_new_path(cr);
      cairo_arc(cr, P(10 + sd * 4, 16).x, P(0, 16).y, 5 * u, kPi, 2 * kPi);
      cairo_close_path(cr);
      fillOutline();
    }
  } else if (what == "bird") {
    cairo_new_path(cr);
    cairo_move_to(cr, P(2, 12).x, P(2, 12).y);
    cairo_curve_to(cr, P(6, 18).x, P(6, 18).y, P(16, 16).x, P(16, 16).y, P(17, 6).x, P(17, 6).y);
    cairo_line_to(cr, P(19, 4).x, P(19, 4).y);
    cairo_line_to(cr, P(15, 4).x, P(15, 4).y);
    cairo_curve_to(cr, P(12, 3).x, P(12, 3).y, P(10, 6).x, P(10, 6).y, P(11, 9).x, P(11, 9).y);
    cairo_curve_to(cr, P(7, 9).x, P(7, 9).y, P(4, 7).x, P(4, 7).y, P(3, 5).x, P(3, 5).y);
    cairo_curve_to(cr, P(2, 8).x, P(2, 8).y, P(4, 11).x, P(4, 11).y, P(6, 12).x, P(6, 12).y);
    cairo_close_path(cr);
    fillOutline();
  } else if (what == "bubble") {
    cairo_new_path(cr);
    roundRectPath(cr, P(2, 3).x, P(2, 3).y, 16 * u, 11 * u, 4 * u);
    cairo_move_to(cr, P(6, 13).x, P(6, 13).y);
    cairo_line_to(cr, P(5, 18).x, P(5, 18).y);
    cairo_line_to(cr, P(11, 13).x, P(11, 13).y);
    cairo_close_path(cr);
    fillOutline();
  } else if (what == "eye") {
    cairo_new_path(cr);
    cairo_move_to(cr, P(2, 10).x, P(2, 10).y);
    cairo_curve_to(cr, P(6, 3).x, P(6, 3).y, P(14, 3).x, P(14, 3).y, P(18, 10).x, P(18, 10).y);
    cairo_curve_to(cr, P(14, 17).x, P(14, 17).y, P(6, 17).x, P(6, 17).y, P(2, 10).x, P(2, 10).y);
    cairo_close_path(cr);
    fillOutline();
    dot(cr, line, cx, cy, 3 * u);
  } else if (what == "warning") {
    poly({P(10, 2), P(19, 18), P(1, 18)});
    strokeLine(cr, line, 2.4 * u, {P(10, 8), P(10, 12.5)});
    dot(cr, line, P(10, 15.5).x, P(10, 15.5).y, 1.3 * u);
  } else if (what == "infinity") {
    cairo_new_path(cr);
    for (int i = 0; i <= 64; ++i) {
      // Lemniscate of Bernoulli: x = a cos t / (1 + sin² t), y = a sin t cos t / (1 + sin² t),
      // with a = 8 units, sampled at 65 points.
      const double t = 2 * kPi * i / 64, d = 1 + std::sin(t) * std::sin(t);
      cairo_line_to(cr, cx + 8 * u * std::cos(t) / d, cy + 8 * u * std::sin(t) * std::cos(t) / d);
    }
    cairo_close_path(cr);
    for (int pass = 0; pass < 2; ++pass) {
      set(cr, pass == 0 ? line : ink);
      cairo_set_line_width(cr, (pass == 0 ? 5.4 : 3) * u);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  } else if (what == "wings") {
    // The hero: a round body between two wings.
    for (double sd : {-1.0, 1.0}) {
      cairo_new_path(cr);
      // sd mirrors each wing; the path goes out from the body's side over the top and back below.
      cairo_move_to(cr, P(10 + sd * 3, 9).x, P(0, 9).y);
      cairo_curve_to(cr, P(10 + sd * 7, 2).x, P(0, 2).y, P(10 + sd * 10, 4).x, P(0, 4).y, P(10 + sd * 9.5, 8).x,
                     P(0, 8).y);
      cairo_curve_to(cr, P(10 + sd * 8, 12).x, P(0, 12).y, P(10 + sd * 5, 12).x, P(0, 12).y, P(10 + sd * 3, 12).x,
                     P(0, 12).y);
      cairo_close_path(cr);
      fillOutline();
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx, P(0, 11).y, 4.5 * u, 0, 2 * kPi);
    fillOutline();
    dot(cr, line, P(8.5, 10.5).x, P(0, 10.5).y, 0.8 * u);
    dot(cr, line, P(11.5, 10.5).x, P(0, 10.5).y, 0.8 * u);
  } else if (what == "bulb") {
    cairo_new_path(cr);
    cairo_arc(cr, cx, P(0, 8).y, 6 * u, kPi * 0.8, kPi * 2.2);
    cairo_line_to(cr, P(12.5, 15).x, P(12.5, 15).y);
    cairo_line_to(cr, P(7.5, 15).x, P(7.5, 15).y);
    cairo_close_path(cr);
    fillOutline();
    poly({P(7.5, 15.5), P(12.5, 15.5), P(12, 18.5), P(8, 18.5)});
  } else if (what == "coins") {
    for (int i = 0; i < 3; ++i) {
      // Three coins stepping up and to the right.
      ellipsePath(cr, P(7 + i * 3, 14 - i * 4).x, P(0, 14 - i * 4).y, 5 * u, 3 * u);
      fillOutline();
    }
  } else if (what == "lock") {
    cairo_new_path(cr);
    cairo_arc(cr, cx, P(0, 8).y, 4.5 * u, kPi, 2 * kPi);
    set(cr, line);
    cairo_set_line_width(cr, 2.4 * u);
    cairo_stroke(cr);
    cairo_new_path(cr);
    roundRectPath(cr, P(3, 8).x, P(3, 8).y, 14 * u, 10 * u, 2 * u);
    fillOutline();
    dot(cr, line, cx, P(0, 12.5).y, 1.5 * u);
  } else if (what == "hand") {
    cairo_new_path(cr);
    roundRectPath(cr, P(8, 2).x, P(8, 2).y, 4 * u, 11 * u, 2 * u);
    roundRectPath(cr, P(5, 9).x, P(5, 9).y, 11 * u, 9 * u, 3 * u);
    fillOutline();
  } else if (what == "clock") {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 8 * u, 0, 2 * kPi);
    fillOutline();
    strokeLine(cr, line, 1.5 * u, {P(10, 10), P(10, 4.5)});
    strokeLine(cr, line, 1.5 * u, {P(10, 10), P(14, 12)});
  } else if (what == "dot") {
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, 5 * u, 0, 2 * kPi);
    fillOutline();
  } else if (what == "arrow") {
    poly({P(2, 7), P(11, 7), P(11, 3), P(18, 10), P(11, 17), P(11, 13), P(2, 13)});
  } else if (what == "bolt") {
    poly({P(12, 1), P(4, 11), P(9, 11), P(7, 19), P(16, 8), P(11, 8)});
  } else if (what == "burst") {
    std::vector<Pt> p;
    starPoints(&p, cx, cy, 9 * u, 9 * u, 8, 0.5, 0);
    polygonPath(cr, p);
    fillOutline();
  } else if (what == "ghost") {
    shapePath(cr, "ghost", cx, cy, 7 * u, 8 * u, 0);
    fillOutline();
    dot(cr, line, P(8, 8).x, P(8, 8).y, 1.1 * u);
    dot(cr, line, P(12, 8).x, P(12, 8).y, 1.1 * u);
  } else if (what == "dragon") {
    poly({P(2, 14), P(7, 6), P(9, 9), P(12, 3), P(14, 8), P(18, 7), P(15, 12), P(18, 16), P(10, 14), P(6, 17)});
    dot(cr, line, P(13, 9).x, P(13, 9).y, 1 * u);
  }
}

// An icon: the pictogram named by the variant.
void icon(Art& a) { pictogram(a.cr, a.variant, a.w / 2, a.h / 2, std::min(a.w, a.h) - a.line, a.fill, a.edge); }

// A raised button: a rounded body with a pictogram pressed into it.
void button(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line / 2 + 0.5, r = std::min(w, h) * 0.3;
  // A darker copy of the body, shifted down by 4% of the height, shows below it as the button's
  // lip.
  roundRectPath(cr, p, p + h * 0.04, w - 2 * p, h - 2 * p - h * 0.04, r);
  set(cr, dark(a.fill, 0.5));
  cairo_fill(cr);
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p - h * 0.06, r);
  body(a, a.fill, p, h - p);
  cairo_save(cr);
  // The shape again as a clip, since body cleared the path, so the shine stays on the button.
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p - h * 0.06, r);
  cairo_clip(cr);
  shine(cr, w / 2, h * 0.15, w * 0.45, h * 0.25, 0.35);
  cairo_restore(cr);
  // The game writes its own label over most buttons, so the pictogram is
  // pressed into the body rather than painted on it.
  const double s = std::min(w, h) * 0.72;
  // Ink lighter and border darker than the fill, so the pictogram looks pressed into the body.
  pictogram(cr, a.variant, w / 2, h * 0.47, s, faded(light(a.fill, 0.3), 0.9), faded(dark(a.fill, 0.3), 0.8));
}

// A round badge button (without a picture of its own).
void badge(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, rx = a.w / 2 - a.line, ry = a.h / 2 - a.line;
  // A darker ellipse set lower is the badge's side; the lit face sits slightly higher over it.
  ellipsePath(cr, cx, a.h / 2 + ry * 0.08, rx, ry * 0.92);
  set(cr, dark(a.fill, 0.45));
  cairo_fill(cr);
  ball(a, cx, a.h / 2 - ry * 0.04, rx, ry * 0.92, a.fill);
  cairo_new_path(cr);
  ellipsePath(cr, cx, a.h / 2 - ry * 0.04, rx * 0.75, ry * 0.7);
  set(cr, faded(light(a.fill, 0.4), 0.6));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A glass bead; each index its own colour and sign.
void bead(Art& a) {
  static const uint32_t kColours[] = {0x8fa0b0, 0x40c8ff, 0xffe040, 0x70e060, 0xff7040, 0xb080ff, 0xe8e8ff, 0x40c070};
  static const char* const kSigns[] = {"dot", "arrow", "bolt", "dot", "burst", "clock", "ghost", "dragon"};
  // index % 8 picks colour and sign together, so beads repeat every eight indexes.
  const int i = a.index % 8;
  const RGBA c = hex(kColours[i]);
  const double cx = a.w / 2, cy = a.h / 2, r = std::min(a.w, a.h) / 2 - a.line;
  ball(a, cx, cy, r, r, c);
  // Sign 3, a dot, is drawn smaller than the others.
  pictogram(a.cr, kSigns[i], cx, cy, r * (i == 3 ? 0.6 : 1.15), faded(light(c, 0.65), 0.95), dark(c, 0.45));
  shine(a.cr, cx - r * 0.3, cy - r * 0.45, r * 0.4, r * 0.22, 0.7);
}

// A skewer ingredient; each index its own food: pumpkin, bell pepper,
// tomato, dumpling, meatball, chicken, lobster, beef and truffle.
void ingredient(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - a.line;
  // Salted by index so random details differ between foods.
  Rng rng = a.rng(16 + static_cast<uint32_t>(a.index));
  // index % 9 picks the food; 8, 17 and so on fall through to the truffle.
  switch (a.index % 9) {
    case 0:  // pumpkin: ribbed, with a stalk
      ball(a, cx, cy + r * 0.1, r, r * 0.8, hex(0xf08a20));
      for (double k : {-0.5, 0.0, 0.5}) {
        ellipsePath(cr, cx + k * r, cy + r * 0.1, r * 0.22, r * 0.75);
        set(cr, faded(hex(0xa04a10), 0.6));
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
      }
      strokeLine(cr, hex(0x407020), r * 0.22, {{cx, cy - r * 0.6}, {cx + r * 0.15, cy - r * 0.95}});
      break;
    case 1:  // bell pepper: three lobes and a green stalk
      // The middle lobe is drawn last and sits lower, covering the inner edges of the side lobes.
      for (double k : {-0.45, 0.45, 0.0}) ball(a, cx + k * r, cy + r * 0.15 + (k == 0.0 ? r * 0.1 : 0), r * 0.5, r * 0.75, hex(0xd83020));
      strokeLine(cr, hex(0x3a8a20), r * 0.22, {{cx, cy - r * 0.5}, {cx + r * 0.1, cy - r * 0.95}});
      break;
    case 2:  // tomato with its star of leaves
      ball(a, cx, cy, r, r * 0.9, hex(0xe03020));
      stars(cr, hex(0x308020), cx, cy - r * 0.7, r * 0.4, 5, 0.4, 0);
      break;
    case 3: {  // dumpling: a pleated half moon
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy + r * 0.4, r, kPi, 2 * kPi);
      cairo_close_path(cr);
      body(a, hex(0xf4ead2), cy - r * 0.6, cy + r * 0.4);
      // Five pleats from -0.6 to 0.6 of r; the 0.61 bound lets the fifth through even if the
      // repeated additions land a hair above 0.6.
      for (double k = -0.6; k <= 0.61; k += 0.3)
        strokeLine(cr, hex(0xc8b890), 0.8, {{cx + k * r, cy - r * 0.5 * std::cos(k)}, {cx + k * r * 0.8, cy + r * 0.1}});
      break;
    }
    case 4:  // meatball
      ball(a, cx, cy, r * 0.9, r * 0.9, hex(0x8a4a2a));
      for (int i = 0; i < 7; ++i) dot(cr, faded(hex(0x5a2a10), 0.8), cx + rng.range(-0.5, 0.5) * r, cy + rng.range(-0.5, 0.5) * r, r * 0.08);
      break;
    case 5:  // chicken drumstick
      // The bone is stroked twice, wider in the edge colour and then in its own colour, to give it
      // an outline.
      strokeLine(cr, a.edge, r * 0.34 + a.line, {{cx + r * 0.1, cy + r * 0.1}, {cx + r * 0.8, cy + r * 0.8}});
      strokeLine(cr, hex(0xf8f0e0), r * 0.34, {{cx + r * 0.1, cy + r * 0.1}, {cx + r * 0.8, cy + r * 0.8}});
      ball(a, cx - r * 0.2, cy - r * 0.2, r * 0.7, r * 0.6, hex(0xc8782a));
      break;
    case 6:  // lobster: a curled red tail and two claws
      cairo_new_path(cr);
      // The tail is a thick arc, outlined the same way by a wider edge-coloured stroke first.
      cairo_arc(cr, cx, cy + r * 0.1, r * 0.6, -kPi * 0.1, kPi * 1.1);
      set(cr, a.edge);
      cairo_set_line_width(cr, r * 0.5 + a.line);
      cairo_stroke_preserve(cr);
      set(cr, hex(0xe04028));
      cairo_set_line_width(cr, r * 0.5);
      cairo_stroke(cr);
      for (double k : {-1.0, 1.0}) ball(a, cx + k * r * 0.6, cy - r * 0.6, r * 0.3, r * 0.22, hex(0xe04028));
      break;
    case 7: {  // marbled beef with a rim of fat
      std::vector<Pt> p;
      // Eight points 45 degrees apart at 80% to 100% of r, squashed to 75% tall and smoothed into
      // a lump.
      for (int i = 0; i < 8; ++i) {
        const double an = i * kPi / 4, rr = r * rng.range(0.8, 1.0);
        p.push_back(Pt{cx + std::cos(an) * rr, cy + std::sin(an) * rr * 0.75});
      }
      smoothPath(cr, p);
      body(a, hex(0xc03840), cy - r, cy + r);
      for (int i = 0; i < 4; ++i) {
        const double y = cy + rng.range(-0.4, 0.4) * r;
        strokeLine(cr, RGBA{1, 0.92, 0.9, 0.9}, 0.7, {{cx - r * 0.5, y}, {cx, y + rng.range(-2, 2)}, {cx + r * 0.5, y + rng.range(-2, 2)}});
      }
      break;
    }
    default: {  // truffle: a dark, knobbly lump
      std::vector<Pt> p;
      for (int i = 0; i < 12; ++i) {
        // Twelve points alternating between 85% and 95% of r give the knobbly outline.
        const double an = i * kPi / 6, rr = r * (i % 2 ? 0.85 : 0.95);
        p.push_back(Pt{cx + std::cos(an) * rr, cy + std::sin(an) * rr});
      }
      smoothPath(cr, p);
      body(a, hex(0x4a3428), cy - r, cy + r);
      for (int i = 0; i < 10; ++i) dot(cr, faded(hex(0x8a7060), 0.8), cx + rng.range(-0.6, 0.6) * r, cy + rng.range(-0.6, 0.6) * r, r * 0.06);
    }
  }
}

// A store item: a pile of coins growing with the index.
void treasure(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, r = w * 0.16;
  // 1, 3, 5, ... coins for index 0, 1, 2.
  const int coins = 1 + 2 * a.index;
  Rng rr = a.rng(13);
  for (int i = 0; i < coins; ++i) {
    // Row k holds coin numbers k² to (k+1)² - 1, 2k + 1 coins; i - k² - k runs from -k to k,
    // centring the row: coins 4 to 8 on row 2 sit at offsets -2 to 2. Rows stack upward by 0.8 r.
    const int row = static_cast<int>(std::sqrt(static_cast<double>(i)));
    const double x = w / 2 + (i - row * row - row) * r * 0.9 + rr.range(-1, 1);
    const double y = h - a.line - r * 0.7 - row * r * 0.8;
    // A darker ellipse a quarter radius lower gives each coin its thickness.
    ellipsePath(cr, x, y + r * 0.25, r, r * 0.6);
    set(cr, dark(a.fill, 0.4));
    cairo_fill(cr);
    ellipsePath(cr, x, y, r, r * 0.6);
    body(a, a.fill, y - r * 0.6, y + r * 0.6, 0.8);
  }
  // From index 4 on, a bag pictogram is drawn after the coins.
  if (a.index >= 4) {
    // A bag behind the bigger piles.
    pictogram(cr, "bag", w / 2, h * 0.35, h * 0.55, a.accent, a.edge);
  }
}

// A small scene for a thumbnail, a trailer picture or the launch picture:
// a cave of one of the worlds with the hero flying through it.
void scene(Art& a) {
  cairo_t* cr = a.cr;
  static const uint32_t kWorlds[][3] = {{0x5a1a14, 0x2a0a04, 0xff7040},
                                        {0x1a3a5a, 0x0a2040, 0xb0e8ff},
                                        {0x1a3a14, 0x0a2004, 0x60c040},
                                        {0x5a2a04, 0x301000, 0xffa020},
                                        {0x303640, 0x101620, 0x8090a0}};
  // title uses the first world; other pictures cycle through the five by index.
  const int world = a.variant == "title" ? 0 : a.index % 5;
  const RGBA base = hex(kWorlds[world][0]), rock = hex(kWorlds[world][1]), glow = hex(kWorlds[world][2]);
  const double w = a.w, h = a.h;
  linear(cr, 0, 0, 0, h, {{0, dark(base, 0.5)}, {0.5, light(base, 0.1)}, {1, dark(base, 0.5)}});
  cairo_paint(cr);
  Rng r = a.rng(14 + static_cast<uint32_t>(a.index));
  // One stream feeds both edges in turn, so ceiling and floor differ.
  for (int side = 0; side < 2; ++side) {
    std::vector<Pt> edge = jaggedEdge(r, w, 10, h * 0.05, h * 0.18, 0);
    cairo_new_path(cr);
    cairo_move_to(cr, 0, side ? h : 0);
    for (const Pt& p : edge) cairo_line_to(cr, p.x, side ? h - p.y : p.y);
    cairo_line_to(cr, w, side ? h : 0);
    cairo_close_path(cr);
    set(cr, rock);
    cairo_fill(cr);
  }
  // Pillars.
  for (int i = 0; i < 3; ++i) {
    // Pillars alternate between hanging from the ceiling and rising from the floor.
    const double x = w * (0.3 + 0.25 * i) + r.range(-5, 5), pw = w * 0.04, top = i % 2 == 0;
    const double len = h * r.range(0.3, 0.45);
    cairo_rectangle(cr, x, top ? 0 : h - len, pw, len);
    linear(cr, x, 0, x + pw, 0, {{0, dark(glow, 0.4)}, {0.4, glow}, {1, dark(glow, 0.5)}});
    cairo_fill(cr);
  }
  // The hero.
  const double hx = w * (0.15 + 0.05 * (a.index % 3)), hy = h * (0.4 + 0.07 * (a.index % 4));
  // The hero's place shifts with index % 3 and index % 4, so neighbouring scenes differ.
  pictogram(cr, "wings", hx, hy, std::min(w, h) * 0.22, hex(0xfff4e0), hex(0x503020));
  // Coins ahead of it.
  for (int i = 0; i < 3; ++i)
    dot(cr, hex(0xffd700), hx + w * (0.1 + 0.06 * i), hy + std::sin(i + a.index) * h * 0.05, std::min(w, h) * 0.025);
  // framed adds a border inset by half its width, so the whole stroke shows.
  if (a.variant == "framed") {
    cairo_rectangle(cr, a.line / 2, a.line / 2, w - a.line, h - a.line);
    set(cr, a.edge);
    cairo_set_line_width(cr, a.line);
    cairo_stroke(cr);
  }
}

// ---------------------------------------------------------------------------
// The trailer's pictures: one small scene for each caption of the story the
// scroll tells, drawn in the outlined, top-lit style of the rest.

namespace trailer {

constexpr double kInk = 1.2;  // the figures' outline width

const RGBA kSkin = hex(0xf0c090), kDragon = hex(0x507040), kBelly = hex(0xe8e0c0), kWood = hex(0xa07040);
const RGBA kHero = hex(0xfff4e0), kHeroLine = hex(0x503020);
// The ingredients on skewers and in the village's pile.
const uint32_t kFood[] = {0xe04030, 0x60b040, 0xf0d060, 0x8a5030, 0xf08040};

// Fills the whole picture with a vertical gradient from top to bottom.
void sky(Art& a, RGBA top, RGBA bottom) {
  linear(a.cr, 0, 0, 0, a.h, {{0, top}, {1, bottom}});
  cairo_paint(a.cr);
}

// Rolling ground from `y` down, its top a gentle wave.
void land(Art& a, double y, RGBA c, double wave = 4) {
  cairo_t* cr = a.cr;
  cairo_new_path(cr);
  cairo_move_to(cr, 0, a.h);
  // 25 points across; y in the phase makes grounds at different heights wave differently.
  for (int i = 0; i <= 24; ++i) cairo_line_to(cr, a.w * i / 24, y + std::sin(i * 0.9 + y) * wave);
  cairo_line_to(cr, a.w, a.h);
  cairo_close_path(cr);
  // Shaded from the wave's highest point down to the bottom.
  body(a, c, y - wave, a.h, kInk);
}

// A hut standing on base, s wide: walls, a roof overhanging by 15% of s each side and a darker
// door.
void hut(Art& a, double x, double base, double s, RGBA wall, RGBA roof) {
  cairo_t* cr = a.cr;
  cairo_rectangle(cr, x - s * 0.5, base - s * 0.7, s, s * 0.7);
  body(a, wall, base - s * 0.7, base, kInk);
  polygonPath(cr, {{x - s * 0.65, base - s * 0.65}, {x, base - s * 1.2}, {x + s * 0.65, base - s * 0.65}});
  body(a, roof, base - s * 1.2, base - s * 0.65, kInk);
  cairo_rectangle(cr, x - s * 0.12, base - s * 0.38, s * 0.24, s * 0.38);
  body(a, dark(wall, 0.55), base - s * 0.38, base, kInk * 0.7);
}

// A tongue of fire standing on (x, base).
void fire(Art& a, double x, double base, double s) {
  cairo_t* cr = a.cr;
  // Three layers, each 30% smaller than the last, painted red, orange and then yellow on top.
  for (int layer = 0; layer < 3; ++layer) {
    const double k = 1 - layer * 0.3;
    const RGBA c = layer == 0 ? hex(0xe03010) : layer == 1 ? hex(0xff9020) : hex(0xffe060);
    cairo_new_path(cr);
    cairo_move_to(cr, x, base - s * k);
    cairo_curve_to(cr, x + s * 0.35 * k, base - s * 0.55 * k, x + s * 0.4 * k, base, x, base);
    cairo_curve_to(cr, x - s * 0.4 * k, base, x - s * 0.35 * k, base - s * 0.5 * k, x - s * 0.1 * k,
                   base - s * 0.75 * k);
    cairo_close_path(cr);
    set(cr, c);
    cairo_fill(cr);
  }
}

// The dragon side on, facing `dir` (1 right, -1 left), s its body length.
void dragon(Art& a, double cx, double cy, double s, double dir, bool open = true) {
  cairo_t* cr = a.cr;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Drawn in a 100-unit design scaled to s; a negative x scale for dir = -1 mirrors it to face
  // left.
  cairo_scale(cr, dir * s / 100, s / 100);
  // The outline width is divided by the scale so it stays kInk on the picture: s = 80 gives lw =
  // 1.5 design units, 1.2 after scaling.
  const double lw = kInk * 100 / s;
  auto shade = [&](RGBA c, double y0, double y1) { body(a, c, y0, y1, lw); };
  // Tail, wing behind, body, neck and head, wing in front.
  cairo_new_path(cr);
  cairo_move_to(cr, -30, 0);
  cairo_curve_to(cr, -60, 5, -75, -10, -95, 5);
  cairo_line_to(cr, -88, 10);
  cairo_curve_to(cr, -70, 2, -60, 18, -28, 14);
  cairo_close_path(cr);
  shade(kDragon, -10, 18);
  polygonPath(cr, {{-95, 5}, {-108, -4}, {-104, 10}});
  shade(hex(0xc04030), -4, 10);
  // A wing rooted at x = dx; the back one is drawn darker before the body and the front one last.
  auto wing = [&](double dx, RGBA c) {
    cairo_new_path(cr);
    cairo_move_to(cr, dx - 10, -12);
    cairo_line_to(cr, dx - 25, -62);
    cairo_curve_to(cr, dx - 18, -48, dx - 8, -48, dx - 4, -40);
    cairo_curve_to(cr, dx + 2, -34, dx + 10, -36, dx + 16, -30);
    cairo_curve_to(cr, dx + 20, -22, dx + 24, -20, dx + 28, -16);
    cairo_close_path(cr);
    shade(c, -62, -12);
    strokeLine(cr, faded(dark(c, 0.5), 0.8), lw * 0.7, {{dx - 10, -12}, {dx - 4, -40}});
    strokeLine(cr, faded(dark(c, 0.5), 0.8), lw * 0.7, {{dx - 10, -12}, {dx + 16, -30}});
  };
  wing(-8, dark(kDragon, 0.25));
  ellipsePath(cr, 0, 0, 34, 17);
  shade(kDragon, -17, 17);
  ellipsePath(cr, 2, 7, 24, 8);
  set(cr, kBelly);
  cairo_fill(cr);
  for (double x : {-28.0, 16.0}) {
    cairo_rectangle(cr, x, 10, 8, 14);
    shade(dark(kDragon, 0.1), 10, 24);
  }
  cairo_new_path(cr);
  cairo_move_to(cr, 22, -8);
  cairo_curve_to(cr, 34, -20, 38, -30, 46, -34);
  cairo_line_to(cr, 54, -24);
  cairo_curve_to(cr, 46, -18, 40, -6, 32, 4);
  cairo_close_path(cr);
  shade(kDragon, -34, 4);
  // The head: a snout and a jaw that may hang open.
  roundRectPath(cr, 42, -44, 30, 16, 6);
  shade(kDragon, -44, -28);
  // With open the jaw's far end drops to -20 and -16 instead of -28 and -25.
  polygonPath(cr, {{48, -30}, {72, open ? -20.0 : -28.0}, {68, open ? -16.0 : -25.0}, {46, -24}});
  shade(dark(kDragon, 0.15), -30, -16);
  polygonPath(cr, {{46, -43}, {40, -56}, {52, -45}});
  shade(kBelly, -56, -43);
  dot(cr, hex(0xffe000), 58, -39, 3.5);
  dot(cr, hex(0x201000), 59, -39, 1.6);
  dot(cr, hex(0x201000), 70, -38, 1.1);
  wing(4, kDragon);
  cairo_restore(cr);
}

// Where the dragon's mouth is, for fire and skewers.
Pt dragonMouth(double cx, double cy, double s, double dir) { return {cx + dir * 0.72 * s, cy - 0.22 * s}; }

// A person standing on (x, base), `s` tall; `reach` raises the front arm.
void person(Art& a, double x, double base, double s, RGBA shirt, bool reach = false, bool angry = false,
            double dir = 1) {
  cairo_t* cr = a.cr;
  // head is the head's radius; the figure is built down from top = base - s.
  const double head = s * 0.17, top = base - s;
  for (double leg : {-0.08, 0.08})
    strokeLine(cr, a.edge, s * 0.08, {{x + leg * s, base - s * 0.35}, {x + leg * s * 1.3, base}});
  roundRectPath(cr, x - s * 0.16, top + head * 2, s * 0.32, s * 0.45, s * 0.08);
  body(a, shirt, top + head * 2, base - s * 0.3, kInk);
  strokeLine(cr, a.edge, s * 0.07, {{x - dir * s * 0.14, top + head * 2.4}, {x - dir * s * 0.26, top + head * 4.2}});
  // reach lifts the front hand above the head; dir swaps front and back.
  const Pt hand = reach ? Pt{x + dir * s * 0.3, top + head * 0.2} : Pt{x + dir * s * 0.26, top + head * 4.2};
  strokeLine(cr, a.edge, s * 0.07, {{x + dir * s * 0.14, top + head * 2.4}, hand});
  ball(a, x, top + head, head, head, kSkin, kInk);
  dot(cr, a.edge, x + dir * head * 0.45, top + head * 0.95, std::max(0.6, head * 0.12));
  // An angry brow slants over the front eye.
  if (angry) strokeLine(cr, a.edge, std::max(0.6, head * 0.14),
                        {{x + dir * head * 0.15, top + head * 0.45}, {x + dir * head * 0.75, top + head * 0.7}});
}

// A skewer from p to q with `n` ingredients along it (a bitten one is halved).
void skewerStick(Art& a, Pt p, Pt q, int n, double r, bool bitten = false) {
  strokeLine(a.cr, dark(kWood, 0.4), r * 0.55, {p, q});
  strokeLine(a.cr, kWood, r * 0.3, {p, q});
  for (int i = 0; i < n; ++i) {
    // Ingredients spread from 25% to 85% along the stick; max(1, n - 1) avoids dividing by zero
    // when n = 1, which places the single ingredient at 25%.
    const double t = 0.25 + 0.6 * i / std::max(1, n - 1);
    const double x = p.x + (q.x - p.x) * t, y = p.y + (q.y - p.y) * t;
    // The bitten one is the last: a half disc from 45 to 225 degrees.
    if (bitten && i == n - 1) {
      cairo_new_path(a.cr);
      cairo_arc(a.cr, x, y, r, kPi * 0.25, kPi * 1.25);
      cairo_close_path(a.cr);
      body(a, hex(kFood[i % 5]), y - r, y + r, kInk);
    } else {
      ball(a, x, y, r, r, hex(kFood[i % 5]), kInk);
    }
  }
}

// A tall vine whose top ends in a skewer point, with leaves on its sides.
void skewerVine(Art& a, double x, double base, double height, double width) {
  cairo_t* cr = a.cr;
  polygonPath(cr, {{x - width / 2, base}, {x - width * 0.3, base - height * 0.8}, {x, base - height},
                   {x + width * 0.3, base - height * 0.8}, {x + width / 2, base}});
  body(a, kWood, base - height, base, kInk);
  for (int i = 0; i < 4; ++i) {
    // Four leaves on alternating sides, from 20% to 71% of the way up.
    const double y = base - height * (0.2 + 0.17 * i), side = i % 2 ? 1 : -1;
    ellipsePath(cr, x + side * width * 0.8, y, width * 0.6, width * 0.25);
    body(a, hex(0x50a040), y - width * 0.25, y + width * 0.25, kInk * 0.8);
  }
}

// The hero is the wings pictogram in its fixed colours.
void hero(Art& a, double x, double y, double s) { pictogram(a.cr, "wings", x, y, s, kHero, kHeroLine); }

void frame(Art& a) {
  cairo_rectangle(a.cr, a.line / 2, a.line / 2, a.w - a.line, a.h - a.line);
  set(a.cr, a.edge);
  cairo_set_line_width(a.cr, a.line);
  cairo_stroke(a.cr);
}

// 0: "There was a dragon attack on the village."
void attack(Art& a) {
  const double w = a.w, h = a.h;
  sky(a, hex(0x401830), hex(0xe07040));
  land(a, h * 0.78, hex(0x605030));
  hut(a, w * 0.18, h * 0.8, 34, a.fill, hex(0x904030));
  hut(a, w * 0.45, h * 0.82, 28, hex(0xc8a878), hex(0x803828));
  hut(a, w * 0.8, h * 0.8, 32, a.fill, hex(0x904030));
  fire(a, w * 0.45, h * 0.82 - 30, 18);
  fire(a, w * 0.8, h * 0.8 - 34, 14);
  const double dx = w * 0.58, dy = h * 0.4, ds = 80;
  dragon(a, dx, dy, ds, -1);
  // Fire from the mouth onto the roofs.
  const Pt m = dragonMouth(dx, dy, ds, -1);
  // A triangle from the mouth spreading to two points at the left, its gradient fading from the
  // mouth outward. With dx = 0.58w, dy = 0.4h and ds = 80, the mouth is at (0.58w - 57.6, 0.4h -
  // 17.6).
  cairo_new_path(a.cr);
  cairo_move_to(a.cr, m.x, m.y);
  cairo_line_to(a.cr, w * 0.1, h * 0.55);
  cairo_line_to(a.cr, w * 0.26, h * 0.66);
  cairo_close_path(a.cr);
  linear(a.cr, m.x, m.y, w * 0.15, h * 0.6, {{0, hex(0xffe060, 0.95)}, {0.5, hex(0xff9020, 0.8)}, {1, hex(0xe03010, 0.3)}});
  cairo_fill(a.cr);
}

// 1: "An angry kid threw his half-eaten skewer up to the dragon."
void thrown(Art& a) {
  const double w = a.w, h = a.h;
  sky(a, hex(0x5080c0), hex(0xc0d8f0));
  land(a, h * 0.8, hex(0x60a040));
  hut(a, w * 0.12, h * 0.82, 30, a.fill, hex(0x904030));
  dragon(a, w * 0.74, h * 0.33, 64, -1);
  person(a, w * 0.3, h * 0.9, 42, hex(0x4070c0), true, true);
  // The skewer on its way up, with its trail.
  for (int i = 0; i < 3; ++i)
    strokeLine(a.cr, RGBA{1, 1, 1, 0.7}, 1.5,
               {{w * (0.36 + i * 0.02), h * (0.55 - i * 0.05)}, {w * (0.44 + i * 0.02), h * (0.42 - i * 0.05)}});
  // bitten is set, so the last of the three ingredients is a half.
  skewerStick(a, {w * 0.44, h * 0.45}, {w * 0.58, h * 0.25}, 3, 5, true);
}

// 2: "The skewer was admired for its taste and the dragon demanded."
void tasted(Art& a) {
  const double w = a.w, h = a.h;
  sky(a, hex(0xf0c060), hex(0xf8e8b0));
  land(a, h * 0.84, hex(0x60a040));
  dragon(a, w * 0.42, h * 0.5, 120, 1);
  const Pt m = dragonMouth(w * 0.42, h * 0.5, 120, 1);
  // The skewer starts just inside the mouth and points up and away from the head.
  skewerStick(a, {m.x - 4, m.y + 2}, {m.x + 26, m.y - 6}, 2, 5);
  // Delight around the head.
  for (const Pt& p : {Pt{m.x + 30, m.y - 30}, Pt{m.x - 10, m.y - 45}, Pt{m.x + 45, m.y - 5}}) {
    std::vector<Pt> star;
    starPoints(&star, p.x, p.y, 7, 7, 5, 0.45, 0);
    polygonPath(a.cr, star);
    body(a, hex(0xffe040), p.y - 7, p.y + 7, kInk);
  }
  person(a, w * 0.88, h * 0.92, 30, hex(0x4070c0));
}

// 3: "I will come back 500 years later. By then, make the longest skewer in
// the world or I'll kill you all."
void threat(Art& a) {
  const double w = a.w, h = a.h;
  sky(a, hex(0x302850), hex(0xd08060));
  ball(a, w * 0.78, h * 0.66, 22, 22, hex(0xffc060), 0);
  land(a, h * 0.8, hex(0x506030));
  for (double x : {0.12, 0.22, 0.32}) person(a, w * x, h * 0.92, 24, hex(0x806040));
  dragon(a, w * 0.74, h * 0.46, 64, -1, false);
  // What it asks for, in a bubble: a clock running on, a skewer longer than the bubble.
  cairo_t* cr = a.cr;
  cairo_new_path(cr);
  roundRectPath(cr, w * 0.06, h * 0.06, w * 0.46, h * 0.32, 10);
  cairo_move_to(cr, w * 0.44, h * 0.38);
  cairo_line_to(cr, w * 0.6, h * 0.3);
  cairo_line_to(cr, w * 0.5, h * 0.3);
  cairo_close_path(cr);
  body(a, hex(0xfff8e8), h * 0.06, h * 0.38, kInk);
  pictogram(cr, "clock", w * 0.15, h * 0.22, 28, hex(0xf0f0f0), a.edge);
  // Six ingredients on a stick that spans most of the bubble.
  skewerStick(a, {w * 0.22, h * 0.32}, {w * 0.51, h * 0.1}, 6, 3.5);
}

// 4: "The village decided to use Skewer Vines beyond the Weird Cave for the
// longest skewer."
void plan(Art& a) {
  const double w = a.w, h = a.h;
  cairo_t* cr = a.cr;
  sky(a, hex(0x70a8d8), hex(0xd8ecf8));
  skewerVine(a, w * 0.62, h * 0.6, h * 0.55, 12);
  skewerVine(a, w * 0.8, h * 0.6, h * 0.7, 14);
  // The weird cave: a purple hill with a dark mouth.
  cairo_new_path(cr);
  cairo_move_to(cr, w * 0.3, h * 0.85);
  cairo_curve_to(cr, w * 0.35, h * 0.3, w * 0.85, h * 0.25, w * 0.98, h * 0.85);
  cairo_close_path(cr);
  body(a, hex(0x7050a0), h * 0.3, h * 0.85, kInk);
  cairo_new_path(cr);
  cairo_move_to(cr, w * 0.52, h * 0.85);
  cairo_curve_to(cr, w * 0.53, h * 0.5, w * 0.75, h * 0.5, w * 0.76, h * 0.85);
  cairo_close_path(cr);
  body(a, hex(0x180820), h * 0.5, h * 0.85, kInk);
  // Two glowing eyes inside the cave's mouth.
  for (const Pt& e : {Pt{w * 0.6, h * 0.68}, Pt{w * 0.68, h * 0.7}}) dot(cr, hex(0xff40ff), e.x, e.y, 2);
  // The ground comes last, with a low wave, so it covers the bottoms of the hill and vines.
  land(a, h * 0.84, hex(0x60a040), 2);
  person(a, w * 0.12, h * 0.95, 30, hex(0x806040));
  person(a, w * 0.24, h * 0.95, 34, hex(0x4070c0), true);
  pictogram(cr, "arrow", w * 0.38, h * 0.6, 22, hex(0xffe040), a.edge);
}

// 5: "Huge ingredients and Remote Wings to carry them, the preparation was
// perfect."
void preparation(Art& a) {
  const double w = a.w, h = a.h;
  sky(a, hex(0x80c0e8), hex(0xe0f0f8));
  land(a, h * 0.8, hex(0x60a040));
  const Pt pile[] = {{0.12, 0.72}, {0.27, 0.7}, {0.2, 0.5}, {0.42, 0.74}, {0.34, 0.52}};
  // The pile uses each food colour once; the assert ties the pile's length to kFood's.
  static_assert(std::size(pile) == std::size(kFood));
  for (size_t i = 0; i < std::size(pile); ++i) {
    const double r = 15 + (i % 3) * 3.0;
    ball(a, w * pile[i].x, h * pile[i].y, r, r * 0.9, hex(kFood[i]), kInk);
  }
  // Two pairs of wings lift a melon-sized one on ropes.
  const double bx = w * 0.72, by = h * 0.5;
  // Each pair of wings hangs a rope down to the melon.
  for (double dx : {-18.0, 18.0}) {
    strokeLine(a.cr, a.edge, 1, {{bx + dx, by - 38}, {bx + dx * 0.4, by - 10}});
    hero(a, bx + dx, by - 44, 30);
  }
  ball(a, bx, by, 16, 14, hex(0x60b040), kInk);
  skewerVine(a, w * 0.92, h * 0.82, h * 0.45, 8);
}

// 6: "But the Remote Wings scientist collapsed out of the blue. Frequent
// overtime caused his death."
void collapse(Art& a) {
  const double w = a.w, h = a.h;
  cairo_t* cr = a.cr;
  // Two stops at 0.7 make a hard edge between wall and floor.
  linear(cr, 0, 0, 0, h, {{0, hex(0x605848)}, {0.7, hex(0x807060)}, {0.7, hex(0x705030)}, {1, hex(0x503820)}});
  cairo_paint(cr);
  // A night window, a clock past midnight.
  cairo_rectangle(cr, w * 0.08, h * 0.12, w * 0.22, h * 0.32);
  body(a, hex(0x182048), h * 0.12, h * 0.44, kInk);
  dot(cr, hex(0xfff0b0), w * 0.14, h * 0.22, 6);
  // A dark dot over the light one leaves a crescent moon.
  dot(cr, hex(0x182048), w * 0.155, h * 0.205, 5);
  strokeLine(cr, a.edge, kInk, {{w * 0.19, h * 0.12}, {w * 0.19, h * 0.44}});
  pictogram(cr, "clock", w * 0.45, h * 0.2, 22, hex(0xf0f0f0), a.edge);
  // The desk with the wings he made, a lamp and piles of papers.
  cairo_rectangle(cr, w * 0.52, h * 0.5, w * 0.4, h * 0.06);
  body(a, kWood, h * 0.5, h * 0.56, kInk);
  for (double x : {0.54, 0.88}) {
    cairo_rectangle(cr, w * x, h * 0.56, w * 0.03, h * 0.2);
    body(a, dark(kWood, 0.2), h * 0.56, h * 0.76, kInk);
  }
  hero(a, w * 0.64, h * 0.42, 30);
  for (int i = 0; i < 4; ++i) {
    cairo_rectangle(cr, w * 0.78 - i, h * 0.5 - 4 - i * 4, 22, 4);
    body(a, hex(0xf8f4e8), h * 0.5 - 4 - i * 4, h * 0.5 - i * 4, kInk * 0.6);
  }
  polygonPath(cr, {{w * 0.86, h * 0.28}, {w * 0.92, h * 0.28}, {w * 0.95, h * 0.36}, {w * 0.83, h * 0.36}});
  body(a, hex(0x40a060), h * 0.28, h * 0.36, kInk);
  // A translucent cone of light from the lamp down to the desk.
  cairo_new_path(cr);
  cairo_move_to(cr, w * 0.84, h * 0.36);
  cairo_line_to(cr, w * 0.78, h * 0.5);
  cairo_line_to(cr, w * 1.0, h * 0.5);
  cairo_line_to(cr, w * 0.94, h * 0.36);
  cairo_close_path(cr);
  set(cr, hex(0xfff0a0, 0.35));
  cairo_fill(cr);
  // The scientist on the floor in his white coat, his chair fallen.
  const double fy = h * 0.82;
  roundRectPath(cr, w * 0.18, fy - 9, w * 0.26, 14, 6);
  body(a, hex(0xf4f4f0), fy - 9, fy + 5, kInk);
  strokeLine(cr, hex(0x303040), 4, {{w * 0.44, fy}, {w * 0.55, fy + 4}});
  strokeLine(cr, hex(0x303040), 4, {{w * 0.44, fy - 3}, {w * 0.54, fy - 6}});
  ball(a, w * 0.15, fy - 3, 8, 8, kSkin, kInk);
  // Two small crosses for closed eyes.
  for (double dx : {-3.0, 1.0}) {
    strokeLine(cr, a.edge, 1, {{w * 0.15 + dx - 1.2, fy - 6}, {w * 0.15 + dx + 1.2, fy - 3.6}});
    strokeLine(cr, a.edge, 1, {{w * 0.15 + dx + 1.2, fy - 6}, {w * 0.15 + dx - 1.2, fy - 3.6}});
  }
  strokeLine(cr, dark(kWood, 0.2), 3, {{w * 0.6, fy + 6}, {w * 0.72, fy - 6}, {w * 0.74, fy - 20}});
  strokeLine(cr, dark(kWood, 0.2), 3, {{w * 0.66, fy + 6}, {w * 0.76, fy - 2}});
}

// 7: the note hidden at the end of the scroll, which the camera zooms into:
// the Remote Wings and the remote that drives them, a finger on each half.
void note(Art& a) {
  const double w = a.w, h = a.h;
  cairo_t* cr = a.cr;
  linear(cr, 0, 0, 0, h, {{0, hex(0xf4e4bc)}, {1, hex(0xe0c890)}});
  cairo_paint(cr);
  hero(a, w * 0.5, h * 0.26, 56);
  for (double dx : {-1.0, 1.0})
    strokeLine(cr, faded(a.edge, 0.6), 1, {{w * (0.5 + dx * 0.12), h * 0.45}, {w * (0.5 + dx * 0.2), h * 0.5}});
  roundRectPath(cr, w * 0.28, h * 0.55, w * 0.44, h * 0.3, 8);
  body(a, hex(0x707880), h * 0.55, h * 0.85, kInk);
  strokeLine(cr, a.edge, 2, {{w * 0.66, h * 0.55}, {w * 0.7, h * 0.44}});
  dot(cr, hex(0xe04030), w * 0.7, h * 0.44, 3);
  ball(a, w * 0.38, h * 0.7, 11, 11, hex(0x4080e0), kInk);
  ball(a, w * 0.62, h * 0.7, 11, 11, hex(0xe04030), kInk);
  dot(cr, hex(0x80ff80), w * 0.5, h * 0.62, 2.5);
}

}  // namespace trailer

// One for each caption, in the scroll's order; the manifest's range must
// name exactly these (drawingRangeProblems).
void (*const kTrailerScenes[])(Art&) = {trailer::attack, trailer::thrown,      trailer::tasted,   trailer::threat,
                                        trailer::plan,   trailer::preparation, trailer::collapse, trailer::note};

// An index outside the scene list draws no scene, only the frame.
void trailerPicture(Art& a) {
  if (a.index >= 0 && static_cast<size_t>(a.index) < std::size(kTrailerScenes)) kTrailerScenes[a.index](a);
  trailer::frame(a);
}

// A board or bar: a rounded panel of parchment with a border and corner studs.
void panel(Art& a) {
  cairo_t* cr = a.cr;
  // The corner radius is 18% of the smallest of width, height and 60 points, so long bars keep
  // modest corners.
  const double w = a.w, h = a.h, p = a.line / 2 + 0.5, r = std::min({w, h, 60.0}) * 0.18;
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p, r);
  linear(cr, 0, 0, 0, h, {{0, light(a.fill, 0.2)}, {1, dark(a.fill, 0.08)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  const double in = std::max(3.0, a.line * 2);
  // The inner border is drawn only if there is room for three insets across each way.
  if (w > 3 * in && h > 3 * in) {
    roundRectPath(cr, in, in, w - 2 * in, h - 2 * in, std::max(1.0, r - in / 2));
    set(cr, faded(dark(a.fill, 0.25), 0.7));
    cairo_set_line_width(cr, 1);
    // Dashing is switched off for this stroke.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
  }
  if (a.variant == "coin") {
    const double cr0 = h * 0.32;
    ball(a, h * 0.5, h / 2, cr0, cr0, hex(0xffd700), 0.8);
  } else if (a.variant == "plate") {
    // A name plate: the game writes the name over its middle, so only its
    // ends carry an ornament, a studded diamond with a tail towards the middle.
    const double hw = h * 0.16, hh = h * 0.2, y = h / 2;
    // One ornament at each end, its tail reaching 35% of the height towards the middle.
    for (int side = 0; side < 2; ++side) {
      const double x = side ? w - in - hw - 3 : in + hw + 3, inward = side ? -1 : 1;
      strokeLine(cr, faded(a.accent, 0.8), 1.2, {{x + inward * hw, y}, {x + inward * (hw + h * 0.35), y}});
      shapePath(cr, "diamond", x, y, hw, hh, 0);
      set(cr, a.accent);
      cairo_fill_preserve(cr);
      set(cr, a.edge);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      dot(cr, a.edge, x, y, 1.2);
    }
  } else if (h > 40 && w > 40) {
    for (Pt c : {Pt{in + 2, in + 2}, Pt{w - in - 2, in + 2}, Pt{in + 2, h - in - 2}, Pt{w - in - 2, h - in - 2}})
      dot(cr, a.edge, c.x, c.y, 1.5);
  }
}

// A scroll's wooden rod with knobs at both ends.
void rod(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h;
  // The shaft runs from half a width below the top to half a width above the bottom, where the
  // knob centres sit.
  cairo_rectangle(cr, w * 0.25, w * 0.5, w * 0.5, h - w);
  linear(cr, w * 0.25, 0, w * 0.75, 0, {{0, dark(a.fill, 0.3)}, {0.4, light(a.fill, 0.3)}, {1, dark(a.fill, 0.4)}});
  cairo_fill(cr);
  for (double y : {w / 2, h - w / 2}) ball(a, w / 2, y, w / 2 - a.line, w / 2 - a.line, a.fill);
}

// A fortune cookie, its cover or its roll of paper.
void cookie(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, cx = w / 2, cy = h / 2, rx = w / 2 - a.line, ry = h / 2 - a.line;
  cairo_new_path(cr);
  // A domed top from left to right, then two curves meeting at the bottom centre to form the fold.
  cairo_move_to(cr, cx - rx, cy + ry * 0.3);
  cairo_curve_to(cr, cx - rx, cy - ry * 1.2, cx + rx, cy - ry * 1.2, cx + rx, cy + ry * 0.3);
  cairo_curve_to(cr, cx + rx * 0.5, cy + ry * 0.1, cx + rx * 0.2, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - rx * 0.2, cy + ry, cx - rx * 0.5, cy + ry * 0.1, cx - rx, cy + ry * 0.3);
  cairo_close_path(cr);
  radial(cr, cx - rx * 0.3, cy - ry * 0.4, 0, cx, cy, std::max(rx, ry),
         {{0, light(a.fill, 0.45)}, {0.6, a.fill}, {1, dark(a.fill, 0.35)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // A crease down the middle.
  strokeLine(cr, faded(dark(a.fill, 0.4), 0.8), a.line, {{cx, cy - ry * 0.5}, {cx, cy + ry * 0.9}});
}

void paperRoll(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p, w * 0.3);
  linear(cr, p, 0, w - p, 0, {{0, dark(a.fill, 0.2)}, {0.4, RGBA{1, 1, 1, 1}}, {1, dark(a.fill, 0.3)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // The roll's open end at the top.
  ellipsePath(cr, w / 2, p + w * 0.2, w / 2 - p, w * 0.18);
  set(cr, dark(a.fill, 0.15));
  cairo_fill(cr);
}

// A padlock body, or a loop of chain around it.
void padlock(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  cairo_new_path(cr);
  // The shackle: a thick upper half circle stroked before the body, which covers its ends.
  cairo_arc(cr, w / 2, h * 0.4, w * 0.28, kPi, 2 * kPi);
  set(cr, a.edge);
  cairo_set_line_width(cr, w * 0.14);
  cairo_stroke(cr);
  roundRectPath(cr, p, h * 0.4, w - 2 * p, h * 0.6 - p, 2);
  body(a, a.fill, h * 0.4, h);
  // The keyhole: a dot and a slot below it, both in the edge colour that dot leaves as the source.
  dot(cr, a.edge, w / 2, h * 0.65, w * 0.1);
  cairo_rectangle(cr, w / 2 - w * 0.04, h * 0.65, w * 0.08, h * 0.18);
  cairo_fill(cr);
}

void chain(Art& a) {
  cairo_t* cr = a.cr;
  // Links sit on an ellipse inset by the look's margin plus 3.
  const double cx = a.w / 2, cy = a.h / 2, rx = a.w / 2 - a.look.margin - 3, ry = a.h / 2 - a.look.margin - 3;
  for (int i = 0; i < 12; ++i) {
    const double an = i * kPi / 6;
    cairo_save(cr);
    cairo_translate(cr, cx + std::cos(an) * rx, cy + std::sin(an) * ry);
    // Every other link turns a further quarter, so they read as interlocking.
    cairo_rotate(cr, an + (i % 2 ? kPi / 2 : 0));
    ellipsePath(cr, 0, 0, 4.5, 2.6);
    set(cr, a.edge);
    cairo_set_line_width(cr, 2.4);
    // Edge at 2.4 and then fill at 1.2 on top: an outlined ring with a hollow middle.
    cairo_stroke_preserve(cr);
    set(cr, a.fill);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

// Rays of light around the centre.
void rays(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, r = std::min(cx, cy);
  cairo_new_path(cr);
  for (int i = 0; i < 12; ++i) {
    const double an = i * kPi / 6;
    cairo_move_to(cr, cx, cy);
    // Twelve wedges from the centre, each 0.22 radians wide.
    cairo_arc(cr, cx, cy, r, an - 0.11, an + 0.11);
    cairo_close_path(cr);
  }
  radial(cr, cx, cy, 0, cx, cy, r, {{0, a.fill}, {0.7, faded(a.fill, 0.35)}, {1, faded(a.fill, 0)}});
  cairo_fill(cr);
}

// A pointing hand; pressed, rings spread from the fingertip.
void hand(Art& a) {
  cairo_t* cr = a.cr;
  // tap presses the hand down by 8% of the height and adds rings at the fingertip.
  const double w = a.w, h = a.h, press = a.variant == "tap" ? h * 0.08 : 0;
  if (press > 0)
    for (double rr : {0.22, 0.35}) {
      cairo_new_path(cr);
      cairo_arc(cr, w * 0.42, h * 0.12, w * rr, 0, 2 * kPi);
      set(cr, faded(a.edge, 0.6));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  cairo_new_path(cr);
  roundRectPath(cr, w * 0.32, h * 0.05 + press, w * 0.2, h * 0.5, w * 0.1);
  roundRectPath(cr, w * 0.2, h * 0.42 + press, w * 0.65, h * 0.5 - press - a.line, w * 0.18);
  set(cr, a.fill);
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // The finger is filled again over the outline, hiding the line where finger and palm overlap.
  roundRectPath(cr, w * 0.32, h * 0.05 + press, w * 0.2, h * 0.5, w * 0.1);
  set(cr, a.fill);
  cairo_fill(cr);
  for (double x : {0.55, 0.7})
    strokeLine(cr, faded(a.edge, 0.7), 0.8, {{w * x, h * 0.5 + press}, {w * x, h * 0.62 + press}});
}

// A phone seen from the front: the tutorial's device.
void device(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p, 6);
  body(a, a.fill, 0, h);
  roundRectPath(cr, w * 0.14, h * 0.14, w * 0.72, h * 0.72, 2);
  linear(cr, 0, h * 0.14, 0, h * 0.86, {{0, hex(0x4a80c0)}, {1, hex(0x203050)}});
  cairo_fill(cr);
  dot(cr, a.edge, w * 0.07, h / 2, std::min(w, h) * 0.04);
}

// Signal bars: as many lit as the index says.
void signal(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, bw = w / 5;
  for (int i = 0; i < 3; ++i) {
    const double bh = h * (0.35 + 0.3 * i) - a.line;
    roundRectPath(cr, bw * (0.6 + 1.4 * i), h - a.line / 2 - bh, bw, bh, 1);
    // Bar i is lit when i <= index: index 0 lights one bar, 2 or more lights all three.
    body(a, i < a.index + 1 ? a.fill : hex(0x808080, 0.7), h - bh, h, a.line * 0.6);
  }
}

// A snowflake.
void flake(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, r = std::min(cx, cy) - a.line;
  // Every arm gets the thick edge stroke first and the thin fill stroke after, so no arm's outline
  // crosses another arm's fill.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 6; ++i) {
      const double an = i * kPi / 3, c = std::cos(an), s = std::sin(an);
      const RGBA col = pass == 0 ? a.edge : a.fill;
      const double lw = pass == 0 ? r * 0.28 : r * 0.14;
      strokeLine(cr, col, lw, {{cx, cy}, {cx + c * r, cy + s * r}});
      for (double side : {-0.5, 0.5}) {
        // Two side branches at 55% of each arm, 0.8 radians either side of it.
        const double bx = cx + c * r * 0.55, by = cy + s * r * 0.55;
        strokeLine(cr, col, lw,
                   {{bx, by}, {bx + std::cos(an + side * 1.6) * r * 0.3, by + std::sin(an + side * 1.6) * r * 0.3}});
      }
    }
}

// A block of ice (or its cap): translucent with bright edges.
void iceBlock(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line / 2;
  roundRectPath(cr, p, p, w - 2 * p, h - 2 * p, std::min(w, h) * 0.2);
  linear(cr, 0, 0, w, h, {{0, light(a.fill, 0.5)}, {0.5, a.fill}, {1, dark(a.fill, 0.15)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
  // The diagonal glint is left out of blocks 10 points high or less.
  if (h > 10) strokeLine(cr, RGBA{1, 1, 1, 0.8}, 1.5, {{w * 0.2, h * 0.7}, {w * 0.45, h * 0.25}});
  strokeLine(cr, RGBA{1, 1, 1, 0.6}, 1, {{w * 0.2, p + 1.5}, {w * 0.8, p + 1.5}});
}

// A tall ice formation: stacked crystals.
void iceColumn(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  std::vector<Pt> c = {{w * 0.2, h - p},     {p, h * 0.6},      {w * 0.25, h * 0.2}, {w * 0.5, p},
                       {w * 0.75, h * 0.25}, {w - p, h * 0.55}, {w * 0.8, h - p}};
  polygonPath(cr, c);
  linear(cr, 0, 0, w, 0, {{0, light(a.fill, 0.5)}, {0.45, a.fill}, {1, dark(a.fill, 0.3)}});
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  strokeLine(cr, RGBA{1, 1, 1, 0.7}, 1.5, {{w * 0.5, p + 2}, {w * 0.45, h * 0.6}, {w * 0.2, h - p - 2}});
  strokeLine(cr, faded(a.edge, 0.6), 1, {{w * 0.25, h * 0.2}, {w * 0.55, h * 0.45}, {w - p, h * 0.55}});
}

// The ground strip under the trailer: soil with grass (or stones).
void ground(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h;
  cairo_rectangle(cr, 0, h * 0.25, w, h * 0.75);
  linear(cr, 0, h * 0.25, 0, h, {{0, a.fill}, {1, dark(a.fill, 0.4)}});
  cairo_fill(cr);
  Rng r = a.rng(15 + static_cast<uint32_t>(a.index));
  for (int i = 0; i < 10; ++i) {
    ellipsePath(cr, r.range(0, w), r.range(h * 0.4, h * 0.95), r.range(2, 4), r.range(1.2, 2.4));
    set(cr, faded(light(a.fill, 0.3), 0.7));
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  cairo_move_to(cr, 0, h * 0.35);
  // Grass: 17 points alternating between tips 5% to 15% down and roots at 30%, closed along 40% of
  // the height.
  for (int i = 0; i <= 16; ++i) cairo_line_to(cr, w * i / 16, i % 2 ? h * 0.05 + r.range(0, h * 0.1) : h * 0.3);
  cairo_line_to(cr, w, h * 0.4);
  cairo_line_to(cr, 0, h * 0.4);
  cairo_close_path(cr);
  set(cr, a.accent);
  cairo_fill(cr);
}

// The dragon's body parts: scaly, shaded, with lighter belly plates.
void scales(Art& a) {
  cairo_t* cr = a.cr;
  const double w = a.w, h = a.h, p = a.line;
  // Shape and angle come from the look, so one drawing serves several body parts.
  shapePath(cr, a.look.shape, w / 2, h / 2, w / 2 - p, h / 2 - p, a.look.angle);
  body(a, a.fill, 0, h);
  cairo_save(cr);
  // The shape again for the clip, since body cleared the path.
  shapePath(cr, a.look.shape, w / 2, h / 2, w / 2 - p, h / 2 - p, a.look.angle);
  cairo_clip(cr);
  // Rows 8 apart; fmod(y, 16) / 2 moves the first scale by 4 from one row to the next, staggering
  // rows by half a scale.
  for (double y = h * 0.15; y < h; y += 8)
    for (double x = std::fmod(y, 16) / 2; x < w; x += 8) {
      cairo_new_path(cr);
      cairo_arc(cr, x, y, 3.5, 0, kPi);
      set(cr, faded(dark(a.fill, 0.35), 0.5));
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
    }
  if (a.variant == "belly") {
    ellipsePath(cr, w / 2, h * 0.62, w * 0.25, h * 0.32);
    set(cr, a.accent);
    cairo_fill(cr);
    for (double y = h * 0.4; y < h * 0.92; y += h * 0.08)
      strokeLine(cr, dark(a.accent, 0.3), 0.8, {{w * 0.3, y}, {w * 0.7, y}});
  } else if (a.variant == "face") {
    for (double s : {-1.0, 1.0}) dot(cr, dark(a.fill, 0.6), w / 2 + s * w * 0.08, h * 0.75, w * 0.03);
    for (double s : {-1.0, 1.0}) {
      std::vector<Pt> horn = {
          {w / 2 + s * w * 0.25, h * 0.15}, {w / 2 + s * w * 0.45, p}, {w / 2 + s * w * 0.35, h * 0.3}};
      polygonPath(cr, horn);
      set(cr, a.accent);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

// A wide beam of energy, its core flickering along the sequence.
void beam(Art& a) {
  cairo_t* cr = a.cr;
  // The beam widens over the sequence: with 4 pictures grow is 0.625, 0.75, 0.875 and 1. The raw
  // index is used.
  const double w = a.w, h = a.h, grow = a.count > 1 ? 0.5 + 0.5 * (a.index + 1) / a.count : 1;
  const double hh = (h / 2 - a.line) * grow;
  polygonPath(cr, {{a.line, h / 2 - hh * 0.3},
                   {w * 0.6, h / 2 - hh},
                   {w - a.line, h / 2},
                   {w * 0.6, h / 2 + hh},
                   {a.line, h / 2 + hh * 0.3}});
  linear(cr, 0, h / 2 - hh, 0, h / 2 + hh,
         {{0, faded(a.fill, 0.3)}, {0.5, light(a.fill, 0.7)}, {1, faded(a.fill, 0.3)}});
  cairo_fill_preserve(cr);
  set(cr, faded(a.edge, 0.8));
  cairo_set_line_width(cr, a.line);
  cairo_stroke(cr);
}

// A clock face whose hand goes round along the sequence.
void clockFace(Art& a) {
  cairo_t* cr = a.cr;
  const double cx = a.w / 2, cy = a.h / 2, r = std::min(cx, cy) - a.line;
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  set(cr, faded(a.fill, 0.35));
  cairo_fill_preserve(cr);
  set(cr, a.edge);
  cairo_set_line_width(cr, a.line * 1.5);
  cairo_stroke(cr);
  for (int i = 0; i < 12; ++i) {
    const double an = i * kPi / 6;
    strokeLine(cr, a.edge, 1,
               {{cx + std::cos(an) * r * 0.8, cy + std::sin(an) * r * 0.8},
                {cx + std::cos(an) * r * 0.92, cy + std::sin(an) * r * 0.92}});
  }
  // The hand starts at twelve; loop never reaches 1, so the last picture does not repeat the first
  // position.
  const double an = -kPi / 2 + 2 * kPi * a.loop;
  strokeLine(cr, a.accent, 2.5, {{cx, cy}, {cx + std::cos(an) * r * 0.75, cy + std::sin(an) * r * 0.75}});
  dot(cr, a.accent, cx, cy, 2.5);
}

// The antenna on the hero's head: a stalk with a bulb.
void antenna(Art& a) {
  cairo_t* cr = a.cr;
  // The stalk runs from the bottom up to the bulb's centre, half a width below the top.
  strokeLine(cr, a.edge, a.w * 0.2, {{a.w / 2, a.h}, {a.w / 2, a.w / 2}});
  ball(a, a.w / 2, a.w / 2, a.w / 2 - a.line, a.w / 2 - a.line, a.fill);
}

// Built once, on the first call. Keys are the part of look.draw before the colon; a kind missing
// here falls through to the plain shapes in paint.
const std::map<std::string, std::function<void(Art&)>>& drawings() {
  static const std::map<std::string, std::function<void(Art&)>> table = {
      {"cave", cave},         {"cliff", cliff},       {"pillar", pillar},
      {"chunk", chunk},       {"cloud", cloud},       {"puffs", puffs},
      {"coin", coin},         {"sparkle", sparkle},   {"egg", egg},
      {"wing", wing},         {"batwing", batWing},   {"clearwing", clearWing},
      {"face", face},         {"creature", creature}, {"statue", statue},
      {"gear", gearArt},      {"screen", screen},     {"hammer", hammer},
      {"flame", flame},       {"skewer", skewer},     {"tree", tree},
      {"knot", knot},         {"icon", icon},         {"button", button},
      {"badge", badge},       {"bead", bead},         {"ingredient", ingredient},
      {"treasure", treasure}, {"scene", scene},       {"panel", panel},
      {"trailer", trailerPicture},
      {"rod", rod},           {"cookie", cookie},     {"paperroll", paperRoll},
      {"padlock", padlock},   {"chain", chain},       {"rays", rays},
      {"hand", hand},         {"device", device},     {"signal", signal},
      {"flake", flake},       {"iceblock", iceBlock}, {"icecolumn", iceColumn},
      {"ground", ground},     {"scales", scales},     {"beam", beam},
      {"clock", clockFace},   {"antenna", antenna},
  };
  return table;
}

// Splits at the first colon: "cave:ice" gives ("cave", "ice"), "a:b:c" gives ("a", "b:c"), and a
// string without a colon gives itself and an empty variant.
std::pair<std::string, std::string> splitDrawing(const std::string& draw) {
  const size_t colon = draw.find(':');
  if (colon == std::string::npos) return {draw, ""};
  return {draw.substr(0, colon), draw.substr(colon + 1)};
}

// Blends text in the game's font into the premultiplied ARGB surface,
// laid out as captions are.
void drawText(cairo_surface_t* surface, const std::string& text, const Color& color, float scale) {
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  // The mask holds one coverage byte per pixel, row by row; an empty mask means there is no text
  // to draw.
  const CaptionMask mask = layOutCaption(text, width, height, scale);
  if (mask.coverage.empty()) return;
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Flush before touching the pixels directly; cairo_surface_mark_dirty at the end tells cairo
  // they changed.
  cairo_surface_flush(surface);
  const float ca = color.a / 255.0f;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The coverage times the text colour's alpha is the blend weight.
      const float a = static_cast<float>(mask.coverage[static_cast<size_t>(y) * width + x]) / 255.0f * ca;
      if (a <= 0) continue;
      // ARGB32 pixels are native 32-bit words with alpha in the top byte, so the shifts work on
      // either byte order.
      auto* px = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride) + x;
      const uint32_t v = *px;
      auto over = [&](int shift, float src) {
        const float dst = static_cast<float>((v >> shift) & 255);
        // Premultiplied over: each channel becomes src * 255 * a + dst * (1 - a). Alpha takes src
        // = 1, so a clear pixel under half coverage gets alpha 128.
        return static_cast<uint32_t>(std::lround(src * 255 * a + dst * (1 - a))) << shift;
      };
      *px = over(24, 1) | over(16, color.r / 255.0f) | over(8, color.g / 255.0f) | over(0, color.b / 255.0f);
    }
  cairo_surface_mark_dirty(surface);
}

}  // namespace

bool knownDrawing(const std::string& draw) { return drawings().count(splitDrawing(draw).first) > 0; }

// Only the trailer has a fixed number of pictures, one per scene; other drawings report 0, meaning
// any range.
int drawingPictureCount(const std::string& draw) {
  return splitDrawing(draw).first == "trailer" ? static_cast<int>(std::size(kTrailerScenes)) : 0;
}

std::vector<std::string> drawingRangeProblems(const Manifest& manifest) {
  std::vector<std::string> problems;
  auto check = [&](const Picture& p) {
    const int count = drawingPictureCount(p.look.draw);
    // Accepted when the drawing has no fixed count or the range is exactly 0 to count - 1.
    if (count == 0 || (p.first == 0 && p.last == count - 1)) return;
    // A picture named intro using the trailer with first 0 and last 6 gives "intro: the trailer
    // drawing has pictures 0 to 7, not 0 to 6".
    problems.push_back(p.name + ": the " + splitDrawing(p.look.draw).first + " drawing has pictures 0 to " +
                       std::to_string(count - 1) + ", not " + std::to_string(p.first) + " to " +
                       std::to_string(p.last));
  };
  // Both sheet frames and standalone images are checked.
  for (const Sheet& sheet : manifest.sheets)
    for (const Picture& p : sheet.frames) check(p);
  for (const Picture& p : manifest.images) check(p);
  return problems;
}

Pixels paint(const Picture& picture, int index, int scale) {
  const float s = static_cast<float>(scale);
  // Pixel size is the size in points times the scale, rounded: 10.5 points at scale 2 gives 21
  // pixels.
  const int width = static_cast<int>(std::lround(picture.width * s)),
            height = static_cast<int>(std::lround(picture.height * s));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Drawings work in points; the context's scale turns them into pixels.
  cairo_scale(cr, s, s);
  // Round caps become the default for every stroke that does not set its own.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  const Look& look = picture.look;
  // moving needs a sequence of more than one picture; otherwise t and loop stay 0.
  const bool moving = picture.sequence && picture.last > picture.first;
  // t reaches 1 at the last picture while loop stops one step short: first 0, last 3 gives t = 0,
  // 1/3, 2/3, 1 and loop = 0, 0.25, 0.5, 0.75, so a repeating sequence does not show its first
  // pose twice.
  const double t = moving ? static_cast<double>(index - picture.first) / (picture.last - picture.first) : 0.0;
  const auto [kind, variant] = splitDrawing(look.draw);
  // index is the raw picture index and count the number of pictures; outside a sequence they fall
  // back to 0 and 1.
  Art art{cr,
          picture.width,
          picture.height,
          look,
          rgb(look.fill),
          rgb(look.outline),
          rgb(look.accent),
          look.outlineWidth,
          t,
          moving ? static_cast<double>(index - picture.first) / (picture.last - picture.first + 1) : 0.0,
          picture.sequence ? index : 0,
          picture.sequence ? picture.last - picture.first + 1 : 1,
          variant,
          hashText(picture.name)};
  const auto& table = drawings();
  if (auto it = table.find(kind); it != table.end()) {
    it->second(art);
  } else if (picture.vary == "crumble") {
    crumble(art, look.margin);
  } else {
    double margin = look.margin, angle = look.angle, fade = 1;
    RGBA fill = art.fill;
    if (moving) {
      // A star looks the same after a fifth of a turn, a diamond after a half.
      const double period = look.shape == "star"       ? 72
                            : look.shape == "diamond"  ? 180
                            : look.shape == "triangle" ? 120
                                                       : 360;
      // The turn covers one symmetry period over the sequence so it loops without a jump: a star
      // over 5 pictures turns 0, 14.4, 28.8, 43.2 and 57.6 degrees.
      if (picture.vary == "turn") angle += period * art.loop;
      // grow starts the shape smaller by adding 35% of the smaller side to the margin, an amount
      // that falls to nothing at t = 1.
      if (picture.vary == "grow") margin += (1 - t) * std::min(picture.width, picture.height) * 0.35;
      if (picture.vary == "fade") fade = 1 - 0.8 * t;
      if (picture.vary == "shade") fill = dark(fill, 0.5 * t);
    }
    // Grouped so the fade applies to fill, shine and outline together.
    cairo_push_group(cr);
    plainShape(art, look.shape, margin, angle, fill);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, fade);
  }
  // The context is destroyed and the surface flushed before its pixels are read.
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  std::string text = look.text;
  // Only the first %d is replaced, by the raw picture index.
  if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(index));
  // The text is laid out at the same scale as the picture.
  drawText(surface, text, look.textColor, s);

  Pixels out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = row[x];
      // Cairo stores premultiplied colour, so each channel is divided back by alpha with rounding
      // and capped at 255: a = 128, c = 64 gives (16320 + 64) / 128 = 128. Fully clear pixels
      // become zero.
      const uint32_t a = v >> 24;
      uint8_t* o = &out.rgba[(static_cast<size_t>(y) * width + x) * 4];
      for (int k = 0; k < 3; ++k) {
        // k = 0, 1, 2 reads bits 16, 8 and 0, red, green and blue, into RGBA order.
        const uint32_t c = (v >> (16 - 8 * k)) & 255;
        o[k] = a ? static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0;
      }
      o[3] = static_cast<uint8_t>(a);
    }
  }
  // The surface is freed after the copy; out owns its own bytes.
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace cb::resources
