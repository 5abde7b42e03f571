// Replays the fuzz corpus of the story stages' files (level files, gold
// patterns, staff roll) through the fuzz target's entry.
#include "tests/fuzz/StoryLevelFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(StoryLevelCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_STORYLEVEL_CORPUS_DIR, cb::fuzz::storyLevelFuzzOne);
}
