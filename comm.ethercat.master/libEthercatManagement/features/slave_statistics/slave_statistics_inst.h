#pragma once
// The slaves' error statistics that the stack collects: periodically
// (automatic mode) or once on request, with an inhibit time between two
// single shots. The settings live in the instance data.

#include <cstdint>

#include "features/feature_base.h"

namespace comm::ethercat::master {

class SlaveStatisticsInst : public FeatureInstBase {
 public:
  SlaveStatisticsInst(ManagerData** managerData, InstanceData** instanceData)
      : FeatureInstBase(managerData, instanceData) {}
  ~SlaveStatisticsInst() override { m_u32Status = CEM_STATUS_DESTROYED; }

  virtual uint32_t u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded);
  virtual uint32_t u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t ms);
  virtual uint32_t u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* ms);
  virtual uint32_t u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs);
  virtual uint32_t u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs);
  virtual uint32_t u32GetSlaveStatisticsAutoIdleTimeMs(uint32_t* ms);
  virtual uint32_t u32SetSlaveStatisticsAutoIdleTimeMs(uint32_t ms);
};

}  // namespace comm::ethercat::master
