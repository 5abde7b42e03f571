// What the GL implementation can do, probed once on first use (a GL context
// must be current by then).
#pragma once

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

  GLint maxTextureSize() const { return maxTextureSize_; }
  GLint maxTextureUnits() const { return maxTextureUnits_; }
  bool supportsPVRTC() const { return supportsPVRTC_; }
  bool supportsNPOT() const { return supportsNPOT_; }
  bool supportsBGRA8888() const { return supportsBGRA8888_; }
  bool supportsDiscardFramebuffer() const { return supportsDiscardFramebuffer_; }
  bool supportsShareableVAO() const { return supportsShareableVAO_; }
  unsigned OSVersion() const { return OSVersion_; }

  // Whether GL_RENDERER names a software rasteriser (Mesa's llvmpipe,
  // softpipe or swrast). Such a renderer bins and shades in two phases that do
  // not overlap within one draw call.
  bool isSoftwareRenderer() const { return softwareRenderer_; }
  static bool isSoftwareRendererName(const std::string& renderer);
  // Large sprite batches go to GL as a few draws with a flush between them, so
  // that a software rasteriser shades the first part while the rest is being
  // submitted. On by default with a software renderer only: a GPU driver
  // gets the batch as one draw, as always.
  bool chunkedBatchDraws() const { return chunkedBatchDraws_; }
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
  void setSupportsNPOTForTesting(bool supported) { supportsNPOT_ = supported; }

 private:
  void applyExtensions();

  GLint maxTextureSize_ = 0;
  GLint maxTextureUnits_ = 0;
  bool supportsPVRTC_ = false;
  bool supportsNPOT_ = false;
  bool supportsBGRA8888_ = false;
  bool supportsDiscardFramebuffer_ = false;
  bool supportsShareableVAO_ = false;
  unsigned OSVersion_ = 0;
  bool softwareRenderer_ = false;
  bool chunkedBatchDraws_ = false;
  bool whiteQuadProgram_ = true;
  std::string extensions_;
};

}  // namespace cb
