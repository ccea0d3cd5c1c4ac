#include "features/async_job_mgmt/async_job_mgmt.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "ethercat_master/cem_timings.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"
#include "misc/thread_helper.h"

namespace comm::ethercat::master {

namespace {
const char* kindText(AsyncJobMbx::Kind kind) {
  switch (kind) {
    case AsyncJobMbx::Kind::coeDownload: return "AsyncJobMbxCoeSdoDownload";
    case AsyncJobMbx::Kind::coeUpload: return "AsyncJobMbxCoeSdoUpload";
    case AsyncJobMbx::Kind::soeRead: return "AsyncJobMbxSoeParamRead";
    default: return "AsyncJobMbxSoeParamWrite";
  }
}
// The worker's traces name each kind by its own short class name.
const char* workerText(AsyncJobMbx::Kind kind) {
  switch (kind) {
    case AsyncJobMbx::Kind::coeDownload: return "AsyncJobMbxCoeDown";
    case AsyncJobMbx::Kind::coeUpload: return "AsyncJobMbxCoe";
    case AsyncJobMbx::Kind::soeRead: return "AsyncJobMbxSoe";
    default: return "AsyncJobMbxSoeWrite";
  }
}
uint32_t requestKind(AsyncJobMbx::Kind kind) {
  switch (kind) {
    case AsyncJobMbx::Kind::coeDownload: return ECM_MBX_COE_DOWNLOAD_REQ;
    case AsyncJobMbx::Kind::coeUpload: return ECM_MBX_COE_UPLOAD_REQ;
    case AsyncJobMbx::Kind::soeRead: return ECM_MBX_SOE_READ_REQ;
    default: return ECM_MBX_SOE_WRITE_REQ;
  }
}
uint32_t responseKind(AsyncJobMbx::Kind kind) { return requestKind(kind) + 1; }
bool sendsData(AsyncJobMbx::Kind kind) {
  return kind == AsyncJobMbx::Kind::coeDownload || kind == AsyncJobMbx::Kind::soeWrite;
}
}  // namespace

uint64_t u64CemMonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

std::atomic<uint32_t> AsyncJobMbx::m_u32NumberOfJobIds{0};

AsyncJobMbx::AsyncJobMbx(Kind kind, InstanceData* data, uint32_t traceIndex)
    : m_eKind(kind), m_u32JobId(m_u32NumberOfJobIds.fetch_add(1) + 1), m_poInstanceData(data),
      m_u32TraceIndex(traceIndex) {}

AsyncJobMbx::~AsyncJobMbx() {
  // A job never ends unanswered.
  if (m_eStatus != eCEM_ASYNC_DONE && m_eStatus != eCEM_ASYNC_NOT_INIT) vAbort(CEM_E_NOT_AVAILABLE);
}

uint32_t AsyncJobMbx::u32Init(const uint8_t* request, uint32_t requestSize, std::vector<uint8_t> data,
                              uint32_t maxSize, CEM_FUNC_JOB_DONE_HOOK hook, void* context) {
  if (request == nullptr || requestSize > sizeof m_abyRequest || hook == nullptr) return CEM_E_INVALID_ARG;
  if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&m_u32Number); cemFailed(r)) return r;
  m_pfHook = hook;
  m_pvContext = context;
  if (sendsData(m_eKind))
    m_data = std::move(data);
  else
    m_data.assign(maxSize, 0);
  m_hMbxHandle = UINT64_MAX;
  ECM_HANDLE handle = 0;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(m_u32Number, &handle));
  if (cemFailed(r)) return r;
  m_hMbxHandle = handle;
  std::memcpy(m_abyRequest, request, requestSize);
  m_u32RequestSize = requestSize;
  return r;
}

uint32_t AsyncJobMbx::u32ExecuteJobOnAdd() {
  rECM_MBX_DESCRIPTOR request{requestKind(m_eKind), m_abyRequest, m_u32RequestSize};
  const bool withData = sendsData(m_eKind);
  const uint32_t r = EcmTools::u32EcmErrorsToCem(
      u32ECM_MbxSendRequest(m_u32Number, m_hMbxHandle, &request, withData ? m_data.data() : nullptr,
                            withData ? static_cast<ECM_UINT32>(m_data.size()) : 0));
  if (cemSucceeded(r)) {
    m_eStatus = eCEM_ASYNC_WAIT_FOR_RSP;
    return CEM_S_OK;
  }
  const uint32_t d = u32ECM_MbxDelete(m_u32Number, m_hMbxHandle);
  m_hMbxHandle = UINT64_MAX;
  if (cemFailed(d)) CEM_INST_ERR(m_u32TraceIndex, "\n%s::u32ECM_MbxDelete Error: 0x%08x", kindText(m_eKind), d);
  return r;
}

void AsyncJobMbx::vAnswer(uint32_t result, uint32_t received, uint8_t elementFlags) {
  m_eStatus = eCEM_ASYNC_DONE;
  static const std::vector<uint8_t> none;
  const bool soe = m_eKind == Kind::soeRead || m_eKind == Kind::soeWrite;
  const uint8_t flags = soe && cemSucceeded(result) ? elementFlags : 0;
  if (sendsData(m_eKind) || cemFailed(result)) {
    m_pfHook(m_pvContext, result, none, flags);
    return;
  }
  // Never more than the buffer, whatever length the stack reports.
  m_data.resize(std::min<size_t>(received, m_data.size()));
  m_pfHook(m_pvContext, result, m_data, flags);
}

void AsyncJobMbx::vAbort(uint32_t result) {
  if (m_eStatus == eCEM_ASYNC_DONE) return;
  if (m_hMbxHandle != UINT64_MAX) u32ECM_MbxDelete(m_u32Number, m_hMbxHandle);
  m_hMbxHandle = UINT64_MAX;
  if (m_pfHook != nullptr) vAnswer(result, 0, 0);
  m_eStatus = eCEM_ASYNC_DONE;
}

uint32_t AsyncJobMbx::u32ExecuteJobOnBackGroundWorker() {
  uint8_t block[4] = {};
  const bool soe = m_eKind == Kind::soeRead || m_eKind == Kind::soeWrite;
  rECM_MBX_DESCRIPTOR response{responseKind(m_eKind), block, soe ? 1u : 4u};
  ECM_UINT32 received = 0;
  const bool withBuffer = !sendsData(m_eKind);
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxReceiveResponse(
      m_u32Number, m_hMbxHandle, &response, withBuffer && !m_data.empty() ? m_data.data() : nullptr,
      withBuffer ? static_cast<ECM_UINT32>(m_data.size()) : 0, &received));
  if (r == ECM_E_PENDING) return r;
  if (m_hMbxHandle == UINT64_MAX) {
    CEM_INST_ERR(m_u32TraceIndex, "\n%s::u32ExecuteJobOnBackGroundWorker: m_hMbxHandle is invalid", workerText(m_eKind));
    m_eStatus = eCEM_ASYNC_DONE;
    return r;
  }
  const uint32_t d = u32ECM_MbxDelete(m_u32Number, m_hMbxHandle);
  m_hMbxHandle = UINT64_MAX;
  if (cemFailed(d))
    CEM_INST_ERR(m_u32TraceIndex, "\n%s::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x%08x",
                 workerText(m_eKind), d);
  vAnswer(r, received, block[0]);  // an SoE answer's element flags
  return r;
}

AsyncJobManager::AsyncJobManager(InstanceData* data, uint32_t traceIndex)
    : m_poInstanceData(data), m_u32TraceIndex(traceIndex) {
  CEM_INST_MSG(m_u32TraceIndex, "\nAsyncJobManager::constructor call");
}

AsyncJobManager::~AsyncJobManager() {
  CEM_INST_MSG(m_u32TraceIndex, "\nAsyncJobManager::destructor call");
  vPrintJobs();
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::u32DeleteAllJobs");
  vAnswerAll(CEM_E_NOT_AVAILABLE);
}

void AsyncJobManager::vPrintJobs() {
  static const char* const kStatus[] = {"NOT_INIT", "STATUS_INIT", "WAIT_FOR_RSP", "DONE"};
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs");
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (const auto& job : m_jobs) {
    const auto status = static_cast<uint32_t>(job->eGetJobStatus());
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: iterator has type: %s", kindText(job->eGetKind()));
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: status value: %d", static_cast<int>(status));
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: status string: %s",
                 status < 4 ? kStatus[status] : "");
  }
}

uint32_t AsyncJobManager::u32AddJob(std::unique_ptr<AsyncJobMbx> job) {
  if (!job) return CEM_E_FAILED;
  std::lock_guard<InheritMutex> lock(m_mutex);
  const uint32_t r = job->u32ExecuteJobOnAdd();
  if (cemSucceeded(r)) m_jobs.push_back(std::move(job));
  return r;
}

void AsyncJobManager::vExecuteJobsBackgroundWorker() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    (*it)->u32ExecuteJobOnBackGroundWorker();
    if ((*it)->eGetJobStatus() == eCEM_ASYNC_DONE)
      it = m_jobs.erase(it);
    else
      ++it;
  }
}

void AsyncJobManager::vAnswerAll(uint32_t result) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (auto& job : m_jobs) job->vAbort(result);
  m_jobs.clear();
}

size_t AsyncJobManager::pending() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_jobs.size();
}

AsyncJobMgmt::AsyncJobMgmt(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData),
      m_manager(std::make_unique<AsyncJobManager>(id(), m_u32TraceIndex)) {
  m_thread = std::thread([this] { vAsyncBackgroundWorkerThread(); });
  m_u32ObjectStatus.store(CEM_STATUS_ALIVE);
}

AsyncJobMgmt::~AsyncJobMgmt() {
  m_boThreadAbort.store(true);
  if (id() != nullptr) id()->u32SetAsyncJobMgmtThreadEvent();
  if (m_thread.joinable()) m_thread.join();
  // Jobs still open get their answer with a failure, so no request waits
  // for its own time-out.
  m_manager.reset();
  m_u32ObjectStatus.store(CEM_STATUS_DESTROYED);
  m_u32Status = CEM_STATUS_DESTROYED;
}

void AsyncJobMgmt::vWake() {
  if (id() != nullptr) id()->u32SetAsyncJobMgmtThreadEvent();
}

void AsyncJobMgmt::vAsyncBackgroundWorkerThread() {
  while (m_u32ObjectStatus.load() != CEM_STATUS_ALIVE) {
    vCemSleepMs(10);
    if (m_boThreadAbort.load()) {
      CEM_INST_WARN(m_u32TraceIndex, "\n vAsyncBackgroundWorkerThread::m_boThreadAbort == true");
      return;
    }
  }
  InstanceData* data = id();
  if (data == nullptr) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vAsyncBackgroundWorkerThread::*ppoInstanceData = nullptr");
    return;
  }
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vAsyncBackgroundWorkerThread::u32GetInterfaceNumber: 0x%08x", r);
    return;
  }
  if (const uint32_t r = ThreadHelper::setOwnThreadName("ecmAsyncMgmt" + std::to_string(number)); cemFailed(r)) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vAsyncBackgroundWorkerThread::setThreadName: 0x%08x", r);
    return;
  }
  for (;;) {
    data->u32WaitAsyncJobMgmtThreadEvent();
    if (m_boThreadAbort.load()) return;
    m_manager->vExecuteJobsBackgroundWorker();
  }
}

uint32_t AsyncJobMgmt::u32Create(AsyncJobMbx::Kind kind, const uint8_t* request, uint32_t size,
                                 std::vector<uint8_t> data, uint32_t maxSize, CEM_FUNC_JOB_DONE_HOOK hook,
                                 void* context) {
  if (id() == nullptr || !m_manager) return CEM_E_NOT_AVAILABLE;
  auto job = std::make_unique<AsyncJobMbx>(kind, id(), m_u32TraceIndex);
  uint32_t r = job->u32Init(request, size, std::move(data), maxSize, hook, context);
  if (cemSucceeded(r)) r = m_manager->u32AddJob(std::move(job));
  return r;
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobCoeSdoUpload(eCEM_AddressType type, uint16_t address, uint16_t index,
                                                     uint8_t subIndex, bool completeAccess, uint32_t maxSize,
                                                     uint32_t timeoutMs, CEM_FUNC_JOB_DONE_HOOK hook, void* context) {
  rECM_MBX_COE_UPLOAD_REQ b{};
  b.u32AddressType = type;
  b.u16Address = address;
  b.u16Index = index;
  b.u8SubIndex = subIndex;
  b.bo32CompleteAccess = completeAccess ? 1 : 0;
  b.u32BufferSize = maxSize;
  b.u32TimeoutMs = timeoutMs;
  return u32Create(AsyncJobMbx::Kind::coeUpload, reinterpret_cast<const uint8_t*>(&b), sizeof b, {}, maxSize, hook,
                   context);
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobCoeSdoDownload(eCEM_AddressType type, uint16_t address, uint16_t index,
                                                       uint8_t subIndex, bool completeAccess,
                                                       const std::vector<uint8_t>& data, uint32_t timeoutMs,
                                                       CEM_FUNC_JOB_DONE_HOOK hook, void* context) {
  rECM_MBX_COE_DOWNLOAD_REQ b{};
  b.u32AddressType = type;
  b.u16Address = address;
  b.u16Index = index;
  b.u8SubIndex = subIndex;
  b.bo32CompleteAccess = completeAccess ? 1 : 0;
  b.u32TimeoutMs = timeoutMs;
  return u32Create(AsyncJobMbx::Kind::coeDownload, reinterpret_cast<const uint8_t*>(&b), sizeof b, data, 0, hook,
                   context);
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobSoeParamRead(eCEM_AddressType type, uint16_t address, uint8_t driveNo,
                                                     uint8_t elementFlags, uint16_t idn, uint32_t maxSize,
                                                     uint32_t timeoutMs, CEM_FUNC_JOB_DONE_HOOK hook, void* context) {
  rECM_MBX_SOE_READ_REQ b{};
  b.u32AddressType = type;
  b.u16Address = address;
  b.u8DriveNo = driveNo;
  b.u8ElementFlags = elementFlags;
  b.u16Idn = idn;
  b.u32BufferSize = maxSize;
  b.u32TimeoutMs = timeoutMs;
  return u32Create(AsyncJobMbx::Kind::soeRead, reinterpret_cast<const uint8_t*>(&b), sizeof b, {}, maxSize, hook,
                   context);
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobSoeParamWrite(eCEM_AddressType type, uint16_t address, uint8_t driveNo,
                                                      uint8_t elementFlags, uint16_t idn,
                                                      const std::vector<uint8_t>& data, uint32_t timeoutMs,
                                                      CEM_FUNC_JOB_DONE_HOOK hook, void* context) {
  rECM_MBX_SOE_WRITE_REQ b{};
  b.u32AddressType = type;
  b.u16Address = address;
  b.u8DriveNo = driveNo;
  b.u8ElementFlags = elementFlags;
  b.u16Idn = idn;
  b.u32TimeoutMs = timeoutMs;
  return u32Create(AsyncJobMbx::Kind::soeWrite, reinterpret_cast<const uint8_t*>(&b), sizeof b, data, 0, hook,
                   context);
}

}  // namespace comm::ethercat::master
