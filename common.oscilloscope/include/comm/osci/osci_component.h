#pragma once
// The entry object of libsigscope: it keeps the outside services for every
// other object, owns the application manager, the callable factory it
// registers at the scheduler as "osciruntime", and the system-state
// component through which the instances report whether one records.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "comm/osci/osci_diag.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"

namespace comm::osci {

class AppMgr;
class OsciCallableFactory;

inline constexpr const char* OSCI_CALLABLE_FACTORY_NAME = "osciruntime";

class IOsciComponent {
 public:
  virtual ~IOsciComponent() = default;
  virtual void addDataLayer(comm::datalayer::IDataLayerFactory2* factory) = 0;
  virtual void removeDatalayer(comm::datalayer::IDataLayerFactory2* factory) = 0;
  virtual void datalayerServiceChanged(comm::datalayer::IDataLayerFactory2* factory) = 0;
  virtual void addTrace(common::log::trace::IRegistrationRealTime3* trace) = 0;
  virtual void removeTrace(common::log::trace::IRegistrationRealTime3* trace) = 0;
  virtual void traceServiceChanged(common::log::trace::IRegistrationRealTime3* trace) = 0;
  virtual void addDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) = 0;
  virtual void removeDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) = 0;
  virtual void diagnosisServiceChanged(common::log::diagnosis::IRegistration4* diagnosis) = 0;
  virtual void addScheduler(common::scheduler::IScheduler2* scheduler) = 0;
  virtual void removeScheduler(common::scheduler::IScheduler2* scheduler) = 0;
  virtual void schedulerServiceChanged(common::scheduler::IScheduler2* scheduler) = 0;
  virtual void addPersistenceHelper(const PersistenceHelperItf* helper) = 0;
  virtual void removePersistenceHelper(const PersistenceHelperItf* helper) = 0;
  virtual void persistenceHelperServiceChanged(const PersistenceHelperItf* helper) = 0;
  virtual void addSystemState(common::systemhandler::ISystemState2* systemState) = 0;
  virtual void removeSystemState(common::systemhandler::ISystemState2* systemState) = 0;
  virtual void setConverter(comm::datalayer::IFlatbufferJson* converter) = 0;
  virtual void removeConverter(comm::datalayer::IFlatbufferJson* converter) = 0;
  virtual AppMgr* getAppManager() = 0;
  virtual comm::datalayer::IDataLayerFactory2* getDataLayer() = 0;
  virtual comm::datalayer::IFlatbufferJson* getJsoncvt() = 0;
  virtual const PersistenceHelperItf* getPersistenceHelper() = 0;
  virtual common::scheduler::IScheduler2* getScheduler() = 0;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  virtual void setBundlePath(const char* path) = 0;
  virtual void clrBundlePath() = 0;
  virtual const std::string& getBundlePath() = 0;
  virtual void setBundleName(const char* name) = 0;
  virtual void clrBundleName() = 0;
  virtual const std::string& getBundleName() = 0;
  virtual std::shared_ptr<OsciCallableFactory> getCallableFactory() = 0;
  virtual std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() = 0;
};

namespace test {

// The system-state component the library runs with while no system handler
// is bound: it only keeps the state it is given.
class MockMachineComponent : public common::systemhandler::IComponent {
 public:
  std::string getName() const override { return "mockMachineComponent"; }
  int32_t setState(const common::systemhandler::ComponentState& state) override {
    m_state.store(state.getState());
    return 0;
  }
  common::systemhandler::ComponentState getState() override {
    return common::systemhandler::ComponentState(m_state.load());
  }
  int32_t unregister() override { return 0; }
  void getStatus() {}

 private:
  std::atomic<uint32_t> m_state{common::systemhandler::ComponentState::SETUP};
};

class MockSystemState : public common::systemhandler::ISystemState2 {
 public:
  std::shared_ptr<common::systemhandler::IComponent> registerComponent(const comm::datalayer::Variant&) override {
    return std::make_shared<MockMachineComponent>();
  }
};

}  // namespace test

class OsciCmp : public IOsciComponent {
 public:
  OsciCmp();
  ~OsciCmp() override;
  void addDataLayer(comm::datalayer::IDataLayerFactory2* factory) override;
  void removeDatalayer(comm::datalayer::IDataLayerFactory2* factory) override;
  void datalayerServiceChanged(comm::datalayer::IDataLayerFactory2*) override {}
  void addTrace(common::log::trace::IRegistrationRealTime3* trace) override;
  void removeTrace(common::log::trace::IRegistrationRealTime3* trace) override;
  void traceServiceChanged(common::log::trace::IRegistrationRealTime3*) override {}
  void addDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) override;
  void removeDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) override;
  void diagnosisServiceChanged(common::log::diagnosis::IRegistration4*) override {}
  void addScheduler(common::scheduler::IScheduler2* scheduler) override;
  void removeScheduler(common::scheduler::IScheduler2* scheduler) override;
  void schedulerServiceChanged(common::scheduler::IScheduler2*) override {}
  void addPersistenceHelper(const PersistenceHelperItf* helper) override;
  void removePersistenceHelper(const PersistenceHelperItf* helper) override;
  void persistenceHelperServiceChanged(const PersistenceHelperItf*) override {}
  void addSystemState(common::systemhandler::ISystemState2* systemState) override;
  void removeSystemState(common::systemhandler::ISystemState2* systemState) override;
  void setConverter(comm::datalayer::IFlatbufferJson* converter) override;
  void removeConverter(comm::datalayer::IFlatbufferJson* converter) override;
  AppMgr* getAppManager() override { return m_appMgrView.load(std::memory_order_acquire); }
  comm::datalayer::IDataLayerFactory2* getDataLayer() override { return m_dataLayer.load(); }
  comm::datalayer::IFlatbufferJson* getJsoncvt() override { return m_converter.load(); }
  const PersistenceHelperItf* getPersistenceHelper() override { return m_persistenceHelper.load(); }
  common::scheduler::IScheduler2* getScheduler() override { return m_scheduler.load(); }
  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setBundlePath(const char* path) override { m_bundlePath = path != nullptr ? path : ""; }
  void clrBundlePath() override { m_bundlePath.clear(); }
  const std::string& getBundlePath() override { return m_bundlePath; }
  void setBundleName(const char* name) override { m_bundleName = name != nullptr ? name : ""; }
  void clrBundleName() override { m_bundleName.clear(); }
  const std::string& getBundleName() override { return m_bundleName; }
  std::shared_ptr<OsciCallableFactory> getCallableFactory() override;
  std::shared_ptr<common::systemhandler::IComponent> getSystemStateComponent() override {
    return m_systemState.load();
  }

 private:
  std::string m_bundlePath;
  std::string m_bundleName;
  DebugTrace m_trace;
  Dia m_dia;
  std::atomic<common::scheduler::IScheduler2*> m_scheduler{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory2*> m_dataLayer{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistenceHelper{nullptr};
  std::atomic<comm::datalayer::IFlatbufferJson*> m_converter{nullptr};
  std::mutex m_factoryMutex;
  std::shared_ptr<OsciCallableFactory> m_callableFactory;
  std::atomic<std::shared_ptr<common::systemhandler::IComponent>> m_systemState;
  std::unique_ptr<AppMgr> m_appMgr;
  std::atomic<AppMgr*> m_appMgrView{nullptr};
};

}  // namespace comm::osci
