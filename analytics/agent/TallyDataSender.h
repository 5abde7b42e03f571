// The upload queue: every report is written to a block file and entered in
// a persistent index, then posted; a block is deleted only once the
// endpoint accepted it. Runs on the agent's queue; requests complete there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analytics/agent/TallyNetworkUtil.h"
#include "analytics/agent/TallyProtocolData.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileReader.h"

namespace cb {

class HttpClient;

class TallyDataSenderBlockInfo : public Object {
  CB_OBJECT(TallyDataSenderBlockInfo)
 public:
  // Writes the bytes to a new block file; nullptr when that fails.
  static TallyDataSenderBlockInfo* blockWithData(const ByteBuffer& bytes);
  bool initWithData(const ByteBuffer& bytes);
  // The block's bytes; nullopt otherwise, with `state` telling a missing
  // file from one that is there but cannot be read.
  std::optional<ByteBuffer> data(KeptRead* state = nullptr) const;
  bool setData(const ByteBuffer& bytes);
  bool deletePersistentData();
  std::string description() const override;

  const std::string& identifier() const { return identifier_; }
  uint32_t dataSize() const { return dataSize_; }
  Date* creationDate() const { return creationDate_; }
  std::string path() const;

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  std::string identifier_;
  uint32_t dataSize_ = 0;
  Ref<Date> creationDate_;
};

class TallyDataSenderIndex : public Object {
  CB_OBJECT(TallyDataSenderIndex)
 public:
  static constexpr size_t kMaxBlocks = 50;
  static constexpr const char* kFileName = "TallySenderIndex.info";

  // The saved index, or a new empty one (autoreleased). One made because
  // the file could not be read is held: it never writes over that file.
  static TallyDataSenderIndex* instantiatedIndex();
  bool init() override;
  // True when the index is on disk. A write that failed is tried again at
  // the next change or before the next send (hasUnsavedState); the files of
  // removed blocks are deleted only once an index without them is written.
  bool saveState();
  bool isHeld() const { return held_; }
  bool hasUnsavedState() const { return unsaved_; }
  // False, with nothing recorded, when the index could not be written.
  bool addBlockInfo(TallyDataSenderBlockInfo* info, const std::string& dataKey);
  void removeBlockInfoWithIdentifier(const std::string& identifier, const std::string& dataKey);
  void setupForCurrentDataKey(const std::string& dataKey);
  bool discardOutdatedBlocksForDataKey(const std::string& dataKey);
  Array* notSentBlocksForDataKey(const std::string& dataKey) const;  // autoreleased copy

  bool sentReportSuccessfully() const { return sentReportSuccessfully_; }
  void setSentReportSuccessfully(bool v) { sentReportSuccessfully_ = v; }
  Dictionary* indexMap() const { return indexMap_; }

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  bool sentReportSuccessfully_ = false;
  Ref<Dictionary> indexMap_;
  bool held_ = false;
  bool unsaved_ = false;
  std::vector<Ref<TallyDataSenderBlockInfo>> unlinked_;  // deleted once the index without them is on disk
};

// One upload in flight; its tag is the block identifier.
class TallyHttpAsyncTask : public Object {
  CB_OBJECT(TallyHttpAsyncTask)
 public:
  static constexpr double kDefaultTimeout = 20.0;

  // "k=v" pairs joined with "&", in the dictionary's order.
  static std::string queryDictionaryToString(const Dictionary* query);
  // Splits on "&" and "="; a part without "=" maps to "", pieces after the second are dropped.
  static Dictionary* stringToQueryDictionary(const std::string& query);  // autoreleased
  // "<protocol>://host[:port]/path[?query]"; protocol "http" when empty, no port for 0 or 80.
  static std::string urlWithProtocol(const std::string& protocol, const std::string& host, int port,
                                     const std::string& path, const std::string& query);

  std::string tag;
  uint64_t requestId = 0;
};

class TallyDataSender {
 public:
  static constexpr size_t kMaxTasksInFlight = 9;
  // How long the shutdown waits for the answers of uploads under way.
  static constexpr double kShutdownAnswerWaitSeconds = 3.0;

  static void setupInstanceWithQueue(DispatchQueue* queue);
  static TallyDataSender* instance();
  // Waits a short while (kShutdownAnswerWaitSeconds at most) for the answers
  // of the uploads under way, starting no new one, then cancels what is
  // still in flight and releases the sender. Not on its queue.
  static void cleanup();
  // "Data_<key hash>_121".
  static std::string dataKey();

  // False when the report could not be queued (its block or the index not
  // written, or the index not readable): the caller keeps its sessions.
  bool sendSessionsData(const ByteBuffer& report);
  // The block's identifier once its file and the index naming it are on disk.
  std::optional<std::string> storeData(const ByteBuffer& bytes);
  void sendData(const ByteBuffer& bytes, const std::string& identifier);
  void removeStoredDataWithIdentifier(const std::string& identifier);
  bool everSentReportSuccessfully() const;
  void retransmitNotSentBlocks();
  void performRetransmitNotSentBlocks();
  void didCompleteAllTasks();

  bool hasOngoingTasksWindow() const { return runningTasks_.size() < kMaxTasksInFlight; }
  size_t runningTaskCount() const { return runningTasks_.size(); }
  TallyDataSenderIndex* dataIndex() const { return dataIndex_; }

  ~TallyDataSender();

 private:
  explicit TallyDataSender(DispatchQueue* queue);
  void registerNewTask(TallyHttpAsyncTask* task);
  void unregisterTask(TallyHttpAsyncTask* task, bool successful);
  void requestSuccessful(TallyHttpAsyncTask* task, const TallyHTTPResponse& response);
  void requestDidFail(TallyHttpAsyncTask* task, const TallyHTTPResponse& response);
  void requestDidCancel(TallyHttpAsyncTask* task);
  void networkStatusChanged();
  // True when the index was read; one that could not be read is tried again.
  bool indexReadable();

  DispatchQueue* queue_;  // not owned: the agent's
  Ref<TallyDataSenderIndex> dataIndex_;
  std::vector<Ref<TallyHttpAsyncTask>> runningTasks_;
  std::unique_ptr<HttpClient> http_;
  std::shared_ptr<TallyDataSender*> alive_;  // completions check it before touching the sender
  uint64_t observerToken_ = 0;
  bool stopping_ = false;  // the shutdown waits for answers: no new uploads
  std::set<std::string> unreadableBlocks_;  // left as they are and skipped for this run
};

}  // namespace cb
