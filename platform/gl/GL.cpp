/*
 * Builds the live GL table: core slots point at the libGLESv2 functions from static
 * initialisation, and the four extension slots point at whatever the loader returns.
 * loadExtensions keeps its finds in a private copy as well as in api, which lets resetApi bring
 * them back after tests have wrapped slots. Defining the guard before the include keeps the gl*
 * routing macros out of this file, so ::gl##name below names the library function and not a table
 * slot.
 */
#define CB_GL_NO_ROUTING
#include "platform/gl/GL.h"

#include <cstring>
#include <type_traits>

namespace cb::gl {

namespace {

// Core functions come straight from libGLESv2; the extension slots start empty.
Api makeCoreApi() {
  // Members default to null, so any slot not assigned below stays null, the extension slots among
  // them.
  Api a;
#define CB_GL_CORE(ret, name, params, args) a.name = reinterpret_cast<decltype(a.name)>(&::gl##name);
  CB_GL_CORE(void, ActiveTexture, , )
  CB_GL_CORE(void, AttachShader, , )
  CB_GL_CORE(void, BindAttribLocation, , )
  CB_GL_CORE(void, BindBuffer, , )
  CB_GL_CORE(void, BindFramebuffer, , )
  CB_GL_CORE(void, BindRenderbuffer, , )
  CB_GL_CORE(void, BindTexture, , )
  CB_GL_CORE(void, BlendFunc, , )
  CB_GL_CORE(void, BufferData, , )
  CB_GL_CORE(void, BufferSubData, , )
  CB_GL_CORE(void, Clear, , )
  CB_GL_CORE(void, ClearColor, , )
  CB_GL_CORE(void, CompileShader, , )
  CB_GL_CORE(GLuint, CreateProgram, , )
  CB_GL_CORE(GLuint, CreateShader, , )
  CB_GL_CORE(void, DeleteBuffers, , )
  CB_GL_CORE(void, DeleteProgram, , )
  CB_GL_CORE(void, DeleteShader, , )
  CB_GL_CORE(void, DeleteTextures, , )
  CB_GL_CORE(void, Disable, , )
  CB_GL_CORE(void, DisableVertexAttribArray, , )
  CB_GL_CORE(void, DrawArrays, , )
  CB_GL_CORE(void, DrawElements, , )
  CB_GL_CORE(void, Enable, , )
  CB_GL_CORE(void, EnableVertexAttribArray, , )
  CB_GL_CORE(void, LinkProgram, , )
  CB_GL_CORE(void, ShaderSource, , )
  CB_GL_CORE(void, TexImage2D, , )
  CB_GL_CORE(void, TexSubImage2D, , )
  CB_GL_CORE(void, Uniform1f, , )
  CB_GL_CORE(void, Uniform1i, , )
  CB_GL_CORE(void, Uniform2f, , )
  CB_GL_CORE(void, Uniform3f, , )
  CB_GL_CORE(void, Uniform4f, , )
  CB_GL_CORE(void, Uniform2fv, , )
  CB_GL_CORE(void, Uniform3fv, , )
  CB_GL_CORE(void, Uniform4fv, , )
  CB_GL_CORE(void, UniformMatrix4fv, , )
  CB_GL_CORE(void, UseProgram, , )
  CB_GL_CORE(void, VertexAttribPointer, , )
  CB_GL_CORE(void, Viewport, , )
#undef CB_GL_CORE
  return a;
}

Api gExtensions;  // what loadExtensions found, kept for resetApi

}  // namespace

Api api = makeCoreApi();

// Returns 0 to 4. For example, a loader that resolves the three vertex-array names but not the
// discard one gives 3; after that, hasVertexArrayObjects is true and hasDiscardFramebuffer is
// false.
int loadExtensions(ProcLoader loader) {
  int found = 0;
  // The lambda is generic so one lambda fits slots of different pointer types; decltype of a
  // reference parameter is a reference type, hence remove_reference_t. A null loader, or a name it
  // cannot resolve, writes null, so a later call clears a slot an earlier call had filled.
  auto load = [&](auto& slot, const char* name) {
    void* p = loader ? loader(name) : nullptr;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
    if (p) ++found;
  };
  load(gExtensions.BindVertexArrayOES, "glBindVertexArrayOES");
  load(gExtensions.DeleteVertexArraysOES, "glDeleteVertexArraysOES");
  load(gExtensions.GenVertexArraysOES, "glGenVertexArraysOES");
  load(gExtensions.DiscardFramebufferEXT, "glDiscardFramebufferEXT");
  api.BindVertexArrayOES = gExtensions.BindVertexArrayOES;
  api.DeleteVertexArraysOES = gExtensions.DeleteVertexArraysOES;
  api.GenVertexArraysOES = gExtensions.GenVertexArraysOES;
  api.DiscardFramebufferEXT = gExtensions.DiscardFramebufferEXT;
  return found;
}

bool hasVertexArrayObjects() {
  return api.BindVertexArrayOES && api.GenVertexArraysOES && api.DeleteVertexArraysOES;
}
bool hasDiscardFramebuffer() { return api.DiscardFramebufferEXT != nullptr; }

void resetApi() {
  // makeCoreApi leaves the extension slots null, so they are copied back afterwards. They stay
  // null if loadExtensions has never run.
  api = makeCoreApi();
  api.BindVertexArrayOES = gExtensions.BindVertexArrayOES;
  api.DeleteVertexArraysOES = gExtensions.DeleteVertexArraysOES;
  api.GenVertexArraysOES = gExtensions.GenVertexArraysOES;
  api.DiscardFramebufferEXT = gExtensions.DiscardFramebufferEXT;
}

}  // namespace cb::gl
