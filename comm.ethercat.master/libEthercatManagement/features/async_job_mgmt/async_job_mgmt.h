#pragma once
// Asynchronous mailbox jobs of one instance (CoE SDO upload and download,
// SoE parameter read and write): sent in the caller's thread, collected by
// the thread ecmAsyncMgmt<n> when the cycle reports mailbox responses, and
// answered once through the caller's hook.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "ethercat_master/i_ethercat_master.h"
#include "features/feature_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

enum eCEM_ASYNC_JOB_STATUS : uint32_t {
  eCEM_ASYNC_NOT_INIT = 0,
  eCEM_ASYNC_STATUS_INIT = 1,
  eCEM_ASYNC_WAIT_FOR_RSP = 2,
  eCEM_ASYNC_DONE = 3
};

// A mailbox job. The kind decides the request and response blocks.
class AsyncJobMbx {
 public:
  enum class Kind { coeDownload, coeUpload, soeRead, soeWrite };
  AsyncJobMbx(Kind kind, InstanceData* data, uint32_t traceIndex);
  virtual ~AsyncJobMbx();
  AsyncJobMbx(const AsyncJobMbx&) = delete;
  AsyncJobMbx& operator=(const AsyncJobMbx&) = delete;

  uint32_t u32Init(const uint8_t* request, uint32_t requestSize, std::vector<uint8_t> data, uint32_t maxSize,
                   CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  virtual uint32_t u32ExecuteJobOnAdd();
  virtual uint32_t u32ExecuteJobOnBackGroundWorker();
  // Answers the hook with the result and ends the job (no stack call).
  void vAbort(uint32_t result);
  eCEM_ASYNC_JOB_STATUS eGetJobStatus() const { return m_eStatus; }
  Kind eGetKind() const { return m_eKind; }
  uint32_t jobId() const { return m_u32JobId; }

 private:
  void vAnswer(uint32_t result, uint32_t received, uint8_t elementFlags);
  static std::atomic<uint32_t> m_u32NumberOfJobIds;
  Kind m_eKind;
  eCEM_ASYNC_JOB_STATUS m_eStatus = eCEM_ASYNC_NOT_INIT;
  uint32_t m_u32JobId;
  InstanceData* m_poInstanceData;
  uint32_t m_u32TraceIndex;
  uint32_t m_u32Number = 0;
  uint64_t m_hMbxHandle = UINT64_MAX;
  uint8_t m_abyRequest[24] = {};
  uint32_t m_u32RequestSize = 0;
  std::vector<uint8_t> m_data;    // download and SoE write: the data; else the answer's buffer
  CEM_FUNC_JOB_DONE_HOOK m_pfHook = nullptr;
  void* m_pvContext = nullptr;
};

class AsyncJobManager {
 public:
  AsyncJobManager(InstanceData* data, uint32_t traceIndex);
  virtual ~AsyncJobManager();
  uint32_t u32AddJob(std::unique_ptr<AsyncJobMbx> job);
  // One completion pass: every pending job is polled once, in the order of adding.
  void vExecuteJobsBackgroundWorker();
  void vAnswerAll(uint32_t result);
  void vPrintJobs();
  size_t pending();

 private:
  InheritMutex m_mutex;
  std::list<std::unique_ptr<AsyncJobMbx>> m_jobs;
  InstanceData* m_poInstanceData;
  uint32_t m_u32TraceIndex;
};

class AsyncJobMgmt : public FeatureInstBase {
 public:
  AsyncJobMgmt(ManagerData** managerData, InstanceData** instanceData);
  ~AsyncJobMgmt() override;
  virtual uint32_t u32GetObjectStatus() { return m_u32ObjectStatus.load(); }
  uint32_t u32CreateAsyncJobCoeSdoUpload(eCEM_AddressType type, uint16_t address, uint16_t index, uint8_t subIndex,
                                         bool completeAccess, uint32_t maxSize, uint32_t timeoutMs,
                                         CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  uint32_t u32CreateAsyncJobCoeSdoDownload(eCEM_AddressType type, uint16_t address, uint16_t index, uint8_t subIndex,
                                           bool completeAccess, const std::vector<uint8_t>& data, uint32_t timeoutMs,
                                           CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  uint32_t u32CreateAsyncJobSoeParamRead(eCEM_AddressType type, uint16_t address, uint8_t driveNo,
                                         uint8_t elementFlags, uint16_t idn, uint32_t maxSize, uint32_t timeoutMs,
                                         CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  uint32_t u32CreateAsyncJobSoeParamWrite(eCEM_AddressType type, uint16_t address, uint8_t driveNo,
                                          uint8_t elementFlags, uint16_t idn, const std::vector<uint8_t>& data,
                                          uint32_t timeoutMs, CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  // Wakes the thread for a pass (the stop: the master is gone, open jobs end).
  void vWake();
  size_t pending() { return m_manager ? m_manager->pending() : 0; }

 private:
  uint32_t u32Create(AsyncJobMbx::Kind kind, const uint8_t* request, uint32_t size, std::vector<uint8_t> data,
                     uint32_t maxSize, CEM_FUNC_JOB_DONE_HOOK hook, void* context);
  void vAsyncBackgroundWorkerThread();
  std::atomic<uint32_t> m_u32ObjectStatus{CEM_STATUS_DESTROYED};
  std::atomic<bool> m_boThreadAbort{false};
  std::unique_ptr<AsyncJobManager> m_manager;
  std::thread m_thread;
};

uint64_t u64CemMonotonicMs();

}  // namespace comm::ethercat::master
