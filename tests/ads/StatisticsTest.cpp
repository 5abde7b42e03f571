/*
 * Checks the ad statistics through their public calls, with the fixture's clock advanced by hand
 * so that every duration is exact. ADKTiming is tested alone first, then inside the shared
 * per-process reporter and the per-slot reporter, whose parameters() produces the request
 * parameters. Slot counts are written to stored values with synchronize() and read back after
 * simulateRestart(). Each parameters() call both reports and clears what it reported, so tests
 * that call it twice expect the second result to differ.
 */
#include "ads/foundation/ADKStatistics.h"

#include <gtest/gtest.h>

#include "ads/foundation/ADKNetworkUtilities.h"
#include "tests/ads/AdsFixture.h"

namespace cb {
namespace {

using Stats = test::AdsTest;

// Returns "<absent>" for a missing key, so a failed comparison shows that the key was missing
// rather than failing on a null pointer.
std::string text(Dictionary* d, const char* key) {
  Object* o = d->objectForKey(key);
  return o ? o->description() : "<absent>";
}

// Trace on the test clock: start, then 0.25 s gives 250 ms while running. An explicit end hides
// that running time. Another 0.5 s and end() give 750 ms, counted from the start.
TEST_F(Stats, TimingsMeasureOnTheSDKClock) {
  ADKTiming* t = ADKTiming::timingWithCategory("x");
  // An empty category yields no timing at all.
  EXPECT_EQ(ADKTiming::timingWithCategory(""), nullptr);
  EXPECT_EQ(t->elapsedMilliseconds(), 0u);  // never started
  t->end();
  EXPECT_EQ(t->endSeconds(), 0.0);  // no end without a start
  t->start();
  clock.clock.advance(0.25);
  EXPECT_TRUE(t->isActive());
  EXPECT_EQ(t->elapsedMilliseconds(), 250u);  // running: until now
  t->setExplicitEnd(true);
  EXPECT_EQ(t->elapsedMilliseconds(), 0u);  // running with an explicit end: nothing yet
  clock.clock.advance(0.5);
  t->end();
  EXPECT_EQ(t->elapsedMillisecondsString(), "750");
  EXPECT_FALSE(t->isActive());
  t->setValue(String::string("v"), "k");
  t->setValue(nullptr, "ignored");
  // copy() hands back an owned object, so adopt() takes that reference instead of adding another.
  Ref<ADKTiming> copy = adopt(static_cast<ADKTiming*>(t->copy()));
  EXPECT_EQ(copy->elapsedMilliseconds(), 750u);
  EXPECT_EQ(text(copy->keysAndValues(), "k"), "v");
  Dictionary* rep = t->dictionaryRepresentation();
  EXPECT_EQ(text(rep, "category"), "x");
  EXPECT_NE(rep->objectForKey("userData"), nullptr);
}

// The shared reporter lives for the whole process, so the expected values hold only for a process
// that starts fresh, which the fixture provides.
TEST_F(Stats, FirstRequestParametersOfTheSharedReporter) {
  ADKSharedStatistics* shared = ADKSharedStatistics::sharedInstance();
  // What the ad object does at the start of a load.
  if (!shared->timingNamed("ptime")) shared->startTimingNamed("ptime", false);
  // After the first increment, seq_num is 1 and preqs is 0; after the second they are 2 and 1.
  shared->incrementAdRequestCount();
  Dictionary* p = shared->parameters();
  EXPECT_EQ(text(p, "seq_num"), "1");
  EXPECT_EQ(text(p, "preqs"), "0");
  // ptime was just started and no clock time has passed, so it reads 0; it keeps running into the
  // next request.
  EXPECT_EQ(text(p, "ptime"), "0");
  EXPECT_FALSE(text(p, "session_id").empty());
  // Zero counters stay out.
  EXPECT_EQ(p->objectForKey("oar"), nullptr);
  EXPECT_EQ(p->objectForKey("bas_on"), nullptr);

  // With 2 s on the clock, the ptime timing that was never ended reports 2000 ms in the second
  // request.
  clock.clock.advance(2);
  shared->incrementParameterCount("oar");
  shared->incrementAdRequestCount();
  Dictionary* second = shared->parameters();
  EXPECT_EQ(text(second, "seq_num"), "2");
  EXPECT_EQ(text(second, "preqs"), "1");
  EXPECT_EQ(text(second, "ptime"), "2000");  // kept across requests
  EXPECT_EQ(text(second, "oar"), "1");
  EXPECT_EQ(text(second, "session_id"), text(p, "session_id"));

  // A new process: a new session, the request count back to -1, "ptime" gone.
  simulateRestart();
  // sharedInstance() after a restart gives a new reporter; the one from before the restart is not
  // used again.
  ADKSharedStatistics* again = ADKSharedStatistics::sharedInstance();
  EXPECT_EQ(again->adRequestCount(), -1);
  EXPECT_EQ(again->timingNamed("ptime"), nullptr);
  EXPECT_NE(again->sessionIdAsString(), text(p, "session_id"));
}

// The inner scope releases the first slot before the restart; only what the two synchronize()
// calls stored carries over.
TEST_F(Stats, SlotStatisticsSurviveARestartAndAreClearedByTheirReport) {
  {
    Ref<ADKSlotStatistics> slot = adopt(new ADKSlotStatistics());
    slot->init();
    slot->setIdentifier("unit-1");
    slot->incrementClickCount();
    slot->incrementClickCount();
    slot->setBreakOutToSafari();
    // startTimingNamed returns the timing, so pit hangs on pcl and is reported as its own
    // parameter.
    slot->startTimingNamed("pcl", true)->setValue(String::string("AB/CD"), "pit");
    clock.clock.advance(1.5);
    slot->endTimingNamed("pcl");
    // A timing that was started but never ended is not reported.
    slot->startTimingNamed("prl", true);  // never ended: not reported
    slot->timingManager()->synchronize();
    slot->statistics()->synchronize();
  }
  simulateRestart();
  Ref<ADKSlotStatistics> slot = adopt(new ADKSlotStatistics());
  slot->init();
  slot->setIdentifier("unit-1");
  Dictionary* p = slot->parameters();
  EXPECT_EQ(text(p, "pcc"), "2");
  EXPECT_EQ(text(p, "pcbo"), "1");
  EXPECT_EQ(text(p, "pcl"), "1500");
  EXPECT_EQ(text(p, "pit"), "AB/CD");
  EXPECT_EQ(p->objectForKey("prl"), nullptr);
  // pclb is absent because nothing was recorded for it.
  EXPECT_EQ(p->objectForKey("pclb"), nullptr);
  // Reported once: the next report is empty, the flags stay as zero entries.
  Dictionary* next = slot->parameters();
  EXPECT_EQ(next->count(), 0u);
  ASSERT_NE(slot->statistics()->numberForKey("pcbo"), nullptr);
  EXPECT_EQ(slot->statistics()->numberForKey("pcbo")->intValue(), 0);
}

// ppcl has a full duration here, yet without a click it stays out of the report.
TEST_F(Stats, RenderToClickIsReportedOnlyWithAClick) {
  Ref<ADKSlotStatistics> slot = adopt(new ADKSlotStatistics());
  slot->init();
  slot->startTimingNamed("ppcl", true);
  clock.clock.advance(1);
  slot->endTimingNamed("ppcl");
  EXPECT_EQ(slot->parameters()->objectForKey("ppcl"), nullptr);
}

TEST_F(Stats, AdapterCodesAndDurations) {
  Ref<ADKSlotStatistics> slot = adopt(new ADKSlotStatistics());
  slot->init();
  // With no adapter timed, the parameter is nullopt, not an empty string.
  EXPECT_EQ(slot->adapterExitCodesParameter(), std::nullopt);
  slot->startTimingAdapter();
  clock.clock.advance(0.1);
  slot->endTimingAdapterWithExitCode(0);
  slot->startTimingAdapter();
  clock.clock.advance(0.2);
  slot->endTimingAdapterWithExitCode(3);
  // Codes and durations are joined with commas in call order: 0.1 s and 0.2 s become "100,200".
  EXPECT_EQ(slot->adapterExitCodesParameter(), std::optional<std::string>("0,3"));
  EXPECT_EQ(slot->adapterDurationsParameter(), std::optional<std::string>("100,200"));
  slot->resetTimingAdapters();
  EXPECT_EQ(slot->adapterDurationsParameter(), std::nullopt);
}

TEST_F(Stats, ClickBookkeeping) {
  // The listed hosts are stored under as_domains, so the slot reads them from the defaults.
  ADKUserDefaults::standardUserDefaults()->setObject(String::string("adserver.test,ads.example"), "as_domains");
  Ref<ADKSlotStatistics> slot = adopt(new ADKSlotStatistics());
  slot->init();
  struct Row {
    const char* url;
    bool counted;      // the click counter moves
    bool signalAdded;  // "ms=" added to the URL
  };
  const Row rows[] = {
      {"about:blank", false, false},
      {"admsg://click?x=1", false, false},
      {"https://elsewhere.test/aclk/AB/CD/x?ai=7", true, false},
      {"https://www.adserver.test/aclk/AB/CD/x", true, false},
      {"https://www.adserver.test/aclk?xy=1", true, false},
      {"https://www.adserver.test/aclk?ai=Q1&x=2&adurl=https://shop.test/?a=b", true, true},
  };
  // For each URL, the counter must move by exactly the expected step; only the last row gets "ms="
  // put in, and it goes before adurl so that adurl stays the final parameter.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    unsigned before = slot->valueForParameter("pcc");
    ADKURL* in = ADKURL::URLWithString(r.url);
    ASSERT_NE(in, nullptr);
    ADKURL* out = slot->updateStatsAndReturnSpamClickURL(in);
    EXPECT_EQ(slot->valueForParameter("pcc"), before + (r.counted ? 1 : 0));
    if (!r.signalAdded) {
      EXPECT_EQ(out->absoluteString(), in->absoluteString());
      continue;
    }
    const std::string& s = out->absoluteString();
    size_t ms = s.find("&ms=");
    size_t adurl = s.find("&adurl=https://shop.test/?a=b");
    ASSERT_NE(ms, std::string::npos) << s;
    ASSERT_NE(adurl, std::string::npos) << s;
    EXPECT_LT(ms, adurl);
    EXPECT_EQ(adurl + std::string("&adurl=https://shop.test/?a=b").size(), s.size());  // still last
  }
  // pcl is refreshed on each counted click, so it describes the last one, whose path has no ticket
  // segments.
  ADKTiming* pcl = slot->timingNamed("pcl");
  ASSERT_NE(pcl, nullptr);
  EXPECT_EQ(pcl->valueForKey("pit"), nullptr);  // the last click had no ticket path
  EXPECT_NE(pcl->valueForKey("date"), nullptr);
}

}  // namespace
}  // namespace cb
