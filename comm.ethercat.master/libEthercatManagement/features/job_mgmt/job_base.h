/*
 * Defines the base of the background jobs and one job derived from it, which sets the CPU and
 * priority of a named interrupt thread. A job carries its own parameters, status and done
 * callback, so it can be queued as a plain pointer and worked on later by another thread.
 */
#pragma once
// Jobs of the instance's job framework: a job runs one step when it is
// added and the rest on the background worker, then calls its done hook.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "features/feature_base.h"

namespace comm::ethercat::master {

enum eCEM_SYNC_JOB_STATUS : uint32_t { NOT_INIT = 0, STATUS_INIT = 1, WAIT_FOR_RSP = 2, DONE = 3 };

class JobBase;
using CEM_JOB_DONE_CALLBACK = void (*)(JobBase* job, void* context);

class JobBase {
 public:
  JobBase(InstanceData** instanceData, uint32_t traceIndex);
  // A copy takes over all fields, the job id included; the pool relies on copying to fill its
  // slots from one prototype.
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
  static std::atomic<uint32_t> m_u32NumberOfJobIds;
  static std::map<eCEM_SYNC_JOB_STATUS, std::string> m_mapSyncJobStatusToString;

 protected:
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
  // To be called before the job is queued, because the background step reads these values without
  // a lock.
  virtual uint32_t u32InitSetThreadProperties(std::string name, uint32_t priority, uint32_t cpu);

 private:
  std::string m_strName;
  uint32_t m_u32Priority = 0;
  uint32_t m_u32Cpu = 0;
};

}  // namespace comm::ethercat::master
