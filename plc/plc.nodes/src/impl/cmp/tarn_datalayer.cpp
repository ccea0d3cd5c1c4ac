// The IEC data-layer client manager, its clients with their request
// threads, and the externals of the client function blocks.
#include "tarn_datalayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <unordered_map>

#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "tarn_externals.h"

// The client library's records name their file without its extension.
#undef PLC_NODES_TRACE_FILE
#define PLC_NODES_TRACE_FILE "tarn_datalayer"

namespace plc::cmp::datalayer {

using comm::datalayer::BulkRequest;
using comm::datalayer::BulkResponse;
using comm::datalayer::IClient;
using comm::datalayer::Variant;

namespace {

// State hand-over with the PLC: value and result first, the state last.
void storeState(int16_t* state, int16_t value) {
  // The PLC state is a plain int16_t, so the atomic access comes from atomic_ref. The release
  // order makes value and result visible to a reader that sees the new state through loadState.
  std::atomic_ref<int16_t>(*state).store(value, std::memory_order_release);
}
// Acquire pairs with the release in storeState: a reader that sees a final state also sees the
// result and value written before it.
int16_t loadState(int16_t* state) { return std::atomic_ref<int16_t>(*state).load(std::memory_order_acquire); }

// Gives null both for a missing node value and for one without a variant, so callers need one
// check before they read or write through it.
Variant* variantOf(const tagdl_nodevalue_struct* value) { return value != nullptr ? value->pVariant : nullptr; }

// A range test, so it holds only while the bulk method codes lie without gaps between READ_BULK
// and METADATA_BULK. A new bulk method has to be placed inside that range.
bool isBulkMethod(int16_t method) { return method >= DL_METHOD_READ_BULK && method <= DL_METHOD_METADATA_BULK; }

// The answer handlers of queued and client-manager requests.
void processDatalayerResponse(TarnRequest& request, uint32_t id, DlResult result, const Variant* value) {
  // The record's mutex keeps the id check and the writes below in one step against
  // createRequestType02, which may re-arm the same record from another thread.
  std::lock_guard<InheritMutex> lock(request.mutex);
  // Example: a record sent with id 7 is re-armed with id 8 before the answer comes. The answer to
  // 7 finds 8 here and leaves, so it can't end the newer send.
  if (request.requestId.load() != id) return;  // stale: a newer send owns the record
  request.result = result;
  const int16_t state = request.state.load(std::memory_order_acquire);
  if (state != DL_ASYNCSTATE_ACTIVE) {
    PLC_NODES_TRACE_ERROR("Async state is not 'DL_ASYNCSTATE_ACTIVE' (%i)", static_cast<int>(state));
    return;
  }
  // Counters go down before the final state is published, so whoever sees DONE or ERROR no longer
  // finds this send counted.
  TarnDataLayerClientManager::instance().releaseCounters(request);
  request.value = value != nullptr ? *value : Variant();
  // Failure is the sign bit of the code: 0x80000001 turns negative and ends in ERROR, while a
  // non-zero code such as 0x00000001 still ends in DONE.
  if (static_cast<int32_t>(result) < 0) {
    PLC_NODES_TRACE_ERROR("Client request failed ('%s'), nodeName = '%s'", result.toString(), request.address.c_str());
    request.state.store(DL_ASYNCSTATE_ERROR, std::memory_order_release);
  } else {
    request.state.store(DL_ASYNCSTATE_DONE, std::memory_order_release);
  }
}

// Unlike the single handler this one has no overall result to judge. It ends in DONE even when
// entries failed; getClientResponseBulk looks at the entry results later.
void processDatalayerBulkResponse(TarnRequest& request, uint32_t id, const std::vector<BulkResponse>& responses) {
  std::lock_guard<InheritMutex> lock(request.mutex);
  if (request.requestId.load() != id) return;
  request.result = DL_OK;
  const int16_t state = request.state.load(std::memory_order_acquire);
  if (state != DL_ASYNCSTATE_ACTIVE) {
    PLC_NODES_TRACE_ERROR("Async state is not 'DL_ASYNCSTATE_ACTIVE' (%i)", static_cast<int>(state));
    return;
  }
  TarnDataLayerClientManager::instance().releaseCounters(request);
  // Copied because the handler gets the list by reference, while the PLC task fetches it in a
  // later poll.
  request.bulkResponses = responses;
  request.state.store(DL_ASYNCSTATE_DONE, std::memory_order_release);
}

}  // namespace

// ---- TarnDataLayerClient ----

TarnDataLayerClient::TarnDataLayerClient(const std::string& connection, RTS_UINTPTR clientId)
    : m_clientId(clientId), m_connection(connection) {
  // An empty connection and "intern" mean the same client. The flag decides in the destructor who
  // owns m_client.
  if (m_connection.empty() || m_connection == "intern") {
    m_connection = "intern";
    m_isIntern = true;
  }
  // Without a factory no data-layer client is created here. Sends are refused with
  // DL_CREATION_FAILED while m_client is null, and the manager's createClient may replace such an
  // entry later.
  if (auto* factory = CmpDataLayer::instance().m_dataLayerFactory.load(std::memory_order_acquire))
    m_client = factory->createClient3(m_connection);
  // Started last, because the thread uses m_client, the queue and the semaphore from its first
  // wake-up on.
  m_thread = std::make_unique<std::thread>([this] { threadDataLayerRequests(); });
}

TarnDataLayerClient::~TarnDataLayerClient() {
  // The request thread sends through the client: it ends before the client goes.
  if (m_thread) {
    // The flag is set before the post: the post wakes a thread that waits on an empty queue, and
    // it must find the stop request when it looks.
    m_stop.store(true);
    m_semaphore.post();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_thread->join();
    m_thread.reset();
  }
  // The intern client isn't owned by this object, so only a client of another connection is
  // deleted.
  if (!m_isIntern) delete m_client;
  m_client = nullptr;
  // Records still queued were never started: they end in error, so their
  // owners see an outcome and the deletion list can free them.
  DataOfQueue entry{};
  // The thread has been joined, so nothing else pops here. Entries include one that the thread
  // took and handed back while stopping.
  while (m_queue.pop(entry)) {
    if (entry.request == nullptr) continue;
    TarnRequest* request = entry.request;
    {
      // The lock has its own scope so that it is released before queued goes down below. With
      // queued at zero and the state no longer ACTIVE, the clean-up may free the record together
      // with this mutex.
      std::lock_guard<InheritMutex> lock(request->mutex);
      TarnDataLayerClientManager::instance().releaseCounters(*request);
      request->result = DL_CREATION_FAILED;
      request->state.store(DL_ASYNCSTATE_ERROR, std::memory_order_release);
    }
    // Last access to the record. Until here the queue entry's count keeps awaitsAnswer true and
    // the raw pointer valid.
    request->queued.fetch_sub(1, std::memory_order_acq_rel);
  }
  std::lock_guard<InheritMutex> lock(m_requestMapMutex);
  m_requestMap.clear();  // answers still outstanding hold their own reference
}

// Builds a one-shot record for the id-based requests: it is found through m_requestMap by its id
// and lives until its answer is fetched or its start fails. The record comes back armed, with its
// state already ACTIVE.
std::shared_ptr<TarnRequest> TarnDataLayerClient::createRequest(const char* address, int16_t method,
                                                                tagdl_nodevalue_struct* value) {
  const uint32_t id = getNextRequestId();
  std::shared_ptr<TarnRequest> request;
  {
    std::lock_guard<InheritMutex> lock(m_requestMapMutex);
    // If the id is still in the map, its record is armed again instead of being replaced, so older
    // holders of that record see the new send.
    auto& slot = m_requestMap[id];
    if (!slot) slot = std::make_shared<TarnRequest>();
    // The copy keeps the record alive once the map mutex is released. The map mutex is given up
    // before the record's mutex is taken, so the two are not nested.
    request = slot;
  }
  std::lock_guard<InheritMutex> lock(request->mutex);
  request->clientId = m_clientId;
  request->requestId.store(id);
  request->address = address;
  request->method = method;
  request->hasInput = variantOf(value) != nullptr;
  // The input is copied, so the PLC may change or release its own variant as soon as the send
  // returns.
  request->input = request->hasInput ? *value->pVariant : Variant();
  request->result = DL_OK;
  request->value = Variant();
  // State goes last, after the fields it announces, since getClientResponse reads it without the
  // lock.
  request->state.store(DL_ASYNCSTATE_ACTIVE, std::memory_order_release);
  // The flag remembers that this record raised the counter. releaseCounters clears it again, so
  // one raise is matched by one decrease however many paths end the request.
  if (!request->countedStarted.exchange(true)) TarnDataLayerClientManager::instance().increaseStartedRequestsCounter();
  return request;
}

// Starts the request directly in the caller's thread, without the queue used by the Type02 sends.
// On success requestId receives the handle for getClientResponse; on failure it is left untouched.
DlResult TarnDataLayerClient::sendClientRequest(const char* address, int16_t method, tagdl_nodevalue_struct* value,
                                                RTS_UINTPTR& requestId) {
  if (m_client == nullptr) return DL_CREATION_FAILED;
  auto request = createRequest(address, method, value);
  const DlResult result = startDatalayerRequest(request);
  if (static_cast<int32_t>(result) < 0) {
    // A refused start gets no answer: take back what the send counted.
    TarnDataLayerClientManager::instance().releaseCounters(*request);
    // Nobody got the id, so nobody could fetch this record and thereby remove it from the map.
    deleteRequest(request->requestId.load());
    return result;
  }
  // The PLC sees the converted id; getClientResponse converts it back before it searches the map.
  requestId = convertRequestId(request->requestId.load());
  return result;
}

// Returns a strong reference, so the record stays valid for the caller even if deleteRequest
// removes it from the map meanwhile.
std::shared_ptr<TarnRequest> TarnDataLayerClient::getRequest(uint32_t id) {
  std::lock_guard<InheritMutex> lock(m_requestMapMutex);
  auto it = m_requestMap.find(id);
  return it != m_requestMap.end() ? it->second : nullptr;
}

// Drops only the map's reference. An answer handler that still holds the record keeps it alive
// until the handler itself is gone.
DlResult TarnDataLayerClient::deleteRequest(uint32_t id) {
  std::lock_guard<InheritMutex> lock(m_requestMapMutex);
  auto it = m_requestMap.find(id);
  if (it == m_requestMap.end()) return DL_INVALID_HANDLE;
  m_requestMap.erase(it);
  return DL_OK;
}

// Polled by the PLC. While the request is ACTIVE, value and result stay as they are. A final state
// is delivered once: the record is then removed, and the next poll with the same id gets
// DL_ASYNCSTATE_INVALID_REQUEST.
int16_t TarnDataLayerClient::getClientResponse(RTS_UINTPTR requestId, tagdl_nodevalue_struct* value,
                                               DlResult& result) {
  const uint32_t id = convertRequestIdIec(requestId);
  auto request = getRequest(id);
  if (!request) {
    PLC_NODES_TRACE_ERROR("Invalid request id");
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_REQUEST;
  }
  // Acquire pairs with the release store of the answer handler, so a pending request is polled
  // without taking the record's mutex.
  const int16_t state = request->state.load(std::memory_order_acquire);
  if (state == DL_ASYNCSTATE_DONE || state == DL_ASYNCSTATE_ERROR) {
    {
      std::lock_guard<InheritMutex> lock(request->mutex);
      if (Variant* target = variantOf(value)) *target = request->value;
      result = request->result;
    }
    // Done after the record's mutex is released, so the map mutex is not taken while holding it.
    // The local reference keeps the record valid up to here.
    deleteRequest(id);
  }
  return state;
}

// Arms the block's own record for a new send. Unlike the map records it is reused, so an earlier
// send may still be running; the new id makes that send's answer stale.
DlResult TarnDataLayerClient::createRequestType02(const char* address, int16_t method, tagdl_nodevalue_struct* value,
                                                  const std::vector<BulkRequest>& bulk, TarnRequest* request) {
  auto& manager = TarnDataLayerClientManager::instance();
  std::lock_guard<InheritMutex> lock(request->mutex);
  // Still ACTIVE means the task sends again before the last outcome. Example: id 7 is open and id
  // 8 is armed; the counts of 7 are taken back here, because its answer will fail the id check.
  if (request->state.load(std::memory_order_acquire) == DL_ASYNCSTATE_ACTIVE) {
    manager.increaseRestartedRequestsCounter();
    // The earlier send's answer is stale now and will not lower anything.
    manager.releaseCounters(*request);
  }
  request->clientId = m_clientId;
  // From this point handlers that captured the previous id return without touching the record.
  request->requestId.store(getNextRequestId());
  request->address = address;
  request->method = method;
  request->hasInput = variantOf(value) != nullptr;
  request->input = request->hasInput ? *value->pVariant : Variant();
  request->result = DL_OK;
  request->bulkRequests = bulk;
  request->value = Variant();
  // Clears the mark of an earlier send that the full queue refused. Left set, it would let the
  // deletion free the record's own reference while this send still expects an answer.
  request->unsent.store(false, std::memory_order_release);
  request->state.store(DL_ASYNCSTATE_ACTIVE, std::memory_order_release);
  if (!request->countedStarted.exchange(true)) manager.increaseStartedRequestsCounter();
  return DL_OK;
}

// Arms the record and leaves the start to the request thread. DL_OK means queued, not started: a
// start that fails later shows up as an ERROR state in the record.
DlResult TarnDataLayerClient::sendClientRequestType02(const char* address, int16_t method,
                                                      tagdl_nodevalue_struct* value,
                                                      const std::vector<BulkRequest>& bulk, TarnRequest* request) {
  if (m_client == nullptr) return DL_CREATION_FAILED;
  if (request == nullptr) return DL_INVALID_HANDLE;
  (void)createRequestType02(address, method, value, bulk, request);
  // Raised before the push, because the request thread may pop the entry at once and lower the
  // count. Raising it afterwards would leave a moment in which the queue holds a raw pointer that
  // nothing accounts for.
  request->queued.fetch_add(1, std::memory_order_acq_rel);
  if (!m_queue.bounded_push(DataOfQueue{request})) {
    request->queued.fetch_sub(1, std::memory_order_acq_rel);
    PLC_NODES_TRACE_ERROR("Could not push data to queue");
    // The record stays armed and active until the task sends it again; no
    // answer comes for this send, so it counts nothing.
    std::lock_guard<InheritMutex> lock(request->mutex);
    TarnDataLayerClientManager::instance().releaseCounters(*request);
    // Tells awaitsAnswer that this ACTIVE state has no answer to wait for. Otherwise a block
    // deleted now would leave its record on the deletion list for good.
    request->unsent.store(true, std::memory_order_release);
    return DL_CREATION_FAILED;
  }
  // Posted only after a successful push, one post for one entry; the request thread relies on this
  // when it pops once per wake-up.
  m_semaphore.post();
  return DL_OK;
}

// Reads the outcome without consuming it: the record belongs to the block, so polling again in
// DONE or ERROR gives the same value and result until the next send.
int16_t TarnDataLayerClient::getClientResponseType02(TarnRequest* request, tagdl_nodevalue_struct* value,
                                                     DlResult& result) {
  if (request == nullptr) {
    PLC_NODES_TRACE_ERROR("Invalid request id for Response");
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_REQUEST;
  }
  const int16_t state = request->state.load(std::memory_order_acquire);
  if (state == DL_ASYNCSTATE_DONE || state == DL_ASYNCSTATE_ERROR) {
    std::lock_guard<InheritMutex> lock(request->mutex);
    if (Variant* target = variantOf(value)) *target = request->value;
    result = request->result;
  }
  return state;
}

// Copies the bulk answers into the PLC's array and condenses them into one result. The entries are
// written only in DONE or ERROR, and the record keeps its answers for further polls.
int16_t TarnDataLayerClient::getClientResponseBulk(TarnRequest* request, tagDL_BulkResponse* entries,
                                                   DlResult& result) {
  if (request == nullptr) {
    PLC_NODES_TRACE_ERROR("Invalid request id for BulkResponse");
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_REQUEST;
  }
  const int16_t state = request->state.load(std::memory_order_acquire);
  if (state != DL_ASYNCSTATE_DONE && state != DL_ASYNCSTATE_ERROR) return state;
  std::lock_guard<InheritMutex> lock(request->mutex);
  bool anyFailed = false;
  // The PLC's array has as many entries as its request list, never more.
  const size_t count = std::min(request->bulkResponses.size(), request->bulkRequests.size());
  for (size_t i = 0; i < count; ++i) {
    const BulkResponse& answer = request->bulkResponses[i];
    tagDL_BulkResponse& entry = entries[i];
    if (entry.address != nullptr && entry.addressLength > 0) {
      // Bounded by the PLC's buffer as well as by the answer: a buffer of 8 and an address of 12
      // characters copy 8 bytes.
      const size_t n = std::min(static_cast<size_t>(entry.addressLength), answer.address.size());
      std::memcpy(entry.address, answer.address.data(), n);
    }
    if (entry.value.pVariant != nullptr) *entry.value.pVariant = answer.data;
    entry.result = static_cast<uint32_t>(answer.result);
    entry.timestamp = answer.timestamp;
    // Any non-zero code counts, not just a negative one, so a warning on one entry is reported as
    // well.
    if (static_cast<uint32_t>(answer.result) != 0) anyFailed = true;
  }
  // A non-zero result of the whole request, for instance from a refused start, outranks the
  // entries. With DL_OK the entries decide: one bad answer out of three gives DL_OK_WITH_ERRORS,
  // while the state is still DONE.
  if (static_cast<uint32_t>(request->result) != 0)
    result = request->result;
  else
    result = anyFailed ? DlResult(DL_OK_WITH_ERRORS) : DlResult(DL_OK);
  return state;
}

// Decides whether a popped queue entry still has something to start. Example: ids 7 and 8 are
// queued for one record before the thread runs. The first pop starts 8, the send now in the
// record; the second finds 8 already started and gets false.
bool TarnDataLayerClient::claimQueuedStart(TarnRequest& request) {
  std::lock_guard<InheritMutex> lock(request.mutex);
  const uint32_t id = request.requestId.load();
  if (request.state.load(std::memory_order_acquire) != DL_ASYNCSTATE_ACTIVE ||
      (request.startedAny && request.startedId == id))
    return false;
  // An older queue entry of this record can pick up a send that the full queue refused. An answer
  // is then expected after all, so the mark has to go.
  request.unsent.store(false, std::memory_order_release);
  // That send also had its counters released, hence the flag is tested again here instead of
  // assuming a fixed count.
  if (!request.countedThread.exchange(true)) TarnDataLayerClientManager::instance().increaseStartedRequestsThreadCounter();
  return true;
}

// Common start for both kinds of request: sendClientRequest calls it in the caller's thread, the
// queued sends in the request thread. A negative return means that the caller must end the request
// itself.
DlResult TarnDataLayerClient::startDatalayerRequest(const std::shared_ptr<TarnRequest>& request) {
  auto& manager = TarnDataLayerClientManager::instance();
  IClient* client = m_client;
  if (client == nullptr) return DL_CREATION_FAILED;
  // What this start sends, taken at once: the task may re-arm the record
  // while the data layer works on it. The send taken is the one started, so
  // a second queue entry of it is not started again.
  uint32_t id = 0;
  int16_t method = 0;
  std::string address;
  Variant input;
  bool hasInput = false;
  std::vector<BulkRequest> bulkRequests;
  {
    // The lock covers the copying only. The answer handlers take the same mutex, so it must not be
    // held while the client is called below.
    std::lock_guard<InheritMutex> lock(request->mutex);
    id = request->requestId.load();
    request->startedAny = true;
    // Recorded before the parameter checks, so that a refused start counts as started too, and the
    // request thread can tell which send failed.
    request->startedId = id;
    method = request->method;
    address = request->address;
    hasInput = request->hasInput;
    if (hasInput) input = request->input;
    // Only bulk methods use the list, so the other methods skip the copy.
    if (isBulkMethod(method)) bulkRequests = request->bulkRequests;
  }
  const std::string token;

  // Both handlers hold the record, so it lives until its answer has run
  // even when the client or the block instance is gone by then.
  IClient::ResponseCallback single = [request, id](DlResult result, const Variant* value) {
    processDatalayerResponse(*request, id, result, value);
  };
  IClient::BulkCallback bulk = [request, id](const std::vector<BulkResponse>& responses) {
    processDatalayerBulkResponse(*request, id, responses);
  };

  // A read also passes input on, but does without it: an empty variant is sent then. Create and
  // write have nothing to send without a value.
  const bool needsInput = method == DL_METHOD_CREATE || method == DL_METHOD_WRITE;
  if (needsInput && !hasInput) {
    PLC_NODES_TRACE_ERROR("Parameter 'variantIn' is mandatory");
    return DL_INVALID_HANDLE;
  }
  if (method == DL_METHOD_WRITE_BULK && bulkRequests.empty()) {
    PLC_NODES_TRACE_ERROR("Parameter 'bulkRequestDataIn' is mandatory");
    return DL_INVALID_HANDLE;
  }
  // Checked before the counter is raised, so an unknown method leaves the data-layer counter
  // alone.
  if (method < DL_METHOD_CREATE || method > DL_METHOD_METADATA_BULK) return DL_UNSUPPORTED;

  // Raised before the call because the answer may run before the call returns. Raised afterwards,
  // it would come after that answer's releaseCounters and stay up.
  if (!request->countedDatalayer.exchange(true)) manager.increaseStartedRequestsDatalayerCounter();
  DlResult result = DL_UNSUPPORTED;
  switch (method) {
    case DL_METHOD_CREATE: result = client->createAsync(address, input, single, token); break;
    case DL_METHOD_REMOVE: result = client->removeAsync(address, single, token); break;
    case DL_METHOD_BROWSE: result = client->browseAsync(address, single, token); break;
    case DL_METHOD_READ: result = client->readAsync(address, input, single, token); break;
    case DL_METHOD_WRITE: result = client->writeAsync(address, input, single, token); break;
    case DL_METHOD_METADATA: result = client->metadataAsync(address, single, token); break;
    case DL_METHOD_READ_BULK: result = client->readBulkAsync(bulkRequests, bulk, token); break;
    case DL_METHOD_WRITE_BULK: result = client->writeBulkAsync(bulkRequests, bulk, token); break;
    case DL_METHOD_CREATE_BULK: result = client->createBulkAsync(bulkRequests, bulk, token); break;
    case DL_METHOD_DELETE_BULK: result = client->deleteBulkAsync(bulkRequests, bulk, token); break;
    case DL_METHOD_BROWSE_BULK: result = client->browseBulkAsync(bulkRequests, bulk, token); break;
    case DL_METHOD_METADATA_BULK: result = client->metadataBulkAsync(bulkRequests, bulk, token); break;
    default: break;
  }
  return result;
}

// Body of the request thread: one semaphore post stands for one queue entry. It starts each
// claimed send and writes only failed starts into the record; successful ones are ended by their
// answer handlers.
void TarnDataLayerClient::threadDataLayerRequests() {
  auto& manager = TarnDataLayerClientManager::instance();
  // A stop requested before the thread got going is consumed here, without waiting on the
  // semaphore.
  if (m_stop.exchange(false)) return;
  do {
    m_semaphore.wait();
    DataOfQueue entry{nullptr};
    if (!m_queue.pop(entry)) PLC_NODES_TRACE_ERROR("No queue data available");
    // Tested after the pop, since the post that ends the thread may just as well deliver a waiting
    // entry. A handed-back entry keeps its queued count, which the destructor then lowers.
    if (m_stop.load()) {
      // A record taken on the way out is handed back for the destructor's drain.
      if (entry.request != nullptr) (void)m_queue.bounded_push(entry);
      break;
    }
    if (entry.request == nullptr) {
      // Every post follows a push, so an empty pop outside a stop means the
      // queue and its count no longer agree: the thread gives up.
      PLC_NODES_TRACE_ERROR("No queue data available 'nullptr pqTarnRequest' ");
      break;
    }
    TarnRequest* raw = entry.request;
    // The queue entry kept the record alive (instance or deletion list);
    // from here a strong reference does.
    std::shared_ptr<TarnRequest> request = raw->shared_from_this();
    // Allowed only after the strong reference is taken: lowering the count first could let the
    // clean-up free the record before it is used.
    raw->queued.fetch_sub(1, std::memory_order_acq_rel);
    // A false claim is no error: the send was already started through an earlier entry or has
    // ended meanwhile.
    if (!claimQueuedStart(*request)) continue;
    const DlResult result = startDatalayerRequest(request);
    if (static_cast<int32_t>(result) < 0) {
      // The task may re-arm the record meanwhile: its method is read under the lock.
      std::lock_guard<InheritMutex> lock(request->mutex);
      PLC_NODES_TRACE_ERROR("Request failed, method = %i, result = %s", static_cast<int>(request->method),
                            result.toString());
      // The failed start was of the send recorded in startedId; a newer
      // send is queued already and decides for itself.
      if (request->requestId.load() == request->startedId) {
        manager.releaseCounters(*request);
        request->result = result;
        request->state.store(DL_ASYNCSTATE_ERROR, std::memory_order_release);
      }
    }
  } while (!m_stop.load());
  m_stop.store(false);
}

// ---- TarnDataLayerClientManager ----

std::atomic<TarnDataLayerClientManager*> TarnDataLayerClientManager::m_instance{nullptr};

// Creates the manager when instance() is first called; the static guard there makes this happen
// once, also with several threads.
TarnDataLayerClientManager::TarnDataLayerClientManagerGuard::TarnDataLayerClientManagerGuard() {
  m_instance.store(new TarnDataLayerClientManager());
}

TarnDataLayerClientManager::TarnDataLayerClientManagerGuard::~TarnDataLayerClientManagerGuard() {
  // The pointer is taken out before the delete, so a later instance() finds null instead of a dead
  // manager.
  delete m_instance.exchange(nullptr);
}

// Returns the one manager and creates it on demand. The guard owns the regular one; the branch
// below serves calls that come after static destruction.
TarnDataLayerClientManager& TarnDataLayerClientManager::instance() {
  static TarnDataLayerClientManagerGuard guard;
  TarnDataLayerClientManager* manager = m_instance.load();
  if (manager == nullptr) {
    // Asked again after the guard went at exit.
    auto* fresh = new TarnDataLayerClientManager();
    // Several threads may get here together. The exchange lets one of them win; on failure it
    // loads the winner into manager, so the loser drops its own object and returns the winner's.
    if (m_instance.compare_exchange_strong(manager, fresh)) return *fresh;
    delete fresh;
  }
  return *manager;
}

TarnDataLayerClientManager::~TarnDataLayerClientManager() = default;

// A steady clock, so setting the system time neither delays nor triggers the clean-up in
// commCycle.
uint64_t TarnDataLayerClientManager::nowNs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Creates the intern client up front, so a later createClient finds it and gets DL_ALREADY_EXISTS
// if it has its data-layer client.
void TarnDataLayerClientManager::init() {
  (void)createClient("intern", nullptr);
  m_lastCleanup.store(nowNs());
}

void TarnDataLayerClientManager::commCycle() {
  const uint64_t now = nowNs();
  const uint64_t last = m_lastCleanup.load();
  // The division cuts to whole milliseconds and the limit itself still waits: with an interval of
  // 1000, an elapsed 1000.9 ms returns and 1001 ms cleans up. The first test keeps the unsigned
  // difference from wrapping when last is newer than now.
  if (now >= last && (now - last) / 1000000u <= m_cleanupIntervalMs) return;
  checkRequestsToDelete();
  m_lastCleanup.store(now);
}

void TarnDataLayerClientManager::exit() {
  checkRequestsToDelete();
  std::vector<RTS_UINTPTR> handles;
  {
    // Handles are collected first, because deleteClient takes the same mutex exclusively and
    // changes the map, which would deadlock or break this loop.
    std::shared_lock lock(m_tableMutex);
    for (const auto& [key, client] : m_clients) handles.push_back(convertClientId(key));
  }
  for (RTS_UINTPTR handle : handles) (void)deleteClient(handle);
}

// Registers a client under the manager's m_clientId; connections other than the intern one are
// refused. The handle is written only on DL_OK, so a caller that gets DL_ALREADY_EXISTS keeps what
// it had.
DlResult TarnDataLayerClientManager::createClient(const std::string& connection, RTS_UINTPTR* handle) {
  if (!connection.empty() && connection != "intern") return DL_UNSUPPORTED;
  const uint32_t key = convertClientIdIec(m_clientId);
  TarnDataLayerClient* replaced = nullptr;
  {
    // Held exclusively from the search to the insertion, so two callers can't both create a client
    // for the same key.
    std::unique_lock lock(m_tableMutex);
    auto it = m_clients.find(key);
    // An entry whose data-layer client is missing doesn't count as existing, so the call can be
    // repeated once the factory is there.
    if (it != m_clients.end() && it->second != nullptr && it->second->dataLayerClient() != nullptr)
      return DL_ALREADY_EXISTS;
    auto* client = new TarnDataLayerClient(connection, m_clientId);
    if (it != m_clients.end()) {
      replaced = it->second;
      it->second = client;
    } else {
      m_clients.emplace(key, client);
    }
  }
  // The replaced client (without data-layer client) ends its thread here.
  delete replaced;
  // A null handle is accepted; init() uses that.
  if (handle != nullptr) *handle = m_clientId;
  return DL_OK;
}

// Takes the client out of the table first and destroys it afterwards. The exclusive lock waits for
// sends and polls that run under the shared lock, so none of them is inside the client when it
// goes.
DlResult TarnDataLayerClientManager::deleteClient(RTS_UINTPTR handle) {
  TarnDataLayerClient* client = nullptr;
  {
    std::unique_lock lock(m_tableMutex);
    auto it = m_clients.find(convertClientIdIec(handle));
    if (it == m_clients.end()) return DL_INVALID_HANDLE;
    client = it->second;
    m_clients.erase(it);
  }
  // Outside the lock, because the destructor joins the request thread and would otherwise stall
  // calls for the whole table.
  delete client;
  return DL_OK;
}

// The shared lock ends with the return. The caller has to make sure that the client stays
// registered while it uses the pointer.
TarnDataLayerClient* TarnDataLayerClientManager::getClient(RTS_UINTPTR handle) const {
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  return it != m_clients.end() ? it->second : nullptr;
}

DlResult TarnDataLayerClientManager::sendClientRequest(RTS_UINTPTR handle, const char* address, int16_t method,
                                                       tagdl_nodevalue_struct* value, RTS_UINTPTR& requestId) {
  // Kept until the client has returned, which holds off deleteClient. Being shared, it lets other
  // tasks send and poll at the same time.
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  TarnDataLayerClient* client = it != m_clients.end() ? it->second : nullptr;
  // A null address is refused here with the same code as an unknown handle, before the client
  // turns it into a string.
  if (!client || address == nullptr) {
    PLC_NODES_TRACE_ERROR("Invalid client id (%p)", reinterpret_cast<void*>(handle));
    return DL_INVALID_HANDLE;
  }
  return client->sendClientRequest(address, method, value, requestId);
}

int16_t TarnDataLayerClientManager::getClientResponse(RTS_UINTPTR handle, RTS_UINTPTR requestId,
                                                      tagdl_nodevalue_struct* value, DlResult& result) {
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  TarnDataLayerClient* client = it != m_clients.end() ? it->second : nullptr;
  // A bad client and a bad request give different states: INVALID_CLIENT comes from here,
  // INVALID_REQUEST from the client's own search.
  if (!client) {
    PLC_NODES_TRACE_ERROR("Invalid client id (%p)", reinterpret_cast<void*>(handle));
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_CLIENT;
  }
  return client->getClientResponse(requestId, value, result);
}

DlResult TarnDataLayerClientManager::sendClientRequestType02(RTS_UINTPTR handle, const char* address, int16_t method,
                                                             tagdl_nodevalue_struct* value,
                                                             const std::vector<BulkRequest>& bulk,
                                                             TarnRequest* request) {
  // The shared lock also covers the push, so the client's destructor can't drain the queue while
  // an entry is being added.
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  TarnDataLayerClient* client = it != m_clients.end() ? it->second : nullptr;
  if (!client || address == nullptr) {
    PLC_NODES_TRACE_ERROR("Invalid client id (%p)", reinterpret_cast<void*>(handle));
    return DL_INVALID_HANDLE;
  }
  return client->sendClientRequestType02(address, method, value, bulk, request);
}

int16_t TarnDataLayerClientManager::getClientResponseType02(RTS_UINTPTR handle, TarnRequest* request,
                                                            tagdl_nodevalue_struct* value, DlResult& result) {
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  TarnDataLayerClient* client = it != m_clients.end() ? it->second : nullptr;
  if (!client) {
    PLC_NODES_TRACE_ERROR("Invalid client id (%p)", reinterpret_cast<void*>(handle));
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_CLIENT;
  }
  return client->getClientResponseType02(request, value, result);
}

int16_t TarnDataLayerClientManager::getClientResponseBulk(RTS_UINTPTR handle, TarnRequest* request,
                                                          tagDL_BulkResponse* entries, DlResult& result) {
  std::shared_lock lock(m_tableMutex);
  auto it = m_clients.find(convertClientIdIec(handle));
  TarnDataLayerClient* client = it != m_clients.end() ? it->second : nullptr;
  if (!client) {
    PLC_NODES_TRACE_ERROR("Invalid client id (%p)", reinterpret_cast<void*>(handle));
    result = DL_INVALID_HANDLE;
    return DL_ASYNCSTATE_INVALID_CLIENT;
  }
  return client->getClientResponseBulk(request, entries, result);
}

namespace {
// An active record whose send went out may still get its answer; one that
// the full queue refused gets none.
bool awaitsAnswer(const TarnRequest& request) {
  // Two independent reasons to keep a record: the queue holds its raw pointer, or an answer is
  // still to come. A record in DONE with one leftover queue entry still counts; after a full-queue
  // refusal with no entry left it doesn't.
  return request.queued.load(std::memory_order_acquire) > 0 ||
         (request.state.load(std::memory_order_acquire) == DL_ASYNCSTATE_ACTIVE &&
          !request.unsent.load(std::memory_order_acquire));
}
}  // namespace

// The PLC block can store only a raw pointer, so the record holds a strong reference to itself. It
// lives until deleteClientRequest or the clean-up takes self away, and shared_from_this works in
// the request thread meanwhile.
TarnRequest* TarnDataLayerClientManager::createClientRequest() {
  auto request = std::make_shared<TarnRequest>();
  request->self = request;
  return request.get();
}

// Releases a block's record at once, or lists it for checkRequestsToDelete when it is still queued
// or waits for an answer. The caller must not use the pointer afterwards.
void TarnDataLayerClientManager::deleteClientRequest(TarnRequest* request) {
  if (request == nullptr) return;
  std::shared_ptr<TarnRequest> owned;
  {
    std::lock_guard<InheritMutex> lock(m_deleteMutex);
    // A record already listed is freed by the clean-up only.
    if (!request->self || std::find(m_toDelete.begin(), m_toDelete.end(), request) != m_toDelete.end()) return;
    if (awaitsAnswer(*request)) {
      m_toDelete.push_back(request);
      return;
    }
    // Moved to a local first, so the record isn't destroyed through its own member and not while
    // m_deleteMutex is held. A handler of an outdated send may still hold a reference and thereby
    // delay the end.
    owned = std::move(request->self);
  }
  owned.reset();
}

void TarnDataLayerClientManager::checkRequestsToDelete() {
  // Declared outside the locked scope, so the records are destroyed after m_deleteMutex is free
  // again.
  std::vector<std::shared_ptr<TarnRequest>> done;
  {
    std::lock_guard<InheritMutex> lock(m_deleteMutex);
    for (auto it = m_toDelete.begin(); it != m_toDelete.end();) {
      if (awaitsAnswer(**it)) {
        ++it;
      } else {
        // Self is taken before the erase, as the list holds only a raw pointer and the record
        // would otherwise keep itself alive.
        done.push_back(std::move((*it)->self));
        it = m_toDelete.erase(it);
      }
    }
  }
}

// Takes back exactly what this record raised, and a second call does nothing. Example: a queued
// write without input was counted as started and in the thread but not in the data layer, so two
// counters go down.
void TarnDataLayerClientManager::releaseCounters(TarnRequest& request) {
  if (request.countedStarted.exchange(false)) decreaseStartedRequestsCounter();
  if (request.countedThread.exchange(false)) decreaseStartedRequestsThreadCounter();
  if (request.countedDatalayer.exchange(false)) decreaseStartedRequestsDatalayerCounter();
}

// ---- Direct requests of dl_client ----

namespace {

// Answers of a dl_client request write into PLC memory: each instance has a
// guard that fb_exit closes, after which late answers are dropped.
struct DirectGuard {
  // Held for the whole time an answer writes, so closing the guard waits for that write to finish.
  std::mutex mutex;
  bool alive = true;
};

// Protects the map only; the state of a guard is protected by the guard's own mutex.
std::mutex s_guardMutex;
std::unordered_map<const void*, std::shared_ptr<DirectGuard>> s_guards;

// Creates the guard with the instance's first request. After closeGuard the same address gets a
// new guard, while late answers of the old instance still hold the closed one.
std::shared_ptr<DirectGuard> guardOf(const void* instance) {
  std::lock_guard<std::mutex> lock(s_guardMutex);
  auto& guard = s_guards[instance];
  if (!guard) guard = std::make_shared<DirectGuard>();
  return guard;
}

void closeGuard(const void* instance) {
  std::shared_ptr<DirectGuard> guard;
  {
    std::lock_guard<std::mutex> lock(s_guardMutex);
    auto it = s_guards.find(instance);
    // No guard means that no request was made for this instance, so there is no answer to keep
    // out.
    if (it == s_guards.end()) return;
    // Moved out and used after the map mutex is released, so waiting for one instance's answer
    // doesn't block requests of others.
    guard = std::move(it->second);
    s_guards.erase(it);
  }
  // Waits for an answer that is writing right now.
  std::lock_guard<std::mutex> lock(guard->mutex);
  guard->alive = false;
}

// Ends a dl_client request by writing straight into the PLC's variables. The guard's mutex is held
// throughout, so fb_exit can't finish between the alive check and the last write.
void processClientResponse(DirectGuard& guard, Variant* out, int16_t* state, uint32_t* resultOut, DlResult result,
                           const Variant* value) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  if (!guard.alive) return;
  // There is no target for a delete or for a write without valueOut. An answer without a value
  // empties the target, so no old content remains.
  if (out != nullptr) *out = value != nullptr ? *value : Variant();
  if (static_cast<int32_t>(result) < 0) PLC_NODES_TRACE_ERROR("Client request failed ('%s')", result.toString());
  // Relaxed is enough, because the release store of the state follows and publishes this write
  // too.
  std::atomic_ref<uint32_t>(*resultOut).store(static_cast<uint32_t>(result), std::memory_order_relaxed);
  storeState(state, static_cast<int32_t>(result) < 0 ? DL_ASYNCSTATE_ERROR : DL_ASYNCSTATE_DONE);
}

// Marks an instance without a client. It differs from null on purpose in the checks: checkHandle
// reports the two with different codes, and createclient accepts this one only.
IClient* const NO_CLIENT = reinterpret_cast<IClient*>(static_cast<intptr_t>(-1));

DlResult checkHandle(const dl_client_struct* instance) {
  if (instance->client == NO_CLIENT) {
    PLC_NODES_TRACE_ERROR("No client available");
    return DL_TOO_MANY_OPERATIONS;
  }
  if (instance->client == nullptr) {
    PLC_NODES_TRACE_ERROR("No client available");
    return DL_RESOURCE_UNAVAILABLE;
  }
  return DL_OK;
}

enum class Direct { Read, Browse, Write, Create, Delete };

// Shared path of the five dl_client requests. The return value tells only whether the call was
// acceptable; what became of the request is read from state and resultOut, also when the client
// refuses the start.
uint32_t directRequest(Direct kind, dl_client_struct* instance, const char* address, tagdl_nodevalue_struct* valueIn,
                       tagdl_nodevalue_struct* valueOut, int16_t* state, uint32_t* resultOut) {
  if (instance == nullptr) return DL_INVALID_HANDLE;
  if (const DlResult check = checkHandle(instance); check != DL_OK) return static_cast<uint32_t>(check);
  if (address == nullptr) return DL_INVALID_ADDRESS;
  const bool readLike = kind == Direct::Read || kind == Direct::Browse;
  // A browse needs the variant as well, though it sends none: it is where the answer goes. The
  // refusal leaves state and resultOut untouched.
  if ((kind != Direct::Delete) && variantOf(valueIn) == nullptr) {
    PLC_NODES_TRACE_ERROR(readLike ? "Parameter 'value' is mandatory" : "Parameter 'ValueIn' is mandatory");
    return DL_OK_WITH_ERRORS;
  }
  // The answer writes through both: without them there is no request.
  if (state == nullptr || resultOut == nullptr) return DL_INVALID_VALUE;
  // Only IDLE starts a request. A block called cyclically in ACTIVE, DONE or ERROR gets DL_OK
  // without a second send, so the PLC must set the state back to IDLE to send again.
  if (loadState(state) != DL_ASYNCSTATE_IDLE) return DL_OK;
  // Set before the client is called, since the answer may come before the call returns. Set
  // afterwards, ACTIVE would overwrite its DONE.
  storeState(state, DL_ASYNCSTATE_ACTIVE);
  const std::string target(address);
  if (readLike)
    PLC_NODES_TRACE_MESSAGE("Request to address = '%s'", target.c_str());
  else
    PLC_NODES_TRACE_MESSAGE("Request to address = %s", target.c_str());

  Variant* out = nullptr;
  // Read and browse use one variant for both directions: for a read it is the input now and the
  // target of the answer later.
  if (readLike) out = variantOf(valueIn);
  if (kind == Direct::Write || kind == Direct::Create) out = variantOf(valueOut);
  auto guard = guardOf(instance);
  // Holds the guard by strong reference but the PLC variables by plain pointer. They are written
  // only while the guard is alive, so they have to stay valid until fb_exit.
  IClient::ResponseCallback handler = [guard, out, state, resultOut](DlResult result, const Variant* value) {
    processClientResponse(*guard, out, state, resultOut, result, value);
  };
  IClient* client = instance->client;
  DlResult result = DL_UNSUPPORTED;
  switch (kind) {
    case Direct::Read: result = client->readAsync(target, *valueIn->pVariant, handler, ""); break;
    case Direct::Browse: result = client->browseAsync(target, handler, ""); break;
    case Direct::Write: result = client->writeAsync(target, *valueIn->pVariant, handler, ""); break;
    case Direct::Create: result = client->createAsync(target, *valueIn->pVariant, handler, ""); break;
    case Direct::Delete: result = client->removeAsync(target, handler, ""); break;
  }
  // No answer is expected after a refused start, so the final state is set here, in the same order
  // as in processClientResponse: result first, state last.
  if (static_cast<int32_t>(result) < 0) {
    if (readLike)
      PLC_NODES_TRACE_ERROR("Request failed, dlResult = '%s'", result.toString());
    else
      PLC_NODES_TRACE_ERROR("Request failed ('%s')", result.toString());
    std::atomic_ref<uint32_t>(*resultOut).store(static_cast<uint32_t>(result), std::memory_order_relaxed);
    storeState(state, DL_ASYNCSTATE_ERROR);
  }
  return DL_OK;
}

// May be null, so callers check it before they ask for a client.
comm::datalayer::IDataLayerFactory4* factory() {
  return CmpDataLayer::instance().m_dataLayerFactory.load(std::memory_order_acquire);
}

// Builds the bulk request list of a bulk block; anything but DL_OK sends nothing.
DlResult buildBulkList(const tagDL_BulkRequest* entries, int16_t count, std::vector<BulkRequest>& list) {
  if (entries == nullptr) return DL_NOT_INITIALIZED;
  // A negative count passes this test and skips the loop, which would give DL_OK with an empty
  // list.
  if (count == 0) return DL_INVALID_VALUE;
  for (int16_t i = 0; i < count; ++i) {
    const tagDL_BulkRequest& entry = entries[i];
    if (entry.address == nullptr || entry.value.pVariant == nullptr) {
      // All or nothing: if the second of three entries has no address, the first one is dropped as
      // well. A variant is required for reads too, because it is copied into the request below.
      list.clear();
      return DL_NOT_INITIALIZED;
    }
    list.push_back(BulkRequest{entry.address, *entry.value.pVariant});
  }
  return DL_OK;
}

}  // namespace
}  // namespace plc::cmp::datalayer

using namespace plc::cmp::datalayer;

extern "C" {

// The block bodies do nothing cyclically; requests are started and polled through the method
// externals below.
void dl_client__main(void*) {}
void dl_client__metadataasync(void*) {}
void dl_clientmanager__main(void*) {}
void dl_clientmanager__fb_init(void*) {}
void dl_clientmanager__fb_exit(void*) {}
void dl_clienttype02__main(void*) {}
void dl_clientbulk__main(void*) {}

void dl_client__fb_init(void* pParams) {
  auto* p = static_cast<dl_instance_params*>(pParams);
  if (p == nullptr || p->instance == nullptr) return;
  auto* instance = static_cast<dl_client_struct*>(p->instance);
  // createclient insists on this marker, so it has to be set before the block's first method call.
  instance->client = NO_CLIENT;
  // Owned by the instance and freed in dl_client__fb_exit.
  instance->value = new Variant();
}

void dl_client__fb_exit(void* pParams) {
  auto* p = static_cast<dl_instance_params*>(pParams);
  if (p == nullptr || p->instance == nullptr) return;
  auto* instance = static_cast<dl_client_struct*>(p->instance);
  // Comes first: it waits for an answer in progress and shuts out later ones, so none of them
  // writes into the instance or its variant while they go away.
  closeGuard(instance);
  instance->client = NO_CLIENT;
  delete instance->value;
  instance->value = nullptr;
}

void dl_client__createclient(void* pParams) {
  auto* p = static_cast<dl_client_createclient_params*>(pParams);
  if (p == nullptr) return;
  if (p->instance == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  auto* f = factory();
  if (f == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  // An instance holds one client at a time; deleteclient has to run before a second one is
  // created.
  if (p->instance->client != NO_CLIENT) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  if (p->connection == nullptr) {
    p->ret = DL_INVALID_ADDRESS;
    return;
  }
  IClient* client = f->createClient(p->connection);
  // The instance keeps its NO_CLIENT marker on failure, so the PLC can simply call again.
  if (client == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  p->instance->client = client;
  p->ret = DL_OK;
}

void dl_client__deleteclient(void* pParams) {
  auto* p = static_cast<dl_client_deleteclient_params*>(pParams);
  if (p == nullptr) return;
  if (p->instance == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  auto* f = factory();
  if (f == nullptr) {
    p->ret = DL_RESOURCE_UNAVAILABLE;
    return;
  }
  if (const DlResult check = checkHandle(p->instance); check != DL_OK) {
    p->ret = static_cast<uint32_t>(check);
    return;
  }
  // Asks the factory for the intern client to recognise it by its pointer: that one is shared and
  // must survive, while a client of another connection belongs to this instance and is deleted.
  IClient* shared = f->createClient("intern");
  if (p->instance->client != shared) delete p->instance->client;
  // Back to the marker, which lets createclient run again and makes further requests end in
  // checkHandle.
  p->instance->client = NO_CLIENT;
  p->ret = DL_OK;
}

void dl_client__readasync(void* pParams) {
  auto* p = static_cast<dl_client_readasync_params*>(pParams);
  if (p == nullptr) return;
  p->ret = directRequest(Direct::Read, p->instance, p->address, p->value, nullptr, p->state, p->result);
}

void dl_client__browseasync(void* pParams) {
  auto* p = static_cast<dl_client_readasync_params*>(pParams);
  if (p == nullptr) return;
  // Browse shares the read's parameter layout; its value receives the answer and isn't sent.
  p->ret = directRequest(Direct::Browse, p->instance, p->address, p->value, nullptr, p->state, p->result);
}

void dl_client__writeasync(void* pParams) {
  auto* p = static_cast<dl_client_writeasync_params*>(pParams);
  if (p == nullptr) return;
  p->ret = directRequest(Direct::Write, p->instance, p->address, p->valueIn, p->valueOut, p->state, p->result);
}

void dl_client__createasync(void* pParams) {
  auto* p = static_cast<dl_client_writeasync_params*>(pParams);
  if (p == nullptr) return;
  // Create shares the write's parameter layout, with valueOut as the optional target of the
  // answer.
  p->ret = directRequest(Direct::Create, p->instance, p->address, p->valueIn, p->valueOut, p->state, p->result);
}

void dl_client__deleteasync(void* pParams) {
  auto* p = static_cast<dl_client_deleteasync_params*>(pParams);
  if (p == nullptr) return;
  // Without variants there is nowhere to put a value, so only state and result report the outcome.
  p->ret = directRequest(Direct::Delete, p->instance, p->address, nullptr, nullptr, p->state, p->result);
}

void dl_clientmanager__createclient(void* pParams) {
  auto* p = static_cast<dl_clientmanager_createclient_params*>(pParams);
  if (p == nullptr) return;
  // A null connection becomes an empty one, which the manager takes as the intern client.
  const std::string connection = p->connection != nullptr ? p->connection : "";
  p->ret = static_cast<uint32_t>(TarnDataLayerClientManager::instance().createClient(connection, p->handle));
}

void dl_clientmanager__deleteclient(void* pParams) {
  auto* p = static_cast<dl_clientmanager_deleteclient_params*>(pParams);
  if (p == nullptr) return;
  p->ret = static_cast<uint32_t>(TarnDataLayerClientManager::instance().deleteClient(p->handle));
}

void dl_clientmanager__sendclientrequest(void* pParams) {
  auto* p = static_cast<dl_clientmanager_sendclientrequest_params*>(pParams);
  if (p == nullptr) return;
  // Starts with the PLC's present id, so a failed send writes the old one back unchanged.
  RTS_UINTPTR id = p->requestId;
  p->ret = static_cast<uint32_t>(TarnDataLayerClientManager::instance()
               .sendClientRequest(p->handle, p->address, p->method, p->value, id));
  p->requestId = id;
}

void dl_clientmanager__getclientresponse(void* pParams) {
  auto* p = static_cast<dl_clientmanager_getclientresponse_params*>(pParams);
  if (p == nullptr) return;
  // Starts with the present result, because a poll of an ACTIVE request doesn't set it; the PLC
  // then keeps its last value.
  DlResult result = p->result;
  p->ret = TarnDataLayerClientManager::instance().getClientResponse(p->handle, p->requestId, p->value, result);
  p->result = static_cast<uint32_t>(result);
}

// Used by the Type02 and the bulk block alike, so both instances must be usable through
// dl_clientrequest_struct. The record is created once here and reused for all sends of the
// instance.
static void requestFbInit(void* pParams) {
  auto* p = static_cast<dl_instance_params*>(pParams);
  if (p == nullptr || p->instance == nullptr) return;
  static_cast<dl_clientrequest_struct*>(p->instance)->request = TarnDataLayerClientManager::createClientRequest();
}

static void requestFbExit(void* pParams) {
  auto* p = static_cast<dl_instance_params*>(pParams);
  if (p == nullptr || p->instance == nullptr) return;
  auto* instance = static_cast<dl_clientrequest_struct*>(p->instance);
  TarnDataLayerClientManager::instance().deleteClientRequest(instance->request);
  // The record may live on in the deletion list, but the instance lets go of it. A repeated exit
  // then passes null, which deleteClientRequest ignores.
  instance->request = nullptr;
}

void dl_clienttype02__fb_init(void* pParams) { requestFbInit(pParams); }
void dl_clienttype02__fb_exit(void* pParams) { requestFbExit(pParams); }
void dl_clientbulk__fb_init(void* pParams) { requestFbInit(pParams); }
void dl_clientbulk__fb_exit(void* pParams) { requestFbExit(pParams); }

void dl_clienttype02__sendclientrequesttype02(void* pParams) {
  auto* p = static_cast<dl_clienttype02_send_params*>(pParams);
  if (p == nullptr) return;
  if (p->instance == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  // The bulk list is empty here. A bulk write sent through this block is still queued, and then
  // ends in ERROR when the request thread tries to start it.
  p->ret = static_cast<uint32_t>(TarnDataLayerClientManager::instance()
               .sendClientRequestType02(p->handle, p->address, p->method, p->value, {}, p->instance->request));
}

void dl_clienttype02__getclientresponsetype02(void* pParams) {
  auto* p = static_cast<dl_clienttype02_get_params*>(pParams);
  if (p == nullptr) return;
  DlResult result = p->result;
  // The record polled is the one passed in the parameters, not one taken from the instance as in
  // the send.
  p->ret = TarnDataLayerClientManager::instance().getClientResponseType02(p->handle, p->request, p->value, result);
  p->result = static_cast<uint32_t>(result);
}

void dl_clientbulk__sendclientrequestbulk(void* pParams) {
  auto* p = static_cast<dl_clientbulk_send_params*>(pParams);
  if (p == nullptr) return;
  if (p->instance == nullptr) {
    p->ret = DL_INVALID_HANDLE;
    return;
  }
  std::vector<comm::datalayer::BulkRequest> list;
  // Null entries go through buildBulkList even for a count of zero, so they report
  // DL_NOT_INITIALIZED; a zero count with entries present gives DL_INVALID_VALUE below.
  if (p->count > 0 || p->entries == nullptr) {
    const DlResult built = buildBulkList(p->entries, p->count, list);
    if (built != DL_OK) {
      p->ret = static_cast<uint32_t>(built);
      return;
    }
  } else if (p->count == 0) {
    p->ret = DL_INVALID_VALUE;
    return;
  }
  // The record carries the first entry's address and value, also for a
  // negative count, which sends an empty list.
  const char* address = p->entries[0].address;
  // Points into the PLC's array, which is fine because createRequestType02 copies the variant
  // before the send returns.
  tagdl_nodevalue_struct* first = &p->entries[0].value;
  p->ret = static_cast<uint32_t>(TarnDataLayerClientManager::instance()
               .sendClientRequestType02(p->handle, address, p->method, first, list, p->instance->request));
}

void dl_clientbulk__getclientresponsebulk(void* pParams) {
  auto* p = static_cast<dl_clientbulk_get_params*>(pParams);
  if (p == nullptr) return;
  // Checked first because the answers are copied into this array without another null test. Here
  // ret carries the state and result the code, unlike the send, where ret is the result.
  if (p->entries == nullptr) {
    p->ret = DL_ASYNCSTATE_ERROR;
    p->result = DL_NOT_INITIALIZED;
    return;
  }
  if (p->instance == nullptr) {
    p->ret = DL_ASYNCSTATE_INVALID_REQUEST;
    p->result = DL_INVALID_HANDLE;
    return;
  }
  // Keeps the PLC's last result while the bulk request is still running.
  DlResult result = p->result;
  p->ret = TarnDataLayerClientManager::instance().getClientResponseBulk(p->handle, p->instance->request, p->entries,
                                                                        result);
  p->result = static_cast<uint32_t>(result);
}

}  // extern "C"
