// What makes a shipped story level a real stage: readable, the stage's
// stars, the world events its quest needs (and none where it needs none),
// never more objects of a kind in view than the world's pools hold, and a
// way through every pillar for the wings.
#pragma once

#include <string>
#include <vector>

#include "game/modes/story/TrovStoryLevel.h"

namespace cb::levelcheck {

inline constexpr unsigned kQuests = 8;   // quests 0-7 have level files
inline constexpr unsigned kStages = 11;  // the main stage and ten extended ones
// The room a pillar must leave the wings (their 18 points and a margin).
inline constexpr float kPassage = 60;
// Pillars of opposite sides closer than this must leave a band between them.
inline constexpr float kNearPillars = 160;

// Every rule `level` breaks as quest `quest`'s stage `stage`, one line each
// ("<rule>: <detail>"); empty when it is a real stage.
std::vector<std::string> checkLevel(unsigned quest, unsigned stage, const TrovStoryMetaData& level);
// The same for a file; an unreadable file breaks the rule "unreadable".
std::vector<std::string> checkLevelFile(const std::string& path, unsigned quest, unsigned stage);
// Every shipped file of `dir`, each line prefixed by the file's name.
std::vector<std::string> checkLevelDirectory(const std::string& dir);

// The stars a stage's file must hold.
unsigned expectedStars(unsigned quest, unsigned stage);

}  // namespace cb::levelcheck
