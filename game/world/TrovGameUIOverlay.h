// What the pause, fail and success overlays share: their button indices,
// the dimmed backdrop, their titles and number labels, and the way back to
// the main menu.
#pragma once

#include <string>

#include "engine/render/CCLabelBMFont.h"
#include "game/foundation/TrovLook.h"
#include "game/foundation/TrovRoundButton.h"
#include "game/foundation/TrovShadowLabel.h"

namespace cb::overlay {

// Round-button indices (also the buttons' tags).
enum Button : int { kSound = 1, kPlay = 9, kRefresh = 10, kQuit = 12, kHelp = 13, kGuide = 19 };

inline constexpr GLubyte kDimOpacity = 153;
using look::kFont;
inline constexpr const char* kNumberFont = "NougatBMFont.fnt";
inline constexpr float kNumberScale = 0.65f;
// Heights of the pause and fail screens' titles and rows of buttons.
inline constexpr float kTitleY = 200;
inline constexpr float kButtonsY = 120;
inline constexpr const char* kMainMenuScene = "TrovMain";

// Half the distance between the outer buttons, wider on wide screens.
float buttonSpread(float winWidth);

// A button of `index` at `at` reporting to `delegate`, added to `parent`.
TrovRoundButton* addButton(CCNode* parent, int index, CGPoint at, TrovRoundButtonDelegate* delegate);

// A centred shadow label in the game's font, as wide as its text at
// `measureSize` plus 10 and `height` high.
TrovShadowLabel* titleLabel(const std::string& text, float size, float height, ccColor3B color, CGPoint shadow,
                            float measureSize = 0);

// The same, placed at `at` and added to `parent`.
TrovShadowLabel* addTitleLabel(CCNode* parent, const std::string& text, float size, float height, ccColor3B color,
                               CGPoint shadow, CGPoint at);

// A bitmap label of the game's number font (nullptr when the font is missing).
CCLabelBMFont* numberLabel(const std::string& text, float width = -1, CCTextAlignment alignment = kCCTextAlignmentLeft);

// The number with grouping separators.
std::string grouped(unsigned value);

// Adds dt to the time since the last tick sound of a count-up; true when the
// next tick is due (the remainder is carried over).
bool countingSoundDue(float& elapsed, float dt, float interval);

// Shows or hides every child of `node`.
void setChildrenVisible(CCNode* node, bool visible);

// Replaces the running scene with the main menu (nothing when it is not registered).
void quitToMainMenu();

}  // namespace cb::overlay
