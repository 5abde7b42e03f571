// OpenGL ES 2.0 for the engine. The calls whose count matters (state changes,
// uploads, draws) go through a table of function pointers, so tests can wrap
// any of them and count or record what the engine sends to GL. Code keeps the
// standard names: the macros below route them through the table.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace cb::gl {

// X(return type, name without the gl prefix, parameter list, argument list)
#define CB_GL_TABLE(X)                                                                              \
  X(void, ActiveTexture, (GLenum a), (a))                                                           \
  X(void, AttachShader, (GLuint a, GLuint b), (a, b))                                               \
  X(void, BindAttribLocation, (GLuint a, GLuint b, const GLchar* c), (a, b, c))                     \
  X(void, BindBuffer, (GLenum a, GLuint b), (a, b))                                                 \
  X(void, BindFramebuffer, (GLenum a, GLuint b), (a, b))                                            \
  X(void, BindRenderbuffer, (GLenum a, GLuint b), (a, b))                                           \
  X(void, BindTexture, (GLenum a, GLuint b), (a, b))                                                \
  X(void, BlendFunc, (GLenum a, GLenum b), (a, b))                                                  \
  X(void, BufferData, (GLenum a, GLsizeiptr b, const void* c, GLenum d), (a, b, c, d))              \
  X(void, BufferSubData, (GLenum a, GLintptr b, GLsizeiptr c, const void* d), (a, b, c, d))         \
  X(void, Clear, (GLbitfield a), (a))                                                               \
  X(void, ClearColor, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))                   \
  X(void, CompileShader, (GLuint a), (a))                                                           \
  X(GLuint, CreateProgram, (void), ())                                                              \
  X(GLuint, CreateShader, (GLenum a), (a))                                                          \
  X(void, DeleteBuffers, (GLsizei a, const GLuint* b), (a, b))                                      \
  X(void, DeleteProgram, (GLuint a), (a))                                                           \
  X(void, DeleteShader, (GLuint a), (a))                                                            \
  X(void, DeleteTextures, (GLsizei a, const GLuint* b), (a, b))                                     \
  X(void, Disable, (GLenum a), (a))                                                                 \
  X(void, DisableVertexAttribArray, (GLuint a), (a))                                                \
  X(void, DrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c))                                    \
  X(void, DrawElements, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))               \
  X(void, Enable, (GLenum a), (a))                                                                  \
  X(void, EnableVertexAttribArray, (GLuint a), (a))                                                 \
  X(void, LineWidth, (GLfloat a), (a))                                                              \
  X(void, LinkProgram, (GLuint a), (a))                                                             \
  X(void, ShaderSource, (GLuint a, GLsizei b, const GLchar* const* c, const GLint* d), (a, b, c, d)) \
  X(void, TexImage2D, (GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h, const void* i), \
    (a, b, c, d, e, f, g, h, i))                                                                    \
  X(void, TexSubImage2D, (GLenum a, GLint b, GLint c, GLint d, GLsizei e, GLsizei f, GLenum g, GLenum h, const void* i), \
    (a, b, c, d, e, f, g, h, i))                                                                    \
  X(void, Uniform1f, (GLint a, GLfloat b), (a, b))                                                  \
  X(void, Uniform1i, (GLint a, GLint b), (a, b))                                                    \
  X(void, Uniform2f, (GLint a, GLfloat b, GLfloat c), (a, b, c))                                    \
  X(void, Uniform3f, (GLint a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))                      \
  X(void, Uniform4f, (GLint a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e))        \
  X(void, Uniform2fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))                            \
  X(void, Uniform3fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))                            \
  X(void, Uniform4fv, (GLint a, GLsizei b, const GLfloat* c), (a, b, c))                            \
  X(void, UniformMatrix4fv, (GLint a, GLsizei b, GLboolean c, const GLfloat* d), (a, b, c, d))      \
  X(void, UseProgram, (GLuint a), (a))                                                              \
  X(void, VertexAttribPointer, (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f), \
    (a, b, c, d, e, f))                                                                             \
  X(void, Viewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))                         \
  /* extensions: null when the implementation lacks them */                                        \
  X(void, BindVertexArrayOES, (GLuint a), (a))                                                      \
  X(void, DeleteVertexArraysOES, (GLsizei a, const GLuint* b), (a, b))                              \
  X(void, GenVertexArraysOES, (GLsizei a, GLuint* b), (a, b))                                       \
  X(void, DiscardFramebufferEXT, (GLenum a, GLsizei b, const GLenum* c), (a, b, c))

// One function-pointer member per CB_GL_TABLE row, each null until assigned. Each is declared with
// GL_APIENTRY so a slot has the calling convention of the library function it points at, and any
// wrapper a test installs must match it.
struct Api {
// For example, the Viewport row expands to void(GL_APIENTRY* Viewport)(GLint a, GLint b, GLsizei
// c, GLsizei d) = nullptr; the argument list is not used here.
#define CB_GL_MEMBER(ret, name, params, args) ret(GL_APIENTRY* name) params = nullptr;
  // Adding a row to CB_GL_TABLE adds a slot here. The assignment in makeCoreApi and the routing
  // macro below are written out by hand, so a new core row stays null and unrouted until both get
  // their own line.
  CB_GL_TABLE(CB_GL_MEMBER)
#undef CB_GL_MEMBER
};

// The live table. Core entry points are filled statically; extensions by
// loadExtensions once a context exists.
extern Api api;

using ProcLoader = void* (*)(const char* name);
// Fills the extension entries; safe to call again (for example after a new
// context). Returns the number of extension entries found.
int loadExtensions(ProcLoader loader);
// True only when all three vertex-array slots in api are non-null. It reads the live table, so a
// test that sets one of them to null sees false.
bool hasVertexArrayObjects();
// An extension macro must not be called while its check reports false, because the slot it calls
// through is then null.
bool hasDiscardFramebuffer();

// Restores every entry to the real implementation (tests that wrapped some).
void resetApi();

}  // namespace cb::gl

#ifndef CB_GL_NO_ROUTING
// The GLES2 headers are included above these definitions, so their declarations keep the real
// names; only code after this point is rewritten. The macros are object-like, so each use of the
// name, called or not, becomes the table member. A call reads the slot at that moment, so a
// wrapper installed later takes effect on the next call. Taking the name as a value copies the
// pointer held then, and later replacement does not reach that copy.
#define glActiveTexture ::cb::gl::api.ActiveTexture
// A routed name cannot be written with a leading ::, because ::glAttachShader would become
// ::::cb::gl::api.AttachShader and fail to compile. Functions outside the table, such as glFinish
// or glReadPixels, are called with :: straight into the library, as HeadlessSurface.cpp does.
#define glAttachShader ::cb::gl::api.AttachShader
#define glBindAttribLocation ::cb::gl::api.BindAttribLocation
#define glBindBuffer ::cb::gl::api.BindBuffer
#define glBindFramebuffer ::cb::gl::api.BindFramebuffer
#define glBindRenderbuffer ::cb::gl::api.BindRenderbuffer
#define glBindTexture ::cb::gl::api.BindTexture
#define glBlendFunc ::cb::gl::api.BlendFunc
#define glBufferData ::cb::gl::api.BufferData
#define glBufferSubData ::cb::gl::api.BufferSubData
#define glClear ::cb::gl::api.Clear
#define glClearColor ::cb::gl::api.ClearColor
#define glCompileShader ::cb::gl::api.CompileShader
// Returns through the slot, so a wrapper that counts program creation must pass back the id from
// the real call; GL treats 0 as failure.
#define glCreateProgram ::cb::gl::api.CreateProgram
#define glCreateShader ::cb::gl::api.CreateShader
#define glDeleteBuffers ::cb::gl::api.DeleteBuffers
#define glDeleteProgram ::cb::gl::api.DeleteProgram
#define glDeleteShader ::cb::gl::api.DeleteShader
#define glDeleteTextures ::cb::gl::api.DeleteTextures
#define glDisable ::cb::gl::api.Disable
#define glDisableVertexAttribArray ::cb::gl::api.DisableVertexAttribArray
// These two are the draw calls. Wrapping both counts each draw the engine issues through these
// names.
#define glDrawArrays ::cb::gl::api.DrawArrays
#define glDrawElements ::cb::gl::api.DrawElements
#define glEnable ::cb::gl::api.Enable
#define glEnableVertexAttribArray ::cb::gl::api.EnableVertexAttribArray
#define glLinkProgram ::cb::gl::api.LinkProgram
#define glShaderSource ::cb::gl::api.ShaderSource
#define glTexImage2D ::cb::gl::api.TexImage2D
#define glTexSubImage2D ::cb::gl::api.TexSubImage2D
// Uniform uploads go through the table like the rest, so a test can record each location and value
// the engine sets.
#define glUniform1f ::cb::gl::api.Uniform1f
#define glUniform1i ::cb::gl::api.Uniform1i
#define glUniform2f ::cb::gl::api.Uniform2f
#define glUniform3f ::cb::gl::api.Uniform3f
#define glUniform4f ::cb::gl::api.Uniform4f
#define glUniform2fv ::cb::gl::api.Uniform2fv
#define glUniform3fv ::cb::gl::api.Uniform3fv
#define glUniform4fv ::cb::gl::api.Uniform4fv
#define glUniformMatrix4fv ::cb::gl::api.UniformMatrix4fv
#define glUseProgram ::cb::gl::api.UseProgram
#define glVertexAttribPointer ::cb::gl::api.VertexAttribPointer
#define glViewport ::cb::gl::api.Viewport
// Calls to the extension names go to whatever loadExtensions put in api. That is null until it has
// run with a current context, and null for names the loader did not resolve.
#define glBindVertexArrayOES ::cb::gl::api.BindVertexArrayOES
#define glDeleteVertexArraysOES ::cb::gl::api.DeleteVertexArraysOES
#define glGenVertexArraysOES ::cb::gl::api.GenVertexArraysOES
// Checked on its own by hasDiscardFramebuffer, apart from the vertex-array trio, so either feature
// can be present without the other.
#define glDiscardFramebufferEXT ::cb::gl::api.DiscardFramebufferEXT
#endif
