// Replays the fuzz corpora of the readers of ad server data through the fuzz
// targets' entries.
#include "tests/fuzz/AdCachedFileFuzzEntry.h"
#include "tests/fuzz/AdFetcherHeadersFuzzEntry.h"
#include "tests/fuzz/AdURLCacheFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(AdReaderCorpus, ResponseHeadersReplayCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_ROOT "/adheaders", cb::fuzz::adFetcherHeadersFuzzOne);
}

TEST(AdReaderCorpus, URLCacheEntriesReplayCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_ROOT "/urlcache", cb::fuzz::adURLCacheFuzzOne);
}

TEST(AdReaderCorpus, CachedFilesReplayCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_ROOT "/cachedfile", cb::fuzz::adCachedFileFuzzOne);
}
