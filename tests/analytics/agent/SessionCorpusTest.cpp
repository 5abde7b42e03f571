// Replays the saved-session fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/SessionFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(SessionCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_SESSION_CORPUS_DIR, cb::fuzz::sessionFuzzOne);
}
