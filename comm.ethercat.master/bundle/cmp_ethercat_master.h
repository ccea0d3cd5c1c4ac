#pragma once
// The component of the EtherCAT master bundle: forwards every lifecycle and
// service callback to the bundle's C-style entry points.

#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "fw/bundle_context.h"

namespace comm::ethercat::master {

class EthercatMasterSystem;

// The provided C service table: 101 pointer slots, the first the handle.
struct EthercatMasterItf {
  void* handle;
  void* slots[100];
};
static_assert(sizeof(EthercatMasterItf) == 101 * sizeof(void*));

EthercatMasterItf getEthercatMasterCItf(EthercatMasterSystem* system);

class EthercatMasterSystem {
 public:
  EthercatMasterSystem() : m_itf(getEthercatMasterCItf(this)) {}
  EthercatMasterItf* ethercatMasterInterface() { return &m_itf; }

 private:
  EthercatMasterItf m_itf;  // first member: the object begins with its table
};

class CmpEthercatMaster {
 public:
  CmpEthercatMaster() = default;
  virtual ~CmpEthercatMaster() = default;

  int init();
  int start();
  int stop();
  int deinit();

  void cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory2* service);
  void cppDlServiceAdded(comm::datalayer::IDataLayerFactory2* service);
  void cppDlServiceRemoved(comm::datalayer::IDataLayerFactory2* service);
  void cPersistenceHlpServiceStateChanged(const PersistenceHelperItf* service);
  void cPersistenceHlpServiceAdded(const PersistenceHelperItf* service);
  void cPersistenceHlpServiceRemoved(const PersistenceHelperItf* service);
  void cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4* service);
  void cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* service);
  void cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4* service);
  void cppScheduler3ServiceStateChanged(common::scheduler::IScheduler3* service);
  void cppScheduler3ServiceAdded(common::scheduler::IScheduler3* service);
  void cppScheduler3ServiceRemoved(common::scheduler::IScheduler3* service);
  void cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3* service);
  void cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* service);
  void cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* service);
  void cppSystemStateServiceAdded(common::systemhandler::ISystemState2* service);
  void cppSystemStateServiceRemoved(common::systemhandler::ISystemState2* service);

  uint32_t setBundlePath(const char* path);
  uint32_t setBundleName(const char* name);
  uint32_t setDependencyManager(fw_bundle_context* context);
  EthercatMasterItf* getEthercatMasterCInterface() { return m_system.ethercatMasterInterface(); }

 private:
  EthercatMasterSystem m_system;
};

}  // namespace comm::ethercat::master
