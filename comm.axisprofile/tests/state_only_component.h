#pragma once
// Test support: a component that only gives its state machine, for the
// parts that read the component's phase through it.

#include <memory>
#include <string>

#include "comm/axisprofile/component_interfaces.h"
#include "comm/axisprofile/state_machine.h"

namespace axprof_test {

class StateOnlyComponent : public comm::axisprofile::IAxisProfileComponent {
 public:
  explicit StateOnlyComponent(comm::axisprofile::IStateMachine* stateMachine) : m_stateMachine(stateMachine) {}
  comm::axisprofile::AxisProfileResult createAxisProfile(comm::axisprofile::AxisProfileType,
                                                         const std::string&) override {
    return comm::axisprofile::APR_NOT_ALLOWED;
  }
  comm::axisprofile::AxisProfileResult deleteAxisProfile(const std::string&) override {
    return comm::axisprofile::APR_NOT_ALLOWED;
  }
  comm::axisprofile::AxisProfileResult connectAxisProfile(
      const std::string&, std::shared_ptr<const comm::axisprofile::IAxisProfileC>&) override {
    return comm::axisprofile::APR_NOT_ALLOWED;
  }
  bool profileExists(const std::string&) override { return false; }
  uint32_t getConfiguredProfileNumber() override { return 0; }
  comm::axisprofile::IAxisProfileManagerInternal* getAxisProfileManager() override { return nullptr; }
  comm::axisprofile::IStateMachine* getStateMachine() override { return m_stateMachine; }
  comm::axisprofile::IBackupRestoreMgr* getBackupRestoreManager() override { return nullptr; }
  comm::axisprofile::IBootMgr* getBootManager() override { return nullptr; }
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return nullptr; }
  PersistenceHelperItf const* getPersistenceHelper() override { return nullptr; }
  common::scheduler::IScheduler2* getScheduler() override { return nullptr; }
  int init() override { return 0; }
  int start() override { return 0; }
  int stop() override { return 0; }
  int deinit() override { return 0; }
  void setBundlePath(const std::string&) override {}
  void clrBundlePath() override {}
  std::string getBundlePath() override { return m_noText; }
  void setBundleName(const std::string&) override {}
  void clrBundleName() override {}
  std::string getBundleName() override { return m_noText; }
  std::shared_ptr<comm::axisprofile::AxisprofileCallableFactory> getCallableFactory() override { return nullptr; }
  std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() override { return nullptr; }
  void setCycleTime(double) override {}
  double getCycleTime() override { return 0.002; }
  comm::axisprofile::AxisProfileResult wakeupBkThread() override { return comm::axisprofile::APR_OK; }
  comm::axisprofile::AxisProfileResult setBkThreadCycleTime(double) override { return comm::axisprofile::APR_OK; }
  double getMaxBootingTimeout() override { return 0.0; }

 private:
  comm::axisprofile::IStateMachine* m_stateMachine;
  const std::string m_noText;
};

}  // namespace axprof_test
