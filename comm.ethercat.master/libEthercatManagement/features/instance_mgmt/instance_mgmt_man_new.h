#pragma once
// Turns instances.ini into instances and the instances back into the file.

#include <cstdint>

#include "features/feature_base.h"

namespace comm::ethercat::master {

class EthercatMaster;

class InstanceMgmtManNew : public FeatureManBase {
 public:
  explicit InstanceMgmtManNew(ManagerData** managerData) : FeatureManBase(managerData) {}
  ~InstanceMgmtManNew() override { m_u32Status = CEM_STATUS_DESTROYED; }
  virtual uint32_t u32LoadFile(const char* path);
  virtual uint32_t u32GenerateFile(const char* path);
  virtual uint32_t u32GetUnusedInterfaceNumber(unsigned* number);
  virtual uint32_t u32GetEthercatMaster(const char* name, EthercatMaster** out, bool ignoreCase);
};

}  // namespace comm::ethercat::master
