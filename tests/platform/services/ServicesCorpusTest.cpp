// Replays the fuzz corpora of the game service file, the payment queue file
// and the string table through the fuzz targets' entries.
#include "tests/fuzz/GameServiceFuzzEntry.h"
#include "tests/fuzz/PaymentsFuzzEntry.h"
#include "tests/fuzz/StringsFuzzEntry.h"
#include "tests/support/CorpusReplay.h"

TEST(GameServiceCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_DIR "/gameservice", cb::fuzz::gameServiceFuzzOne);
}
TEST(PaymentsCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_DIR "/payments", cb::fuzz::paymentsFuzzOne);
}
TEST(StringsCorpus, EveryInputReplaysCleanly) {
  cb::test::replayCorpus(CB_FUZZ_CORPUS_DIR "/strings", cb::fuzz::stringsFuzzOne);
}
