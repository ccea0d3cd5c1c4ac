#pragma once
// The boot manager: one thread, "axsprof.boot", that runs the eleven boot
// steps from "Configuration" to "Running" each time it is woken, and the
// initial booting that only loads the stored configuration.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/axisprofile/axisprofile_types.h"
#include "comm/axisprofile/component_interfaces.h"
#include "comm/axisprofile/semaphore.h"
#include "comm/axisprofile/state_machine.h"

namespace comm::datalayer {
class IClient;
class Variant;
}

namespace comm::axisprofile {

class IFieldbusAdapter;

// Saving and loading of the profiles' configuration files.
class IBackupRestoreMgr {
 public:
  virtual ~IBackupRestoreMgr() = default;
  virtual AxisProfileResult load(const std::string& name, const std::string& address, const std::string& path) = 0;
  virtual AxisProfileResult save(const std::string& name, const std::string& address, const std::string& path) = 0;
  // Loads every stored profile from the folder (the active configuration
  // when empty); 2 when no file was found.
  virtual AxisProfileResult loadSystemCfg(const std::string& path) = 0;
  virtual AxisProfileResult saveSystemCfg(const std::string& path) = 0;
  virtual AxisProfileResult loadSystemCfg(const comm::datalayer::Variant& request) = 0;
  virtual AxisProfileResult saveSystemCfg(const comm::datalayer::Variant& request) = 0;
  virtual AxisProfileResult makePersistent(const comm::datalayer::Variant& request, const std::string& name) = 0;
};

class IBootMgr {
 public:
  virtual ~IBootMgr() = default;
  virtual AxisProfileResult init(IAxisProfileComponent* component) = 0;
  virtual AxisProfileResult bootSystem() = 0;
  virtual AxisProfileResult stop() = 0;
  virtual void abortBooting() = 0;
  virtual void getBootingState(unsigned& current, unsigned& total, std::string& text) const = 0;
  virtual double getMaxBootingTimeout() const = 0;
  virtual bool isInitBooting() const = 0;
};

class BootMgr : public IBootMgr {
 public:
  struct BootMethod {
    const char* description;
    std::string name;
    std::function<AxisProfileResult()> function;
  };
  static constexpr uint32_t STEP_FAILED = 0xFFFFFFFFu;
  static constexpr uint32_t STEP_ABORTED = 0xFFFFFFFEu;

  BootMgr();
  ~BootMgr() override;
  BootMgr(const BootMgr&) = delete;
  BootMgr& operator=(const BootMgr&) = delete;

  AxisProfileResult init(IAxisProfileComponent* component) override;
  AxisProfileResult bootSystem() override;
  AxisProfileResult stop() override;
  void abortBooting() override;
  void getBootingState(unsigned& current, unsigned& total, std::string& text) const override;
  double getMaxBootingTimeout() const override;
  bool isInitBooting() const override { return m_initBooting.load(); }
  void wakeup() { m_wakeup.post(); }

  AxisProfileResult loadSystemCfg();
  AxisProfileResult checkFieldbusAndDeviceStatus();
  AxisProfileResult checkFieldbusStatus(const std::string& master, IFieldbusAdapter* adapter);
  AxisProfileResult checkDeviceStatus(const std::string& profile);
  AxisProfileResult isSchedulerCallableInRunState();
  AxisProfileResult resetAllProfiles();

 private:
  // The tests shorten the waits of the fieldbus check and the callable poll.
  friend struct BootMgrTestAccess;
  void internalBootup();
  void enterBootingCB(StateIDType previous, StateIDType next);
  bool exitBootingCB(StateIDType previous, StateIDType next);
  void enterConfigCB(StateIDType previous, StateIDType next);
  void enterRunningCB(StateIDType previous, StateIDType next);
  [[gnu::visibility("hidden")]] void reportComponentState(uint32_t state);
  [[gnu::visibility("hidden")]] IAxisProfileManagerInternal* manager() const;

  IAxisProfileComponent* m_component = nullptr;
  IBackupRestoreMgr* m_backup = nullptr;
  IStateMachine* m_stateMachine = nullptr;
  comm::datalayer::IClient* m_client = nullptr;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_abort{false};
  std::atomic<bool> m_initBooting{true};
  Semaphore m_wakeup;
  std::atomic<bool> m_stateChangeRequested{false};
  std::atomic<uint32_t> m_step{0};
  std::vector<BootMethod> m_bootList;
  uint32_t m_callablePolls = 1000;
  uint32_t m_fieldbusPasses = 100;
  // The wait of a fieldbus pass (1 s) and of a callable poll (2 ms).
  uint32_t m_passWaitMs = 1000;
  uint32_t m_pollWaitMs = 2;
  std::thread m_thread;
};

}  // namespace comm::axisprofile
