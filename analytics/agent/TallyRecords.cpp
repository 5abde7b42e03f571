/*
 * Builds the event and error records of a session, archives them with the keyed coder, and writes
 * them into the binary report through TallyProtocolData. TallyEvent and TallyError take their log
 * ids from the shared TallyAutoIncrement counters, so ids count up per key until resetAll starts
 * them over. An event's parameter dictionary is guarded by the event's mutex for reads, merges and
 * serialization; its other fields are not locked. Error records share one field layout through
 * appendErrorRecord.
 */
#include "analytics/agent/TallyRecords.h"

#include "analytics/agent/TallyLog.h"

namespace cb {

// A null object gives an empty string, so the record still holds a zero-length string in that
// place.
std::string tallyText(const Object* o) {
  if (!o) return "";
  if (auto* s = dynamic_cast<const String*>(o)) return s->str();
  return o->description();
}

namespace {
// A key whose value the coder does not return as a String gives an empty string, never an absent
// one.
std::string decodeString(Coder& coder, std::string_view key) {
  auto* s = coder.decodeObjectOfClass<String>(key);
  return s ? s->str() : std::string();
}
}  // namespace

// ---- TallyEvent ----

TallyEvent* TallyEvent::eventWithName(const std::string& name, bool timed, const Dictionary* parameters) {
  return createAutoreleased<TallyEvent>([&](TallyEvent* e) { return e->initWithName(name, timed, parameters); });
}

// The parameters are copied, so later changes by the caller do not reach the event. The start is
// stamped with the current date and the id is drawn from the event counter, so ids follow creation
// order.
bool TallyEvent::initWithName(const std::string& name, bool timed, const Dictionary* parameters) {
  name_ = name;
  timed_ = timed;
  if (parameters) parameters_ = adopt(static_cast<Dictionary*>(parameters->copy()));
  started_ = Date::date();
  automaticallyEnded_ = false;
  updateID();
  tallyLog(3, "TallyEvent: initWithName eventLogId[%d]", eventLogId());
  return true;
}

void TallyEvent::updateID() {
  eventLogId_ = Number::numberWithInt(TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::kEventKey));
}

// Returns a new dictionary built under the lock, so a caller can iterate it while another thread
// merges parameters.
Dictionary* TallyEvent::parameters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parameters_ ? Dictionary::dictionaryWithDictionary(parameters_) : nullptr;
}

// Builds the merged result in a separate dictionary and swaps it in only when it fits. Old entries
// go first, copied where copy() gives an object and shared otherwise; then the new ones, which
// replace equal keys. With 8 old keys and 4 new distinct ones the result has 12, over
// kMaxParameters, so the event keeps its 8. With 8 old and 3 new, one of them a repeat, it has 10
// and is taken. Null or empty input returns before taking the lock.
void TallyEvent::updateParameters(const Dictionary* parameters) {
  if (!parameters || parameters->count() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Ref<Dictionary> merged = adopt(new Dictionary());
  if (parameters_)
    for (auto& e : *parameters_) {
      Ref<Object> item = adopt(e.value->copy());
      merged->setObject(item ? item.get() : e.value.get(), e.key);
    }
  for (auto& e : *parameters) merged->setObject(e.value, e.key);
  if (merged->count() <= kMaxParameters) parameters_ = merged;
}

int64_t TallyEvent::startOffsetFromSessionStart(const Date* sessionStart) const {
  return TallyProtocolData::timeIntervalFrom(sessionStart, started_);
}

// Untimed events, and timed ones that have not ended, report 0.
int64_t TallyEvent::duration() const {
  if (!timed_ || !ended_) return 0;
  return TallyProtocolData::timeIntervalFrom(started_, ended_);
}

// Writes the id as a u16, the name, the parameter count with its key/value text pairs, then the
// start offset and the duration in milliseconds. The count and the pairs are written under the
// lock so they agree with each other.
void TallyEvent::appendDataRelativeToSessionStart(const Date* sessionStart, ByteBuffer& data) const {
  TallyProtocolData::appendUshort(static_cast<uint16_t>(eventLogId()), data);
  TallyProtocolData::appendString(name_, data);
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = parameters_ ? parameters_->count() : 0;
  TallyProtocolData::appendUshort(static_cast<uint16_t>(count), data);
  if (parameters_)
    for (auto& e : *parameters_) {
      TallyProtocolData::appendString(tallyText(e.key), data);
      TallyProtocolData::appendString(tallyText(e.value), data);
    }
  // Offsets are full 64-bit millisecond counts: a 32-bit quantity wraps after 24 days.
  TallyProtocolData::appendLong(startOffsetFromSessionStart(sessionStart), data);
  TallyProtocolData::appendLong(duration(), data);
}

void TallyEvent::encodeWithCoder(Coder& coder) const {
  Ref<String> name(String::string(name_));
  coder.encodeObject(name, "name");
  coder.encodeObject(started_, "started");
  if (ended_) coder.encodeObject(ended_, "ended");
  std::lock_guard<std::mutex> lock(mutex_);
  if (parameters_) coder.encodeObject(parameters_, "parameters");
  coder.encodeObject(eventLogId_, "eventLogId");
  coder.encodeBool(timed_, "timed");
  coder.encodeBool(automaticallyEnded_, "automaticallyEnded");
}

// Missing keys leave ended_, parameters_ or eventLogId_ null; an event without an id reports
// eventLogId 0.
bool TallyEvent::initWithCoder(Coder& coder) {
  name_ = decodeString(coder, "name");
  started_ = coder.decodeObjectOfClass<Date>("started");
  ended_ = coder.decodeObjectOfClass<Date>("ended");
  parameters_ = coder.decodeObjectOfClass<Dictionary>("parameters");
  eventLogId_ = coder.decodeObjectOfClass<Number>("eventLogId");
  timed_ = coder.decodeBoolForKey("timed");
  automaticallyEnded_ = coder.decodeBoolForKey("automaticallyEnded");
  return true;
}

// ---- TallyError ----

bool TallyError::init() {
  errorID_ = TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::kErrorKey);
  date_ = Date::date();
  return true;
}

TallyError* TallyError::errorWithString(const std::string& errorString, const std::string& message,
                                        const std::string& exceptionString, int errorType,
                                        std::vector<uint8_t> reportData) {
  TallyError* e = createAutoreleased<TallyError>();
  e->errorString_ = errorString;
  e->errorMessage_ = message;
  e->exceptionString_ = exceptionString;
  e->errorType_ = errorType;
  e->reportData_ = std::move(reportData);
  return e;
}

// Layout: u16 id, timestamp, three strings, type byte, then a flag byte. The report follows as
// large data only when the flag is 1, which happens when the report is non-empty.
void appendErrorRecord(int id, const Date* date, const std::string& errorString, const std::string& message,
                       const std::string& exceptionString, int type, const std::vector<uint8_t>& report,
                       ByteBuffer& data) {
  TallyProtocolData::appendUshort(static_cast<uint16_t>(id), data);
  TallyProtocolData::appendTimestamp(date, data);
  TallyProtocolData::appendString(errorString, data);
  TallyProtocolData::appendString(message, data);
  TallyProtocolData::appendString(exceptionString, data);
  TallyProtocolData::appendByte(type, data);
  TallyProtocolData::appendByte(report.empty() ? 0 : 1, data);
  if (!report.empty()) TallyProtocolData::appendLargeData(report.data(), report.size(), data);
}

void TallyError::appendToData(ByteBuffer& data) const {
  appendErrorRecord(errorID_, date_, errorString_, errorMessage_, exceptionString_, errorType_, reportData_, data);
}

std::string TallyError::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "errorLogId[%d] errorTime[", errorID_);
  return std::string(buf) + (date_ ? date_->description() : "(null)") + "] errorId[" + errorString_ +
         "] errorMessage[" + errorMessage_ + "] exception[" + exceptionString_ + "] type[" +
         std::to_string(errorType_) + "]";
}

// The report is archived even when empty; initWithCoder replaces reportData_ only when the key
// decodes as Data.
void TallyError::encodeWithCoder(Coder& coder) const {
  coder.encodeInt32(errorID_, "errorID");
  coder.encodeInt32(errorType_, "errorType");
  coder.encodeObject(date_, "date");
  Ref<String> s1(String::string(errorString_)), s2(String::string(errorMessage_)),
      s3(String::string(exceptionString_));
  coder.encodeObject(s1, "errorString");
  coder.encodeObject(s2, "errorMessage");
  coder.encodeObject(s3, "exceptionString");
  Ref<Data> report(Data::dataWithBytes(reportData_.data(), reportData_.size()));
  coder.encodeObject(report, "reportData");
}

bool TallyError::initWithCoder(Coder& coder) {
  errorID_ = coder.decodeInt32ForKey("errorID");
  errorType_ = coder.decodeInt32ForKey("errorType");
  date_ = coder.decodeObjectOfClass<Date>("date");
  errorString_ = decodeString(coder, "errorString");
  errorMessage_ = decodeString(coder, "errorMessage");
  exceptionString_ = decodeString(coder, "exceptionString");
  if (auto* d = coder.decodeObjectOfClass<Data>("reportData")) reportData_ = d->vec();
  return true;
}

// ---- TallyAutoIncrement ----

TallyAutoIncrement& TallyAutoIncrement::instance() {
  static TallyAutoIncrement* counters = new TallyAutoIncrement();  // lives for the process
  return *counters;
}

// Counters sit in a small vector searched linearly under the lock. The first call for a key stores
// 1 and returns it, and each later call returns one more, so errors and events each count 1, 2, 3
// on their own.
int TallyAutoIncrement::nextCountFor(int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [k, v] : counters_)
    if (k == key) {
      ++v;
      tallyLog(3, "TallyAutoIncrement: nextCountFor incrementing a new count for key[%d] value[%d]", key, v);
      return v;
    }
  counters_.emplace_back(key, 1);
  tallyLog(3, "TallyAutoIncrement: nextCountFor creating a new count for key[%d] value[%d]", key, 1);
  return 1;
}

// After this, every key starts again at 1 on its next call.
void TallyAutoIncrement::resetAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  tallyLog(3, "TallyAutoIncrement: size[%lu]", static_cast<unsigned long>(counters_.size()));
  counters_.clear();
}

}  // namespace cb
