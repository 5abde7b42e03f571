// Replays the mediation configuration fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/AdMediationConfigFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(MediationCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_MEDIATION_CORPUS_DIR, cb::fuzz::adMediationConfigFuzzOne);
}
