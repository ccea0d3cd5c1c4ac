#pragma once
// The task default configuration of an instance: the built-in default by
// instance name, and a configuration that differs from it kept as a JSON
// file through the persistence service.

#include <cstdint>

#include "features/feature_base.h"

namespace comm::ethercat::master {

class TaskConfigInst : public FeatureInstBase {
 public:
  TaskConfigInst(ManagerData** managerData, InstanceData** instanceData) : FeatureInstBase(managerData, instanceData) {}
  ~TaskConfigInst() override { m_u32Status = CEM_STATUS_DESTROYED; }
  virtual uint32_t u32ParseTaskConfigJson(const char* schema, const char* file);
  virtual uint32_t u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* config);
  virtual uint32_t u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* config, const char* schema,
                                           const char* file);
  virtual bool boIsTaskConfigModified();
  virtual uint32_t u32GenerateTaskConfigJson(const char* schema, const char* file);
  static uint32_t u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config);
};

}  // namespace comm::ethercat::master
