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

// Frame statistics state: 0 reset requested, 1 first sample, 2 running.
class FrameStatisitcsHelper {
 public:
  virtual ~FrameStatisitcsHelper() = default;
  static uint32_t u32HandleMinMaxAct(uint32_t state, uint32_t value, rCEM_MIN_ACT_MAX_UNSIGNED* record);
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
  static uint32_t u32HandleMinMaxAct(uint32_t state, uint32_t value, rCEM_MIN_ACT_MAX_UNSIGNED* record) {
    return FrameStatisitcsHelper::u32HandleMinMaxAct(state, value, record);
  }
};

// The three sending commands keep the frame count of their last call.
class CmdFrameCounting : public Cmd {
 public:
  CmdFrameCounting(ManagerData* managerData, InstanceData* instanceData, uint32_t kind)
      : Cmd(managerData, instanceData), m_u32Kind(kind) {}
  virtual uint32_t u32ExecuteFrameStatistics();
  uint32_t u32Frames() const { return m_u32Frames.load(std::memory_order_relaxed); }

 protected:
  const uint32_t m_u32Kind;  // 0 cyclic, 1 acyclic, 2 EoE
  std::atomic<uint32_t> m_u32Frames{0};
};

class CmdSendAllCyclicFrames : public CmdFrameCounting {
 public:
  CmdSendAllCyclicFrames(ManagerData* m, InstanceData* i) : CmdFrameCounting(m, i, 0) {}
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteSendAllCyclicFrames();
};

class CmdSendAllAcyclicFrames : public CmdFrameCounting {
 public:
  CmdSendAllAcyclicFrames(ManagerData* m, InstanceData* i) : CmdFrameCounting(m, i, 1) {}
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteSendAllAcyclicFrames();
};

class CmdEoeSwitchFrames : public CmdFrameCounting {
 public:
  CmdEoeSwitchFrames(ManagerData* m, InstanceData* i) : CmdFrameCounting(m, i, 2) {}
  uint32_t u32Execute() override;
  virtual uint32_t u32ExecuteSwitchFrames();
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
