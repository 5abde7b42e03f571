/*
 * Keeps analytics reports on disk until the collector accepts them. sendSessionsData hands a
 * report to storeData, which writes it to a block file and then records the block in a persistent
 * index under the current dataKey; sendData posts it when fewer than kMaxTasksInFlight uploads
 * run. Completions come back on the sender's queue: success removes the block from the index, and
 * its file is deleted only after an index without it has been written. retransmitNotSentBlocks
 * walks the remaining blocks after a success, a network change or a new start. cleanup uses the
 * ended-upload counter and its condition variable to wait briefly for answers before the singleton
 * is released.
 */
#include "analytics/agent/TallyDataSender.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallySession.h"
#include "analytics/agent/TallyStorage.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Http.h"
#include "platform/services/KeychainStore.h"

namespace cb {

namespace {
// Guards gSender. The queue's blocks also take it, so it must not be held while calling
// queue->sync.
std::mutex gSenderMutex;
std::unique_ptr<TallyDataSender> gSender;
// Counts the uploads that ended; the shutdown waits on it.
std::mutex gTasksMutex;
// gTasksEnded is signalled each time unregisterTask bumps gTasksEndedCount. cleanup compares
// against a snapshot of the count, so an upload ending between its check and its wait is not
// missed.
std::condition_variable gTasksEnded;
uint64_t gTasksEndedCount = 0;

// The index file sits in the same directory as the block files it names.
std::string indexPath() { return TallyUtil::filePathDirectory() + "/" + TallyDataSenderIndex::kFileName; }

// Block identifiers are file names: only our own UUID form is accepted back.
bool isPlainIdentifier(const std::string& id) {
  // Block paths are built as directory + "/" + identifier. Allowing only letters, digits and '-'
  // (at most 64 characters) keeps any '/' or '.' from steering a path out of that directory.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}
}  // namespace

// ---- request helpers ----

std::string TallyHttpAsyncTask::queryDictionaryToString(const Dictionary* query) {
  std::string out;
  // A null dictionary gives "", and a null value gives "key=".
  if (!query) return out;
  for (auto& e : *query) {
    if (!out.empty()) out += "&";
    out += e.key->description() + "=" + (e.value ? e.value->description() : "");
  }
  return out;
}

// Example: "a=1&b&c=2=3" gives a→"1", b→"" and c→"2". Empty parts, such as the one after a
// trailing '&', are skipped, so "" yields an empty dictionary.
Dictionary* TallyHttpAsyncTask::stringToQueryDictionary(const std::string& query) {
  Dictionary* d = Dictionary::dictionary();
  size_t pos = 0;
  // The bound uses <= so that a final part with no '&' after it is still read before the npos
  // break.
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (!part.empty()) {
      size_t eq = part.find('=');
      std::string key = part.substr(0, eq);
      std::string value;
      if (eq != std::string::npos) {
        size_t next = part.find('=', eq + 1);
        value = part.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
      }
      d->setObject(String::string(value), key);
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return d;
}

std::string TallyHttpAsyncTask::urlWithProtocol(const std::string& protocol, const std::string& host, int port,
                                                const std::string& path, const std::string& query) {
  std::string url = (protocol.empty() ? "http" : protocol) + "://" + host;
  if (port != 0 && port != 80) url += ":" + std::to_string(port);
  url += "/" + path;
  if (!query.empty()) url += "?" + query;
  return url;
}

// ---- block info ----

TallyDataSenderBlockInfo* TallyDataSenderBlockInfo::blockWithData(const ByteBuffer& bytes) {
  // Returns whatever createAutoreleased yields for a failed initWithData.
  return createAutoreleased<TallyDataSenderBlockInfo>([&](TallyDataSenderBlockInfo* b) { return b->initWithData(bytes); });
}

std::string TallyDataSenderBlockInfo::path() const { return TallyUtil::filePathDirectory() + "/" + identifier_; }

bool TallyDataSenderBlockInfo::initWithData(const ByteBuffer& bytes) {
  // Each block gets a fresh UUID as its file name. An empty one is treated as failure before
  // anything is written.
  identifier_ = TallyUtil::generateCFUUID();
  if (identifier_.empty() || !writeFilePrivately(path(), bytes)) {
    tallyLog(2, "Failed to create TallyDataSenderBlockInfo for data size %lu", static_cast<unsigned long>(bytes.size()));
    return false;
  }
  dataSize_ = static_cast<uint32_t>(bytes.size());
  creationDate_ = Date::date();
  return true;
}

// An identifier that fails the check counts as Missing without touching the disk. A file larger
// than kMaxReadFileSize reports a state other than Read, and the caller decides what to do with
// it.
std::optional<ByteBuffer> TallyDataSenderBlockInfo::data(KeptRead* state) const {
  ByteBuffer bytes;
  std::string error;
  KeptRead found =
      isPlainIdentifier(identifier_) ? readKeptFile(path(), &bytes, kMaxReadFileSize, &error) : KeptRead::Missing;
  tallyLog(3, "Tally: restored data block with id [%s], success: %s", identifier_.c_str(),
           found == KeptRead::Read ? "YES" : "NO");
  if (found == KeptRead::Unreadable)
    TallyUtil::tellOnce("a queued analytics report cannot be read (" + error + "); it stays queued");
  if (state) *state = found;
  if (found != KeptRead::Read) return std::nullopt;
  return bytes;
}

bool TallyDataSenderBlockInfo::setData(const ByteBuffer& bytes) {
  // Rewrites the existing block file in place, then refreshes the recorded size and date only if
  // the write succeeded.
  if (!isPlainIdentifier(identifier_) || !writeFilePrivately(path(), bytes)) {
    tallyLog(1, "Tally: Failed store block with id [%s]", identifier_.c_str());
    return false;
  }
  dataSize_ = static_cast<uint32_t>(bytes.size());
  creationDate_ = Date::date();
  return true;
}

bool TallyDataSenderBlockInfo::deletePersistentData() {
  std::error_code ec;
  // Passing error_code makes remove report failure instead of throwing. A file that is already
  // gone also yields false.
  bool ok = isPlainIdentifier(identifier_) && std::filesystem::remove(path(), ec);
  tallyLog(3, "Tally: delete data block with id [%s], success: %s", identifier_.c_str(), ok ? "YES" : "NO");
  return ok;
}

std::string TallyDataSenderBlockInfo::description() const {
  return "Block [" + identifier_ + ", " + (creationDate_ ? creationDate_->description() : "(null)") + "]";
}

void TallyDataSenderBlockInfo::encodeWithCoder(Coder& coder) const {
  Ref<String> id(String::string(identifier_));
  coder.encodeObject(id, "identifier");
  coder.encodeInt64(dataSize_, "dataSize");
  coder.encodeObject(creationDate_, "creationDate");
}

// Rejecting identifiers that fail the check means every decoded block's path stays inside the
// block directory.
bool TallyDataSenderBlockInfo::initWithCoder(Coder& coder) {
  auto* id = coder.decodeObjectOfClass<String>("identifier");
  if (!id || !isPlainIdentifier(id->str())) return false;
  identifier_ = id->str();
  dataSize_ = static_cast<uint32_t>(coder.decodeInt64ForKey("dataSize"));
  creationDate_ = coder.decodeObjectOfClass<Date>("creationDate");
  return true;
}

// ---- index ----

TallyDataSenderIndex* TallyDataSenderIndex::instantiatedIndex() {
  KeptRead state = KeptRead::Missing;
  // Missing means there is no index yet, so a fresh writable one is correct. Unreadable means a
  // file exists that must not be overwritten, so the fresh index is held.
  if (auto* index = TallyUtil::unarchiveKeptObject<TallyDataSenderIndex>(indexPath(), &state)) return index;
  auto* index = createAutoreleased<TallyDataSenderIndex>();
  if (state == KeptRead::Unreadable) {
    // The blocks it names stay queued; new reports wait in the saved sessions.
    index->held_ = true;
    TallyUtil::tellOnce("analytics reports wait in the saved sessions until the upload index reads");
  }
  return index;
}

bool TallyDataSenderIndex::init() {
  indexMap_ = adopt(new Dictionary());
  return true;
}

bool TallyDataSenderIndex::saveState() {
  // A held index never writes, so addBlockInfo fails and storeData refuses new reports until
  // indexReadable manages to read the file.
  if (held_) return false;
  unsaved_ = !TallyUtil::archiveRootObject(this, indexPath());
  if (unsaved_) return false;
  // Files are deleted only after an index without them is on disk. If the write fails, the saved
  // index still names files that still exist, and unlinked_ waits for the next successful save.
  for (auto& b : unlinked_) b->deletePersistentData();
  unlinked_.clear();
  return true;
}

bool TallyDataSenderIndex::addBlockInfo(TallyDataSenderBlockInfo* info, const std::string& dataKey) {
  if (!info || dataKey.empty()) return false;
  // Creates the key's array on first use. If the save then fails, the array stays in the map,
  // empty.
  Array* blocks = indexMap_->get<Array>(dataKey);
  if (!blocks) {
    blocks = Array::array();
    indexMap_->setObject(blocks, dataKey);
  }
  blocks->addObject(info);
  if (saveState()) return true;
  // Undoes the append so the in-memory index matches the one on disk, and the caller can delete
  // the block's file.
  blocks->removeObjectAtIndex(blocks->count() - 1);
  return false;
}

void TallyDataSenderIndex::removeBlockInfoWithIdentifier(const std::string& identifier, const std::string& dataKey) {
  if (identifier.empty() || dataKey.empty()) return;
  Array* blocks = indexMap_->get<Array>(dataKey);
  if (!blocks) return;
  // Stops at the first match. A failed save leaves the file in unlinked_ and unsaved_ set, so the
  // next save retries.
  for (size_t i = 0; i < blocks->count(); ++i) {
    auto* b = blocks->at<TallyDataSenderBlockInfo>(i);
    if (b && b->identifier() == identifier) {
      unlinked_.emplace_back(b);
      blocks->removeObjectAtIndex(i);
      saveState();
      return;
    }
  }
}

// Blocks are appended in arrival order, so the oldest are at the front. Example: 53 blocks gives
// excess 3, and index 0 is removed three times, leaving the newest 50. Returns true whenever it
// trimmed, even if the save failed.
bool TallyDataSenderIndex::discardOutdatedBlocksForDataKey(const std::string& dataKey) {
  if (dataKey.empty()) return false;
  Array* blocks = indexMap_->get<Array>(dataKey);
  if (!blocks || blocks->count() <= kMaxBlocks) return false;
  size_t excess = blocks->count() - kMaxBlocks;
  for (size_t i = 0; i < excess; ++i) {
    if (auto* b = blocks->at<TallyDataSenderBlockInfo>(0)) {
      tallyLog(3, "Tally: discard outdated block id [%s]", b->identifier().c_str());
      unlinked_.emplace_back(b);
    }
    blocks->removeObjectAtIndex(0);
  }
  saveState();
  return true;
}

// Drops the blocks of every other key, from another file key or agent version, and queues their
// files for deletion. It then trims the current key. The trim saves when it removes anything, so
// only the no-trim case needs the explicit save.
void TallyDataSenderIndex::setupForCurrentDataKey(const std::string& dataKey) {
  if (dataKey.empty()) return;
  bool removed = false;
  Array* keys = indexMap_->allKeys();
  for (auto& key : *keys) {
    if (key->description() == dataKey) continue;
    if (auto* blocks = indexMap_->get<Array>(key->description()))
      for (auto& item : *blocks)
        if (auto* b = dynamic_cast<TallyDataSenderBlockInfo*>(item.get())) unlinked_.emplace_back(b);
    indexMap_->removeObjectForKey(key.get());
    removed = true;
  }
  if (removed && !discardOutdatedBlocksForDataKey(dataKey)) saveState();
}

Array* TallyDataSenderIndex::notSentBlocksForDataKey(const std::string& dataKey) const {
  Array* blocks = indexMap_->get<Array>(dataKey);
  // A copy, so retransmitNotSentBlocks can remove entries from the index while it iterates this
  // list.
  return blocks ? Array::arrayWithArray(blocks) : Array::array();
}

void TallyDataSenderIndex::encodeWithCoder(Coder& coder) const {
  // sentReportSuccessfully_ is stored with the map, so everSentReportSuccessfully survives
  // restarts.
  coder.encodeObject(indexMap_, "index");
  coder.encodeBool(sentReportSuccessfully_, "TallySentReportSuccessfulKey");
}

bool TallyDataSenderIndex::initWithCoder(Coder& coder) {
  indexMap_ = adopt(new Dictionary());
  // Values that are not arrays, and items that are not block infos, are dropped silently, leaving
  // a well-typed map.
  if (auto* map = coder.decodeObjectOfClass<Dictionary>("index"))
    for (auto& e : *map) {
      auto* blocks = dynamic_cast<Array*>(e.value.get());
      if (!blocks) continue;
      Array* kept = Array::array();
      for (auto& item : *blocks)
        if (dynamic_cast<TallyDataSenderBlockInfo*>(item.get())) kept->addObject(item);
      indexMap_->setObject(kept, e.key);
    }
  sentReportSuccessfully_ = coder.decodeBoolForKey("TallySentReportSuccessfulKey");
  return true;
}

// ---- sender ----

void TallyDataSender::setupInstanceWithQueue(DispatchQueue* queue) {
  std::lock_guard<std::mutex> lock(gSenderMutex);
  // The first call wins; later calls keep the existing sender and ignore their queue.
  if (!gSender) gSender.reset(new TallyDataSender(queue));
}

TallyDataSender* TallyDataSender::instance() {
  std::lock_guard<std::mutex> lock(gSenderMutex);
  return gSender.get();
}

void TallyDataSender::cleanup() {
  // Copies the queue pointer under the lock and releases the lock before any sync. The blocks run
  // on the queue take gSenderMutex themselves.
  DispatchQueue* queue = nullptr;
  {
    std::lock_guard<std::mutex> lock(gSenderMutex);
    if (!gSender) return;
    queue = gSender->queue_;
  }
  if (queue) {
    // An upload under way may have reached the collector already: cancelling
    // it would keep its block, and the next start would send the report
    // again. Its answer gets a short while to arrive (and delete the block).
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kShutdownAnswerWaitSeconds);
    // Runs on the sender's queue, where runningTasks_ and stopping_ are otherwise touched. Setting
    // stopping_ stops successful answers from starting new uploads while cleanup waits.
    auto running = [queue] {
      size_t n = 0;
      queue->sync([&n] {
        std::lock_guard<std::mutex> lock(gSenderMutex);
        if (!gSender) return;
        gSender->stopping_ = true;
        n = gSender->runningTaskCount();
      });
      return n;
    };
    for (;;) {
      // The count is read before running() is checked. If an upload ends in between, the predicate
      // is already true and the wait returns immediately.
      uint64_t ended = 0;
      {
        std::lock_guard<std::mutex> lock(gTasksMutex);
        ended = gTasksEndedCount;
      }
      if (running() == 0) break;
      std::unique_lock<std::mutex> lock(gTasksMutex);
      // A false result means the deadline passed with no upload ending, and the remaining uploads
      // are cancelled when the sender is released.
      if (!gTasksEnded.wait_until(lock, until, [ended] { return gTasksEndedCount != ended; })) break;
    }
  }
  // Moves the sender out under the lock, but destroys it after the lock scope ends. Doing this on
  // the queue means no delivery runs while the destructor cancels requests.
  auto release = [] {
    std::unique_ptr<TallyDataSender> sender;
    {
      std::lock_guard<std::mutex> lock(gSenderMutex);
      sender = std::move(gSender);
    }
  };
  if (queue) queue->sync(release);
  else release();
}

std::string TallyDataSender::dataKey() {
  // Changing either the file key or the agent version produces a new key, and
  // setupForCurrentDataKey then drops the blocks queued under the old one.
  return "Data_" + std::to_string(tallyKeyHash(TallySession::fileKey())) + "_" + TallySession::kAgentVersionString;
}

TallyDataSender::TallyDataSender(DispatchQueue* queue)
    : queue_(queue), http_(std::make_unique<HttpClient>()), alive_(std::make_shared<TallyDataSender*>(this)) {
  std::weak_ptr<TallyDataSender*> weak = alive_;
  observerToken_ = NotificationCenter::defaultCenter().addObserver(
      kTallyNetworkStatusChangedNotification, nullptr, [weak, queue](Notification*) {
        if (!queue) return;
        queue->async([weak] {
          if (auto alive = weak.lock()) (*alive)->networkStatusChanged();
        });
      });
  dataIndex_ = TallyDataSenderIndex::instantiatedIndex();
  // Reports left by an earlier run are set up under the current key and resent from here.
  dataIndex_->setupForCurrentDataKey(dataKey());
  retransmitNotSentBlocks();
}

TallyDataSender::~TallyDataSender() {
  // Unregistering first and resetting alive_ before cancelling means the deliveries queued by
  // cancellation find no sender.
  NotificationCenter::defaultCenter().removeObserverToken(observerToken_);
  alive_.reset();
  http_.reset();  // cancels the uploads in flight; their blocks stay stored
}

bool TallyDataSender::sendSessionsData(const ByteBuffer& report) {
  // Returns true so the caller drops the sessions. With no endpoint, a queued copy would never
  // leave.
  if (TallyNetworkUtil::serverURL().empty()) {
    // Nothing would ever send it: no collection endpoint is configured.
    tallyLog(2, "Tally: no collection endpoint configured, report not kept");
    return true;
  }
  auto identifier = storeData(report);
  if (!identifier) {
    // Sent now it could not be told apart from the sessions kept for later.
    TallyUtil::tellOnce("an analytics report could not be queued; its sessions are kept for a later send");
    return false;
  }
  // With the task window full, the block is only stored; retransmitNotSentBlocks sends it when a
  // slot frees.
  if (hasOngoingTasksWindow()) sendData(report, *identifier);
  return true;
}

// The file is written before the index entry, so the saved index never names a block whose file
// was not written.
std::optional<std::string> TallyDataSender::storeData(const ByteBuffer& bytes) {
  std::string key = dataKey();
  if (key.empty() || !indexReadable()) return std::nullopt;
  TallyDataSenderBlockInfo* block = TallyDataSenderBlockInfo::blockWithData(bytes);
  if (!block) return std::nullopt;
  if (!dataIndex_->addBlockInfo(block, key)) {
    // No index on disk names it: the report stays with the caller.
    block->deletePersistentData();
    return std::nullopt;
  }
  return block->identifier();
}

bool TallyDataSender::indexReadable() {
  // A held index is re-read on every call. Once it reads, it replaces the held one and is set up
  // for the current key.
  if (!dataIndex_->isHeld()) return true;
  TallyDataSenderIndex* index = TallyDataSenderIndex::instantiatedIndex();
  if (index->isHeld()) return false;
  dataIndex_ = index;
  dataIndex_->setupForCurrentDataKey(dataKey());
  return true;
}

void TallyDataSender::sendData(const ByteBuffer& bytes, const std::string& identifier) {
  // The block, if any, stays in the index; nothing is sent.
  if (bytes.empty()) {
    tallyLog(3, "TallyDataSender: attempt to send zero size data");
    return;
  }
  std::string url = TallyNetworkUtil::serverURL();
  if (url.empty()) return;
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"content-type", "application/octet-stream"}};
  request.body = bytes;
  request.timeoutSeconds = TallyNetworkUtil::requestTimeout();
  tallyLog(3, "Tally: %s: %s", request.method.c_str(), url.c_str());
  Ref<TallyHttpAsyncTask> task = adopt(new TallyHttpAsyncTask());
  task->tag = identifier;
  // The task is registered before the request starts, so hasOngoingTasksWindow and cleanup count
  // it at once.
  registerNewTask(task);
  std::weak_ptr<TallyDataSender*> weak = alive_;
  DispatchQueue* queue = queue_;
  // The callback's thread is not assumed. It copies the response, then moves to the queue so the
  // index and task list are touched only there.
  task->requestId = http_->send(std::move(request), [weak, queue, task](const HttpResponse& r) {
    TallyHTTPResponse response;
    response.statusCode = static_cast<int>(r.statusCode);
    response.body = r.body;
    response.headers = r.headers;
    response.error = r.error;
    bool cancelled = r.cancelled;
    auto deliver = [weak, task, response, cancelled] {
      auto alive = weak.lock();
      if (!alive) return;
      TallyDataSender* sender = *alive;
      // Status 2xx with no transport error counts as success; for example 204 succeeds and 304
      // fails. A cancelled request keeps its block.
      if (cancelled) sender->requestDidCancel(task);
      else if (response.error.empty() && response.statusCode >= 200 && response.statusCode <= 299)
        sender->requestSuccessful(task, response);
      else sender->requestDidFail(task, response);
    };
    if (queue) queue->async(deliver);
    else deliver();
  });
}

void TallyDataSender::registerNewTask(TallyHttpAsyncTask* task) {
  if (task) runningTasks_.emplace_back(task);
}

void TallyDataSender::unregisterTask(TallyHttpAsyncTask* task, bool successful) {
  if (!task) return;
  for (auto it = runningTasks_.begin(); it != runningTasks_.end(); ++it)
    if (it->get() == task) {
      // The task leaves the list before retransmitting, so its slot is free for another block.
      runningTasks_.erase(it);
      break;
    }
  if (successful && !stopping_) performRetransmitNotSentBlocks();
  // Outdated blocks are trimmed only when nothing is in flight, so no running upload's block is
  // discarded under it.
  if (runningTasks_.empty()) didCompleteAllTasks();
  {
    // Bumps the counter and wakes cleanup, whatever the outcome.
    std::lock_guard<std::mutex> lock(gTasksMutex);
    ++gTasksEndedCount;
  }
  gTasksEnded.notify_all();
}

void TallyDataSender::requestSuccessful(TallyHttpAsyncTask* task, const TallyHTTPResponse& response) {
  TallyNetworkUtil::setLastNetworkOperationError(std::nullopt);
  tallyLog(2, "TallySession: async http response code: %d, id [%s]", response.statusCode, task->tag.c_str());
  dataIndex_->setSentReportSuccessfully(true);
  // removeBlockInfoWithIdentifier saves only when it finds the block, so the explicit save still
  // records the sent flag if the block was already gone.
  removeStoredDataWithIdentifier(task->tag);
  dataIndex_->saveState();
  unregisterTask(task, true);
}

void TallyDataSender::requestDidFail(TallyHttpAsyncTask* task, const TallyHTTPResponse& response) {
  if (response.error.empty()) TallyNetworkUtil::setLastNetworkOperationError(std::string("Failed to load url"), 4);
  else TallyNetworkUtil::setLastNetworkOperationError(response.error, 0);
  tallyLog(2, "TallySession: Could not connect to server: %s", response.description().c_str());
  // The block stays indexed; a later success or network change resends it.
  unregisterTask(task, false);
}

void TallyDataSender::requestDidCancel(TallyHttpAsyncTask* task) { unregisterTask(task, false); }

void TallyDataSender::removeStoredDataWithIdentifier(const std::string& identifier) {
  dataIndex_->removeBlockInfoWithIdentifier(identifier, dataKey());
}

bool TallyDataSender::everSentReportSuccessfully() const { return dataIndex_->sentReportSuccessfully(); }

void TallyDataSender::performRetransmitNotSentBlocks() {
  // Reports stay queued while the app is in the background.
  if (TallyUtil::applicationInBackground()) {
    tallyLog(2, "Tally: application is in background, skipping sending data.");
    return;
  }
  retransmitNotSentBlocks();
}

void TallyDataSender::retransmitNotSentBlocks() {
  // Retries a failed index write before sending, so the files in unlinked_ are deleted when it
  // succeeds.
  if (dataIndex_->hasUnsavedState()) dataIndex_->saveState();
  if (!hasOngoingTasksWindow() || TallyNetworkUtil::serverURL().empty()) return;
  // Identifiers already in flight are collected once, so the same block is not posted twice.
  std::vector<std::string> tags;
  for (auto& t : runningTasks_)
    if (!t->tag.empty()) tags.push_back(t->tag);
  Array* blocks = dataIndex_->notSentBlocksForDataKey(dataKey());
  for (auto& item : *blocks) {
    auto* block = dynamic_cast<TallyDataSenderBlockInfo*>(item.get());
    if (!block || std::find(tags.begin(), tags.end(), block->identifier()) != tags.end() ||
        unreadableBlocks_.count(block->identifier()))
      continue;
    // sendData registers each task, so the window is re-checked for every block.
    if (!hasOngoingTasksWindow()) break;
    KeptRead state = KeptRead::Missing;
    auto bytes = block->data(&state);
    std::string kept;
    // An unreadable file, or an oversized one that could not be set aside, is left in place and
    // skipped for the rest of this run.
    if (state == KeptRead::Unreadable || (state == KeptRead::Oversized && !keepDamagedFile(block->path(), &kept))) {
      unreadableBlocks_.insert(block->identifier());
      continue;
    }
    if (!bytes) {
      // Its file is gone (or was too large to be ours and is kept aside): nothing could ever send it.
      dataIndex_->removeBlockInfoWithIdentifier(block->identifier(), dataKey());
      continue;
    }
    // The block stays indexed until its upload succeeds.
    sendData(*bytes, block->identifier());
  }
}

void TallyDataSender::didCompleteAllTasks() { dataIndex_->discardOutdatedBlocksForDataKey(dataKey()); }

void TallyDataSender::networkStatusChanged() {
  bool reachable = TallyNetworkUtil::isNetworkReachable();
  tallyLog(2, "TallySession: networkStatusChanged to %s reachable", reachable ? "" : "not");
  if (reachable) performRetransmitNotSentBlocks();
}

}  // namespace cb
