// Replays the page-load fuzz corpus (seeds and inputs that once broke the web view).
#include "tests/fuzz/WebPageFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(WebPageCorpusTest, EveryInputLoadsWithoutFault) {
  cb::test::replayCorpus(CB_WEB_CORPUS_DIR, cb::fuzz::webPageFuzzOne);
}
