#pragma once
// The instance's job framework: a fixed pool of thread-properties jobs
// queued to the worker thread ecmBackground<n>, so that a real-time caller
// only takes a job and appends a pointer.

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "features/feature_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

enum eCEM_SYNC_JOB_STATUS : uint32_t { NOT_INIT = 0, STATUS_INIT = 1, WAIT_FOR_RSP = 2, DONE = 3 };

class JobBase;
using CEM_JOB_DONE_CALLBACK = void (*)(JobBase* job, void* context);

class JobBase {
 public:
  JobBase(InstanceData** instanceData, uint32_t traceIndex);
  JobBase(const JobBase&) = default;
  JobBase& operator=(const JobBase&) = default;
  virtual ~JobBase() = default;
  virtual uint32_t u32SetJobDoneCallback(CEM_JOB_DONE_CALLBACK callback, void* context);
  virtual uint32_t u32GetJobDoneCallback(CEM_JOB_DONE_CALLBACK* callback, void** context);
  virtual uint32_t u32ExecuteJobOnAdd();
  virtual uint32_t u32ExecuteJobOnBackGroundWorker();
  virtual eCEM_SYNC_JOB_STATUS eGetJobStatus() { return m_eStatus; }
  virtual uint32_t u32SetJobStatus(eCEM_SYNC_JOB_STATUS status) {
    m_eStatus = status;
    return CEM_S_OK;
  }
  static const char* pcStatusText(eCEM_SYNC_JOB_STATUS status);

 protected:
  static std::atomic<uint32_t> m_u32NumberOfJobIds;
  eCEM_SYNC_JOB_STATUS m_eStatus = NOT_INIT;
  uint32_t m_u32JobId;
  InstanceData** m_ppoInstanceData;
  CEM_JOB_DONE_CALLBACK m_pfDone = nullptr;
  void* m_pvDoneContext = nullptr;
  uint32_t m_u32TraceIndex;
};

class JobSetThreadProperties : public JobBase {
 public:
  using JobBase::JobBase;
  uint32_t u32ExecuteJobOnAdd() override;
  uint32_t u32ExecuteJobOnBackGroundWorker() override;
  virtual uint32_t u32InitSetThreadProperties(const char* name, uint32_t priority, uint32_t cpu);
  const char* name() const { return m_acName; }
  uint32_t priority() const { return m_u32Priority; }
  uint32_t cpu() const { return m_u32Cpu; }

 private:
  char m_acName[256] = {};  // fixed: taking a job allocates nothing
  uint32_t m_u32Priority = 0;
  uint32_t m_u32Cpu = 0;
};

struct JobPoolSetThreadProperties {
  static constexpr size_t kSize = 10;
  std::vector<JobSetThreadProperties> jobs;
  std::bitset<kSize> free;
  InheritMutex mutex;
};

class JobPoolFactory : public FeatureInstBase {
 public:
  JobPoolFactory(ManagerData** managerData, InstanceData** instanceData);
  ~JobPoolFactory() override;
  uint32_t u32CreateJobPools();
  uint32_t u32DeleteJobPools();
  JobPoolSetThreadProperties* poGetJobPoolSetThreadProperties() { return m_pool; }

 private:
  JobPoolSetThreadProperties* m_pool = nullptr;
};

class JobManager {
 public:
  static constexpr size_t kCapacity = 32;
  JobManager(InstanceData** instanceData, uint32_t traceIndex);
  virtual ~JobManager();
  uint32_t u32AddJob(JobBase* job);
  uint32_t u32AddJobLocalWithoutLock(JobBase* job);
  uint32_t u32CopyJobsLocal();
  void vExecuteJobsBackgroundWorker();
  uint32_t u32RemoveAllJobs();
  uint32_t u32RemoveAllJobsLocal();

 private:
  std::vector<JobBase*> m_shared;
  std::vector<JobBase*> m_local;
  InheritMutex m_mutex;
  InstanceData** m_ppoInstanceData;
  uint32_t m_u32TraceIndex;
};

class BackgroundWorker : public FeatureInstBase {
 public:
  BackgroundWorker(ManagerData** managerData, InstanceData** instanceData);
  ~BackgroundWorker() override;
  virtual uint32_t u32GetObjectStatus() { return m_u32ObjectStatus.load(); }
  uint32_t u32AddJob(JobBase* job) { return m_manager.u32AddJob(job); }
  uint32_t u32SetBackgroundWorkerThreadEvent();
  uint32_t u32WaitSyncJobMgmtThreadEvent();
  // Passes of the worker so far (tests wait on it).
  uint64_t passes() const { return m_passes.load(); }

 private:
  void vBackgroundWorkerThread();
  std::atomic<uint32_t> m_u32ObjectStatus{CEM_STATUS_DESTROYED};
  std::atomic<bool> m_boThreadAbort{false};
  InheritMutex m_eventMutex;
  std::condition_variable_any m_event;
  bool m_boEvent = false;  // under m_eventMutex
  JobManager m_manager;
  std::atomic<uint64_t> m_passes{0};
  std::thread m_thread;
};

class JobFactory : public FeatureInstBase {
 public:
  JobFactory(ManagerData** managerData, InstanceData** instanceData);
  ~JobFactory() override;
  virtual uint32_t u32CreateJobSetThreadProperties(const char* name, uint32_t priority, uint32_t cpu);
  static void JobDoneCallbackSetThreadProperties(JobBase* job, void* pool);
  BackgroundWorker* worker() const { return m_worker; }
  size_t freeJobs();

 private:
  JobPoolFactory* m_pools;
  BackgroundWorker* m_worker;
};

}  // namespace comm::ethercat::master
