#pragma once
// The IEC data-layer client library of PLC programs: the client manager,
// its clients with their request threads, and the parameter records the
// PLC runtime hands to the dl_* externals. Every entry runs in a PLC task
// and never waits for the data layer; answers arrive in data-layer client
// threads and are handed over through the 16-bit asynchronous state.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/lockfree/queue.hpp>

#include "comm/datalayer/bulk_request.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/variant.h"
#include "inherit_mutex.h"
#include "plc/runtime/plc_types.h"

namespace plc::cmp::datalayer {

using comm::datalayer::DlResult;

// Asynchronous states of a request.
enum : int16_t {
  DL_ASYNCSTATE_IDLE = 0,
  DL_ASYNCSTATE_ACTIVE = 1,
  DL_ASYNCSTATE_DONE = 2,
  DL_ASYNCSTATE_ERROR = 3,
  DL_ASYNCSTATE_INVALID_CLIENT = 4,
  DL_ASYNCSTATE_INVALID_REQUEST = 5,
};

// Request method codes of the client-manager, type02 and bulk blocks.
enum : int16_t {
  DL_METHOD_CREATE = 0,
  DL_METHOD_REMOVE = 1,
  DL_METHOD_BROWSE = 2,
  DL_METHOD_READ = 3,
  DL_METHOD_WRITE = 4,
  DL_METHOD_METADATA = 5,
  DL_METHOD_READ_BULK = 6,
  DL_METHOD_WRITE_BULK = 7,
  DL_METHOD_CREATE_BULK = 8,
  DL_METHOD_DELETE_BULK = 9,
  DL_METHOD_BROWSE_BULK = 10,
  DL_METHOD_METADATA_BULK = 11,
};

// ---- Records laid out by compiled IEC code (64-bit) ----

// A node value: function table, then the Variant the node value owns.
struct tagdl_nodevalue_struct {
  void* pVfTable;
  comm::datalayer::Variant* pVariant;
};
static_assert(sizeof(tagdl_nodevalue_struct) == 16);
static_assert(offsetof(tagdl_nodevalue_struct, pVariant) == 8);

struct DL_Diagnosis {
  uint32_t mainDiagnosisCode;
  uint32_t detailedDiagnosisCode;
  char dynamicDescription[256];
};
static_assert(sizeof(DL_Diagnosis) == 264);

struct tagDL_BulkRequest {
  const char* address;
  tagdl_nodevalue_struct value;
};
static_assert(sizeof(tagDL_BulkRequest) == 24);
static_assert(offsetof(tagDL_BulkRequest, value) + offsetof(tagdl_nodevalue_struct, pVariant) == 16);

struct tagDL_BulkResponse {
  char* address;
  int16_t addressLength;
  tagdl_nodevalue_struct value;
  uint32_t result;
  uint64_t timestamp;
};
static_assert(sizeof(tagDL_BulkResponse) == 48);
static_assert(offsetof(tagDL_BulkResponse, addressLength) == 8);
static_assert(offsetof(tagDL_BulkResponse, value) == 16);
static_assert(offsetof(tagDL_BulkResponse, result) == 32);
static_assert(offsetof(tagDL_BulkResponse, timestamp) == 40);

struct TarnRequest;

// Instances.
struct dl_client_struct {
  void* pVfTable;
  comm::datalayer::IClient* client;  // -1: none
  comm::datalayer::Variant* value;
};
static_assert(sizeof(dl_client_struct) == 24);

struct dl_clientrequest_struct {  // dl_clienttype02 and dl_clientbulk
  void* pVfTable;
  TarnRequest* request;
};
static_assert(sizeof(dl_clientrequest_struct) == 16);

// Parameter records of the entries.
struct dl_instance_params {
  void* instance;
};
struct dl_client_createclient_params {
  dl_client_struct* instance;
  const char* connection;
  uint32_t ret;
};
static_assert(offsetof(dl_client_createclient_params, ret) == 16);
struct dl_client_deleteclient_params {
  dl_client_struct* instance;
  uint32_t ret;
};
static_assert(offsetof(dl_client_deleteclient_params, ret) == 8);
struct dl_client_readasync_params {  // readasync, browseasync
  dl_client_struct* instance;
  const char* address;
  tagdl_nodevalue_struct* value;
  int16_t* state;
  uint32_t* result;
  uint32_t ret;
};
static_assert(offsetof(dl_client_readasync_params, ret) == 40);
struct dl_client_writeasync_params {  // writeasync, createasync
  dl_client_struct* instance;
  const char* address;
  tagdl_nodevalue_struct* valueIn;
  tagdl_nodevalue_struct* valueOut;
  int16_t* state;
  uint32_t* result;
  uint32_t ret;
};
static_assert(offsetof(dl_client_writeasync_params, ret) == 48);
struct dl_client_deleteasync_params {
  dl_client_struct* instance;
  const char* address;
  int16_t* state;
  uint32_t* result;
  uint32_t ret;
};
static_assert(offsetof(dl_client_deleteasync_params, ret) == 32);

struct dl_clientmanager_createclient_params {
  void* instance;
  const char* connection;
  uint32_t ret;
  RTS_UINTPTR* handle;
};
static_assert(offsetof(dl_clientmanager_createclient_params, handle) == 24);
struct dl_clientmanager_deleteclient_params {
  void* instance;
  RTS_UINTPTR handle;
  uint32_t ret;
};
static_assert(offsetof(dl_clientmanager_deleteclient_params, ret) == 16);
struct dl_clientmanager_sendclientrequest_params {
  void* instance;
  RTS_UINTPTR handle;
  const char* address;
  int16_t method;
  tagdl_nodevalue_struct* value;
  uint32_t ret;
  RTS_UINTPTR requestId;
};
static_assert(offsetof(dl_clientmanager_sendclientrequest_params, method) == 24);
static_assert(offsetof(dl_clientmanager_sendclientrequest_params, value) == 32);
static_assert(offsetof(dl_clientmanager_sendclientrequest_params, ret) == 40);
static_assert(offsetof(dl_clientmanager_sendclientrequest_params, requestId) == 48);
struct dl_clientmanager_getclientresponse_params {
  void* instance;
  RTS_UINTPTR handle;
  RTS_UINTPTR requestId;
  tagdl_nodevalue_struct* value;
  int16_t ret;
  uint32_t result;
};
static_assert(offsetof(dl_clientmanager_getclientresponse_params, ret) == 32);
static_assert(offsetof(dl_clientmanager_getclientresponse_params, result) == 36);

struct dl_clienttype02_send_params {
  dl_clientrequest_struct* instance;
  RTS_UINTPTR handle;
  const char* address;
  int16_t method;
  tagdl_nodevalue_struct* value;
  void* unused;
  uint32_t ret;
};
static_assert(offsetof(dl_clienttype02_send_params, value) == 32);
static_assert(offsetof(dl_clienttype02_send_params, ret) == 48);
struct dl_clienttype02_get_params {
  dl_clientrequest_struct* instance;
  RTS_UINTPTR handle;
  void* unused;
  tagdl_nodevalue_struct* value;
  TarnRequest* request;
  int16_t ret;
  uint32_t result;
};
static_assert(offsetof(dl_clienttype02_get_params, request) == 32);
static_assert(offsetof(dl_clienttype02_get_params, ret) == 40);
static_assert(offsetof(dl_clienttype02_get_params, result) == 44);
// The return lies at 40 in the IEC layout, after a gap.
struct dl_clientbulk_send_params {
  dl_clientrequest_struct* instance;
  RTS_UINTPTR handle;
  tagDL_BulkRequest* entries;
  int16_t count;
  int16_t method;
  uint8_t gap[12];
  uint32_t ret;
};
static_assert(offsetof(dl_clientbulk_send_params, ret) == 40);
struct dl_clientbulk_get_params {
  dl_clientrequest_struct* instance;
  RTS_UINTPTR handle;
  void* unused;
  tagDL_BulkResponse* entries;
  void* unused2;
  int16_t ret;
  uint32_t result;
};
static_assert(offsetof(dl_clientbulk_get_params, entries) == 24);
static_assert(offsetof(dl_clientbulk_get_params, ret) == 40);
static_assert(offsetof(dl_clientbulk_get_params, result) == 44);

// ---- Request records ----

struct TarnRequest : std::enable_shared_from_this<TarnRequest> {
  // Guards the members below the state protocol does not cover: a task
  // re-arming the record while the thread starts it or an answer fills it.
  InheritMutex mutex;
  RTS_UINTPTR clientId = 0;
  std::atomic<uint32_t> requestId{0};
  std::string address;
  int16_t method = 0;
  // The input, copied when the request is queued: the task may change its
  // node value (or a borrowed buffer behind it) while the thread starts it.
  bool hasInput = false;
  comm::datalayer::Variant input;
  std::vector<comm::datalayer::BulkRequest> bulkRequests;
  comm::datalayer::Variant value;
  std::vector<comm::datalayer::BulkResponse> bulkResponses;
  DlResult result;
  std::atomic<int16_t> state{DL_ASYNCSTATE_IDLE};
  // Which counters the current send raised; an answer lowers only those.
  std::atomic<bool> countedStarted{false};
  std::atomic<bool> countedThread{false};
  std::atomic<bool> countedDatalayer{false};
  // The owner of an instance record (fb_init to fb_exit), so an answer
  // handler holding a copy keeps the record alive until it has run.
  std::shared_ptr<TarnRequest> self;
  // Queue entries that name this record; it is freed only once they are gone.
  std::atomic<int32_t> queued{0};
  // Armed and active, but its send found the queue full: no answer comes for
  // it, so a disposed record of this kind is freed at once.
  std::atomic<bool> unsent{false};
  // The send the request thread started last: a record queued twice by a
  // restart is started once per send, never twice.
  bool startedAny = false;
  uint32_t startedId = 0;
};

struct DataOfQueue {
  TarnRequest* request;
};

class TarnDataLayerClient {
 public:
  static constexpr size_t QUEUE_CAPACITY = 256;

  TarnDataLayerClient(const std::string& connection, RTS_UINTPTR clientId);
  virtual ~TarnDataLayerClient();
  TarnDataLayerClient(const TarnDataLayerClient&) = delete;
  TarnDataLayerClient& operator=(const TarnDataLayerClient&) = delete;

  uint32_t getNextRequestId() { return m_nextRequestId.fetch_add(1); }
  static RTS_UINTPTR convertRequestId(uint32_t id) { return static_cast<RTS_UINTPTR>(id); }
  static uint32_t convertRequestIdIec(RTS_UINTPTR id) { return static_cast<uint32_t>(id & 0xFFFFFFFFu); }

  DlResult sendClientRequest(const char* address, int16_t method, tagdl_nodevalue_struct* value,
                             RTS_UINTPTR& requestId);
  std::shared_ptr<TarnRequest> getRequest(uint32_t id);
  DlResult deleteRequest(uint32_t id);
  int16_t getClientResponse(RTS_UINTPTR requestId, tagdl_nodevalue_struct* value, DlResult& result);

  DlResult sendClientRequestType02(const char* address, int16_t method, tagdl_nodevalue_struct* value,
                                   const std::vector<comm::datalayer::BulkRequest>& bulk, TarnRequest* request);
  int16_t getClientResponseType02(TarnRequest* request, tagdl_nodevalue_struct* value, DlResult& result);
  int16_t getClientResponseBulk(TarnRequest* request, tagDL_BulkResponse* entries, DlResult& result);

  comm::datalayer::IClient* dataLayerClient() const { return m_client; }

  // The request thread; public so tests can tell it is alive.
  void threadDataLayerRequests();

 private:
  std::shared_ptr<TarnRequest> createRequest(const char* address, int16_t method, tagdl_nodevalue_struct* value);
  DlResult createRequestType02(const char* address, int16_t method, tagdl_nodevalue_struct* value,
                               const std::vector<comm::datalayer::BulkRequest>& bulk, TarnRequest* request);
  DlResult startDatalayerRequest(const std::shared_ptr<TarnRequest>& request);
  // Whether a queue entry still has a send to start: not when that send was
  // started already or the record is no longer active.
  [[gnu::visibility("hidden")]] bool claimQueuedStart(TarnRequest& request);

  RTS_UINTPTR m_clientId;
  std::string m_connection;
  bool m_isIntern = false;
  std::unique_ptr<std::thread> m_thread;
  std::atomic<bool> m_stop{false};
  Semaphore m_semaphore;
  boost::lockfree::queue<DataOfQueue, boost::lockfree::capacity<QUEUE_CAPACITY>> m_queue;
  InheritMutex m_requestMapMutex;
  std::atomic<uint32_t> m_nextRequestId{0};
  std::map<uint32_t, std::shared_ptr<TarnRequest>> m_requestMap;
  comm::datalayer::IClient* m_client = nullptr;
};

class TarnDataLayerClientManager {
 public:
  // Deletes the singleton at process exit; the clients it leaves alone.
  class TarnDataLayerClientManagerGuard {
   public:
    TarnDataLayerClientManagerGuard();
    virtual ~TarnDataLayerClientManagerGuard();
  };

  static TarnDataLayerClientManager& instance();
  virtual ~TarnDataLayerClientManager();

  void init();
  void commCycle();
  void exit();

  DlResult createClient(const std::string& connection, RTS_UINTPTR* handle);
  DlResult deleteClient(RTS_UINTPTR handle);
  TarnDataLayerClient* getClient(RTS_UINTPTR handle) const;

  DlResult sendClientRequest(RTS_UINTPTR handle, const char* address, int16_t method, tagdl_nodevalue_struct* value,
                             RTS_UINTPTR& requestId);
  int16_t getClientResponse(RTS_UINTPTR handle, RTS_UINTPTR requestId, tagdl_nodevalue_struct* value,
                            DlResult& result);
  DlResult sendClientRequestType02(RTS_UINTPTR handle, const char* address, int16_t method,
                                   tagdl_nodevalue_struct* value,
                                   const std::vector<comm::datalayer::BulkRequest>& bulk, TarnRequest* request);
  int16_t getClientResponseType02(RTS_UINTPTR handle, TarnRequest* request, tagdl_nodevalue_struct* value,
                                  DlResult& result);
  int16_t getClientResponseBulk(RTS_UINTPTR handle, TarnRequest* request, tagDL_BulkResponse* entries,
                                DlResult& result);

  static TarnRequest* createClientRequest();
  void deleteClientRequest(TarnRequest* request);
  void checkRequestsToDelete();

  static uint32_t convertClientIdIec(RTS_UINTPTR handle) { return static_cast<uint32_t>(handle & 0xFFFFFFFFu); }
  static RTS_UINTPTR convertClientId(uint32_t id) { return static_cast<RTS_UINTPTR>(id); }

  void increaseStartedRequestsCounter() { m_startedRequests.fetch_add(1, std::memory_order_acq_rel); }
  void increaseStartedRequestsThreadCounter() { m_startedRequestsThread.fetch_add(1, std::memory_order_acq_rel); }
  void increaseStartedRequestsDatalayerCounter() {
    m_startedRequestsDatalayer.fetch_add(1, std::memory_order_acq_rel);
  }
  void increaseRestartedRequestsCounter() { m_restartedRequests.fetch_add(1, std::memory_order_acq_rel); }
  void decreaseStartedRequestsCounter() { m_startedRequests.fetch_sub(1, std::memory_order_acq_rel); }
  void decreaseStartedRequestsThreadCounter() { m_startedRequestsThread.fetch_sub(1, std::memory_order_acq_rel); }
  void decreaseStartedRequestsDatalayerCounter() {
    m_startedRequestsDatalayer.fetch_sub(1, std::memory_order_acq_rel);
  }
  int32_t getStartedRequestsCounter() const { return m_startedRequests.load(); }
  int32_t getStartedRequestsThreadCounter() const { return m_startedRequestsThread.load(); }
  int32_t getStartedRequestsDatalayerCounter() const { return m_startedRequestsDatalayer.load(); }
  int32_t getRestartedRequestsCounter() const { return m_restartedRequests.load(); }

  // Lowers exactly the counters the record's current send raised.
  [[gnu::visibility("hidden")]] void releaseCounters(TarnRequest& request);

 private:
  // A test program looks at the deletion list and the clean-up time
  // through this, defined there.
  friend struct TarnDataLayerClientManagerTestAccess;

  TarnDataLayerClientManager() = default;
  [[gnu::visibility("hidden")]] uint64_t nowNs() const;

  static std::atomic<TarnDataLayerClientManager*> m_instance;

  const RTS_UINTPTR m_clientId = 0;
  const uint64_t m_cleanupIntervalMs = 1000;
  std::atomic<int32_t> m_startedRequests{0};
  std::atomic<int32_t> m_startedRequestsThread{0};
  std::atomic<int32_t> m_startedRequestsDatalayer{0};
  std::atomic<int32_t> m_restartedRequests{0};
  // PLC tasks look clients up while the hook thread or a task changes the
  // table: a forwarded call holds it shared, a change exclusively, and a
  // removed client is destroyed once no forwarded call uses it.
  mutable std::shared_mutex m_tableMutex;
  std::map<uint32_t, TarnDataLayerClient*> m_clients;
  InheritMutex m_deleteMutex;
  // Listed records keep their owning reference until they are freed.
  std::vector<TarnRequest*> m_toDelete;
  std::atomic<uint64_t> m_lastCleanup{0};
};

}  // namespace plc::cmp::datalayer
