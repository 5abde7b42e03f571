/*
 * Compiles and links a GLES2 program from vertex and fragment sources, finds the engine's built-in
 * uniforms in it and feeds them on each draw. The expected order is an init call, addAttribute for
 * each attribute, link, then updateUniforms. After that, setUniformsForBuiltins and the setters
 * send values. Every setter goes through updateUniformLocation, which keeps the bytes last sent to
 * each location in sentUniforms_ and skips the GL call when they match. A compile or link failure
 * prints the log and ends the process instead of returning false.
 */
#include "engine/gl/CCGLProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/files/CCFileUtils.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/MatrixStack.h"
#include "engine/base/EngineRandom.h"

namespace cb {

namespace {

// Read by setUniformsForBuiltins on every call. While it is null, the time uniforms hold the
// values for time 0.
CCProgramTimeSource gTimeSource = nullptr;

// Compiled in after the precision line and before the shader body, so shader sources can use these
// uniforms without declaring them. updateUniforms looks them up by the same names.
constexpr const char* kPrelude =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "//CC INCLUDES END\n\n";

// Shared by the three log getters, where getiv and getLog pick the shader or program variants.
// Returns null when GL reports a length below 1.
String* logFor(GLuint object, void (*getiv)(GLuint, GLenum, GLint*), void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
  GLint length = 0;
  getiv(object, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) return nullptr;
  std::vector<char> buf(static_cast<size_t>(length));
  getLog(object, length, nullptr, buf.data());
  // The reported length counts the terminating zero, so strlen trims the string to the text
  // actually written.
  return String::string(std::string_view(buf.data(), std::strlen(buf.data())));
}

}  // namespace

void setProgramTimeSource(CCProgramTimeSource source) { gTimeSource = source; }

bool CCGLProgram::initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray) {
  if (!Object::init()) return false;
  program_ = glCreateProgram();
  // Once Object::init succeeds, init returns true, because a failed compile aborts inside
  // compileShader. A null source leaves that stage's id at 0, and nothing is attached for it.
  vertShader_ = fragShader_ = 0;
  if (vShaderByteArray) compileShader(&vertShader_, GL_VERTEX_SHADER, vShaderByteArray);
  if (fShaderByteArray) compileShader(&fragShader_, GL_FRAGMENT_SHADER, fShaderByteArray);
  if (vertShader_) glAttachShader(program_, vertShader_);
  if (fragShader_) glAttachShader(program_, fragShader_);
  sentUniforms_.clear();
  return true;
}

bool CCGLProgram::initWithVertexShaderFilename(const std::string& vShaderFilename, const std::string& fShaderFilename) {
  CCFileUtils* files = CCFileUtils::sharedFileUtils();
  Data* v = Data::dataWithContentsOfFile(files->fullPathFromRelativePath(vShaderFilename));
  Data* f = Data::dataWithContentsOfFile(files->fullPathFromRelativePath(fShaderFilename));
  // A file that cannot be read gives a null Data, which becomes a null source, so that stage is
  // left out. vs and fs live until the init call returns, which keeps their c_str pointers valid.
  std::string vs = v ? std::string(v->vec().begin(), v->vec().end()) : std::string();
  std::string fs = f ? std::string(f->vec().begin(), f->vec().end()) : std::string();
  return initWithVertexShaderByteArray(v ? vs.c_str() : nullptr, f ? fs.c_str() : nullptr);
}

bool CCGLProgram::compileShader(GLuint* shader, GLenum type, const char* source) {
  if (!source) return false;
  // GLSL ES wants #extension lines before any declaration, so a source that
  // opens with them keeps them ahead of the prelude.
  std::string extensions;
  const char* body = source;
  // Moves each leading #extension line, with its newline, into extensions. For example, a source
  // starting "#extension X : enable\nvoid main" leaves body at "void main". A final line with no
  // newline is taken whole.
  while (std::strncmp(body, "#extension", 10) == 0) {
    const char* eol = std::strchr(body, '\n');
    size_t len = eol ? static_cast<size_t>(eol - body) + 1 : std::strlen(body);
    extensions.append(body, len);
    body += len;
  }
  // The four strings are compiled as one shader, in this order: extensions, a precision default
  // (highp for vertex, mediump for fragment), the prelude, then the rest of the source.
  const GLchar* sources[] = {
      extensions.c_str(),
      type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n",
      kPrelude,
      body,
  };
  *shader = glCreateShader(type);
  glShaderSource(*shader, 4, sources, nullptr);
  glCompileShader(*shader);
  GLint status = 0;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  // Prints the unsplit source with the log before aborting, so the false return below is never
  // reached.
  if (!status) {
    String* log = logFor(*shader, glGetShaderiv, glGetShaderInfoLog);
    std::fprintf(stderr, "cinderbramble: a built-in %s shader failed to compile:\n%s\n%s\n",
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", log ? log->UTF8String() : "", source);
    std::abort();
  }
  return status == GL_TRUE;
}

void CCGLProgram::addAttribute(const char* attributeName, GLuint index) {
  glBindAttribLocation(program_, index, attributeName);
}

bool CCGLProgram::link() {
  glLinkProgram(program_);
  // The shaders are deleted once they are linked into the program and their ids are cleared. After
  // that, vertexShader, fragmentShader and description report 0.
  if (vertShader_) glDeleteShader(vertShader_);
  if (fragShader_) glDeleteShader(fragShader_);
  vertShader_ = fragShader_ = 0;
  // A program that does not link is as unusable as one that does not
  // compile, and is treated the same way.
  GLint status = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (!status) {
    String* log = programLog();
    std::fprintf(stderr, "cinderbramble: a shader program failed to link:\n%s\n", log ? log->UTF8String() : "");
    std::abort();
  }
  return true;
}

void CCGLProgram::use() { glStateUseProgram(program_); }

void CCGLProgram::updateUniforms() {
  static const char* const kNames[kCCUniform_MAX] = {kCCUniformPMatrix_s,   kCCUniformMVMatrix_s, kCCUniformMVPMatrix_s,
                                                     kCCUniformTime_s,      kCCUniformSinTime_s,  kCCUniformCosTime_s,
                                                     kCCUniformRandom01_s, kCCUniformSampler_s};
  // Must run after link, because locations exist only in a linked program. A name the shader does
  // not declare gives -1, and every setter ignores it.
  for (int i = 0; i < kCCUniform_MAX; ++i) uniforms_[i] = glGetUniformLocation(program_, kNames[i]);
  usesTime_ = uniforms_[kCCUniformTime] != -1 || uniforms_[kCCUniformSinTime] != -1 ||
              uniforms_[kCCUniformCosTime] != -1;
  // glUniform acts on the current program, so this program is made current before its sampler is
  // pointed at texture unit 0.
  use();
  setUniformLocation(uniforms_[kCCUniformSampler], static_cast<GLint>(0));
}

bool CCGLProgram::updateUniformLocation(GLint location, const void* data, size_t sizeOfData) {
  if (location < 0) return false;
  // A driver with sparse locations simply gets every value.
  constexpr size_t kMaxRememberedLocation = 1024;
  const auto index = static_cast<size_t>(location);
  // Locations of 1024 and above are never cached, so their setters send every time.
  if (index >= kMaxRememberedLocation) return true;
  // For example, a first send to location 3 grows the list to four empty slots. The empty slot
  // differs in size from a 4-byte value, so the value is stored and true is returned. The same 4
  // bytes sent again return false.
  if (index >= sentUniforms_.size()) sentUniforms_.resize(index + 1);
  std::vector<uint8_t>& stored = sentUniforms_[index];
  // Nothing was sent yet while the slot is empty (no uniform is zero bytes).
  if (stored.size() == sizeOfData && std::memcmp(stored.data(), data, sizeOfData) == 0) return false;
  stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + sizeOfData);
  return true;
}

void CCGLProgram::setUniformLocation(GLint location, GLint i1) {
  if (updateUniformLocation(location, &i1, sizeof i1)) glUniform1i(location, i1);
}

void CCGLProgram::setUniformLocation(GLint location, GLfloat f1) {
  if (updateUniformLocation(location, &f1, sizeof f1)) glUniform1f(location, f1);
}

void CCGLProgram::setUniformLocation(GLint location, GLfloat f1, GLfloat f2) {
  GLfloat v[2] = {f1, f2};
  if (updateUniformLocation(location, v, sizeof v)) glUniform2f(location, f1, f2);
}

void CCGLProgram::setUniformLocation(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
  GLfloat v[3] = {f1, f2, f3};
  if (updateUniformLocation(location, v, sizeof v)) glUniform3f(location, f1, f2, f3);
}

void CCGLProgram::setUniformLocation(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
  GLfloat v[4] = {f1, f2, f3, f4};
  if (updateUniformLocation(location, v, sizeof v)) glUniform4f(location, f1, f2, f3, f4);
}

void CCGLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned n) {
  if (updateUniformLocation(location, floats, sizeof(float) * 2 * n)) glUniform2fv(location, n, floats);
}

void CCGLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned n) {
  if (updateUniformLocation(location, floats, sizeof(float) * 3 * n)) glUniform3fv(location, n, floats);
}

void CCGLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned n) {
  if (updateUniformLocation(location, floats, sizeof(float) * 4 * n)) glUniform4fv(location, n, floats);
}

void CCGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* m, unsigned n) {
  if (updateUniformLocation(location, m, sizeof(float) * 16 * n)) glUniformMatrix4fv(location, n, GL_FALSE, m);
}

void CCGLProgram::setUniformsForBuiltins() {
  // Only what the shaders declare is worked out: most use the product alone.
  const GLint pLocation = uniforms_[kCCUniformPMatrix];
  const GLint mvLocation = uniforms_[kCCUniformMVMatrix];
  const GLint mvpLocation = uniforms_[kCCUniformMVPMatrix];
  // The matrices are read only if at least one of the three locations exists. A negative location
  // passed on below is dropped by updateUniformLocation.
  if (pLocation >= 0 || mvLocation >= 0 || mvpLocation >= 0) {
    kmMat4 p, mv;
    matrixGet(kMatrixModeProjection, &p);
    matrixGet(kMatrixModeModelView, &mv);
    setUniformLocationWithMatrix4fv(pLocation, p.mat, 1);
    setUniformLocationWithMatrix4fv(mvLocation, mv.mat, 1);
    if (mvpLocation >= 0) {
      kmMat4 mvp;
      // The product is projection times model-view.
      mat4Multiply(&mvp, &p, &mv);
      setUniformLocationWithMatrix4fv(mvpLocation, mvp.mat, 1);
    }
  }

  if (usesTime_) {
    float time = gTimeSource ? static_cast<float>(gTimeSource()) : 0.0f;
    // For example, at time 8 CC_Time becomes (0.8, 8, 16, 32), and the first component of
    // CC_SinTime is sin(1).
    setUniformLocation(uniforms_[kCCUniformTime], time / 10.0f, time, time * 2, time * 4);
    setUniformLocation(uniforms_[kCCUniformSinTime], std::sin(time / 8.0f), std::sin(time / 4.0f),
                       std::sin(time / 2.0f), std::sin(time));
    setUniformLocation(uniforms_[kCCUniformCosTime], std::cos(time / 8.0f), std::cos(time / 4.0f),
                       std::cos(time / 2.0f), std::cos(time));
  }
  if (uniforms_[kCCUniformRandom01] != -1) {
    // Four new values are drawn on each call, so this uniform is resent unless they repeat.
    // Scaling by 1/2^31 maps values below 2^31 into [0, 1).
    constexpr float kScale = 1.0f / 2147483648.0f;
    setUniformLocation(uniforms_[kCCUniformRandom01], engineRandom() * kScale, engineRandom() * kScale,
                       engineRandom() * kScale, engineRandom() * kScale);
  }
}

String* CCGLProgram::vertexShaderLog() const { return logFor(vertShader_, glGetShaderiv, glGetShaderInfoLog); }
String* CCGLProgram::fragmentShaderLog() const { return logFor(fragShader_, glGetShaderiv, glGetShaderInfoLog); }
String* CCGLProgram::programLog() const { return logFor(program_, glGetProgramiv, glGetProgramInfoLog); }

std::string CCGLProgram::description() const {
  char buf[160];
  // snprintf cuts the text to fit the 160-byte buffer, including its terminator.
  std::snprintf(buf, sizeof buf, "<%s = %p | Program = %u, VertexShader = %u, FragmentShader = %u>", className(),
                static_cast<const void*>(this), program_, vertShader_, fragShader_);
  return buf;
}

CCGLProgram::~CCGLProgram() {
  if (program_) glStateDeleteProgram(program_);
}

}  // namespace cb
