#include "features/async_job_mgmt/async_job_mgmt.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <typeinfo>

#include "ethercat_master/cem_timings.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"
#include "misc/thread_helper.h"

namespace comm::ethercat::master {

uint64_t u64CemMonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

namespace {

// Sends a job's request; a refused send deletes the mailbox again and hands
// back what the delete answered, for the job's own trace.
uint32_t u32SendRequest(uint32_t number, ECM_HANDLE& handle, const rECM_MBX_DESCRIPTOR& request, const void* data,
                        uint32_t length, uint32_t* deleted) {
  *deleted = CEM_S_OK;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxSendRequest(number, handle, &request, data, length));
  if (cemSucceeded(r)) return r;
  *deleted = u32ECM_MbxDelete(number, handle);
  handle = ECM_INVALID_HANDLE;
  return r;
}

enum class Completion { pending, noHandle, answered };

// Collects a job's answer. Once it is there the mailbox is deleted; the job
// then ends (with its callback unless it had no mailbox) and traces what the
// delete answered.
Completion eReceiveResponse(uint32_t number, ECM_HANDLE& handle, rECM_MBX_DESCRIPTOR& response, void* buffer,
                            uint32_t size, ECM_UINT32* received, uint32_t* result, uint32_t* deleted) {
  *deleted = CEM_S_OK;
  *result = EcmTools::u32EcmErrorsToCem(u32ECM_MbxReceiveResponse(number, handle, &response, buffer, size, received));
  if (*result == ECM_E_PENDING) return Completion::pending;
  if (handle == ECM_INVALID_HANDLE) return Completion::noHandle;
  *deleted = u32ECM_MbxDelete(number, handle);
  handle = ECM_INVALID_HANDLE;
  return Completion::answered;
}

// Never more than the caller's buffer, whatever length the stack reports.
unsigned long ulReceived(ECM_UINT32 received, uint32_t size) { return std::min<unsigned long>(received, size); }

rECM_SOE_ELEMENT_FLAGS rFlags(uint32_t result, uint8_t byte) {
  rECM_SOE_ELEMENT_FLAGS flags{};
  flags.u8Flags = cemSucceeded(result) ? byte : 0;
  return flags;
}

}  // namespace

// ---- AsyncJobBase -------------------------------------------------------------

std::atomic<uint32_t> AsyncJobBase::m_u32NumberOfJobIds{0};
std::map<eCEM_ASYNC_JOB_STATUS, std::string> AsyncJobBase::m_mapAsyncJobStatusToString = {
    {eCEM_ASYNC_JOB_STATUS::NOT_INIT, "NOT_INIT"},
    {eCEM_ASYNC_JOB_STATUS::STATUS_INIT, "STATUS_INIT"},
    {eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP, "WAIT_FOR_RSP"},
    {eCEM_ASYNC_JOB_STATUS::DONE, "DONE"}};

AsyncJobBase::AsyncJobBase(InstanceData** ppoInstanceData)
    : m_u32JobId(m_u32NumberOfJobIds.fetch_add(1) + 1), m_ppoInstanceData(ppoInstanceData) {
  if (m_ppoInstanceData != nullptr && *m_ppoInstanceData != nullptr)
    (*m_ppoInstanceData)->u32GetTraceIndex(&m_u32TraceIndex);
}

uint32_t AsyncJobBase::u32ExecuteJobOnAdd() {
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobBase::u32ExecuteJobOnAdd");
  return CEM_S_OK;
}

uint32_t AsyncJobBase::u32ExecuteJobOnBackGroundWorker() {
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobBase::u32ExecuteJobOnBackGroundWorker");
  return CEM_S_OK;
}

eCEM_ASYNC_JOB_STATUS AsyncJobBase::eGetJobStatus() { return m_eStatus; }

uint32_t AsyncJobBase::u32SetJobStatus(eCEM_ASYNC_JOB_STATUS status) {
  m_eStatus = status;
  return CEM_S_OK;
}

std::string AsyncJobBase::strJobStatus(eCEM_ASYNC_JOB_STATUS status) {
  // The map is shared by every instance's manager.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return m_mapAsyncJobStatusToString[status];
}

// ---- CoE SDO download ---------------------------------------------------------

// A job deleted before its answer has come ends without its callback.
AsyncJobMbxCoeSdoDownload::~AsyncJobMbxCoeSdoDownload() = default;

uint32_t AsyncJobMbxCoeSdoDownload::u32InitMbxReqCoeSdoDownload(uint32_t number, eECM_AddressType type,
                                                                uint16_t address, uint16_t index, uint8_t subIndex,
                                                                uint32_t completeAccess, uint8_t* data,
                                                                uint32_t dataLength, uint32_t timeout,
                                                                CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                                                CEM_ASYNC_JOB_REPLY reply) {
  if (callback == nullptr) return CEM_E_INVALID_ARG;
  m_u32Number = number;
  m_pbyData = data;
  m_u32DataLength = dataLength;
  m_pfCallback = callback;
  m_reply = std::move(reply);
  m_hMbxHandle = ECM_INVALID_HANDLE;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(number, &m_hMbxHandle));
  if (cemFailed(r)) return r;
  m_rRequest.u32AddressType = type;
  m_rRequest.u16Address = address;
  m_rRequest.u16Index = index;
  m_rRequest.u8SubIndex = subIndex;
  m_rRequest.bo32CompleteAccess = completeAccess;
  m_rRequest.u32TimeoutMs = timeout;
  m_rRequestDescriptor = {ECM_MBX_COE_DOWNLOAD_REQ, &m_rRequest, sizeof m_rRequest};
  return r;
}

uint32_t AsyncJobMbxCoeSdoDownload::u32ExecuteJobOnAdd() {
  uint32_t deleted = CEM_S_OK;
  const uint32_t r = u32SendRequest(m_u32Number, m_hMbxHandle, m_rRequestDescriptor, m_pbyData, m_u32DataLength, &deleted);
  if (cemFailed(deleted)) CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoeSdoDownload::u32ECM_MbxDelete Error: 0x%08x", deleted);
  if (cemFailed(r)) return r;
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP);
  return CEM_S_OK;
}

uint32_t AsyncJobMbxCoeSdoDownload::u32ExecuteJobOnBackGroundWorker() {
  uint8_t block[4] = {};
  rECM_MBX_DESCRIPTOR response{ECM_MBX_COE_DOWNLOAD_RSP, block, sizeof block};
  ECM_UINT32 received = 0;
  uint32_t r = 0;
  uint32_t deleted = CEM_S_OK;
  const Completion c = eReceiveResponse(m_u32Number, m_hMbxHandle, response, nullptr, 0, &received, &r, &deleted);
  if (c == Completion::pending) return r;
  if (c == Completion::noHandle)
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoeDown::u32ExecuteJobOnBackGroundWorker: m_hMbxHandle is invalid");
  if (cemFailed(deleted))
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoeDown::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x%08x", deleted);
  if (c == Completion::answered) m_pfCallback(r, m_reply);
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::DONE);
  return r;
}

// ---- CoE SDO upload -----------------------------------------------------------

AsyncJobMbxCoeSdoUpload::~AsyncJobMbxCoeSdoUpload() = default;

uint32_t AsyncJobMbxCoeSdoUpload::u32InitMbxReqCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                            uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                            uint8_t* buffer, uint32_t bufferSize, uint32_t*,
                                                            uint32_t timeout, CEM_FUNC_COE_SDO_UPLOAD_DONE callback,
                                                            CEM_ASYNC_JOB_REPLY reply) {
  if (callback == nullptr) return CEM_E_INVALID_ARG;
  m_u32Number = number;
  m_pbyBuffer = buffer;
  m_u32BufferSize = bufferSize;
  m_pfCallback = callback;
  m_reply = std::move(reply);
  m_hMbxHandle = ECM_INVALID_HANDLE;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(number, &m_hMbxHandle));
  if (cemFailed(r)) return r;
  m_rRequest.u32AddressType = type;
  m_rRequest.u16Address = address;
  m_rRequest.u16Index = index;
  m_rRequest.u8SubIndex = subIndex;
  m_rRequest.bo32CompleteAccess = completeAccess;
  m_rRequest.u32BufferSize = bufferSize;
  m_rRequest.u32TimeoutMs = timeout;
  m_rRequestDescriptor = {ECM_MBX_COE_UPLOAD_REQ, &m_rRequest, sizeof m_rRequest};
  return r;
}

uint32_t AsyncJobMbxCoeSdoUpload::u32ExecuteJobOnAdd() {
  uint32_t deleted = CEM_S_OK;
  const uint32_t r = u32SendRequest(m_u32Number, m_hMbxHandle, m_rRequestDescriptor, nullptr, 0, &deleted);
  if (cemFailed(deleted)) CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoeSdoUpload::u32ECM_MbxDelete Error: 0x%08x", deleted);
  if (cemFailed(r)) return r;
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP);
  return CEM_S_OK;
}

uint32_t AsyncJobMbxCoeSdoUpload::u32ExecuteJobOnBackGroundWorker() {
  uint8_t block[4] = {};
  rECM_MBX_DESCRIPTOR response{ECM_MBX_COE_UPLOAD_RSP, block, sizeof block};
  ECM_UINT32 received = 0;
  uint32_t r = 0;
  uint32_t deleted = CEM_S_OK;
  const Completion c = eReceiveResponse(m_u32Number, m_hMbxHandle, response, m_pbyBuffer, m_u32BufferSize, &received, &r, &deleted);
  if (c == Completion::pending) return r;
  if (c == Completion::noHandle)
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoe::u32ExecuteJobOnBackGroundWorker: m_hMbxHandle is invalid");
  if (cemFailed(deleted))
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxCoe::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x%08x", deleted);
  if (c == Completion::answered) m_pfCallback(r, ulReceived(received, m_u32BufferSize), m_pbyBuffer, m_reply);
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::DONE);
  return r;
}

// ---- SoE parameter read -------------------------------------------------------

AsyncJobMbxSoeParamRead::~AsyncJobMbxSoeParamRead() = default;

uint32_t AsyncJobMbxSoeParamRead::u32InitMbxReqSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address,
                                                            uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags,
                                                            uint16_t idn, uint8_t* buffer, uint32_t bufferSize,
                                                            uint32_t*, uint32_t timeout,
                                                            CEM_FUNC_SOE_PARAM_READ_DONE callback,
                                                            CEM_ASYNC_JOB_REPLY reply) {
  if (callback == nullptr || flags == nullptr) return CEM_E_INVALID_ARG;
  m_u32Number = number;
  m_pbyBuffer = buffer;
  m_u32BufferSize = bufferSize;
  m_pfCallback = callback;
  m_reply = std::move(reply);
  m_hMbxHandle = ECM_INVALID_HANDLE;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(number, &m_hMbxHandle));
  if (cemFailed(r)) return r;
  m_rRequest.u32AddressType = type;
  m_rRequest.u16Address = address;
  m_rRequest.u8DriveNo = driveNo;
  m_rRequest.u8ElementFlags = flags->u8Flags;
  m_rRequest.u16Idn = idn;
  m_rRequest.u32BufferSize = bufferSize;
  m_rRequest.u32TimeoutMs = timeout;
  m_rRequestDescriptor = {ECM_MBX_SOE_READ_REQ, &m_rRequest, sizeof m_rRequest};
  return r;
}

uint32_t AsyncJobMbxSoeParamRead::u32ExecuteJobOnAdd() {
  uint32_t deleted = CEM_S_OK;
  const uint32_t r = u32SendRequest(m_u32Number, m_hMbxHandle, m_rRequestDescriptor, nullptr, 0, &deleted);
  if (cemFailed(deleted)) CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoeParamRead::u32ECM_MbxDelete Error: 0x%08x", deleted);
  if (cemFailed(r)) return r;
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP);
  return CEM_S_OK;
}

uint32_t AsyncJobMbxSoeParamRead::u32ExecuteJobOnBackGroundWorker() {
  uint8_t block[1] = {};
  rECM_MBX_DESCRIPTOR response{ECM_MBX_SOE_READ_RSP, block, sizeof block};
  ECM_UINT32 received = 0;
  uint32_t r = 0;
  uint32_t deleted = CEM_S_OK;
  const Completion c = eReceiveResponse(m_u32Number, m_hMbxHandle, response, m_pbyBuffer, m_u32BufferSize, &received, &r, &deleted);
  if (c == Completion::pending) return r;
  if (c == Completion::noHandle)
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoe::u32ExecuteJobOnBackGroundWorker: m_hMbxHandle is invalid");
  if (cemFailed(deleted))
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoe::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x%08x", deleted);
  if (c == Completion::answered)
    m_pfCallback(r, ulReceived(received, m_u32BufferSize), m_pbyBuffer, rFlags(r, block[0]), m_reply);
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::DONE);
  return r;
}

// ---- SoE parameter write ------------------------------------------------------

AsyncJobMbxSoeParamWrite::~AsyncJobMbxSoeParamWrite() = default;

uint32_t AsyncJobMbxSoeParamWrite::u32InitMbxReqSoeParamWrite(uint32_t number, eECM_AddressType type,
                                                              uint16_t address, uint8_t driveNo,
                                                              rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                                              uint8_t* data, uint32_t dataLength,
                                                              uint32_t timeout, CEM_FUNC_SOE_PARAM_WRITE_DONE callback,
                                                              CEM_ASYNC_JOB_REPLY reply) {
  if (callback == nullptr || flags == nullptr) return CEM_E_INVALID_ARG;
  m_u32Number = number;
  m_pbyData = data;
  m_u32DataLength = dataLength;
  m_pfCallback = callback;
  m_reply = std::move(reply);
  m_hMbxHandle = ECM_INVALID_HANDLE;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_MbxCreate(number, &m_hMbxHandle));
  if (cemFailed(r)) return r;
  m_rRequest.u32AddressType = type;
  m_rRequest.u16Address = address;
  m_rRequest.u8DriveNo = driveNo;
  m_rRequest.u8ElementFlags = flags->u8Flags;
  m_rRequest.u16Idn = idn;
  m_rRequest.u32TimeoutMs = timeout;
  m_rRequestDescriptor = {ECM_MBX_SOE_WRITE_REQ, &m_rRequest, sizeof m_rRequest};
  return r;
}

uint32_t AsyncJobMbxSoeParamWrite::u32ExecuteJobOnAdd() {
  uint32_t deleted = CEM_S_OK;
  const uint32_t r = u32SendRequest(m_u32Number, m_hMbxHandle, m_rRequestDescriptor, m_pbyData, m_u32DataLength, &deleted);
  if (cemFailed(deleted)) CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoeParamWrite::u32ECM_MbxDelete Error: 0x%08x", deleted);
  if (cemFailed(r)) return r;
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::WAIT_FOR_RSP);
  return CEM_S_OK;
}

uint32_t AsyncJobMbxSoeParamWrite::u32ExecuteJobOnBackGroundWorker() {
  uint8_t block[1] = {};
  rECM_MBX_DESCRIPTOR response{ECM_MBX_SOE_WRITE_RSP, block, sizeof block};
  ECM_UINT32 received = 0;
  uint32_t r = 0;
  uint32_t deleted = CEM_S_OK;
  const Completion c = eReceiveResponse(m_u32Number, m_hMbxHandle, response, nullptr, 0, &received, &r, &deleted);
  if (c == Completion::pending) return r;
  if (c == Completion::noHandle)
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoeWrite::u32ExecuteJobOnBackGroundWorker: m_hMbxHandle is invalid");
  if (cemFailed(deleted))
    CEM_INST_ERR(m_u32TraceIndex, "\nAsyncJobMbxSoeWrite::u32ExecuteJobOnBackGroundWorker:32ECM_MbxDelete Error: 0x%08x", deleted);
  if (c == Completion::answered) m_pfCallback(r, rFlags(r, block[0]), m_reply);
  u32SetJobStatus(eCEM_ASYNC_JOB_STATUS::DONE);
  return r;
}

// ---- AsyncJobManager ----------------------------------------------------------

AsyncJobManager::AsyncJobManager(InstanceData** ppoInstanceData, uint32_t traceIndex)
    : m_ppoInstanceData(ppoInstanceData), m_u32TraceIndex(traceIndex) {
  CEM_INST_MSG(m_u32TraceIndex, "\nAsyncJobManager::constructor call");
}

AsyncJobManager::~AsyncJobManager() {
  CEM_INST_MSG(m_u32TraceIndex, "\nAsyncJobManager::destructor call");
  vPrintJobs();
  u32DeleteAllJobs();
}

void AsyncJobManager::vPrintJobs() {
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs");
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (AsyncJobBase* job : m_jobs) {
    const eCEM_ASYNC_JOB_STATUS status = job->eGetJobStatus();
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: iterator has type: %s", typeid(*job).name());
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: status value: %d", static_cast<int>(status));
    CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::vPrintJobs: status string: %s",
                 AsyncJobBase::strJobStatus(status).c_str());
  }
}

uint32_t AsyncJobManager::u32AddJob(AsyncJobBase* job) {
  if (job == nullptr) return CEM_E_FAILED;
  std::lock_guard<InheritMutex> lock(m_mutex);
  const uint32_t r = job->u32ExecuteJobOnAdd();
  if (cemSucceeded(r)) m_jobs.push_back(job);
  return r;
}

AsyncJobManager::iterator AsyncJobManager::oDeleteJob(iterator it) {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return oDeleteJobWithoutLock(it);
}

AsyncJobManager::iterator AsyncJobManager::oDeleteJobWithoutLock(iterator it) {
  delete *it;
  return m_jobs.erase(it);
}

void AsyncJobManager::vExecuteJobsBackgroundWorker() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (auto it = m_jobs.begin(); it != m_jobs.end();) {
    (*it)->u32ExecuteJobOnBackGroundWorker();
    if ((*it)->eGetJobStatus() == eCEM_ASYNC_JOB_STATUS::DONE)
      it = oDeleteJobWithoutLock(it);
    else
      ++it;
  }
}

uint32_t AsyncJobManager::u32DeleteAllJobs() {
  CEM_INST_MSG(m_u32TraceIndex, "\n AsyncJobManager::u32DeleteAllJobs");
  for (auto it = m_jobs.begin(); it != m_jobs.end();) it = oDeleteJobWithoutLock(it);
  return CEM_S_OK;
}

size_t AsyncJobManager::pending() {
  std::lock_guard<InheritMutex> lock(m_mutex);
  return m_jobs.size();
}

// ---- AsyncJobMgmt -------------------------------------------------------------

AsyncJobMgmt::AsyncJobMgmt(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData) {
  m_boThreadAbort.store(false);
  m_poAsyncJobManager = new AsyncJobManager(m_ppoInstanceData, m_u32TraceIndex);
  m_thread = std::thread([this] { vAsyncBackgroundWorkerThread(); });
  m_u32ObjectStatus.store(CEM_STATUS_ALIVE);
}

AsyncJobMgmt::~AsyncJobMgmt() {
  m_boThreadAbort.store(true);
  if (id() != nullptr) id()->u32SetAsyncJobMgmtThreadEvent();
  if (m_thread.joinable()) m_thread.join();
  delete m_poAsyncJobManager;
  m_poAsyncJobManager = nullptr;
  m_u32ObjectStatus.store(CEM_STATUS_DESTROYED);
  m_u32Status = CEM_STATUS_DESTROYED;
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
    m_poAsyncJobManager->vExecuteJobsBackgroundWorker();
  }
}

uint32_t AsyncJobMgmt::u32Add(AsyncJobBase* job, uint32_t initResult) {
  uint32_t r = initResult;
  if (cemSucceeded(r)) {
    r = m_poAsyncJobManager != nullptr ? m_poAsyncJobManager->u32AddJob(job) : CEM_E_NOT_AVAILABLE;
    if (cemSucceeded(r)) return r;
  }
  // No job remains and the callback is not called.
  delete job;
  return r;
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                     uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                     uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                     uint32_t timeout, CEM_FUNC_COE_SDO_UPLOAD_DONE callback,
                                                     CEM_ASYNC_JOB_REPLY reply) {
  auto* job = new AsyncJobMbxCoeSdoUpload(m_ppoInstanceData);
  return u32Add(job, job->u32InitMbxReqCoeSdoUpload(number, type, address, index, subIndex, completeAccess, buffer,
                                                    bufferSize, receivedLength, timeout, callback, std::move(reply)));
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                       uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                       uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                       CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                                       CEM_ASYNC_JOB_REPLY reply) {
  auto* job = new AsyncJobMbxCoeSdoDownload(m_ppoInstanceData);
  return u32Add(job, job->u32InitMbxReqCoeSdoDownload(number, type, address, index, subIndex, completeAccess, data,
                                                      dataLength, timeout, callback, std::move(reply)));
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address,
                                                     uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags,
                                                     uint16_t idn, uint8_t* buffer, uint32_t bufferSize,
                                                     uint32_t* receivedLength, uint32_t timeout,
                                                     CEM_FUNC_SOE_PARAM_READ_DONE callback,
                                                     CEM_ASYNC_JOB_REPLY reply) {
  auto* job = new AsyncJobMbxSoeParamRead(m_ppoInstanceData);
  return u32Add(job, job->u32InitMbxReqSoeParamRead(number, type, address, driveNo, flags, idn, buffer, bufferSize,
                                                    receivedLength, timeout, callback, std::move(reply)));
}

uint32_t AsyncJobMgmt::u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address,
                                                      uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags,
                                                      uint16_t idn, uint8_t* data, uint32_t dataLength,
                                                      uint32_t timeout, CEM_FUNC_SOE_PARAM_WRITE_DONE callback,
                                                      CEM_ASYNC_JOB_REPLY reply) {
  auto* job = new AsyncJobMbxSoeParamWrite(m_ppoInstanceData);
  return u32Add(job, job->u32InitMbxReqSoeParamWrite(number, type, address, driveNo, flags, idn, data, dataLength,
                                                     timeout, callback, std::move(reply)));
}

}  // namespace comm::ethercat::master
