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
#include "features/background_worker_v2/background_worker.h"
#include "features/job_mgmt/job_base.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

struct JobPoolSetThreadProperties {
  static constexpr size_t kSize = 10;
  uint32_t u32Size = kSize;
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

class JobFactory : public FeatureInstBase {
 public:
  JobFactory(ManagerData** managerData, InstanceData** instanceData);
  ~JobFactory() override;
  virtual uint32_t u32CreateJobSetThreadProperties(std::string name, uint32_t priority, uint32_t cpu);
  static void JobDoneCallbackSetThreadProperties(JobBase* job, void* pool);

 private:
  friend struct CemTestAccess;
  JobPoolFactory* m_pools;
  BackgroundWorker* m_worker;
};

}  // namespace comm::ethercat::master
