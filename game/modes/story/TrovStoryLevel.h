// A story stage's level: its speed and its objects in course order, read
// from the plain keyed archive "Story<quest>_<stage>.dat" of the resources.
// The files come from outside the program: a value that is not a finite
// number, an absurd size or more items than any stage holds makes the whole
// file unreadable, and the stage is not built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

enum TrovStoryItemType : int32_t {
  kTrovStoryPillar = 0,
  kTrovStoryStar = 1,
  kTrovStoryMob = 2,
  kTrovStoryEvent = 3,
  kTrovStoryBubble = 4,
};

struct TrovStoryMetaItem {
  int32_t type = 0;
  float x = 0;
  float y = 0;
  bool isFlip = false;
};

struct TrovStoryMetaData {
  uint32_t count = 0;  // items.size()
  uint32_t index = 0;  // the next item to activate
  float speed = 0;
  std::vector<TrovStoryMetaItem> items;
};

struct TrovStoryLevel {
  // No stage holds more objects than this.
  static constexpr size_t kMaxItems = 20000;
  // Positions beyond these lie outside any stage (points).
  static constexpr float kMaxX = 1.0e6f;
  static constexpr float kMaxAbsY = 1.0e4f;
  // Speed ratios outside (0, kMaxSpeed] make no stage.
  static constexpr float kMaxSpeed = 10;

  // "Story<quest>_<stage>.dat".
  static std::string fileName(unsigned quest, unsigned stage);
  // Reads a level archive. False, with a message saying what is wrong, for
  // anything that makes no stage: not an archive, no "Meta" array, no items,
  // too many, an item that is not a dictionary, a value that is not a finite
  // number or lies out of range, a speed out of range.
  static bool read(const uint8_t* bytes, size_t length, TrovStoryMetaData* out, std::string* error);
  // The level of a stage from the main resource bundle.
  static bool load(unsigned quest, unsigned stage, TrovStoryMetaData* out, std::string* error);
  static bool loadFile(const std::string& path, TrovStoryMetaData* out, std::string* error);
};

}  // namespace cb
