// Replays the JSON fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/JsonFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(JsonCorpus, EveryInputReplaysCleanly) { cb::test::replayCorpus(CB_JSON_CORPUS_DIR, cb::fuzz::jsonFuzzOne); }
