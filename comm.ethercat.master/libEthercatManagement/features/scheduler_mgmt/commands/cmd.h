#pragma once
// The steps of an instance's cycle. One set exists per instance (the
// callable factory owns it); the callables only point at them. Nothing
// here allocates or locks: every step runs in the scheduler's task thread.

#include <atomic>
#include <cstdint>

#include "features/data_holders/instance_data.h"
#include "features/data_holders/manager_data.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::ethercat::master {

class FrameStatisitcsHelper {
 public:
  virtual ~FrameStatisitcsHelper() = default;
  static uint32_t u32HandleMinMaxAct(eCEM_FrameStatisticsState state, uint32_t value, rCEM_MIN_ACT_MAX_UNSIGNED* record);
};

class Cmd : public ICommand {
 public:
  Cmd(ManagerData* managerData, InstanceData* instanceData);
  ~Cmd() override { m_u32Status = CEM_STATUS_DESTROYED; }
  uint32_t u32Execute() override;

 protected:
  ManagerData* m_poManagerData;
  InstanceData* m_poInstanceData;
  uint32_t m_u32TraceIndex = 0;
};

class CmdBaseCycleBegin : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
};

class CmdBaseCycleEnd : public Cmd {
 public:
  using Cmd::Cmd;
};

class CmdProcessAllRxFrames : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteLinkLayerStatistics();
  static uint32_t u32HandleMinMaxAct(eCEM_LinkLayerStatisticsState state, uint32_t value,
                                     rCEM_MIN_ACT_MAX_UNSIGNED* record);
};

// The three sending commands keep the frame count of their last call
// (0 at construction).
class CmdSendAllCyclicFrames : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteSendAllCyclicFrames();
  virtual uint32_t u32ExecuteFrameStatistics();

 protected:
  std::atomic<uint32_t> m_u32Frames{0};
};

class CmdSendAllAcyclicFrames : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteSendAllAcyclicFrames();
  virtual uint32_t u32ExecuteFrameStatistics();

 protected:
  std::atomic<uint32_t> m_u32Frames{0};
};

class CmdEoeSwitchFrames : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteFrameStatistics();
  virtual uint32_t u32ExecuteSwitchFrames();

 protected:
  std::atomic<uint32_t> m_u32Frames{0};
};

class CmdProcessAdmin : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
};

class CmdEoeEndpointProcessAdmin : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
};

class CmdDebug : public Cmd {
 public:
  using Cmd::Cmd;
  uint32_t u32Execute() override;
};

}  // namespace comm::ethercat::master
