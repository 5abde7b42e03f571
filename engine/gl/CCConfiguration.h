// What the GL implementation can do, probed from GL once a context is
// current: asked earlier, it answers with nothing supported and probes again
// at the next question.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/gl/GL.h"

namespace cb {

class CCConfiguration : public Object {
  CB_OBJECT(CCConfiguration)
 public:
  static CCConfiguration* sharedConfiguration();

  bool init() override;
  // Whole-word match in the space-separated extension list.
  bool checkForGLExtension(const std::string& name) const;

  GLint maxTextureSize() const { return probed().maxTextureSize_; }
  GLint maxTextureUnits() const { return probed().maxTextureUnits_; }
  bool supportsPVRTC() const { return probed().supportsPVRTC_; }
  bool supportsNPOT() const { return probed().supportsNPOT_; }
  bool supportsBGRA8888() const { return probed().supportsBGRA8888_; }
  bool supportsDiscardFramebuffer() const { return probed().supportsDiscardFramebuffer_; }
  bool supportsShareableVAO() const { return probed().supportsShareableVAO_; }
  unsigned OSVersion() const { return OSVersion_; }

  // Whether GL_RENDERER names a software rasteriser (Mesa's llvmpipe,
  // softpipe or swrast). Such a renderer bins and shades in two phases that do
  // not overlap within one draw call.
  bool isSoftwareRenderer() const { return probed().softwareRenderer_; }
  static bool isSoftwareRendererName(const std::string& renderer);
  // Large sprite batches go to GL as a few draws with a flush between them, so
  // that a software rasteriser can shade the first part while the rest is
  // submitted. On by default with a software renderer only (on a quiet
  // machine 3,000-6,000 sprites draw 10-15 % faster; with every core busy
  // elsewhere the flushes can cost more than the overlap wins); a GPU driver
  // gains nothing from it.
  bool chunkedBatchDraws() const { return chunkedBatchDraws_.value_or(isSoftwareRenderer()); }
  void setChunkedBatchDraws(bool on) { chunkedBatchDraws_ = on; }
  // Quads whose colour is opaque white everywhere draw with the
  // position-texture program: the colour stage would change no pixel.
  bool whiteQuadProgram() const { return whiteQuadProgram_; }
  void setWhiteQuadProgram(bool on) { whiteQuadProgram_ = on; }

  // One byte per component, most significant first: "6.1.3" -> 0x06010300.
  static unsigned parseOSVersion(const std::string& version);
  // For tests: probe against a given extension string instead of GL's.
  void setExtensionsForTesting(const std::string& extensions);
  // For tests: behave as a GPU limited to power-of-two textures.
  void setSupportsNPOTForTesting(bool supported) { probed().supportsNPOT_ = supported; }

 private:
  void applyExtensions();
  // Probes GL if that has not worked yet; no-op without a current context.
  CCConfiguration& probed() const;

  bool probedGL_ = false;
  GLint maxTextureSize_ = 0;
  GLint maxTextureUnits_ = 0;
  bool supportsPVRTC_ = false;
  bool supportsNPOT_ = false;
  bool supportsBGRA8888_ = false;
  bool supportsDiscardFramebuffer_ = false;
  bool supportsShareableVAO_ = false;
  unsigned OSVersion_ = 0;
  bool softwareRenderer_ = false;
  std::optional<bool> chunkedBatchDraws_;  // unset: follow the renderer
  bool whiteQuadProgram_ = true;
  std::string extensions_;
};

}  // namespace cb
