/*
 * Helpers shared by the pause, fail and success overlays: button placement, measured shadow-label
 * titles, labels in the number font, count-up sound pacing and the exit to the main menu. Each
 * builder returns nullptr when its underlying create call fails, and the add variants then add
 * nothing.
 */
#include "game/world/TrovGameUIOverlay.h"

#include "engine/scene/CCDirector.h"
#include "engine/scene/CCScene.h"
#include "game/foundation/AppController.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovSceneRegistry.h"
#include "game/foundation/TrovLocalized.h"
#include "platform/foundation/Values.h"
#include "platform/text/TextLayout.h"

namespace cb::overlay {

namespace {
// Wide enough that a title never wraps while it is measured.
constexpr float kMeasureWidth = 4096;
}  // namespace

// With a 480-wide window the spread is 90; at 568 it is (568 - 480) / 2 + 90 = 134, so the outer
// buttons move apart by half the extra width.
float buttonSpread(float winWidth) { return (winWidth - 480) / 2 + 90; }

TrovRoundButton* addButton(CCNode* parent, int index, CGPoint at, TrovRoundButtonDelegate* delegate) {
  TrovRoundButton* b = TrovRoundButton::buttonWithIndex(index);
  if (!b) return nullptr;
  b->setPosition(at);
  b->setDelegate(delegate);
  parent->addChild(b);
  return b;
}

TrovShadowLabel* titleLabel(const std::string& text, float size, float height, ccColor3B color, CGPoint shadow,
                            float measureSize) {
  // A measureSize of 0 or less measures at the drawn size. If the measurement fails, the width
  // stays 0 and the label is only 10 wide.
  float measured = measureSize > 0 ? measureSize : size;
  float width = 0;
  if (auto s = sizeWithFontName(String::string(text), kFont, measured + trovTextSizeDelta(),
                                CGSizeMake(kMeasureWidth, height * 4), LineBreakMode::WordWrap))
    width = s->width;
  return TrovShadowLabel::labelWithString(text, CGSizeMake(width + 10, height), kCCTextAlignmentCenter, kFont, size,
                                          color, shadow);
}

TrovShadowLabel* addTitleLabel(CCNode* parent, const std::string& text, float size, float height, ccColor3B color,
                               CGPoint shadow, CGPoint at) {
  TrovShadowLabel* l = titleLabel(text, size, height, color, shadow);
  if (!l) return nullptr;
  l->setPosition(at);
  parent->addChild(l);
  return l;
}

CCLabelBMFont* numberLabel(const std::string& text, float width, CCTextAlignment alignment) {
  TrovImageManager* im = TrovImageManager::im();
  // Without an image manager the font file name is used unconverted.
  std::string file = im ? im->convertFileName(kNumberFont) : std::string(kNumberFont);
  return CCLabelBMFont::labelWithString(text, file, width, alignment);
}

std::string grouped(unsigned value) { return TrovCommonUtil::monetaryUnitStringWithValue(value); }

// Only one interval is subtracted per call, so a dt spanning several intervals yields one tick and
// leaves the rest to later calls. Example at 0.08: elapsed 0.05 plus dt 0.05 is 0.10, so it
// returns true and carries 0.02.
bool countingSoundDue(float& elapsed, float dt, float interval) {
  elapsed += dt;
  if (elapsed < interval) return false;
  elapsed -= interval;
  return true;
}

void setChildrenVisible(CCNode* node, bool visible) {
  // Only direct children change; their own children keep their flags.
  if (CCArray* kids = node->children())
    for (unsigned i = 0; i < kids->count(); ++i) static_cast<CCNode*>(kids->objectAtIndex(i))->setVisible(visible);
}

void quitToMainMenu() {
  // Without the menu in this build (said on stderr) the intro, not a frozen run.
  CCScene* scene = TrovSceneRegistry::sceneNamed(kMainMenuScene);
  CCDirector::sharedDirector()->replaceScene(scene ? scene : IntroLayer::scene());
}

}  // namespace cb::overlay
