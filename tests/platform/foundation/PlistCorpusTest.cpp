// Replays the property-list fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/PlistFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(PlistCorpus, EveryInputReplaysCleanly) { cb::test::replayCorpus(CB_PLIST_CORPUS_DIR, cb::fuzz::plistFuzzOne); }
