#pragma once
// Asynchronous mailbox jobs of one instance (CoE SDO upload and download,
// SoE parameter read and write): sent in the caller's thread, collected by
// the thread ecmAsyncMgmt<n> when the cycle reports mailbox responses, and
// answered once through the caller's callback. A job never owns the
// caller's data or buffer: an upload or read buffer stays the caller's and
// must live until the callback has run.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <thread>

#include "ethercat_master/i_ethercat_master.h"
#include "features/feature_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

enum class eCEM_ASYNC_JOB_STATUS : uint32_t { NOT_INIT = 0, STATUS_INIT = 1, WAIT_FOR_RSP = 2, DONE = 3 };

// The four creators of mailbox jobs.
class IAsyncJobs {
 public:
  virtual uint32_t u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                 uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                 uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                 uint32_t timeout, CEM_FUNC_COE_SDO_UPLOAD_DONE callback,
                                                 CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                   uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                   uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                   CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                                   CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address,
                                                 uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                                 uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                 uint32_t timeout, CEM_FUNC_SOE_PARAM_READ_DONE callback,
                                                 CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address,
                                                  uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                                  uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                  CEM_FUNC_SOE_PARAM_WRITE_DONE callback,
                                                  CEM_ASYNC_JOB_REPLY reply) = 0;
};

class AsyncJobBase {
 public:
  explicit AsyncJobBase(InstanceData** ppoInstanceData);
  virtual ~AsyncJobBase() = default;
  AsyncJobBase(const AsyncJobBase&) = delete;
  AsyncJobBase& operator=(const AsyncJobBase&) = delete;
  virtual uint32_t u32ExecuteJobOnAdd();
  virtual uint32_t u32ExecuteJobOnBackGroundWorker();
  virtual eCEM_ASYNC_JOB_STATUS eGetJobStatus();
  virtual uint32_t u32SetJobStatus(eCEM_ASYNC_JOB_STATUS status);

  static std::atomic<uint32_t> m_u32NumberOfJobIds;
  static std::map<eCEM_ASYNC_JOB_STATUS, std::string> m_mapAsyncJobStatusToString;

 private:
  friend class AsyncJobManager;
  friend struct CemTestAccess;
  // The status's name; a status not in the map is entered with an empty name.
  [[gnu::visibility("hidden")]] static std::string strJobStatus(eCEM_ASYNC_JOB_STATUS status);

 protected:
  eCEM_ASYNC_JOB_STATUS m_eStatus = eCEM_ASYNC_JOB_STATUS::NOT_INIT;
  uint32_t m_u32JobId;
  InstanceData** m_ppoInstanceData;
  uint32_t m_u32TraceIndex = 0;
};

class AsyncJobMbx : public AsyncJobBase {
 public:
  using AsyncJobBase::AsyncJobBase;
};

// The four kinds. A kind still waiting for its answer when it is deleted
// (the instance goes away) ends without its callback.
class AsyncJobMbxCoeSdoDownload : public AsyncJobMbx {
 public:
  using AsyncJobMbx::AsyncJobMbx;
  ~AsyncJobMbxCoeSdoDownload() override;
  uint32_t u32ExecuteJobOnAdd() override;
  uint32_t u32ExecuteJobOnBackGroundWorker() override;
  virtual uint32_t u32InitMbxReqCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address,
                                               uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                               uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                               CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback, CEM_ASYNC_JOB_REPLY reply);

 private:
  uint32_t m_u32Number = 0;
  ECM_HANDLE m_hMbxHandle = ECM_INVALID_HANDLE;
  rECM_MBX_COE_DOWNLOAD_REQ m_rRequest{};
  rECM_MBX_DESCRIPTOR m_rRequestDescriptor{};
  uint8_t* m_pbyData = nullptr;
  uint32_t m_u32DataLength = 0;
  CEM_FUNC_COE_SDO_DOWNLOAD_DONE m_pfCallback = nullptr;
  CEM_ASYNC_JOB_REPLY m_reply;
};

class AsyncJobMbxCoeSdoUpload : public AsyncJobMbx {
 public:
  using AsyncJobMbx::AsyncJobMbx;
  ~AsyncJobMbxCoeSdoUpload() override;
  uint32_t u32ExecuteJobOnAdd() override;
  uint32_t u32ExecuteJobOnBackGroundWorker() override;
  virtual uint32_t u32InitMbxReqCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address, uint16_t index,
                                             uint8_t subIndex, uint32_t completeAccess, uint8_t* buffer,
                                             uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                             CEM_FUNC_COE_SDO_UPLOAD_DONE callback, CEM_ASYNC_JOB_REPLY reply);

 private:
  uint32_t m_u32Number = 0;
  ECM_HANDLE m_hMbxHandle = ECM_INVALID_HANDLE;
  rECM_MBX_COE_UPLOAD_REQ m_rRequest{};
  rECM_MBX_DESCRIPTOR m_rRequestDescriptor{};
  uint8_t* m_pbyBuffer = nullptr;
  uint32_t m_u32BufferSize = 0;
  CEM_FUNC_COE_SDO_UPLOAD_DONE m_pfCallback = nullptr;
  CEM_ASYNC_JOB_REPLY m_reply;
};

class AsyncJobMbxSoeParamRead : public AsyncJobMbx {
 public:
  using AsyncJobMbx::AsyncJobMbx;
  ~AsyncJobMbxSoeParamRead() override;
  uint32_t u32ExecuteJobOnAdd() override;
  uint32_t u32ExecuteJobOnBackGroundWorker() override;
  virtual uint32_t u32InitMbxReqSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address, uint8_t driveNo,
                                             rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn, uint8_t* buffer,
                                             uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                             CEM_FUNC_SOE_PARAM_READ_DONE callback, CEM_ASYNC_JOB_REPLY reply);

 private:
  uint32_t m_u32Number = 0;
  ECM_HANDLE m_hMbxHandle = ECM_INVALID_HANDLE;
  rECM_MBX_SOE_READ_REQ m_rRequest{};
  rECM_MBX_DESCRIPTOR m_rRequestDescriptor{};
  uint8_t* m_pbyBuffer = nullptr;
  uint32_t m_u32BufferSize = 0;
  CEM_FUNC_SOE_PARAM_READ_DONE m_pfCallback = nullptr;
  CEM_ASYNC_JOB_REPLY m_reply;
};

class AsyncJobMbxSoeParamWrite : public AsyncJobMbx {
 public:
  using AsyncJobMbx::AsyncJobMbx;
  ~AsyncJobMbxSoeParamWrite() override;
  uint32_t u32ExecuteJobOnAdd() override;
  uint32_t u32ExecuteJobOnBackGroundWorker() override;
  virtual uint32_t u32InitMbxReqSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address,
                                              uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                              uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                              CEM_FUNC_SOE_PARAM_WRITE_DONE callback, CEM_ASYNC_JOB_REPLY reply);

 private:
  uint32_t m_u32Number = 0;
  ECM_HANDLE m_hMbxHandle = ECM_INVALID_HANDLE;
  rECM_MBX_SOE_WRITE_REQ m_rRequest{};
  rECM_MBX_DESCRIPTOR m_rRequestDescriptor{};
  uint8_t* m_pbyData = nullptr;
  uint32_t m_u32DataLength = 0;
  CEM_FUNC_SOE_PARAM_WRITE_DONE m_pfCallback = nullptr;
  CEM_ASYNC_JOB_REPLY m_reply;
};

class AsyncJobManager {
 public:
  using iterator = std::list<AsyncJobBase*>::iterator;
  AsyncJobManager(InstanceData** ppoInstanceData, uint32_t traceIndex);
  virtual ~AsyncJobManager();
  AsyncJobManager(const AsyncJobManager&) = delete;
  AsyncJobManager& operator=(const AsyncJobManager&) = delete;
  // Sends the job; on success the manager owns it.
  uint32_t u32AddJob(AsyncJobBase* job);
  iterator oDeleteJob(iterator it);
  iterator oDeleteJobWithoutLock(iterator it);
  // One completion pass: every pending job is polled once, in the order of adding.
  void vExecuteJobsBackgroundWorker();
  // Deletes every job; only the destructor calls it (no lock).
  uint32_t u32DeleteAllJobs();
  void vPrintJobs();

 private:
  friend struct CemTestAccess;
  [[gnu::visibility("hidden")]] size_t pending();
  std::list<AsyncJobBase*> m_jobs;
  InheritMutex m_mutex;
  InstanceData** m_ppoInstanceData;
  uint32_t m_u32TraceIndex;
};

class AsyncJobMgmt : public FeatureInstBase, public IAsyncJobs {
 public:
  AsyncJobMgmt(ManagerData** managerData, InstanceData** instanceData);
  ~AsyncJobMgmt() override;
  AsyncJobMgmt(const AsyncJobMgmt&) = delete;
  AsyncJobMgmt& operator=(const AsyncJobMgmt&) = delete;
  virtual uint32_t u32GetObjectStatus() { return m_u32ObjectStatus.load(); }
  uint32_t u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address, uint16_t index,
                                         uint8_t subIndex, uint32_t completeAccess, uint8_t* buffer,
                                         uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                         CEM_FUNC_COE_SDO_UPLOAD_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address, uint16_t index,
                                           uint8_t subIndex, uint32_t completeAccess, uint8_t* data,
                                           uint32_t dataLength, uint32_t timeout,
                                           CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                           CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address, uint8_t driveNo,
                                         rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn, uint8_t* buffer,
                                         uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                         CEM_FUNC_SOE_PARAM_READ_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address, uint8_t driveNo,
                                          rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn, uint8_t* data,
                                          uint32_t dataLength, uint32_t timeout,
                                          CEM_FUNC_SOE_PARAM_WRITE_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;

 private:
  friend struct CemTestAccess;
  [[gnu::visibility("hidden")]] uint32_t u32Add(AsyncJobBase* job, uint32_t initResult);
  void vAsyncBackgroundWorkerThread();
  std::atomic<uint32_t> m_u32ObjectStatus{CEM_STATUS_DESTROYED};
  std::atomic<bool> m_boThreadAbort{false};
  std::thread m_thread;
  AsyncJobManager* m_poAsyncJobManager = nullptr;
};

// The monotonic clock in ms; the bundle's own, not exported.
__attribute__((visibility("hidden"))) uint64_t u64CemMonotonicMs();

}  // namespace comm::ethercat::master
