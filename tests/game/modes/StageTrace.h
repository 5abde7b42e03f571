// What a flown stage looks like frame by frame, as hashes: two runs that
// show the same stage give the same trace.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/render/CCSprite.h"
#include "game/world/TrovGame.h"
#include "game/world/TrovGate.h"
#include "game/world/TrovOutside.h"
#include "game/world/TrovSkewerTree.h"

namespace cb::test {

// FNV-1a over the bits of what is hashed.
class TraceHash {
 public:
  void add(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      h_ ^= (bits >> (8 * i)) & 0xff;
      h_ *= 1099511628211ull;
    }
  }
  void add(CGPoint p) {
    add(p.x);
    add(p.y);
  }
  void add(bool b) { add(b ? 1.0f : 0.0f); }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

// How many children of `n` are a T.
template <class T>
int childrenOf(CCNode* n) {
  int count = 0;
  for (Object* o : *n->children())
    if (dynamic_cast<T*>(o)) ++count;
  return count;
}

// The stage's moving objects, without the background and the display.
inline uint64_t stageHash(TrovGame* g) {
  TraceHash h;
  if (TrovWings* w = g->mWings()) {
    h.add(w->position());
    h.add(w->rotation());
  }
  for (CCArray* pool : {g->mPillars(), g->mMobs(), g->mGolds()}) {
    if (!pool) continue;
    for (Object* o : *pool) {
      auto* n = static_cast<CCNode*>(o);
      h.add(n->visible());
      if (n->visible()) h.add(n->position());
    }
  }
  for (CCNode* n : {static_cast<CCNode*>(g->mGate()), static_cast<CCNode*>(g->mSkewerTree()),
                    static_cast<CCNode*>(g->mSunlight()), static_cast<CCNode*>(g->mOutside())}) {
    if (n) h.add(n->position());
  }
  return h.value();
}

// Every node under `n`: where it is and which part of its texture it shows.
inline void treeHash(CCNode* n, TraceHash& h) {
  h.add(n->position());
  h.add(n->rotation());
  h.add(n->visible());
  if (auto* s = dynamic_cast<CCSprite*>(n)) {
    CGRect r = s->textureRect();
    h.add(r.origin);
    h.add(CGPointMake(r.size.width, r.size.height));
  }
  if (n->children())
    for (Object* o : *n->children()) treeHash(static_cast<CCNode*>(o), h);
}

}  // namespace cb::test
