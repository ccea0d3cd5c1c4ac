#pragma once
// Bases of the manager-level and instance-level features: each reaches the
// manager data and its instance's data through the owner's pointer slots.

#include <cstdint>

#include "cem_results.h"
#include "features/data_holders/instance_data.h"
#include "features/data_holders/manager_data.h"

namespace comm::ethercat::master {

class FeatureManBase {
 public:
  explicit FeatureManBase(ManagerData** managerData) : m_ppoManagerData(managerData) {}
  virtual ~FeatureManBase() = default;
  FeatureManBase(const FeatureManBase&) = delete;
  FeatureManBase& operator=(const FeatureManBase&) = delete;

 protected:
  ManagerData* md() const { return m_ppoManagerData != nullptr ? *m_ppoManagerData : nullptr; }
  uint32_t m_u32Status = CEM_STATUS_ALIVE;
  ManagerData** m_ppoManagerData;
};

class FeatureInstBase : public FeatureManBase {
 public:
  FeatureInstBase(ManagerData** managerData, InstanceData** instanceData)
      : FeatureManBase(managerData), m_ppoInstanceData(instanceData) {
    if (m_ppoInstanceData != nullptr && *m_ppoInstanceData != nullptr)
      (*m_ppoInstanceData)->u32GetTraceIndex(&m_u32TraceIndex);
  }
  ~FeatureInstBase() override {
    m_u32InstStatus = CEM_STATUS_DESTROYED;
    m_ppoInstanceData = nullptr;
  }

 protected:
  InstanceData* id() const { return m_ppoInstanceData != nullptr ? *m_ppoInstanceData : nullptr; }
  uint32_t m_u32InstStatus = CEM_STATUS_ALIVE;
  InstanceData** m_ppoInstanceData;
  uint32_t m_u32TraceIndex = 0;
};

// Asked to load the debug settings at start-up; reads nothing.
// Created on first use and never destroyed.
class xFeatureManager {
 public:
  static xFeatureManager* poGetInstance();
  virtual uint32_t u32LoadFile(const char*) { return CEM_S_OK; }

 private:
  xFeatureManager() = default;
  static xFeatureManager* m_poInstance;
};

}  // namespace comm::ethercat::master
