// The movie player's view: the current picture, fitted into the view's
// bounds with its proportions kept (the rest shows the background, black
// by default). New pictures are uploaded to one texture in place when the
// view is drawn, so an unchanged picture costs no upload.
#pragma once

#include <cstdint>

#include "platform/ui/View.h"
#include "platform/ui/ViewDrawer.h"

namespace cb {

class MoviePlayer;

class MovieView : public ui::View {
  CB_OBJECT(MovieView)
 public:
  bool initWithFrame(const CGRect& frame) override;

  // Not retained: the player owns its view and lets go of it when it goes.
  MoviePlayer* player() const { return player_; }

  // Where the picture lies in the view's own points (empty without one).
  CGRect pictureRect() const;

  void drawContent(ui::ViewDrawer& drawer) override;

 protected:
  ~MovieView() override;

 private:
  friend class MoviePlayer;

  MoviePlayer* player_ = nullptr;
  Ref<ui::ViewTexture> texture_;
  uint64_t uploadedSerial_ = 0;
};

}  // namespace cb
