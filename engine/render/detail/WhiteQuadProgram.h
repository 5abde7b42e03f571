// The program to draw quads whose colour is opaque white everywhere: the
// position-texture program in place of the built-in position-texture-colour
// one (the same pixels for less fragment work), any other program as it is.
// Shared by sprites and sprite batch nodes.
#pragma once

namespace cb {

class CCGLProgram;

CCGLProgram* programForOpaqueWhiteQuads(CCGLProgram* program);

}  // namespace cb
