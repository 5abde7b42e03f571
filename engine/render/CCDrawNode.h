// A node that collects antialiased dots, thick segments and filled polygons
// as triangles in one vertex buffer and draws them all with one call.
#pragma once

#include <vector>

#include "engine/scene/CCNode.h"
#include "engine/scene/CCProtocols.h"
#include "engine/base/ccTypes.h"

namespace cb {

class CCDrawNode : public CCNode, public CCBlendProtocol {
  CB_OBJECT(CCDrawNode)
 public:
  static CCDrawNode* node();
  ~CCDrawNode() override;

  bool init() override;
  void ensureCapacity(unsigned count);
  void drawDot(const CGPoint& pos, float radius, const ccColor4F& color);
  void drawSegment(const CGPoint& from, const CGPoint& to, float radius, const ccColor4F& color);
  // Fewer than two vertices draw nothing (and are refused).
  bool drawPolyWithVerts(const CGPoint* verts, unsigned count, const ccColor4F& fillColor, float borderWidth,
                         const ccColor4F& borderColor);
  void clear();
  void draw() override;
  void render();

  ccBlendFunc blendFunc() const override { return blendFunc_; }
  void setBlendFunc(const ccBlendFunc& f) override { blendFunc_ = f; }

  unsigned bufferCapacity() const { return bufferCapacity_; }
  int bufferCount() const { return bufferCount_; }
  const ccV2F_C4B_T2F* buffer() const { return buffer_.data(); }

 private:
  void append(const ccV2F_C4B_T2F& v) { buffer_[static_cast<size_t>(bufferCount_++)] = v; }

  GLuint vao_ = 0;
  GLuint vbo_ = 0;
  unsigned bufferCapacity_ = 0;
  int bufferCount_ = 0;
  std::vector<ccV2F_C4B_T2F> buffer_;
  ccBlendFunc blendFunc_;
  bool dirty_ = false;
};

}  // namespace cb
