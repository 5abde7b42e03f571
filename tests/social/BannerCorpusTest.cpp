/*
 * Replays every stored banner fuzz input through its fuzz entry point.
 */
#include "tests/fuzz/BannerFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(BannerCorpus, EveryInputReplaysCleanly) { cb::test::replayCorpus(CB_BANNER_CORPUS_DIR, cb::fuzz::bannerFuzzOne); }
