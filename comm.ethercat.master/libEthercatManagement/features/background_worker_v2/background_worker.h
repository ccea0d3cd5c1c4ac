#pragma once
// The instance's background worker ecmBackground<n>: jobs queued by any
// thread are copied under the lock and run outside it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

#include "features/feature_base.h"
#include "features/job_mgmt/job_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

class JobManager {
 public:
  JobManager(InstanceData** instanceData, uint32_t traceIndex);
  virtual ~JobManager();
  uint32_t u32AddJob(JobBase* job);
  uint32_t u32AddJobLocalWithoutLock(JobBase* job);
  uint32_t u32CopyJobsLocal();
  void vExecuteJobsBackgroundWorker();
  uint32_t u32RemoveAllJobs();
  uint32_t u32RemoveAllJobsLocal();
  // Remove one entry keeping the order of the rest; the next position.
  std::vector<JobBase*>::iterator oRemoveJobWithoutLock(std::vector<JobBase*>::iterator position);
  std::vector<JobBase*>::iterator oRemoveJobLocalWithoutLock(std::vector<JobBase*>::iterator position);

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

 private:
  void vBackgroundWorkerThread();
  std::thread m_thread;
  std::atomic<bool> m_boThreadAbort{false};
  InheritMutex m_eventMutex;
  std::condition_variable_any m_event;
  bool m_boEvent = false;  // under m_eventMutex
  JobManager m_manager;
  // The base's status is a plain field; the worker thread polls this one.
  std::atomic<uint32_t> m_u32ObjectStatus{CEM_STATUS_DESTROYED};
};

}  // namespace comm::ethercat::master
