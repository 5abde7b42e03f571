/*
 * Reads one fuzz input as stored game-service data, writes what was kept back out and reads it
 * again. It checks that the scores come back equal and that every achievement name survives.
 */
#include "tests/fuzz/GameServiceFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/foundation/Object.h"
#include "platform/services/GameService.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int gameServiceFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  const GameService::Stored read = GameService::readStored(data, size);
  // Whatever was kept can be written back, and reads back with the same names.
  std::vector<uint8_t> bytes;
  std::string error;
  check(GameService::encodeStored(read, bytes, &error), "what was read cannot be written back");
  const GameService::Stored again = GameService::readStored(bytes.data(), bytes.size());
  check(again.scores == read.scores, "scores changed by a write and read");
  check(again.achievements.size() == read.achievements.size(), "achievements lost by a write and read");
  // Only names are compared here, not percent values; the size check above rules out extra names
  // in the second read.
  for (const auto& [name, percent] : read.achievements)
    check(again.achievements.count(name) == 1, "an achievement lost");
  return 0;
}

}  // namespace cb::fuzz
