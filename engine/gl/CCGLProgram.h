// One linked GLES2 program with the engine's built-in uniforms and a cache of
// the last value sent to every uniform location.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "platform/gl/GL.h"

namespace cb {

enum {
  kCCUniformPMatrix,
  kCCUniformMVMatrix,
  kCCUniformMVPMatrix,
  kCCUniformTime,
  kCCUniformSinTime,
  kCCUniformCosTime,
  kCCUniformRandom01,
  kCCUniformSampler,
  kCCUniform_MAX,
};

inline constexpr const char* kCCUniformPMatrix_s = "CC_PMatrix";
inline constexpr const char* kCCUniformMVMatrix_s = "CC_MVMatrix";
inline constexpr const char* kCCUniformMVPMatrix_s = "CC_MVPMatrix";
inline constexpr const char* kCCUniformTime_s = "CC_Time";
inline constexpr const char* kCCUniformSinTime_s = "CC_SinTime";
inline constexpr const char* kCCUniformCosTime_s = "CC_CosTime";
inline constexpr const char* kCCUniformRandom01_s = "CC_Random01";
inline constexpr const char* kCCUniformSampler_s = "CC_Texture0";
inline constexpr const char* kCCUniformAlphaTestValue = "CC_alpha_value";

inline constexpr const char* kCCAttributeNameColor = "a_color";
inline constexpr const char* kCCAttributeNamePosition = "a_position";
inline constexpr const char* kCCAttributeNameTexCoord = "a_texCoord";

class CCGLProgram : public Object {
  CB_OBJECT(CCGLProgram)
 public:
  ~CCGLProgram() override;

  // Either source may be null (that stage is left out). A source that does
  // not compile ends the process after printing its log.
  bool initWithVertexShaderByteArray(const char* vShaderByteArray, const char* fShaderByteArray);
  bool initWithVertexShaderFilename(const std::string& vShaderFilename, const std::string& fShaderFilename);

  void addAttribute(const char* attributeName, GLuint index);
  // A program that fails to link ends the process after printing its log,
  // as a shader that fails to compile does.
  bool link();
  void use();
  void updateUniforms();

  // False when the location is negative or the value is the one sent last.
  bool updateUniformLocation(GLint location, const void* data, size_t sizeOfData);
  void setUniformLocation(GLint location, GLint i1);
  void setUniformLocation(GLint location, GLfloat f1);
  void setUniformLocation(GLint location, GLfloat f1, GLfloat f2);
  void setUniformLocation(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
  void setUniformLocation(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
  void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
  void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
  void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned numberOfArrays);
  void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned numberOfMatrices);
  void setUniformsForBuiltins();
  void setUniformForModelViewProjectionMatrix() { setUniformsForBuiltins(); }

  String* vertexShaderLog() const;
  String* fragmentShaderLog() const;
  String* programLog() const;

  GLuint program() const { return program_; }
  GLint uniformLocation(int slot) const { return uniforms_[slot]; }
  bool usesTime() const { return usesTime_; }
  GLuint vertexShader() const { return vertShader_; }
  GLuint fragmentShader() const { return fragShader_; }

  std::string description() const override;

 private:
  bool compileShader(GLuint* shader, GLenum type, const char* source);

  // The last value sent to each uniform location, so that unchanged values
  // are not sent again. Locations are small numbers: looked up by index, as
  // this runs for every sprite that draws itself.
  std::vector<std::vector<uint8_t>> sentUniforms_;
  GLuint program_ = 0;
  GLuint vertShader_ = 0, fragShader_ = 0;
  GLint uniforms_[kCCUniform_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool usesTime_ = false;
};

// The time the built-in time uniforms show: (float)(frames x interval).
// The director installs its clock; without one the time is 0.
using CCProgramTimeSource = double (*)();
void setProgramTimeSource(CCProgramTimeSource source);

}  // namespace cb
