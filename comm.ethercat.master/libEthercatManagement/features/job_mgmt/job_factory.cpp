/*
 * Hands out jobs from a fixed pool and passes them to a background worker that changes interrupt
 * thread settings. JobFactory takes a free slot, fills in the job, registers a callback that gives
 * the slot back and queues the job's address. The bitset of free slots is shared by the requesting
 * side and the callback and is guarded by the pool's mutex once the pool is in use.
 */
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
std::map<eCEM_SYNC_JOB_STATUS, std::string> JobBase::m_mapSyncJobStatusToString = {
    {NOT_INIT, "NOT_INIT"}, {STATUS_INIT, "STATUS_INIT"}, {WAIT_FOR_RSP, "WAIT_FOR_RSP"}, {DONE, "DONE"}};

JobBase::JobBase(InstanceData** instanceData, uint32_t traceIndex)
    : m_u32JobId(m_u32NumberOfJobIds.fetch_add(1) + 1), m_ppoInstanceData(instanceData), m_u32TraceIndex(traceIndex) {}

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

uint32_t JobSetThreadProperties::u32InitSetThreadProperties(std::string name, uint32_t priority, uint32_t cpu) {
  CEM_INST_MSG(m_u32TraceIndex, "\nJobSetThreadProperties::u32InitSetThreadProperties");
  m_strName = std::move(name);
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
  uint32_t r = ThreadHelper::u32SetIrqThreadAffinity(m_strName, m_u32Cpu);
  // The priority is tried only after the affinity has been set. The status becomes DONE after a
  // failure too; the returned result tells the difference.
  if (cemSucceeded(r)) r = ThreadHelper::u32SetIrqThreadPriority(m_strName, m_u32Priority);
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
  // The vector is filled once and must not be resized afterwards: the worker's queue and the done
  // callback hold addresses of its elements.
  m_pool->jobs.assign(JobPoolSetThreadProperties::kSize, prototype);
  // A set bit marks a free slot, so the pool starts with all slots available.
  m_pool->free.set();
  return CEM_S_OK;
}
uint32_t JobPoolFactory::u32DeleteJobPools() {
  delete m_pool;
  m_pool = nullptr;
  return CEM_S_OK;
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

// Success means that the job is queued, not that the settings are applied. With all ten slots
// taken the call fails with CEM_E_NO_MEMORY instead of waiting for one.
uint32_t JobFactory::u32CreateJobSetThreadProperties(std::string name, uint32_t priority, uint32_t cpu) {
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
    // The mutex is held just for the search and the claim. Once its bit is cleared the slot
    // belongs to this call, so the job can be filled in without the lock.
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
  uint32_t r = job.u32InitSetThreadProperties(std::move(name), priority, cpu);
  // Registered before queueing, because the worker may take the job as soon as it is added and
  // this callback is what returns the slot.
  if (cemSucceeded(r)) r = job.u32SetJobDoneCallback(&JobDoneCallbackSetThreadProperties, pool);
  if (cemSucceeded(r)) r = m_worker->u32AddJob(&job);
  // A job that was not queued has no later step to release it, so its slot is freed here;
  // otherwise the pool would shrink by one with each failure.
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
  // The slot is found by the job's address. A job from elsewhere matches no slot and frees
  // nothing.
  for (size_t i = 0; i < pool->jobs.size(); ++i)
    if (&pool->jobs[i] == job) {
      pool->free.set(i);
      return;
    }
}


}  // namespace comm::ethercat::master
