// The readable list of every resource the game loads, as the generator and
// the checker see it: sheets of frames, standalone pictures, sounds, music
// tracks and data files. The file itself is TOML (see manifest.toml).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cb::resources {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// How a picture looks: a named drawing or a shape filling its box (less the
// margin), a fill, an outline, and text only on pictures that are text.
struct Look {
  std::string shape = "round";  // rect round ellipse diamond triangle star ring glow dots column spike ghost flame
  Color fill{200, 200, 200, 255};
  Color outline{40, 40, 40, 255};
  Color textColor{255, 255, 255, 255};
  float outlineWidth = 1.5f;  // points
  float margin = 0;           // transparent points around the shape
  float angle = 0;            // degrees, turning the shape clockwise
  bool stripes = false;       // darker bands across the fill
  std::string text;           // "%d" becomes the index of a sequence
  // A named drawing ("kind" or "kind:variant", e.g. "cave:ice", "icon:gear")
  // that replaces the plain shape; empty for the shape.
  std::string draw;
  Color accent{255, 255, 255, 255};  // a third colour some drawings use
};

// One picture, or a numbered sequence of them when `name` holds "%d".
struct Picture {
  std::string name;
  int first = 0, last = 0;  // the range of a sequence
  bool sequence = false;
  float width = 0, height = 0;  // points
  Look look;
  // How a sequence changes from picture to picture: "turn", "grow", "fade",
  // "shade", "crumble" (a column breaking up, the margin its room to drift)
  // or "" (only the text).
  std::string vary;
  bool highResolution = true;  // also written at twice the pixels as "-HD"

  std::vector<std::string> names() const;
  std::string nameAt(int index) const;
};

struct Sheet {
  std::string name;  // "Main" -> Main.plist, Main.png, Main-HD.plist, Main-HD.png
  std::string loaded;
  std::vector<Picture> frames;
};

struct Sound {
  std::string name;
  std::string kind = "tone";   // tone sweep noise chord
  float length = 0.2f;         // seconds
  float from = 440, to = 440;  // Hz: tone, start and end of a sweep, root of a chord
  float volume = 0.6f;
  int repeats = 1;  // the sound played this many times in its length
};

struct Music {
  std::string name;
  float length = 30;               // seconds
  float tempo = 120;               // beats per minute, one note per beat
  std::vector<std::string> notes;  // "C4", "A#3", "-" for a rest
  std::string bass;                // one note held under each bar of four
};

// Story stages, one level file per quest and extended stage: pillars spaced
// along the course, the quest's stars between them, a few monsters and
// bubbles, and the quest's world events on the stages that have them.
struct LevelQuest {
  int quest = 0;
  std::vector<int> stars;        // per stage; the number of stages is its size
  int events = 0;                // world events per stage
  std::vector<int> eventStages;  // the stages with events; empty = every stage
};

struct LevelPlan {
  float firstLength = 2400;   // points of stage 0
  float growth = 200;         // points more for each further stage
  float pillarSpacing = 220;  // points between pillars
  std::vector<LevelQuest> quests;
};

// The ending's staff roll: words spelled in clouds along the course.
struct StaffRoll {
  std::string words;
  float cell = 26;    // points between neighbouring clouds
  float start = 600;  // the first cloud's distance along the course
  float base = 90;    // the letters' bottom, points above the floor
};

struct Manifest {
  std::vector<Sheet> sheets;
  std::vector<Picture> images;
  std::vector<Sound> sounds;
  std::vector<Music> music;
  std::string fontName;              // registered family name
  std::string fontFile;              // installed face it is copied from
  std::string shortVersion;          // the bundle's short version
  std::vector<std::string> strings;  // English texts; each is its own key
  // Keys whose English text is not the key itself, with that text.
  std::vector<std::pair<std::string, std::string>> namedStrings;
  std::string goldPatterns;          // readable source of the coin patterns, beside the manifest
  LevelPlan levels;
  StaffRoll staffRoll;
};

// Reads a manifest; nullopt with a message naming the place of the fault.
std::optional<Manifest> readManifest(const std::string& path, std::string* error);

// The name of the high-resolution file: "a.png" -> "a-HD.png".
std::string highResolutionName(const std::string& name);

}  // namespace cb::resources
