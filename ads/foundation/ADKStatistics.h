// The SDK's own measurements, reported as extra query parameters of the next
// ad request: named stopwatches, typed counters and flags, kept per owner in
// the user defaults ("adkit_timing_<id>", "adkit_stats_<id>"); the process-wide
// reporter and one reporter per ad slot.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

// A named stopwatch with its own dictionary of extra values. Whether it is running is worked out
// from the two second fields alone, so there is no separate flag to keep in step with them.
class ADKTiming : public Object {
  CB_OBJECT(ADKTiming)
 public:
  // The SDK's monotonic clock in seconds (the process wall clock's scale).
  static double counter();

  static ADKTiming* timingWithCategory(const std::string& category);
  bool initWithCategory(const std::string& category);  // false for an empty name
  bool initWithDictionaryRepresentation(const Dictionary* dict);
  Dictionary* dictionaryRepresentation() const;
  [[nodiscard]] Object* copy() const override;
  std::string description() const override;

  void start();
  void end();
  void reset();
  void setValue(Object* value, const std::string& key);  // nullptr ignored
  Object* valueForKey(const std::string& key) const;
  void removeValueForKey(const std::string& key);

  const std::string& category() const { return category_; }
  double startSeconds() const { return startSeconds_; }
  double endSeconds() const { return endSeconds_; }
  // Writing a nonzero end makes isActive report false. Writing zero back makes a started timing
  // count as running again.
  void setEndSeconds(double v) { endSeconds_ = v; }
  bool explicitEnd() const { return explicitEnd_; }
  void setExplicitEnd(bool v) { explicitEnd_ = v; }

  // The result is an unsigned 32-bit count, so it can hold at most 4,294,967,295 ms, which is
  // about 49.7 days.
  uint32_t elapsedMilliseconds() const;
  std::string elapsedMillisecondsString() const;
  Dictionary* keysAndValues() const;
  // Example: start 12.5 with end 0 is active, and start 12.5 with end 13.0 is not. A start of 0 is
  // never active, whatever the end holds.
  bool isActive() const { return startSeconds_ > 0 && endSeconds_ == 0; }

 private:
  Ref<Dictionary> userData_;
  std::string category_;
  double startSeconds_ = 0;
  double endSeconds_ = 0;
  bool explicitEnd_ = false;
};

// Holds one owner's timings in the timings_ dictionary and saves and restores them through the
// user defaults under a key built from identifier_. Names handed to setTransientTimings are the
// ones isTransient looks up.
class ADKTimingManager : public Object {
  CB_OBJECT(ADKTimingManager)
 public:
  ~ADKTimingManager() override;
  bool init() override;
  // Replaces the whole transient list rather than adding to it. The vector is taken by value, so
  // callers can move a temporary in.
  void setTransientTimings(std::vector<std::string> names) { transient_ = std::move(names); }
  void setIdentifier(const std::string& identifier);
  const std::string& identifier() const { return identifier_; }
  std::string userDefaultsKey();
  void loadPersistentTimings();
  void savePersistentTimings();
  // synchronize is only another name for savePersistentTimings, and ADKStatisticsCore::synchronize
  // works the same way with savePersistentStatistics.
  void synchronize() { savePersistentTimings(); }

  void addTiming(ADKTiming* timing);
  ADKTiming* addTimingWithCategory(const std::string& category);
  ADKTiming* timingForCategory(const std::string& category) const;
  void removeTiming(ADKTiming* timing);
  void removeTimingForCategory(const std::string& category);
  void removeTimingsForCategories(const std::vector<std::string>& categories);
  void removeAllTimings();
  Array* timings() const;
  std::vector<std::string> categories() const;

 private:
  void appWillTerminate(Object*);
  bool isTransient(const std::string& name) const;
  std::string identifier_;
  Ref<Dictionary> timings_;
  std::string key_;
  std::vector<std::string> transient_;
  bool observing_ = false;
};

// A keyed store of typed values for one owner: strings, numbers, dates, arrays and dictionaries.
// It is persisted like the timings and has its own transient-key list, which setTransientStats
// also replaces wholesale.
class ADKStatisticsCore : public Object {
  CB_OBJECT(ADKStatisticsCore)
 public:
  ~ADKStatisticsCore() override;
  bool init() override;
  void setTransientStats(std::vector<std::string> keys) { transient_ = std::move(keys); }
  void setIdentifier(const std::string& identifier);
  const std::string& identifier() const { return identifier_; }
  std::string userDefaultsKey();
  void loadPersistentStatistics();
  void savePersistentStatistics();
  void synchronize() { savePersistentStatistics(); }

  // Each setter goes through setObject<T>, which silently drops nullptr and any value that is not
  // a T. Passing nullptr therefore leaves the earlier value under the key in place;
  // removeObjectForKey is the way to clear a key.
  void setString(String* v, const std::string& key) { setObject<String>(v, key); }
  void setNumber(Number* v, const std::string& key) { setObject<Number>(v, key); }
  void setDate(Date* v, const std::string& key) { setObject<Date>(v, key); }
  void setArray(Array* v, const std::string& key) { setObject<Array>(v, key); }
  void setDictionary(Dictionary* v, const std::string& key) { setObject<Dictionary>(v, key); }
  // These getters and removers dereference statistics_ without a check. They may only be called
  // once statistics_ holds a dictionary.
  String* stringForKey(const std::string& key) const { return statistics_->get<String>(key); }
  Number* numberForKey(const std::string& key) const { return statistics_->get<Number>(key); }
  Date* dateForKey(const std::string& key) const { return statistics_->get<Date>(key); }
  Array* arrayForKey(const std::string& key) const { return statistics_->get<Array>(key); }
  Dictionary* dictionaryForKey(const std::string& key) const { return statistics_->get<Dictionary>(key); }
  Object* objectForKey(const std::string& key) const { return statistics_->objectForKey(key); }
  int addValue(int value, const std::string& key);
  void appendValue(Object* value, const std::string& key);
  void removeObjectForKey(const std::string& key) { statistics_->removeObjectForKey(key); }
  void removeAllObjects() { statistics_->removeAllObjects(); }

 private:
  template <class T>
  void setObject(Object* v, const std::string& key) {
    if (v && v->isKindOf<T>()) statistics_->setObject(v, key);
  }
  void appWillTerminate(Object*);
  bool isTransient(const std::string& key) const;
  std::string identifier_;
  Ref<Dictionary> statistics_;
  std::string key_;
  std::vector<std::string> transient_;
  bool observing_ = false;
};

// Base of the reporters. It pairs one ADKStatisticsCore for counters and flags with one
// ADKTimingManager for stopwatches, and the helpers below address both by parameter name.
class ADKStatistics : public Object {
  CB_OBJECT(ADKStatistics)
 public:
  bool init() override;
  static uint64_t randomUInt64();

  ADKStatisticsCore* statistics() const { return statistics_.get(); }
  ADKTimingManager* timingManager() const { return timingMgr_.get(); }

  // The base contributes no query parameters. Both subclasses in this header override this.
  virtual Dictionary* parameters() { return nullptr; }
  ADKTiming* timingNamed(const std::string& name) const;
  ADKTiming* startTimingNamed(const std::string& name, bool explicitEnd);
  void endTimingNamed(const std::string& name);
  void removeTimingNamed(const std::string& name);
  void incrementParameterCount(const std::string& name);
  void resetParameterCount(const std::string& name);
  unsigned valueForParameter(const std::string& name) const;
  void setFlagWithParameterName(const std::string& name);
  void resetFlagWithParameterName(const std::string& name);

 protected:
  // Protected so that subclasses reach both stores directly, without going through the accessors.
  Ref<ADKStatisticsCore> statistics_;
  Ref<ADKTimingManager> timingMgr_;
};

// The process-wide reporter, reached through sharedInstance. Besides the inherited stores, it
// carries a session id and a request sequence number.
class ADKSharedStatistics : public ADKStatistics {
  CB_OBJECT(ADKSharedStatistics)
 public:
  static ADKSharedStatistics* sharedInstance();
  static void releaseSharedStatistics();
  // Each list is built anew and returned by value on every call. The session lists are subsets of
  // the matching all-lists: "ptime" for timings and "preqs" for counters.
  static std::vector<std::string> allTimingNames() { return {"ptime"}; }
  static std::vector<std::string> allCounterNames() { return {"oar", "bas_on", "bas_off", "preqs"}; }
  static std::vector<std::string> sessionTimingNames() { return {"ptime"}; }
  static std::vector<std::string> sessionStatsNames() { return {"preqs"}; }

  bool init() override;
  Dictionary* parameters() override;
  void synchronize();
  // Both values start at zero when the object is constructed.
  uint64_t sessionId() const { return sessionId_; }
  std::string sessionIdAsString() const;
  std::string incrementAndReturnSequenceNumberAsString();
  uint64_t seqNum() const { return seqNum_; }
  void setSeqNum(uint64_t v) { seqNum_ = v; }
  void incrementAdRequestCount();
  int adRequestCount() const;
  void setAdRequestCount(int v);

 private:
  uint64_t sessionId_ = 0;
  uint64_t seqNum_ = 0;
  // Because a std::mutex can be neither copied nor moved, this member makes the whole class
  // neither copyable nor movable.
  std::mutex seqMutex_;
};

// One reporter per ad slot, told apart by identifier_. The helpers below map slot events onto the
// short parameter names listed in allTimingNames and allCounterNames.
class ADKSlotStatistics : public ADKStatistics {
  CB_OBJECT(ADKSlotStatistics)
 public:
  static std::vector<std::string> allTimingNames() { return {"prl", "pcl", "ppcl", "plpl", "plpd", "prnl"}; }
  static std::vector<std::string> allCounterNames() { return {"pcbo", "pclb", "plpnc", "plpsnc", "pcc"}; }

  bool init() override;
  void setIdentifier(const std::string& identifier);
  const std::string& identifier() const { return identifier_; }
  Dictionary* parameters() override;

  // "pcbo" and "pclb" are flags that are set, while "plpnc", "plpsnc" and "pcc" are counters that
  // go up by one per call.
  void setBreakOutToSafari() { setFlagWithParameterName("pcbo"); }
  void setClickBackgroundedApp() { setFlagWithParameterName("pclb"); }
  void incrementPageNavigationCount() { incrementParameterCount("plpnc"); }
  void incrementSSLPageNavigationCount() { incrementParameterCount("plpsnc"); }
  void incrementClickCount() { incrementParameterCount("pcc"); }
  // The two app-open interstitial flags, "aoi_timedout" and "aoi_nofill", appear in neither static
  // name list.
  void setAppOpenInterstitialTimeOut() { setFlagWithParameterName("aoi_timedout"); }
  void setAppOpenInterstitialNoFill() { setFlagWithParameterName("aoi_nofill"); }

  // Counts a click and, for the ad service's own click URLs, adds the click
  // signal ("ms") before a trailing "&adurl=" part.
  ADKURL* updateStatsAndReturnSpamClickURL(ADKURL* url);
  static bool isAdKitAdUrl(const ADKURL* url);

  void startTimingAdapter();
  void endTimingAdapterWithExitCode(unsigned code);
  void resetTimingAdapters();
  std::optional<std::string> adapterExitCodesParameter() const;
  std::optional<std::string> adapterDurationsParameter() const;

 private:
  std::string identifier_;
};

}  // namespace cb
