// A plain stand-in for the front-end screens until they exist: the five
// worlds in a list; touching one starts that world's arcade stage when the
// arcade mode is registered. Registered as "TrovMain" and "TrovTrailer"
// unless those names are taken.
#pragma once

#include "game/foundation/TrovNode.h"

namespace cb {

class CCScene;

class TrovWorldList : public TrovLayer {
  CB_OBJECT(TrovWorldList)
 public:
  static constexpr float kRowHeight = 50;
  static CCScene* scene();
  static TrovWorldList* node() { return createAutoreleased<TrovWorldList>(); }
  static void registerAsFrontEnd();

  bool init() override;
  void onEnter() override;
  // The world of a point of the screen; -1 between the rows.
  int worldAtPoint(CGPoint p) const;
  // Books the arcade mode of the world and starts its stage (when registered).
  void startWorld(unsigned mapType);

  bool ccTouchBegan(CCTouch* touch, CCTouchEvent* event) override;
  void ccTouchEnded(CCTouch* touch, CCTouchEvent* event) override;

 private:
  float top_ = 0;
};

}  // namespace cb
