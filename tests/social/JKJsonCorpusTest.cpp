/*
 * Runs the JSON fuzz entry over every input in the stored corpus.
 */
#include "tests/fuzz/JKJsonFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(JKJsonCorpus, EveryInputReplaysCleanly) { cb::test::replayCorpus(CB_JKJSON_CORPUS_DIR, cb::fuzz::jkJsonFuzzOne); }
