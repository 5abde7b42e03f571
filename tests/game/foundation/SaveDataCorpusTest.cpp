// Replays the saved-game fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/SaveDataFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(SaveDataCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_SAVEDATA_CORPUS_DIR, cb::fuzz::saveDataFuzzOne);
}
