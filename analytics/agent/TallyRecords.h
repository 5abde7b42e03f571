// One logged event and one logged error of a session: value objects with
// keyed archiving and a binary record form.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analytics/agent/TallyProtocolData.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

class TallyEvent : public Object {
  CB_OBJECT(TallyEvent)
 public:
  static constexpr size_t kMaxParameters = 10;

  // Autoreleased; `parameters` is copied.
  static TallyEvent* eventWithName(const std::string& name, bool timed, const Dictionary* parameters);
  bool initWithName(const std::string& name, bool timed, const Dictionary* parameters);

  // A fresh id from the event counter.
  void updateID();
  // Merges new parameters; a result of more than ten keeps the old ones.
  void updateParameters(const Dictionary* parameters);
  bool isUnterminated() const { return timed_ && !ended_; }
  int64_t startOffsetFromSessionStart(const Date* sessionStart) const;
  int64_t duration() const;
  void appendDataRelativeToSessionStart(const Date* sessionStart, ByteBuffer& data) const;

  const std::string& name() const { return name_; }
  void setName(const std::string& n) { name_ = n; }
  Date* started() const { return started_; }
  void setStarted(Date* d) { started_ = d; }
  Date* ended() const { return ended_; }
  void setEnded(Date* d) { ended_ = d; }
  bool timed() const { return timed_; }
  bool automaticallyEnded() const { return automaticallyEnded_; }
  void setAutomaticallyEnded(bool v) { automaticallyEnded_ = v; }
  Dictionary* parameters() const;  // autoreleased snapshot or nullptr
  int eventLogId() const { return eventLogId_ ? eventLogId_->intValue() : 0; }

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  std::string name_;
  Ref<Date> started_;
  Ref<Date> ended_;
  bool timed_ = false;
  bool automaticallyEnded_ = false;
  Ref<Dictionary> parameters_;
  Ref<Number> eventLogId_;
  mutable std::mutex mutex_;  // parameters merge
};

class TallyError : public Object {
  CB_OBJECT(TallyError)
 public:
  enum Type { kTypeError = 1, kTypeException = 2, kTypeCrash = 3 };

  bool init() override;  // draws the id, dates it now
  static TallyError* errorWithString(const std::string& errorString, const std::string& message,
                                     const std::string& exceptionString, int errorType,
                                     std::vector<uint8_t> reportData);
  void appendToData(ByteBuffer& data) const;
  std::string description() const override;

  int errorID() const { return errorID_; }
  void setErrorID(int id) { errorID_ = id; }
  Date* date() const { return date_; }
  void setDate(Date* d) { date_ = d; }
  const std::string& errorString() const { return errorString_; }
  const std::string& errorMessage() const { return errorMessage_; }
  const std::string& exceptionString() const { return exceptionString_; }
  int errorType() const { return errorType_; }
  const std::vector<uint8_t>& reportData() const { return reportData_; }

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  int errorID_ = 0;
  Ref<Date> date_;
  std::string errorString_, errorMessage_, exceptionString_;
  int errorType_ = 0;
  std::vector<uint8_t> reportData_;
};

// Appends a full error record (id, time, three strings, type, flag, report).
void appendErrorRecord(int id, const Date* date, const std::string& errorString, const std::string& message,
                       const std::string& exceptionString, int type, const std::vector<uint8_t>& report,
                       ByteBuffer& data);

// Per-session id counters: key 1 for errors, key 2 for events; the first id is 1.
class TallyAutoIncrement {
 public:
  static constexpr int kErrorKey = 1;
  static constexpr int kEventKey = 2;
  static TallyAutoIncrement& instance();
  int nextCountFor(int key);
  void resetAll();

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, int>> counters_;
};

// Text form of an object for the report: strings as they are, others by description.
std::string tallyText(const Object* o);

}  // namespace cb
