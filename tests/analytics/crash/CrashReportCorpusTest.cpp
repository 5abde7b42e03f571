// Replays the crash report fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/CrashReportFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(CrashReportCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_CRASHREPORT_CORPUS_DIR, cb::fuzz::crashReportFuzzOne);
}
