/*
 * Keeps ad statistics: named timings (ADKTiming) held by an ADKTimingManager keyed by category,
 * and counters and arrays held by an ADKStatisticsCore, each saved to user defaults under a key
 * built from an identifier, on the app-terminate notification and on destruction, with names
 * marked transient left out. ADKStatistics pairs one of each, and init must run before
 * setIdentifier because init creates the dictionaries. ADKSharedStatistics is one process-wide
 * instance stored under "shared" with a random session id and a sequence number; ADKSlotStatistics
 * is stored under an identifier it is given. Each subclass's parameters() drains timings and
 * counters into a dictionary for a request, and updateStatsAndReturnSpamClickURL counts a click,
 * starts the "pcl" timing and, for ad-domain URLs, appends the click signal.
 */
#include "ads/foundation/ADKStatistics.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "ads/foundation/ADKNetworkUtilities.h"
#include "ads/foundation/ADKSignals.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/AdvertisingIdentity.h"
#include "ads/foundation/ADKSettings.h"

namespace cb {

namespace {
// Linear search, used to test names against the transient lists.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
}  // namespace

// ADKTiming

double ADKTiming::counter() { return WallClock::current().now(); }

ADKTiming* ADKTiming::timingWithCategory(const std::string& category) {
  return createAutoreleased<ADKTiming>([&](ADKTiming* t) { return t->initWithCategory(category); });
}

// The category is the key the manager stores the timing under, so an empty one is refused.
bool ADKTiming::initWithCategory(const std::string& category) {
  if (category.empty()) return false;
  category_ = category;
  return true;
}

// Accepts the output of dictionaryRepresentation; a missing "start" or "end" keeps the current
// value, and userData is copied as a mutable dictionary so later setValue calls leave the source
// untouched.
bool ADKTiming::initWithDictionaryRepresentation(const Dictionary* dict) {
  if (!dict) return false;
  auto* category = dict->get<String>("category");
  if (!category || !initWithCategory(category->str())) return false;
  if (auto* s = dict->get<Number>("start")) startSeconds_ = s->doubleValue();
  if (auto* e = dict->get<Number>("end")) endSeconds_ = e->doubleValue();
  if (auto* u = dict->get<Dictionary>("userData")) userData_ = adopt(static_cast<Dictionary*>(u->mutableCopy()));
  return true;
}

// The persisted form; explicitEnd_ is not part of it, which is why copy sets it by hand.
Dictionary* ADKTiming::dictionaryRepresentation() const {
  Dictionary* d = Dictionary::dictionary();
  d->setObject(String::string(category_), "category");
  d->setObject(Number::numberWithDouble(startSeconds_), "start");
  d->setObject(Number::numberWithDouble(endSeconds_), "end");
  if (userData_) d->setObject(userData_, "userData");
  return d;
}

// Copies through a dictionary round trip, then carries explicitEnd_ over since the dictionary
// lacks it.
Object* ADKTiming::copy() const {
  Ref<ADKTiming> t = adopt(new ADKTiming());
  if (!t->initWithDictionaryRepresentation(dictionaryRepresentation())) return nullptr;
  t->explicitEnd_ = explicitEnd_;
  return t.detach();
}

std::string ADKTiming::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%p): ", static_cast<const void*>(this));
  return std::string(className()) + buf + dictionaryRepresentation()->description();
}

// Clearing the end makes a restarted timing count from the new start until end() is called.
void ADKTiming::start() {
  startSeconds_ = counter();
  endSeconds_ = 0;
}

// Only a started timing records an end; an unstarted one stays at 0/0.
void ADKTiming::end() {
  if (startSeconds_ > 0) endSeconds_ = counter();
}

void ADKTiming::reset() { startSeconds_ = endSeconds_ = 0; }

// User data is created on first use; a null value is ignored.
void ADKTiming::setValue(Object* value, const std::string& key) {
  if (!value) return;
  if (!userData_) userData_ = adopt(new Dictionary());
  userData_->setObject(value, key);
}

Object* ADKTiming::valueForKey(const std::string& key) const {
  return userData_ ? userData_->objectForKey(key) : nullptr;
}

void ADKTiming::removeValueForKey(const std::string& key) {
  if (userData_) userData_->removeObjectForKey(key);
}

// With an end at or after the start, the stored span is used: start 100.0 and end 100.25 give 250.
// A running timing measures up to now unless explicitEnd_ is set, in which case it reports 0 until
// end() is called.
uint32_t ADKTiming::elapsedMilliseconds() const {
  double ms;
  if (endSeconds_ >= startSeconds_) ms = (endSeconds_ - startSeconds_) * 1000.0;
  else if (explicitEnd_) ms = 0;
  else ms = (counter() - startSeconds_) * 1000.0;
  // A timing never started or reset reports 0.
  if (startSeconds_ <= 0 && endSeconds_ <= 0) return 0;
  // Also catches NaN and negative spans.
  if (!(ms > 0)) return 0;
  // Spans of 4294967295 ms or more are clamped to UINT32_MAX.
  return ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
}

std::string ADKTiming::elapsedMillisecondsString() const {
  return std::to_string(static_cast<int32_t>(elapsedMilliseconds()));
}

// Returns a copy, and an empty dictionary rather than null, so callers can always iterate it.
Dictionary* ADKTiming::keysAndValues() const {
  return userData_ ? Dictionary::dictionaryWithDictionary(userData_) : Dictionary::dictionary();
}

// ADKTimingManager

bool ADKTimingManager::init() {
  timings_ = adopt(new Dictionary());
  return true;
}

// Unregisters before the final save so no notification arrives mid-destruction.
ADKTimingManager::~ADKTimingManager() {
  NotificationCenter::defaultCenter().removeObserver(this);
  savePersistentTimings();
}

void ADKTimingManager::appWillTerminate(Object*) { savePersistentTimings(); }

// Removing the observer first keeps repeated calls from registering twice; stored timings are then
// loaded into memory.
void ADKTimingManager::setIdentifier(const std::string& identifier) {
  NotificationCenter::defaultCenter().removeObserver(this);
  identifier_ = identifier;
  loadPersistentTimings();
  NotificationCenter::defaultCenter().addObserver(this, CB_SEL(ADKTimingManager, appWillTerminate),
                                                  kADKAppWillTerminateNotification, nullptr);
}

// Built once: identifier "shared" gives "adkit_timing_shared", and that key stays cached for later
// calls.
std::string ADKTimingManager::userDefaultsKey() {
  if (key_.empty() && !identifier_.empty()) key_ = "adkit_timing_" + identifier_;
  return key_;
}

bool ADKTimingManager::isTransient(const std::string& name) const { return contains(transient_, name); }

// Stored timings replace same-named ones in memory; transient names are removed from memory
// instead of loaded, and entries that fail to parse are skipped.
void ADKTimingManager::loadPersistentTimings() {
  if (identifier_.empty()) return;
  auto* saved = dynamic_cast<Dictionary*>(ADKUserDefaults::standardUserDefaults()->objectForKey(userDefaultsKey()));
  if (!saved) return;
  for (const auto& e : *saved) {
    std::string name = e.key->description();
    if (isTransient(name)) {
      timings_->removeObjectForKey(name);
      continue;
    }
    Ref<ADKTiming> t = adopt(new ADKTiming());
    if (t->initWithDictionaryRepresentation(dynamic_cast<Dictionary*>(e.value.get()))) timings_->setObject(t, name);
  }
}

// The pool frees the temporary dictionaries; transient timings are never written, and the whole
// stored entry is replaced before synchronizing.
void ADKTimingManager::savePersistentTimings() {
  if (identifier_.empty()) return;
  AutoreleasePool pool;
  Dictionary* out = Dictionary::dictionary();
  for (const auto& e : *timings_) {
    std::string name = e.key->description();
    if (isTransient(name)) continue;
    out->setObject(static_cast<ADKTiming*>(e.value.get())->dictionaryRepresentation(), name);
  }
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  defaults->setObject(out, userDefaultsKey());
  defaults->synchronize();
}

void ADKTimingManager::addTiming(ADKTiming* timing) {
  // A timing replaces any earlier one with the same category.
  if (timing) timings_->setObject(timing, timing->category());
}

ADKTiming* ADKTimingManager::addTimingWithCategory(const std::string& category) {
  ADKTiming* t = ADKTiming::timingWithCategory(category);
  addTiming(t);
  return t;
}

ADKTiming* ADKTimingManager::timingForCategory(const std::string& category) const {
  return timings_->get<ADKTiming>(category);
}

void ADKTimingManager::removeTiming(ADKTiming* timing) {
  if (timing) timings_->removeObjectForKey(timing->category());
}

void ADKTimingManager::removeTimingForCategory(const std::string& category) { timings_->removeObjectForKey(category); }

void ADKTimingManager::removeTimingsForCategories(const std::vector<std::string>& categories) {
  for (const auto& c : categories) removeTimingForCategory(c);
}

void ADKTimingManager::removeAllTimings() { timings_->removeAllObjects(); }

Array* ADKTimingManager::timings() const { return timings_->allValues(); }

std::vector<std::string> ADKTimingManager::categories() const {
  std::vector<std::string> out;
  for (const auto& e : *timings_) out.push_back(e.key->description());
  return out;
}

// ADKStatisticsCore

bool ADKStatisticsCore::init() {
  statistics_ = adopt(new Dictionary());
  return true;
}

ADKStatisticsCore::~ADKStatisticsCore() {
  NotificationCenter::defaultCenter().removeObserver(this);
  savePersistentStatistics();
}

void ADKStatisticsCore::appWillTerminate(Object*) { savePersistentStatistics(); }

void ADKStatisticsCore::setIdentifier(const std::string& identifier) {
  NotificationCenter::defaultCenter().removeObserver(this);
  identifier_ = identifier;
  loadPersistentStatistics();
  NotificationCenter::defaultCenter().addObserver(this, CB_SEL(ADKStatisticsCore, appWillTerminate),
                                                  kADKAppWillTerminateNotification, nullptr);
}

std::string ADKStatisticsCore::userDefaultsKey() {
  if (key_.empty() && !identifier_.empty()) key_ = "adkit_stats_" + identifier_;
  return key_;
}

bool ADKStatisticsCore::isTransient(const std::string& key) const { return contains(transient_, key); }

// Stored values are merged over the current ones, then every transient key is removed whether
// stored or not, so transient counters restart on each setIdentifier.
void ADKStatisticsCore::loadPersistentStatistics() {
  if (identifier_.empty()) return;
  auto* saved = dynamic_cast<Dictionary*>(ADKUserDefaults::standardUserDefaults()->objectForKey(userDefaultsKey()));
  if (saved)
    for (const auto& e : *saved) statistics_->setObject(e.value.get(), e.key.get());
  for (const auto& k : transient_) statistics_->removeObjectForKey(k);
}

// Writes every non-transient entry over the stored entry, then synchronizes.
void ADKStatisticsCore::savePersistentStatistics() {
  if (identifier_.empty()) return;
  AutoreleasePool pool;
  Dictionary* out = Dictionary::dictionary();
  for (const auto& e : *statistics_)
    if (!isTransient(e.key->description())) out->setObject(e.value.get(), e.key.get());
  ADKUserDefaults* defaults = ADKUserDefaults::standardUserDefaults();
  defaults->setObject(out, userDefaultsKey());
  defaults->synchronize();
}

// A missing key counts as 0: stored 4 plus 1 stores and returns 5.
int ADKStatisticsCore::addValue(int value, const std::string& key) {
  Number* n = numberForKey(key);
  int v = (n ? n->intValue() : 0) + value;
  statistics_->setObject(Number::numberWithInt(v), key);
  return v;
}

// A key holding a non-array is left alone; otherwise a copy is extended and stored, so an array
// handed out earlier does not change.
void ADKStatisticsCore::appendValue(Object* value, const std::string& key) {
  if (!value) return;
  Object* stored = statistics_->objectForKey(key);
  if (stored && !stored->isKindOf<Array>()) return;
  Array* a = stored ? Array::arrayWithArray(static_cast<Array*>(stored)) : Array::array();
  a->addObject(value);
  statistics_->setObject(a, key);
}

// ADKStatistics

bool ADKStatistics::init() {
  // Subclass init calls this first, then configures the two stores.
  statistics_ = adopt(new ADKStatisticsCore());
  statistics_->init();
  timingMgr_ = adopt(new ADKTimingManager());
  timingMgr_->init();
  return true;
}

// The engine is seeded once on first use and the mutex serializes draws.
uint64_t ADKStatistics::randomUInt64() {
  // A generator of the SDK's own, seeded once from a new UUID: the game's
  // random streams stay untouched.
  static std::mutex mutex;
  static std::mt19937 engine(static_cast<uint32_t>(std::hash<std::string>()(AdvertisingIdentity::generateUUID())));
  std::lock_guard<std::mutex> lock(mutex);
  // Each half is masked to 31 bits, so bits 31 and 63 are always clear: low 0x12345678 and high
  // 0x1 give 0x0000000112345678.
  uint64_t low = engine() & 0x7FFFFFFF, high = engine() & 0x7FFFFFFF;
  return low | (high << 32);
}

ADKTiming* ADKStatistics::timingNamed(const std::string& name) const { return timingMgr_->timingForCategory(name); }

// The old timing is removed so a restart begins fresh, without earlier user data; explicitEnd is
// set before start.
ADKTiming* ADKStatistics::startTimingNamed(const std::string& name, bool explicitEnd) {
  timingMgr_->removeTimingForCategory(name);
  ADKTiming* t = timingMgr_->addTimingWithCategory(name);
  if (!t) return nullptr;
  t->setExplicitEnd(explicitEnd);
  t->start();
  return t;
}

void ADKStatistics::endTimingNamed(const std::string& name) {
  if (ADKTiming* t = timingNamed(name)) t->end();
}

void ADKStatistics::removeTimingNamed(const std::string& name) { timingMgr_->removeTimingForCategory(name); }
void ADKStatistics::incrementParameterCount(const std::string& name) { statistics_->addValue(1, name); }
// Stores 0 rather than removing the key.
void ADKStatistics::resetParameterCount(const std::string& name) {
  statistics_->setNumber(Number::numberWithInt(0), name);
}
unsigned ADKStatistics::valueForParameter(const std::string& name) const {
  Number* n = statistics_->numberForKey(name);
  return n ? n->unsignedIntValue() : 0;
}
void ADKStatistics::setFlagWithParameterName(const std::string& name) {
  statistics_->setNumber(Number::numberWithInt(1), name);
}
// Removing the key makes valueForParameter read 0.
void ADKStatistics::resetFlagWithParameterName(const std::string& name) { statistics_->removeObjectForKey(name); }

// ADKSharedStatistics

namespace {
Ref<ADKSharedStatistics>& sharedSlot() {
  // The slot is heap-allocated and never freed, so it outlives static destruction.
  static Ref<ADKSharedStatistics>* slot = new Ref<ADKSharedStatistics>();
  return *slot;
}
}  // namespace

// Created lazily on first call.
ADKSharedStatistics* ADKSharedStatistics::sharedInstance() {
  Ref<ADKSharedStatistics>& slot = sharedSlot();
  if (!slot) {
    Ref<ADKSharedStatistics> s = adopt(new ADKSharedStatistics());
    s->init();
    slot = s;
  }
  return slot.get();
}

// The next sharedInstance call builds a new instance with a new session id.
void ADKSharedStatistics::releaseSharedStatistics() { sharedSlot() = nullptr; }

// Transient names are set before setIdentifier so the load drops them; "preqs" is set to -1 after
// the load, overriding any stored value, and "oar", "bas_off" and "bas_on" are zeroed.
bool ADKSharedStatistics::init() {
  ADKStatistics::init();
  statistics_->setTransientStats(sessionStatsNames());
  statistics_->setIdentifier("shared");
  timingMgr_->setTransientTimings(sessionTimingNames());
  timingMgr_->setIdentifier("shared");
  sessionId_ = randomUInt64();
  seqNum_ = 0;
  setAdRequestCount(-1);
  for (const char* c : {"oar", "bas_off", "bas_on"}) resetParameterCount(c);
  return true;
}

void ADKSharedStatistics::synchronize() {
  statistics_->synchronize();
  timingMgr_->synchronize();
}

std::string ADKSharedStatistics::sessionIdAsString() const { return std::to_string(sessionId_); }

std::string ADKSharedStatistics::incrementAndReturnSequenceNumberAsString() {
  // The first call returns "1".
  std::lock_guard<std::mutex> lock(seqMutex_);
  return std::to_string(++seqNum_);
}

void ADKSharedStatistics::incrementAdRequestCount() { statistics_->addValue(1, "preqs"); }

int ADKSharedStatistics::adRequestCount() const {
  Number* n = statistics_->numberForKey("preqs");
  return n ? n->intValue() : 0;
}

void ADKSharedStatistics::setAdRequestCount(int v) { statistics_->setNumber(Number::numberWithInt(v), "preqs"); }

// Each call advances seq_num.
Dictionary* ADKSharedStatistics::parameters() {
  Dictionary* p = Dictionary::dictionary();
  p->setObject(String::string(sessionIdAsString()), "session_id");
  p->setObject(String::string(incrementAndReturnSequenceNumberAsString()), "seq_num");
  for (const std::string& name : allTimingNames()) {
    ADKTiming* t = timingNamed(name);
    if (!t) continue;
    // A timing's user data is copied into top-level keys and can overwrite earlier ones.
    p->setObject(String::string(t->elapsedMillisecondsString()), name);
    for (const auto& e : *t->keysAndValues()) p->setObject(e.value.get(), e.key.get());
    // Every reported timing is removed except "ptime", which keeps running across requests.
    if (name != "ptime") removeTimingNamed(name);
  }
  for (const std::string& name : allCounterNames()) {
    Number* n = statistics_->numberForKey(name);
    // "preqs" is always present, 0 when missing; other counters appear only when non-zero.
    if (name == "preqs") {
      p->setObject(n ? static_cast<Object*>(n) : Number::numberWithInt(0), name);
    } else if (valueForParameter(name) != 0) {
      p->setObject(n, name);
    }
  }
  return p;
}

// ADKSlotStatistics

bool ADKSlotStatistics::init() { return ADKStatistics::init(); }

// Both stores load under the new identifier and register for termination saves.
void ADKSlotStatistics::setIdentifier(const std::string& identifier) {
  identifier_ = identifier;
  statistics_->setIdentifier(identifier);
  timingMgr_->setIdentifier(identifier);
}

Dictionary* ADKSlotStatistics::parameters() {
  Dictionary* p = Dictionary::dictionary();
  // "ppcl" is not reported without a "pcl" timing.
  if (!timingNamed("pcl")) removeTimingNamed("ppcl");
  uint64_t pclOverride = 0;
  // When "pclb" is set and "pcl" holds a "date", "pcl" is reported as milliseconds since that
  // date: a date 1.5 s ago gives 1500.
  if (statistics_->objectForKey("pclb")) {
    ADKTiming* pcl = timingNamed("pcl");
    if (pcl) {
      if (auto* date = dynamic_cast<Date*>(pcl->valueForKey("date"))) {
        double ms = std::fabs(date->timeIntervalSinceNow()) * 1000.0;
        pclOverride = static_cast<uint64_t>(ms);
      }
      // Removing "date" keeps it from being copied out as a parameter below.
      pcl->removeValueForKey("date");
    }
  }
  for (const std::string& name : allTimingNames()) {
    ADKTiming* t = timingNamed(name);
    if (!t) continue;
    // Zero-length timings are left out, but every timing is removed after reporting.
    if (t->elapsedMilliseconds() != 0) p->setObject(String::string(t->elapsedMillisecondsString()), name);
    for (const auto& e : *t->keysAndValues()) p->setObject(e.value.get(), e.key.get());
    removeTimingNamed(name);
  }
  // The override replaces the timing's text with a number.
  if (pclOverride != 0) p->setObject(Number::numberWithUnsigned(pclOverride), "pcl");
  for (const std::string& name : allCounterNames()) {
    unsigned v = valueForParameter(name);
    if (v != 0) p->setObject(Number::numberWithUnsigned(v), name);
    // Counters restart at 0 after each report, whether or not they were sent.
    resetParameterCount(name);
  }
  return p;
}

// The domain list comes from user defaults "as_domains" when non-empty, else from settings; it is
// comma-separated and matched as a host suffix, so "ads.test" matches "x.ads.test" and also
// "bads.test".
bool ADKSlotStatistics::isAdKitAdUrl(const ADKURL* url) {
  if (!url) return false;
  std::string list;
  if (String* s = ADKUserDefaults::standardUserDefaults()->stringForKey("as_domains"); s && !s->str().empty())
    list = s->str();
  else list = Settings::current()->get(settings::kAdsClickDomains);
  const std::string& host = url->host();
  size_t i = 0;
  // Running to size inclusive handles the last entry; after it, i becomes size + 1 and the loop
  // ends.
  while (i <= list.size()) {
    size_t end = list.find(',', i);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(i, end - i);
    i = end + 1;
    // Empty entries, as in "a,,b", are skipped.
    if (entry.empty()) continue;
    if (host.size() >= entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0) return true;
  }
  return false;
}

ADKURL* ADKSlotStatistics::updateStatsAndReturnSpamClickURL(ADKURL* url) {
  if (!url) return nullptr;
  // Script-bridge and about:blank loads pass through uncounted.
  if (ADKIsScriptBridgeURL(url) || url->absoluteString() == "about:blank") return url;
  incrementClickCount();
  // An explicit-end "pcl" reports 0 until ended; "ppcl" is ended at the click.
  ADKTiming* pcl = startTimingNamed("pcl", true);
  endTimingNamed("ppcl");
  // The impression ticket is stored as "pit" user data, so it is reported with "pcl".
  if (auto ticket = ADKNetworkUtilities::getImpressionTicketFromUrlPath(url->path()))
    pcl->setValue(String::string(*ticket), "pit");
  // Only ad-domain URLs with a query get a "date" and the click signal.
  if (!url->hasQuery() || !isAdKitAdUrl(url)) return url;
  pcl->setValue(Date::date(), "date");
  auto ai = ADKNetworkUtilities::parameterValueForKey("ai", url);
  if (!ai || ai->empty()) return url;
  String* signal = String::string("");
  // The "ai" value is the signal's context; the built text starts with "ms=" and is appended whole
  // as a key with an empty value.
  ADKAppendClickSignalParameter(*ai, signal);
  ADKURL* out = ADKNetworkUtilities::appendQueryKey(signal->str(), "", url);
  // Falls back to the original URL when appending fails.
  return out ? out : url;
}

void ADKSlotStatistics::startTimingAdapter() { startTimingNamed("adapter", true); }

// Durations and exit codes are appended in pairs, duration "0" when no adapter timing exists; the
// timing is kept until the next start replaces it.
void ADKSlotStatistics::endTimingAdapterWithExitCode(unsigned code) {
  endTimingNamed("adapter");
  ADKTiming* t = timingNamed("adapter");
  statistics_->appendValue(String::string(t ? t->elapsedMillisecondsString() : "0"), "adapter_duration");
  statistics_->appendValue(String::string(std::to_string(code)), "adapter_exit");
}

void ADKSlotStatistics::resetTimingAdapters() {
  statistics_->removeObjectForKey("adapter_duration");
  statistics_->removeObjectForKey("adapter_exit");
}

namespace {
// Missing or empty arrays give no value; otherwise descriptions are comma-joined, as ["12","340"]
// into "12,340".
std::optional<std::string> joined(Array* a) {
  if (!a || a->count() == 0) return std::nullopt;
  std::string out;
  for (const auto& o : *a) {
    if (!out.empty()) out += ",";
    out += o->description();
  }
  return out;
}
}  // namespace

std::optional<std::string> ADKSlotStatistics::adapterExitCodesParameter() const {
  return joined(statistics_->arrayForKey("adapter_exit"));
}

std::optional<std::string> ADKSlotStatistics::adapterDurationsParameter() const {
  return joined(statistics_->arrayForKey("adapter_duration"));
}

}  // namespace cb
