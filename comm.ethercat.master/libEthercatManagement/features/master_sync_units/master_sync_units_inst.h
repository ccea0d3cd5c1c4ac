#pragma once
// The instance's master sync units: those of ethercat.ini joined with those
// the stack knows from the network information file.

#include <cstdint>

#include "ethercat_master/i_ethercat_master.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

class MasterSyncUnitsInst : public FeatureInstBase {
 public:
  MasterSyncUnitsInst(ManagerData** managerData, InstanceData** instanceData)
      : FeatureInstBase(managerData, instanceData) {}
  ~MasterSyncUnitsInst() override { m_u32Status = CEM_STATUS_DESTROYED; }
  virtual uint32_t u32GetNumMsu(uint32_t* count);
  virtual uint32_t u32GetIdList(uint16_t* ids, uint32_t capacity, uint32_t* count);
  virtual uint32_t u32GetConfigInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info);
  virtual uint32_t u32GetOnlineInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_ONLINE_INFO* info);
  virtual uint32_t u32MsuIdIsPartofInstancesIni(uint16_t id, bool* found);
};

}  // namespace comm::ethercat::master
