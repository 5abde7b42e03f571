// The director's statistics readouts as three character-map labels on
// "fps_images.png" (items 12 x 32 points from '.'): frames per second at the
// bottom, seconds per frame above it, draw calls above that.
#pragma once

#include "engine/scene/CCDirector.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCLabelAtlas;

class CCDirectorStatsLabels : public CCDirectorStats {
 public:
  static constexpr const char* kCharMapFile = "fps_images.png";
  static constexpr unsigned kItemWidth = 12;
  static constexpr unsigned kItemHeight = 32;
  static constexpr unsigned kStartChar = '.';

  // Makes the shared director draw its statistics with these labels (built
  // at once when it has a view).
  static void install();
  static CCDirectorStatsLabels* shared();

  // Nothing is built without a view to draw on.
  void create() override;
  void setFPS(const char* text) override;
  void setSPF(const char* text) override;
  void setDraws(const char* text) override;
  void visit() override;
  void dropLabels() override;

  CCLabelAtlas* FPSLabel() const { return FPSLabel_.get(); }
  CCLabelAtlas* SPFLabel() const { return SPFLabel_.get(); }
  CCLabelAtlas* drawsLabel() const { return drawsLabel_.get(); }

 private:
  Ref<CCLabelAtlas> FPSLabel_;
  Ref<CCLabelAtlas> SPFLabel_;
  Ref<CCLabelAtlas> drawsLabel_;
};

}  // namespace cb
