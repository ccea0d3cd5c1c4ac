// The launcher's service callbacks: every outside service the PLC system
// needs is handed on to the PLC system's components as it comes and goes.

#include "launcher.h"

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/diagnosis.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sys_od_except.h"
#include "plc/system/sys_od_identity_mgr.h"
#include "plc/system/sys_od_retain_mgr.h"
#include "plc/system/sys_oda_utilities.h"

namespace plc::system {

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
}  // namespace

// Set callbacks: a trace each; the system-state and CPU-core ones are silent.
void Launcher::cppSchedulerSrvStateChanged(common::scheduler::IScheduler4*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3*) {
  PLC_TRACE_MESSAGE("%s", "");
}
void Launcher::cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cPendingDiagnosticsStateChanged(const PendingDiagnosticsItf*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cppIdmClientSrvStateChanged(comm::idm::client::ICommIdmClient2Cm*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cppIdmClientNetworkSharesSrvStateChanged(comm::idm::client::INetworkShares*) {
  PLC_TRACE_MESSAGE("%s", "");
}
void Launcher::cPersistenceHlpServiceStateChanged(const PersistenceHelperItf*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cppExceptionSrvStateChanged(app::automationframework::ICommonException*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory3*) { PLC_TRACE_MESSAGE("%s", ""); }
void Launcher::cDatalayerFrameworkServiceStateChanged(const comm::datalayer::framework::IFramework*) {
  PLC_TRACE_MESSAGE("%s", "");
}
void Launcher::cppSystemStateServiceStateChanged(common::systemhandler::ISystemState2*) {}
void Launcher::cpuCoreInterfaceChanged(common::systemhandler::ICpuCores*) {}

void Launcher::cppSchedulerSrvAdded(common::scheduler::IScheduler4* scheduler) {
  PLC_TRACE_MESSAGE("%s", "");
  m_scheduler = scheduler;
  CmpCxSchedStateMgr::getInstance()->setSchedulerService(scheduler);
}
void Launcher::cppSchedulerSrvRemoved(common::scheduler::IScheduler4*) {
  PLC_TRACE_MESSAGE("%s", "");
  m_scheduler = nullptr;
  CmpCxSchedStateMgr::getInstance()->setSchedulerService(nullptr);
}
void Launcher::cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* registration) {
  PLC_TRACE_MESSAGE("%s", "");
  g_rtTrace.attachTrace(registration);
}
void Launcher::cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* registration) {
  PLC_TRACE_MESSAGE("%s", "");
  g_rtTrace.detachTrace(registration);
}
void Launcher::cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* registration) {
  PLC_TRACE_MESSAGE("%s", "");
  g_diagnosis.setBundleRootPath(m_bundlePath);
  g_diagnosis.attachDiagnosis(registration);
}
void Launcher::cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4* registration) {
  PLC_TRACE_MESSAGE("%s", "");
  g_diagnosis.detachDiagnosis(registration);
}
void Launcher::cPendingDiagnosticsAdded(const PendingDiagnosticsItf* table) {
  PLC_TRACE_MESSAGE("%s", "");
  m_pendingDiagnostics = table;
  g_diagnosis.setPendingDiagnostics(table);
}
void Launcher::cPendingDiagnosticsRemoved(const PendingDiagnosticsItf*) {
  PLC_TRACE_MESSAGE("%s", "");
  m_pendingDiagnostics = nullptr;
  g_diagnosis.setPendingDiagnostics(nullptr);
}
void Launcher::cppIdmClientSrvAdded(comm::idm::client::ICommIdmClient2Cm* client) {
  PLC_TRACE_MESSAGE("%s", "");
  m_idmClient = client;
  SysOdIdentityMgr::getInstance()->setIdmClient(client);
  SysOdIdentityMgr::getInstance()->notifyIdmDataBaseChanged();
}
void Launcher::cppIdmClientSrvRemoved(comm::idm::client::ICommIdmClient2Cm*) {
  PLC_TRACE_MESSAGE("%s", "");
  m_idmClient = nullptr;
  SysOdIdentityMgr::getInstance()->setIdmClient(nullptr);
  SysOdIdentityMgr::getInstance()->notifyIdmDataBaseChanged();
}
void Launcher::cppIdmClientNetworkSharesSrvAdded(comm::idm::client::INetworkShares* shares) {
  PLC_TRACE_MESSAGE("%s", "");
  SysOdaUtilities::getInstance()->setNetworkShares(shares);
}
void Launcher::cppIdmClientNetworkSharesSrvRemoved(comm::idm::client::INetworkShares*) {
  PLC_TRACE_MESSAGE("%s", "");
  SysOdaUtilities::getInstance()->setNetworkShares(nullptr);
}
void Launcher::cPersistenceHlpServiceAdded(const PersistenceHelperItf* table) {
  PLC_TRACE_MESSAGE("%s", "");
  m_persistence = table;
}
void Launcher::cPersistenceHlpServiceRemoved(const PersistenceHelperItf*) {
  PLC_TRACE_MESSAGE("%s", "");
  m_persistence = nullptr;
}
void Launcher::cppExceptionSrvAdded(app::automationframework::ICommonException* exception) {
  PLC_TRACE_MESSAGE("%s", "");
  SysOdExcept::getInstance()->addExceptionInterface(exception);
}
void Launcher::cppExceptionSrvRemoved(app::automationframework::ICommonException* exception) {
  PLC_TRACE_MESSAGE("%s", "");
  SysOdExcept::getInstance()->remExceptionInterface(exception);
}
void Launcher::cppDlServiceAdded(comm::datalayer::IDataLayerFactory3* factory) {
  PLC_TRACE_MESSAGE("%s", "");
  m_factory = factory;
  m_provider.reset(factory ? factory->createProvider(PROVIDER_CONNECTION) : nullptr);
  if (!m_provider) {
    PLC_TRACE_ERROR("Create provider failed");
    return;
  }
  PlcRetainMemoryManager::getInstance()->setDataLayerFactory(factory);
  DatalayerClient::getInstance()->setDataLayerFactory(factory);
}
void Launcher::cppDlServiceRemoved(comm::datalayer::IDataLayerFactory3*) {
  PLC_TRACE_MESSAGE("%s", "");
  m_provider.reset();
  m_factory = nullptr;
  PlcRetainMemoryManager::getInstance()->setDataLayerFactory(nullptr);
  DatalayerClient::getInstance()->setDataLayerFactory(nullptr);
}
void Launcher::cDatalayerFrameworkServiceAdded(const comm::datalayer::framework::IFramework* framework) {
  PLC_TRACE_MESSAGE("%s", "");
  m_plcSystem->setServiceDatalayerFramework(framework);
}
void Launcher::cDatalayerFrameworkServiceRemoved(const comm::datalayer::framework::IFramework* framework) {
  PLC_TRACE_MESSAGE("%s", "");
  m_plcSystem->resetServiceDatalayerFramework(framework);
}
void Launcher::cppSystemStateServiceAdded(common::systemhandler::ISystemState2* state) {
  m_systemState = state;
  CmpCxSchedStateMgr::getInstance()->setSystemStateService(state);
}
void Launcher::cppSystemStateServiceRemoved(common::systemhandler::ISystemState2*) {
  m_systemState = nullptr;
  CmpCxSchedStateMgr::getInstance()->setSystemStateService(nullptr);
}
void Launcher::cpuCoreInterfaceAdded(common::systemhandler::ICpuCores* cores) { m_cpuCores = cores; }
void Launcher::cpuCoreInterfaceRemoved(common::systemhandler::ICpuCores*) { m_cpuCores = nullptr; }

}  // namespace plc::system
