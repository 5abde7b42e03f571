/*
 * Thin accessors and builders over the shared data manager, the string table and the sprite and
 * label classes, so panels get save records, localised texts and placed nodes in one call. Each
 * save-record accessor yields nullptr when the data manager is absent, so callers check before
 * use.
 */
#include "game/frontend/TrovFrontend.h"

#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovLocalized.h"
#include "platform/services/Localization.h"

namespace cb::frontend {

TrovDataManager* dm() { return TrovDataManager::dm(); }
TrovGameData* gameData() { return dm() ? dm()->gameData() : nullptr; }
TrovStoryData* storyData() { return dm() ? dm()->storyData() : nullptr; }
TrovBeadData* beadData() { return dm() ? dm()->beadData() : nullptr; }
TrovIngredientData* ingredientData() { return dm() ? dm()->ingredientData() : nullptr; }

TrovStoryEntry* selectedEntry() {
  TrovStoryData* s = storyData();
  // An index at or beyond kTrovStoryCount gives nullptr rather than reading past the story array.
  return s && s->selectedIndex < kTrovStoryCount ? &s->story[s->selectedIndex] : nullptr;
}

// On a 568-point-wide window this is (568 - 480) / 2 = 44; on a window narrower than 480 it goes
// negative.
float sideMargin() { return (winSize().width - kDesignWidth) * 0.5f; }

std::string localizedFormat(const std::string& key, const std::string& value) {
  std::string text = trovLocalized(key);
  // Only the first placeholder found is filled, and "%@" is tried before "%d": "Won %d gold" with
  // "5" becomes "Won 5 gold".
  for (const char* placeholder : {"%@", "%d"}) {
    size_t at = text.find(placeholder);
    if (at != std::string::npos) return text.replace(at, 2, value);
  }
  return text;
}

std::string localizedOrEmpty(const std::string& key) {
  // A default no translation holds tells an absent entry from one that is present.
  static const std::string kAbsent(1, '\0');
  std::string text = StringTable::main().localizedStringForKey(key, kAbsent);
  return text == kAbsent ? std::string() : text;
}

std::string money(uint32_t value) { return TrovCommonUtil::monetaryUnitStringWithValue(value); }

float textWidth(const std::string& text, float size) {
  // The global text-size delta is added to the size; a label that fails to build measures 0.
  CCLabelTTF* l = CCLabelTTF::labelWithString(text, kFont, size + trovTextSizeDelta());
  return l ? l->contentSize().width : 0;
}

TrovShadowLabel* shadowLabel(const std::string& text, CGSize box, CCTextAlignment alignment, float size,
                             ccColor3B color, CGPoint shadow) {
  return TrovShadowLabel::labelWithString(trovLocalized(text), box, alignment, kFont, size, color, shadow);
}

CCSprite* frameSprite(const std::string& frame, CGPoint at, CCNode* parent, int z) {
  CCSprite* s = CCSprite::spriteWithSpriteFrameName(frame);
  if (!s) return nullptr;
  s->setPosition(at);
  if (parent) parent->addChild(s, z);
  return s;
}

TrovRoundButton* roundButton(int index, CGPoint at, TrovRoundButtonDelegate* delegate, CCNode* parent) {
  TrovRoundButton* b = TrovRoundButton::buttonWithIndex(index);
  if (!b) return nullptr;
  b->setPosition(at);
  b->setDelegate(delegate);
  if (parent) parent->addChild(b);
  return b;
}

}  // namespace cb::frontend
