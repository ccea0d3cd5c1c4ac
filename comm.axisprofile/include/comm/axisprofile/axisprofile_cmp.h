/*
 * Ties the parts of the axis profile together in one object that several threads use at once. The
 * service callbacks bring in the framework's services, the lifecycle calls run from init and start
 * to stop and deinit, and the getters hand services and managers to the callables, the boot thread
 * and the provider. Service pointers, the state machine pointer and the cycle time are atomics,
 * shared handles have a small mutex of their own, and profile changes run under the recursive
 * component mutex. The getters give out raw pointers, so their users must be finished before the
 * managers are dropped.
 */
#pragma once
// The one component of the axis profile: owns the background thread, the
// profile manager, the state machine, backup and restore, the callable
// factory, the boot manager and the provider; serves the manager and
// system interfaces the bundle offers to the motion kernel.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "comm/axisprofile/axisprofile_callables.h"
#include "comm/axisprofile/axisprofile_manager.h"
#include "comm/axisprofile/background_thread.h"
#include "comm/axisprofile/backup_restore_mgr.h"
#include "comm/axisprofile/boot_mgr.h"
#include "comm/axisprofile/component_interfaces.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/provider_mgr.h"
#include "comm/axisprofile/state_machine.h"

namespace comm::axisprofile {

// Needs more than 16 bits: squeezed into a uint16_t it would become 4465.
inline constexpr int AXPROF_FRAMEWORK_ERROR = 70001;

// Has several base classes, so a base pointer can differ in address from the object. Convert with
// static_cast or implicitly, not by way of void*.
class AxisProfileCmp : public IAxisProfileComponent, public IAxisProfileServiceCallbacks, public IAxisProfileSystem {
 public:
  AxisProfileCmp();
  ~AxisProfileCmp() override;
  // Not copyable: the callable factory keeps a raw pointer to its component, which would still
  // name the original, and both copies would hold the same raw manager pointers.
  AxisProfileCmp(const AxisProfileCmp&) = delete;
  AxisProfileCmp& operator=(const AxisProfileCmp&) = delete;

  IAxisProfileManager* getAxisProfileManagerInterface() { return this; }

  // IAxisProfileManager
  AxisProfileResult createAxisProfile(AxisProfileType type, const std::string& name) override;
  AxisProfileResult deleteAxisProfile(const std::string& name) override;
  // The table is handed out as const and reference-counted: callers invoke its functions but do
  // not change its slots.
  AxisProfileResult connectAxisProfile(const std::string& name, std::shared_ptr<const IAxisProfileC>& out) override;
  bool profileExists(const std::string& name) override;
  uint32_t getConfiguredProfileNumber() override;

  // IAxisProfileComponent
  IAxisProfileManagerInternal* getAxisProfileManager() override { return m_manager; }
  // Each call is a fresh atomic load and can give null. Keep the result in a local instead of
  // calling twice, once to test and once to use. The atomic covers the pointer, not the lifetime
  // of the object behind it.
  IStateMachine* getStateMachine() override { return m_stateMachine.load(); }
  IBackupRestoreMgr* getBackupRestoreManager() override { return m_backup; }
  IBootMgr* getBootManager() override { return m_bootMgr; }
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return m_dataLayer; }
  PersistenceHelperItf const* getPersistenceHelper() override { return m_persistence; }
  common::scheduler::IScheduler2* getScheduler() override { return m_scheduler; }
  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setBundlePath(const std::string& path) override { m_bundlePath = path; }
  // Turns null into an empty path, since assigning a null const char* to a std::string is
  // undefined. It is no override, so it is found only through AxisProfileCmp, where string
  // literals pick it over the std::string version.
  void setBundlePath(const char* path) { m_bundlePath = path != nullptr ? path : ""; }
  void clrBundlePath() override { m_bundlePath.clear(); }
  std::string getBundlePath() override { return m_bundlePath; }
  void setBundleName(const std::string& name) override { m_bundleName = name; }
  void setBundleName(const char* name) { m_bundleName = name != nullptr ? name : ""; }
  void clrBundleName() override { m_bundleName.clear(); }
  std::string getBundleName() override { return m_bundleName; }
  std::shared_ptr<AxisprofileCallableFactory> getCallableFactory() override;
  std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() override;
  void setCycleTime(double seconds) override { m_cycleTime.store(seconds); }
  double getCycleTime() override { return m_cycleTime.load(); }
  AxisProfileResult wakeupBkThread() override;
  AxisProfileResult setBkThreadCycleTime(double seconds) override;
  double getMaxBootingTimeout() override;

  // IAxisProfileServiceCallbacks
  void addDataLayer(comm::datalayer::IDataLayerFactory* service) override;
  void removeDatalayer(comm::datalayer::IDataLayerFactory* service) override;
  // The empty change handlers leave the stored pointer as it is; only the add and remove callbacks
  // deal with it.
  void datalayerServiceChanged(comm::datalayer::IDataLayerFactory*) override {}
  void addTrace(common::log::trace::IRegistrationRealTime3* service) override;
  void removeTrace(common::log::trace::IRegistrationRealTime3* service) override;
  void traceServiceChanged(common::log::trace::IRegistrationRealTime3*) override {}
  void addDiagnosis(common::log::diagnosis::IRegistration4* service) override;
  void removeDiagnosis(common::log::diagnosis::IRegistration4* service) override;
  void diagnosisServiceChanged(common::log::diagnosis::IRegistration4*) override {}
  void addScheduler(common::scheduler::IScheduler2* service) override;
  void removeScheduler(common::scheduler::IScheduler2* service) override;
  void schedulerServiceChanged(common::scheduler::IScheduler2*) override {}
  void addPersistenceHelper(PersistenceHelperItf const* service) override;
  void removePersistenceHelper(PersistenceHelperItf const* service) override;
  void persistenceHelperServiceChanged(PersistenceHelperItf const*) override {}
  void addSystemState(common::systemhandler::ISystemState2* service) override;
  void removeSystemState(common::systemhandler::ISystemState2* service) override;

  // IAxisProfileSystem
  const char* getAxisProfileState() override;
  AxisProfileResult requestAxisProfileState(const char* name) override;
  AxisProfileResult getAxisProfileStateNames(std::vector<std::string>& names) override;

 private:
  // Reaches the private members by name, so renaming one can break the tests.
  friend struct AxisProfileCmpTestAccess;

  // Hidden visibility keeps the symbol from being exported, so only code linked into the same
  // library can call it.
  [[gnu::visibility("hidden")]] void dropManagers();
  // A profile creation or deletion of the backup manager: only in
  // "Configuration" (or the initial booting that loads the stored files),
  // under the component mutex.
  [[gnu::visibility("hidden")]] AxisProfileResult guardedProfileChange(const std::function<AxisProfileResult()>& change);
  [[gnu::visibility("hidden")]] bool inState(const StateIDType& state);

  std::string m_bundlePath;
  std::string m_bundleName;
  DebugTrace m_trace;
  Dia m_dia;
  // Null stands for no service. Services can come and go while other threads read, hence the
  // atomics.
  std::atomic<common::scheduler::IScheduler2*> m_scheduler{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dataLayer{nullptr};
  std::atomic<PersistenceHelperItf const*> m_persistence{nullptr};
  std::shared_ptr<AxisprofileCallableFactory> m_callableFactory;
  std::shared_ptr<common::systemhandler::IComponent> m_systemStateComponent;
  std::atomic<StateMachine*> m_stateMachine{nullptr};
  AxisProfileManager* m_manager = nullptr;
  BootMgr* m_bootMgr = nullptr;
  BackupRestoreMgr* m_backup = nullptr;
  // Held by value. Members are destroyed in reverse order, so m_mutex goes first: the provider
  // must have stopped dispatching before the destructor's body ends.
  provider::ProviderMgr m_providerMgr;
  // Recursive: node requests run under it (the provider's dispatch lock)
  // and reach the manager operations that take it again.
  RecursiveInheritMutex m_mutex;
  // In seconds: 0.002 is 2 ms, or 500 cycles per second, until setCycleTime stores another value.
  std::atomic<double> m_cycleTime{0.002};
  // A raw pointer: destroying this member neither stops nor frees the thread object, so that has
  // to happen explicitly.
  BackgroundThread* m_bkThread = nullptr;
  // The shared handles are read by the boot thread and the callables while
  // the framework's thread may replace them.
  mutable std::mutex m_handleMutex;
};

}  // namespace comm::axisprofile
