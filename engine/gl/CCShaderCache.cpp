#include "engine/gl/CCShaderCache.h"

#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/CCShaders.h"

namespace cb {

namespace {

Ref<CCShaderCache> gShared;
unsigned gGeneration = 0;

struct Binding {
  const char* name;
  GLuint index;
};

struct BuiltIn {
  const char* key;
  const char* const* vert;
  const char* const* frag;
  Binding bindings[3];
};

// The names bound are the ones each shader actually declares, so every
// attribute lands on the index the drawing code feeds.
const BuiltIn kBuiltIns[] = {
    {kCCShader_PositionTextureColor, &ccPositionTextureColor_vert, &ccPositionTextureColor_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position},
      {kCCAttributeNameColor, kCCVertexAttrib_Color},
      {kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords}}},
    {kCCShader_PositionTextureColorAlphaTest, &ccPositionTextureColor_vert, &ccPositionTextureColorAlphaTest_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position},
      {kCCAttributeNameColor, kCCVertexAttrib_Color},
      {kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords}}},
    {kCCShader_PositionColor, &ccPositionColor_vert, &ccPositionColor_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position}, {kCCAttributeNameColor, kCCVertexAttrib_Color}, {}}},
    {kCCShader_PositionTexture, &ccPositionTexture_vert, &ccPositionTexture_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position}, {kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords}, {}}},
    {kCCShader_PositionTexture_uColor, &ccPositionTexture_uColor_vert, &ccPositionTexture_uColor_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position}, {kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords}, {}}},
    {kCCShader_PositionTextureA8Color, &ccPositionTextureA8Color_vert, &ccPositionTextureA8Color_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position},
      {kCCAttributeNameColor, kCCVertexAttrib_Color},
      {kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords}}},
    {kCCShader_Position_uColor, &ccPosition_uColor_vert, &ccPosition_uColor_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position}, {}, {}}},
    {kCCShader_PositionLengthTexureColor, &ccPositionColorLengthTexture_vert, &ccPositionColorLengthTexture_frag,
     {{kCCAttributeNamePosition, kCCVertexAttrib_Position},
      {"a_texcoord", kCCVertexAttrib_TexCoords},
      {kCCAttributeNameColor, kCCVertexAttrib_Color}}},
};

Ref<CCGLProgram> buildProgram(const BuiltIn& b) {
  // Built in the middle of someone's drawing, it must leave their program
  // in use (setting its uniforms makes the new one current).
  GLint inUse = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
  Ref<CCGLProgram> p = adopt(new CCGLProgram());
  p->initWithVertexShaderByteArray(*b.vert, *b.frag);
  for (const Binding& bind : b.bindings)
    if (bind.name) p->addAttribute(bind.name, bind.index);
  p->link();
  p->updateUniforms();
  // A program deleted while in use went with that change: there is none to
  // go back to.
  const GLuint previous = static_cast<GLuint>(inUse);
  glStateUseProgram(previous != 0 && glIsProgram(previous) ? previous : 0);
  return p;
}

}  // namespace

CCShaderCache* CCShaderCache::sharedShaderCache() {
  if (!gShared) {
    gShared = adopt(new CCShaderCache());
    gShared->init();
  }
  return gShared.get();
}

void CCShaderCache::purgeSharedShaderCache() {
  gShared = nullptr;
  ++gGeneration;
}

unsigned CCShaderCache::generation() { return gGeneration; }

bool CCShaderCache::init() {
  if (!Object::init()) return false;
  programs_ = Dictionary::dictionary();
  // The built-ins are compiled when first asked for: the first frames need
  // only a few of them, and compiling costs start-up time.
  return true;
}

void CCShaderCache::loadDefaultShaders() {
  for (const BuiltIn& b : kBuiltIns) programs_->setObject(buildProgram(b).get(), b.key);
}

CCGLProgram* CCShaderCache::programForKey(const std::string& key) const {
  if (CCGLProgram* p = programs_->get<CCGLProgram>(key)) return p;
  for (const BuiltIn& b : kBuiltIns) {
    if (key != b.key) continue;
    Ref<CCGLProgram> p = buildProgram(b);
    programs_->setObject(p.get(), b.key);
    return p.get();
  }
  return nullptr;
}

void CCShaderCache::addProgram(CCGLProgram* program, const std::string& key) { programs_->setObject(program, key); }

}  // namespace cb
