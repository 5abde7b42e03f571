// Small helpers the front-end panels share: the save records, localised
// texts with one filled-in value, shadowed labels in the display font and
// sprites placed in one call.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/CCSprite.h"
#include "game/foundation/TrovData.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"
#include "game/foundation/TrovWinSize.h"

namespace cb {

class TrovDataManager;

namespace frontend {

using look::kFont;
using look::kWhite;
using look::kYellow;
inline constexpr ccColor3B kBrown = {78, 51, 0};
// The story pages' text colour.
inline constexpr ccColor3B kPale = {202, 247, 255};
inline const CGPoint kShadowLarge = {2, -2};
inline const CGPoint kShadowSmall = {1, -1};
// A story's reward types: gold, or a bead.
inline constexpr uint32_t kRewardGold = 5000;
inline constexpr uint32_t kRewardBead = 1;
// Content is laid out for a window 480 points wide.
inline constexpr float kDesignWidth = 480;

TrovDataManager* dm();
TrovGameData* gameData();
TrovStoryData* storyData();
TrovBeadData* beadData();
TrovIngredientData* ingredientData();
// The story the player has selected (nullptr without save data).
TrovStoryEntry* selectedEntry();

// Half the width beyond the 480 points the screens were drawn for.
float sideMargin();

// The localised `key` with its first "%@" (or "%d") replaced by `value`.
std::string localizedFormat(const std::string& key, const std::string& value);
// The translation of `key`, or "" when the table has none (texts that are
// sent or looked up rather than shown, which must not fall back to the key).
std::string localizedOrEmpty(const std::string& key);
// The amount with the locale's grouping.
std::string money(uint32_t value);
// The width of one line of `text` in the display font at `size`.
float textWidth(const std::string& text, float size);

// A shadowed display-font label; the text is localised first.
TrovShadowLabel* shadowLabel(const std::string& text, CGSize box, CCTextAlignment alignment, float size,
                             ccColor3B color, CGPoint shadow);
// A sprite of a loaded frame at `at`, added to `parent` (when given).
CCSprite* frameSprite(const std::string& frame, CGPoint at, CCNode* parent = nullptr, int z = 0);
// A round button with its delegate, added to `parent`.
TrovRoundButton* roundButton(int index, CGPoint at, TrovRoundButtonDelegate* delegate, CCNode* parent);

}  // namespace frontend
}  // namespace cb
