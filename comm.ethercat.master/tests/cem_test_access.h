/*
 * Static functions forward into private members of the product's classes, so the struct keeps no
 * state and each call acts on the object handed in. Those that look at the free-job list or the
 * busy counter take the owner's own mutex, which lets a test call them while worker threads run.
 * The plain forwarders add no locking. A test waits through freeJobs for a job to return to its
 * pool before it reads that job's status.
 */
#pragma once
// What the tests look at inside the job framework, the file-transfer
// worker, the mailbox jobs, the time synchronisation and the process-data
// memories: reached through this friend, not through getters of the
// product's classes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/background_worker/background_worker_inst.h"
#include "features/data_layer/nrt/data_layer_nrt_inst.h"
#include "features/data_holders/instance_data.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/job_mgmt/job_factory.h"
#include "misc/thread_helper.h"

namespace comm::ethercat::master {

struct CemTestAccess {
  // Null while the factory has no pools; otherwise the pointer still belongs to the factory.
  static JobPoolSetThreadProperties* pool(JobFactory& f) {
    return f.m_pools != nullptr ? f.m_pools->poGetJobPoolSetThreadProperties() : nullptr;
  }
  // A missing pool and an exhausted one both answer 0, so a test that waits for 0 should first
  // know that the pool exists.
  static size_t freeJobs(JobFactory& f) {
    JobPoolSetThreadProperties* p = pool(f);
    if (p == nullptr) return 0;
    std::lock_guard<InheritMutex> lock(p->mutex);
    return p->free.count();
  }
  // Read only once the job is back in the pool: its done callback took the
  // pool's lock after the worker set the status.
  static eCEM_SYNC_JOB_STATUS jobStatus(JobFactory& f, size_t slot) { return pool(f)->jobs[slot].eGetJobStatus(); }
  static bool busy(BackgroundWorkerInst& w) { return w.busy(); }
  // Calls the static worker function directly, so the test gets its return value without going
  // through a queued job; the worker itself travels as the last argument.
  static uint32_t foeUpload(BackgroundWorkerInst& w, uint32_t number, uint16_t address, const std::string& fileName,
                            uint32_t maxSize, CEM_FUNC_SET_STATE_HOOK hook, void* context) {
    return BackgroundWorkerInst::u32FoeUpload(number, 1, address, fileName, maxSize, 0, 0, hook, context, &w);
  }
  static int busyCount(BackgroundWorkerInst& w) {
    std::lock_guard<InheritMutex> lock(w.m_busyMutex);
    return w.m_busy;
  }
  // Replaces the count instead of adding to it, so a test has to put the former value back before
  // the worker relies on it again.
  static void setBusyCount(BackgroundWorkerInst& w, int n) {
    std::lock_guard<InheritMutex> lock(w.m_busyMutex);
    w.m_busy = n;
  }
  // Answers 0 also when no manager has been created, so 0 alone does not prove that one exists and
  // is idle.
  static size_t pending(AsyncJobMgmt& m) { return m.m_poAsyncJobManager ? m.m_poAsyncJobManager->pending() : 0; }
  static size_t pending(AsyncJobManager& m) { return m.pending(); }
  static uint32_t jobId(const AsyncJobBase& job) { return job.m_u32JobId; }
  static std::string jobStatus(eCEM_ASYNC_JOB_STATUS status) { return AsyncJobBase::strJobStatus(status); }
  static void mapPriority(uint32_t p, int* policy, int* priority) { ThreadHelper::vMapPriority(p, policy, priority); }
  static std::string subscriptionId(const DataLayerNrtInst& n) { return n.subscriptionId(); }
  static std::string endpointAddress(const DataLayerNrtInst& n) { return n.endpointAddress(); }
  static std::string targetStatusAddress(const DataLayerNrtInst& n) { return n.targetStatusAddress(); }
  // Borrowed from the instance's smart pointer: null without an input image, and invalid once the
  // instance replaces or drops it.
  static RtImageIn* inputImage(const DataLayerRtInst& rt) { return rt.m_in.get(); }
  static uint32_t revision(const RtImageBase& image) { return image.m_revision; }
  // Takes no object, so the root applies to the whole process and not to one instance.
  static void setProcRoot(const std::string& root) { ThreadHelper::vSetProcRoot(root); }
  static uint32_t changeInvalidOrInconsistentBits(InstanceData& data, uint32_t mask, bool set, uint32_t* before,
                                                  uint32_t* after) {
    return data.u32ChangeInvalidOrInconsistentBits(mask, set, before, after);
  }
};

}  // namespace comm::ethercat::master
