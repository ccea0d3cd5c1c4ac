#include "features/background_worker_v2/background_worker.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "ethercat_master/cem_timings.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"
#include "misc/thread_helper.h"

namespace comm::ethercat::master {

namespace {
// The fixed capacity of the shared and of the local job list.
constexpr size_t kCapacity = 32;
}  // namespace

JobManager::JobManager(InstanceData** instanceData, uint32_t traceIndex)
    : m_ppoInstanceData(instanceData), m_u32TraceIndex(traceIndex) {
  m_shared.reserve(kCapacity);
  m_local.reserve(kCapacity);
}
JobManager::~JobManager() {
  u32RemoveAllJobs();
  u32RemoveAllJobsLocal();
}
uint32_t JobManager::u32AddJob(JobBase* job) {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobManager::u32AddJob");
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (job == nullptr) return CEM_E_FAILED;
  if (m_shared.size() >= kCapacity) return CEM_E_NO_MEMORY;
  const uint32_t r = job->u32ExecuteJobOnAdd();
  if (cemSucceeded(r)) m_shared.push_back(job);
  return r;
}
uint32_t JobManager::u32AddJobLocalWithoutLock(JobBase* job) {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobManager::u32AddJobLocalWithoutLock");
  if (job == nullptr) return CEM_E_FAILED;
  if (m_local.size() >= kCapacity) return CEM_E_NO_MEMORY;
  m_local.push_back(job);
  return CEM_S_OK;
}
uint32_t JobManager::u32CopyJobsLocal() {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobManager::u32CopyJobsLocal");
  std::lock_guard<InheritMutex> lock(m_mutex);
  uint32_t result = CEM_S_OK;
  for (JobBase* job : m_shared) {
    const uint32_t r = u32AddJobLocalWithoutLock(job);
    if (cemFailed(r)) {
      CEM_INST_ERR(m_u32TraceIndex, "\nJobManager::u32CopyJobsLocal: 0x%08X", r);
      result = r;
    }
  }
  m_shared.clear();
  return result;
}
void JobManager::vExecuteJobsBackgroundWorker() {
  u32CopyJobsLocal();
  for (auto it = m_local.begin(); it != m_local.end();) {
    JobBase* job = *it;
    if (job == nullptr) {
      CEM_INST_ERR(m_u32TraceIndex, "\nJobManager::vExecuteJobsBackgroundWorker: nullptr == poJob");
      it = oRemoveJobLocalWithoutLock(it);
      continue;
    }
    job->u32ExecuteJobOnBackGroundWorker();
    if (job->eGetJobStatus() == DONE) {
      CEM_JOB_DONE_CALLBACK done = nullptr;
      void* context = nullptr;
      job->u32GetJobDoneCallback(&done, &context);
      if (done != nullptr) done(job, context);
      it = oRemoveJobLocalWithoutLock(it);
    } else {
      ++it;
    }
  }
}
std::vector<JobBase*>::iterator JobManager::oRemoveJobWithoutLock(std::vector<JobBase*>::iterator position) {
  return m_shared.erase(position);
}
std::vector<JobBase*>::iterator JobManager::oRemoveJobLocalWithoutLock(std::vector<JobBase*>::iterator position) {
  return m_local.erase(position);
}
uint32_t JobManager::u32RemoveAllJobs() {
  CEM_INST_MSG(m_u32TraceIndex, "\n JobManager::u32RemoveAllJobs");
  std::lock_guard<InheritMutex> lock(m_mutex);
  for (JobBase* job : m_shared) {
    if (job == nullptr) {
      CEM_INST_ERR(m_u32TraceIndex, "\nJobManager::u32RemoveAllJobs: nullptr == poJob");
      continue;
    }
    CEM_JOB_DONE_CALLBACK done = nullptr;
    void* context = nullptr;
    job->u32GetJobDoneCallback(&done, &context);
    if (done != nullptr) done(job, context);
  }
  m_shared.clear();
  return CEM_S_OK;
}
uint32_t JobManager::u32RemoveAllJobsLocal() {
  CEM_INST_MSG(m_u32TraceIndex, "\n JobManager::u32RemoveAllJobsLocal");
  for (JobBase* job : m_local) {
    if (job == nullptr) {
      CEM_INST_ERR(m_u32TraceIndex, "\nJobManager::u32RemoveAllJobsLocal: nullptr == poJob");
      continue;
    }
    CEM_JOB_DONE_CALLBACK done = nullptr;
    void* context = nullptr;
    job->u32GetJobDoneCallback(&done, &context);
    if (done != nullptr) done(job, context);
  }
  m_local.clear();
  return CEM_S_OK;
}

BackgroundWorker::BackgroundWorker(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData), m_manager(instanceData, m_u32TraceIndex) {
  m_thread = std::thread([this] { vBackgroundWorkerThread(); });
  m_u32ObjectStatus.store(CEM_STATUS_ALIVE);
}
BackgroundWorker::~BackgroundWorker() {
  m_boThreadAbort.store(true);
  u32SetBackgroundWorkerThreadEvent();
  if (m_thread.joinable()) m_thread.join();
  m_u32ObjectStatus.store(CEM_STATUS_DESTROYED);
  m_u32Status = CEM_STATUS_DESTROYED;
}
uint32_t BackgroundWorker::u32SetBackgroundWorkerThreadEvent() {
  std::lock_guard<InheritMutex> lock(m_eventMutex);
  m_boEvent = true;
  m_event.notify_one();
  return CEM_S_OK;
}
uint32_t BackgroundWorker::u32WaitSyncJobMgmtThreadEvent() {
  std::unique_lock<InheritMutex> lock(m_eventMutex);
  m_event.wait(lock, [this] { return m_boEvent; });
  m_boEvent = false;
  return CEM_S_OK;
}
void BackgroundWorker::vBackgroundWorkerThread() {
  while (m_u32ObjectStatus.load() != CEM_STATUS_ALIVE) {
    vCemSleepMs(10);
    if (m_boThreadAbort.load()) {
      CEM_INST_WARN(m_u32TraceIndex, "\n vBackgroundWorkerThread::m_boThreadAbort == true");
      return;
    }
  }
  InstanceData* data = id();
  if (data == nullptr) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vBackgroundWorkerThread::*ppoInstanceData = nullptr");
    return;
  }
  uint32_t number = 0;
  if (const uint32_t r = data->u32GetInterfaceNumber(&number); cemFailed(r)) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vBackgroundWorkerThread::u32GetInterfaceNumber: 0x%08x", r);
    return;
  }
  if (const uint32_t r = ThreadHelper::setOwnThreadName("ecmBackground" + std::to_string(number)); cemFailed(r)) {
    CEM_INST_ERR(m_u32TraceIndex, "\n vBackgroundWorkerThread::setThreadName: 0x%08x", r);
    return;
  }
  for (;;) {
    u32WaitSyncJobMgmtThreadEvent();
    if (m_boThreadAbort.load()) return;
    m_manager.vExecuteJobsBackgroundWorker();
  }
}

}  // namespace comm::ethercat::master
