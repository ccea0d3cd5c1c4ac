#pragma once
// Turns an instance's ethercat.ini into the stack's parameter records.

#include <cstdint>

#include "features/feature_base.h"
#include "masterstack/ecm_api.h"

namespace comm::ethercat::master {

class MasterConfigInst : public FeatureInstBase {
 public:
  MasterConfigInst(ManagerData** managerData, InstanceData** instanceData);
  ~MasterConfigInst() override;

  virtual uint32_t u32LoadIniFile(const char* path);
  virtual uint32_t u32GetMasterInitParams(rECM_MASTER_INIT_PARAMS_TYPE02* params);
  virtual uint32_t u32GetMasterDcConfigParams(uECM_DC_CONFIG_PARAMS* params);
  virtual uint32_t u32GetMasterDcmConfigParams(uECM_DCM_CONFIG_PARAMS* params);
  virtual uint32_t u32GetMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params);
  virtual uint32_t u32GetTargetState(eCEM_SystemComponentState state, eECM_State* out);
  virtual uint32_t u32ComputeSettings(const MasterIniSettings* ini, MasterActSettings* act);
  virtual uint32_t u32LoadIniFileAndGetSettings(const char* path, MasterIniSettings* out);
  virtual uint32_t u32ComputeTargetStates(const MasterIniSettings* ini, MasterActSettings* act);
  virtual uint32_t u32ComputeSyncMode(const MasterIniSettings* ini, MasterActSettings* act);
  virtual uint32_t u32ComputeDC(const MasterIniSettings* ini, MasterActSettings* act);
};


}  // namespace comm::ethercat::master

#include "features/master_config/task_config/task_config_inst.h"
