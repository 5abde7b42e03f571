// Replays the video-page extractor's fuzz corpus through the fuzz target's entry.
#include "tests/fuzz/VideoPageFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(VideoPageCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_VIDEOPAGE_CORPUS_DIR, cb::fuzz::videoPageFuzzOne);
}
