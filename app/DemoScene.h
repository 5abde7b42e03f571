// The scene the executable shows until the game's own screens exist: the
// engine's layers, primitives, draw node, particles and labels, moved by the
// scheduler and by touches.
#pragma once

namespace cb {
class CCScene;
CCScene* makeDemoScene();
}  // namespace cb
