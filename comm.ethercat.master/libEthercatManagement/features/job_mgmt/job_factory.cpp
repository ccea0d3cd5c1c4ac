#include "features/job_mgmt/job_factory.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "ethercat_master/cem_timings.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"
#include "misc/thread_helper.h"

namespace comm::ethercat::master {

std::atomic<uint32_t> JobBase::m_u32NumberOfJobIds{0};

JobBase::JobBase(InstanceData** instanceData, uint32_t traceIndex)
    : m_u32JobId(m_u32NumberOfJobIds.fetch_add(1) + 1), m_ppoInstanceData(instanceData), m_u32TraceIndex(traceIndex) {}

const char* JobBase::pcStatusText(eCEM_SYNC_JOB_STATUS status) {
  switch (status) {
    case NOT_INIT: return "NOT_INIT";
    case STATUS_INIT: return "STATUS_INIT";
    case WAIT_FOR_RSP: return "WAIT_FOR_RSP";
    case DONE: return "DONE";
    default: return "unknown";
  }
}

uint32_t JobBase::u32SetJobDoneCallback(CEM_JOB_DONE_CALLBACK callback, void* context) {
  m_pfDone = callback;
  m_pvDoneContext = context;
  return CEM_S_OK;
}
uint32_t JobBase::u32GetJobDoneCallback(CEM_JOB_DONE_CALLBACK* callback, void** context) {
  if (callback != nullptr) *callback = m_pfDone;
  if (context != nullptr) *context = m_pvDoneContext;
  return CEM_S_OK;
}
uint32_t JobBase::u32ExecuteJobOnAdd() {
  CEM_INST_MSG(m_u32TraceIndex, "\n JobBase::u32ExecuteJobOnAdd");
  return CEM_S_OK;
}
uint32_t JobBase::u32ExecuteJobOnBackGroundWorker() {
  CEM_INST_MSG(m_u32TraceIndex, "\n JobBase::u32ExecuteJobOnBackGroundWorker");
  return CEM_S_OK;
}

uint32_t JobSetThreadProperties::u32InitSetThreadProperties(const char* name, uint32_t priority, uint32_t cpu) {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobSetThreadProperties::u32InitSetThreadProperties");
  CemTools::vCopyCut(m_acName, sizeof m_acName, name != nullptr ? name : "");
  m_u32Priority = priority;
  m_u32Cpu = cpu;
  return CEM_S_OK;
}
uint32_t JobSetThreadProperties::u32ExecuteJobOnAdd() {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobSetThreadProperties::u32ExecuteJobOnAdd");
  return CEM_S_OK;
}
uint32_t JobSetThreadProperties::u32ExecuteJobOnBackGroundWorker() {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobSetThreadProperties::u32ExecuteJobOnBackGroundWorker");
  uint32_t r = ThreadHelper::u32SetIrqThreadAffinity(m_acName, m_u32Cpu);
  if (cemSucceeded(r)) r = ThreadHelper::u32SetIrqThreadPriority(m_acName, m_u32Priority);
  m_eStatus = DONE;
  return r;
}

JobPoolFactory::JobPoolFactory(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData) {
  u32CreateJobPools();
}
JobPoolFactory::~JobPoolFactory() {
  u32DeleteJobPools();
  m_u32Status = CEM_STATUS_DESTROYED;
}
uint32_t JobPoolFactory::u32CreateJobPools() {
  m_pool = new JobPoolSetThreadProperties();
  const JobSetThreadProperties prototype(m_ppoInstanceData, m_u32TraceIndex);
  m_pool->jobs.assign(JobPoolSetThreadProperties::kSize, prototype);
  m_pool->free.set();
  return CEM_S_OK;
}
uint32_t JobPoolFactory::u32DeleteJobPools() {
  delete m_pool;
  m_pool = nullptr;
  return CEM_S_OK;
}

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
      it = m_local.erase(it);
      continue;
    }
    job->u32ExecuteJobOnBackGroundWorker();
    if (job->eGetJobStatus() == DONE) {
      CEM_JOB_DONE_CALLBACK done = nullptr;
      void* context = nullptr;
      job->u32GetJobDoneCallback(&done, &context);
      it = m_local.erase(it);
      if (done != nullptr) done(job, context);
    } else {
      ++it;
    }
  }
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
    m_passes.fetch_add(1);
  }
}

JobFactory::JobFactory(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData),
      m_pools(new JobPoolFactory(managerData, instanceData)),
      m_worker(new BackgroundWorker(managerData, instanceData)) {}

JobFactory::~JobFactory() {
  // The worker first: its remaining jobs go back to the pool.
  delete m_worker;
  m_worker = nullptr;
  delete m_pools;
  m_pools = nullptr;
  m_u32Status = CEM_STATUS_DESTROYED;
}

uint32_t JobFactory::u32CreateJobSetThreadProperties(const char* name, uint32_t priority, uint32_t cpu) {
  CEM_INST_MSG(m_u32TraceIndex, "\n JobFactory::u32CreateJobSetThreadProperties");
  if (m_pools == nullptr) {
    CEM_INST_ERR(m_u32TraceIndex, "\n JobFactory::u32CreateJobSetThreadProperties: job pool factory is not existing");
    return CEM_E_NO_MEMORY;
  }
  JobPoolSetThreadProperties* pool = m_pools->poGetJobPoolSetThreadProperties();
  if (pool == nullptr) {
    CEM_INST_ERR(m_u32TraceIndex, "\n JobFactory::u32CreateJobSetThreadProperties: job pool is not existing");
    return CEM_E_NO_MEMORY;
  }
  size_t slot = JobPoolSetThreadProperties::kSize;
  {
    std::lock_guard<InheritMutex> lock(pool->mutex);
    for (size_t i = 0; i < JobPoolSetThreadProperties::kSize; ++i)
      if (pool->free.test(i)) {
        slot = i;
        pool->free.reset(i);
        break;
      }
  }
  if (slot == JobPoolSetThreadProperties::kSize) {
    CEM_INST_ERR(m_u32TraceIndex, "\n JobFactory::u32CreateJobSetThreadProperties: can not allocate job");
    return CEM_E_NO_MEMORY;
  }
  JobSetThreadProperties& job = pool->jobs[slot];
  job.u32SetJobStatus(NOT_INIT);
  uint32_t r = job.u32InitSetThreadProperties(name, priority, cpu);
  if (cemSucceeded(r)) r = job.u32SetJobDoneCallback(&JobDoneCallbackSetThreadProperties, pool);
  if (cemSucceeded(r)) r = m_worker->u32AddJob(&job);
  if (cemFailed(r)) {
    std::lock_guard<InheritMutex> lock(pool->mutex);
    pool->free.set(slot);
    return r;
  }
  m_worker->u32SetBackgroundWorkerThreadEvent();
  return CEM_S_OK;
}

void JobFactory::JobDoneCallbackSetThreadProperties(JobBase* job, void* context) {
  auto* pool = static_cast<JobPoolSetThreadProperties*>(context);
  if (job == nullptr || pool == nullptr) return;
  std::lock_guard<InheritMutex> lock(pool->mutex);
  for (size_t i = 0; i < pool->jobs.size(); ++i)
    if (&pool->jobs[i] == job) {
      pool->free.set(i);
      return;
    }
}

size_t JobFactory::freeJobs() {
  JobPoolSetThreadProperties* pool = m_pools != nullptr ? m_pools->poGetJobPoolSetThreadProperties() : nullptr;
  if (pool == nullptr) return 0;
  std::lock_guard<InheritMutex> lock(pool->mutex);
  return pool->free.count();
}

}  // namespace comm::ethercat::master
