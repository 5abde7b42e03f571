/*
 * Builds and updates the director's three statistics labels on one shared instance. create
 * rebuilds them: it first drops any existing labels and evicts their texture from the texture
 * cache, then makes new ones with RGBA4444 as the default alpha format. The set calls and visit
 * ignore any label that is missing.
 */
#include "engine/render/CCDirectorStatsLabels.h"

#include "engine/files/CCFileUtils.h"
#include "engine/render/CCLabelAtlas.h"
#include "engine/render/CCTexture2D.h"
#include "engine/render/CCTextureCache.h"

namespace cb {

namespace {

struct LabelSpec {
  const char* initialText;
  float y;
};
constexpr LabelSpec kFPS{"00.0", 0};
constexpr LabelSpec kSPF{"0.000", 17};
constexpr LabelSpec kDraws{"000", 34};

Ref<CCLabelAtlas> makeLabel(const LabelSpec& spec) {
  Ref<CCLabelAtlas> label = adopt(new CCLabelAtlas());
  if (!label->initWithString(spec.initialText, CCDirectorStatsLabels::kCharMapFile, CCDirectorStatsLabels::kItemWidth,
                             CCDirectorStatsLabels::kItemHeight, CCDirectorStatsLabels::kStartChar))
    return nullptr;
  label->setPosition(CGPointMake(0, spec.y));
  return label;
}

void setText(CCLabelAtlas* label, const char* text) {
  if (label && text) label->setString(text);
}

}  // namespace

CCDirectorStatsLabels* CCDirectorStatsLabels::shared() {
  static CCDirectorStatsLabels labels;
  return &labels;
}

void CCDirectorStatsLabels::install() {
  CCDirector* director = CCDirector::sharedDirector();
  director->setStats(shared());
  director->createStatsLabel();
}

void CCDirectorStatsLabels::create() {
  if (FPSLabel_) {
    // The map is loaded again, at the scale now in force.
    Ref<CCTexture2D> texture(FPSLabel_->texture());
    dropLabels();
    CCTextureCache::sharedTextureCache()->removeTexture(texture);
    CCFileUtils::sharedFileUtils()->purgeCachedEntries();
  }
  // Without a view the labels stay dropped.
  if (!CCDirector::sharedDirector()->view()) return;

  CCTexture2DPixelFormat saved = CCTexture2D::defaultAlphaPixelFormat();
  // The default format is global state, so it is restored once all three labels exist.
  CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
  FPSLabel_ = makeLabel(kFPS);
  SPFLabel_ = makeLabel(kSPF);
  drawsLabel_ = makeLabel(kDraws);
  CCTexture2D::setDefaultAlphaPixelFormat(saved);
}

void CCDirectorStatsLabels::setFPS(const char* text) { setText(FPSLabel_, text); }
void CCDirectorStatsLabels::setSPF(const char* text) { setText(SPFLabel_, text); }
void CCDirectorStatsLabels::setDraws(const char* text) { setText(drawsLabel_, text); }

void CCDirectorStatsLabels::visit() {
  for (CCLabelAtlas* label : {drawsLabel_.get(), FPSLabel_.get(), SPFLabel_.get()})
    if (label) label->visit();
}

void CCDirectorStatsLabels::dropLabels() {
  FPSLabel_ = nullptr;
  SPFLabel_ = nullptr;
  drawsLabel_ = nullptr;
}

}  // namespace cb
