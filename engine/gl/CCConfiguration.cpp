#include "engine/gl/CCConfiguration.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <sstream>

namespace cb {

CCConfiguration* CCConfiguration::sharedConfiguration() {
  // Lives for the process, as the platform's configuration object does.
  static CCConfiguration* shared = [] {
    Ref<CCConfiguration> c = adopt(new CCConfiguration());
    c->init();
    return c.detach();
  }();
  return shared;
}

unsigned CCConfiguration::parseOSVersion(const std::string& version) {
  static const unsigned kFactors[] = {1u << 24, 1u << 16, 1u << 8, 1u};
  unsigned result = 0;
  std::stringstream ss(version);
  std::string part;
  for (int i = 0; std::getline(ss, part, '.'); ++i) {
    if (i < 4) result += static_cast<unsigned>(std::atoi(part.c_str())) * kFactors[i];
  }
  return result;
}

bool CCConfiguration::init() {
  struct utsname u;
  OSVersion_ = uname(&u) == 0 ? parseOSVersion(u.release) : 0;
  probed();
  return true;
}

CCConfiguration& CCConfiguration::probed() const {
  // The shared object is reached through const accessors; the probe fills
  // it in once, the first time a context answers.
  auto& self = const_cast<CCConfiguration&>(*this);
  if (probedGL_) return self;
  // Without a current context GL answers nothing at all.
  const GLubyte* version = glGetString(GL_VERSION);
  if (!version) return self;
  self.probedGL_ = true;
  const GLubyte* ext = glGetString(GL_EXTENSIONS);
  self.extensions_ = ext ? reinterpret_cast<const char*>(ext) : "";
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &self.maxTextureSize_);
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &self.maxTextureUnits_);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  self.softwareRenderer_ = renderer && isSoftwareRendererName(reinterpret_cast<const char*>(renderer));
  self.applyExtensions();
  return self;
}

bool CCConfiguration::isSoftwareRendererName(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

void CCConfiguration::applyExtensions() {
  supportsPVRTC_ = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
  supportsNPOT_ = true;  // OpenGL ES 2.0 allows non-power-of-two textures
  supportsBGRA8888_ =
      checkForGLExtension("GL_IMG_texture_format_BGRA8888") || checkForGLExtension("GL_APPLE_texture_format_BGRA8888");
  supportsShareableVAO_ = checkForGLExtension("GL_APPLE_vertex_array_object");
  supportsDiscardFramebuffer_ = checkForGLExtension("GL_EXT_discard_framebuffer");
}

void CCConfiguration::setExtensionsForTesting(const std::string& extensions) {
  probed();  // a later probe must not undo the test's list
  extensions_ = extensions;
  applyExtensions();
}

bool CCConfiguration::checkForGLExtension(const std::string& name) const {
  if (name.empty()) return false;
  std::stringstream ss(probed().extensions_);
  std::string word;
  while (ss >> word)
    if (word == name) return true;
  return false;
}

}  // namespace cb
