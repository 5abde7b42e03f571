// The engine's built-in shader programs, each built on first use and handed
// out by name.
#pragma once

#include <string>

#include "engine/gl/CCGLProgram.h"
#include "platform/foundation/Collections.h"

namespace cb {

inline constexpr const char* kCCShader_PositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kCCShader_PositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kCCShader_PositionColor = "ShaderPositionColor";
inline constexpr const char* kCCShader_PositionTexture = "ShaderPositionTexture";
inline constexpr const char* kCCShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kCCShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kCCShader_Position_uColor = "ShaderPosition_uColor";
inline constexpr const char* kCCShader_PositionLengthTexureColor = "ShaderPositionLengthTextureColor";

class CCShaderCache : public Object {
  CB_OBJECT(CCShaderCache)
 public:
  static CCShaderCache* sharedShaderCache();
  static void purgeSharedShaderCache();
  // Changes whenever the shared cache is purged, so holders of programs they
  // do not retain know to look them up again.
  static unsigned generation();

  bool init() override;
  // Builds every built-in now (otherwise each is built when first asked for).
  void loadDefaultShaders();
  CCGLProgram* programForKey(const std::string& key) const;
  void addProgram(CCGLProgram* program, const std::string& key);

 private:
  Ref<Dictionary> programs_;  // filled as programs are asked for
};

}  // namespace cb
