// Small value types shared by the engine's drawing code: colours, blend
// factors and the interleaved vertex layouts.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace cb {

// Plain GL value types whose layouts the renderer relies on. These are byte and float colours with
// conversions and named constants, a blend function pair, and interleaved vertex structs. The
// vertex structs nest the colour and coordinate types; static asserts pin their sizes so that
// arrays of them can be handed to GL as tightly packed buffers. A quad groups four such vertices
// in a fixed corner order.
struct _ccColor3B {
  GLubyte r = 0, g = 0, b = 0;
  // Equality compares every channel; there is no tolerance.
  bool operator==(const _ccColor3B& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const _ccColor3B& o) const { return !(*this == o); }
};
using ccColor3B = _ccColor3B;

struct _ccColor4B {
  // Channels run 0 to 255; alpha is not premultiplied by these types themselves.
  GLubyte r = 0, g = 0, b = 0, a = 0;
  bool operator==(const _ccColor4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const _ccColor4B& o) const { return !(*this == o); }
};
using ccColor4B = _ccColor4B;

struct _ccColor4F {
  GLfloat r = 0, g = 0, b = 0, a = 0;
  bool operator==(const _ccColor4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const _ccColor4F& o) const { return !(*this == o); }
};
using ccColor4F = _ccColor4F;

inline ccColor3B ccc3(GLubyte r, GLubyte g, GLubyte b) { return {r, g, b}; }
inline ccColor4B ccc4(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { return {r, g, b, a}; }
inline ccColor4F ccc4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { return {r, g, b, a}; }
// Each byte channel is divided by 255 and alpha is set to 1. For example, 127 becomes about 0.498.
inline ccColor4F ccc4FFromccc3B(ccColor3B c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, 1.f}; }
inline ccColor4F ccc4FFromccc4B(ccColor4B c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

inline constexpr ccColor3B ccWHITE{255, 255, 255};
inline constexpr ccColor3B ccYELLOW{255, 255, 0};
inline constexpr ccColor3B ccBLUE{0, 0, 255};
inline constexpr ccColor3B ccGREEN{0, 255, 0};
inline constexpr ccColor3B ccRED{255, 0, 0};
inline constexpr ccColor3B ccMAGENTA{255, 0, 255};
inline constexpr ccColor3B ccBLACK{0, 0, 0};
inline constexpr ccColor3B ccORANGE{255, 127, 0};
inline constexpr ccColor3B ccGRAY{166, 166, 166};

struct _ccBlendFunc {
  // GL_ONE with GL_ONE_MINUS_SRC_ALPHA is the blend for colours with premultiplied alpha.
  GLenum src = GL_ONE;
  GLenum dst = GL_ONE_MINUS_SRC_ALPHA;
  bool operator==(const _ccBlendFunc& o) const { return src == o.src && dst == o.dst; }
  bool operator!=(const _ccBlendFunc& o) const { return !(*this == o); }
};
using ccBlendFunc = _ccBlendFunc;

struct _ccVertex2F {
  GLfloat x = 0, y = 0;
};
using ccVertex2F = _ccVertex2F;

struct _ccVertex3F {
  GLfloat x = 0, y = 0, z = 0;
};
using ccVertex3F = _ccVertex3F;

struct _ccTex2F {
  GLfloat u = 0, v = 0;
};
using ccTex2F = _ccTex2F;

// Position, colour, texture coordinates: primitives, particles and grids.
struct _ccV2F_C4B_T2F {
  // The member order fixes the byte offsets: position at 0, colour at 8 and texture coordinates at
  // 12.
  ccVertex2F vertices;
  ccColor4B colors;
  ccTex2F texCoords;
};
using ccV2F_C4B_T2F = _ccV2F_C4B_T2F;
// The size is 8 + 4 + 8 bytes with no padding, so the stride matches the offsets above.
static_assert(sizeof(ccV2F_C4B_T2F) == 20, "interleaved vertex layout");

struct _ccV3F_C4B_T2F {
  // Offsets are position 0, colour 12 and texture coordinates 16.
  ccVertex3F vertices;
  ccColor4B colors;
  ccTex2F texCoords;
};
using ccV3F_C4B_T2F = _ccV3F_C4B_T2F;
// The size is 12 + 4 + 8 bytes with no padding.
static_assert(sizeof(ccV3F_C4B_T2F) == 24, "interleaved vertex layout");

// Corners in the order top-left, bottom-left, top-right, bottom-right.
struct _ccV3F_C4B_T2F_Quad {
  ccV3F_C4B_T2F tl;
  ccV3F_C4B_T2F bl;
  ccV3F_C4B_T2F tr;
  ccV3F_C4B_T2F br;
};
using ccV3F_C4B_T2F_Quad = _ccV3F_C4B_T2F_Quad;

}  // namespace cb
