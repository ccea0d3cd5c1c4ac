#include "cmp_ethercat_master.h"

#include "cem_results.h"
#include "entry_points/cem_entry_points.h"
#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

namespace {
int lifecycleAnswer(uint32_t result) { return cemFailed(result) ? CEM_LIFECYCLE_FAILED : CEM_LIFECYCLE_OK; }
#define CMP_TRACE(name) \
  CEM_BUNDLE_MSG("call of '%s: %s::%s'...\n", "comm.ethercat.master", "comm::ethercat::master::CmpEthercatMaster", name)
}  // namespace

EthercatMasterItf getEthercatMasterCItf(EthercatMasterSystem* system) {
  EthercatMasterItf itf{};
  itf.handle = system;
  return itf;
}

int CmpEthercatMaster::init() {
  rtTrace().setTraceName("comm.ethercat.master");
  CMP_TRACE("init");
  return lifecycleAnswer(u32CEM_Init());
}
int CmpEthercatMaster::start() {
  CMP_TRACE("start");
  return lifecycleAnswer(u32CEM_Start());
}
int CmpEthercatMaster::stop() {
  CMP_TRACE("stop");
  return lifecycleAnswer(u32CEM_Stop());
}
int CmpEthercatMaster::deinit() {
  CMP_TRACE("deinit");
  return lifecycleAnswer(u32CEM_DeInit());
}

void CmpEthercatMaster::cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory2*) { CMP_TRACE(__func__); }
void CmpEthercatMaster::cppDlServiceAdded(comm::datalayer::IDataLayerFactory2* service) {
  CMP_TRACE(__func__);
  u32CEM_SetDataLayerFactory(service);
}
void CmpEthercatMaster::cppDlServiceRemoved(comm::datalayer::IDataLayerFactory2*) {
  CMP_TRACE(__func__);
  u32CEM_SetDataLayerFactory(nullptr);
}
void CmpEthercatMaster::cPersistenceHlpServiceStateChanged(const PersistenceHelperItf*) { CMP_TRACE(__func__); }
void CmpEthercatMaster::cPersistenceHlpServiceAdded(const PersistenceHelperItf* service) {
  // These two trace their own text, not the call form of the others.
  CEM_BUNDLE_MSG("Add PersistenceHlpService");
  u32CEM_SetPersistenceHelper(service);
}
void CmpEthercatMaster::cPersistenceHlpServiceRemoved(const PersistenceHelperItf*) {
  CEM_BUNDLE_MSG("Remove PersistenceHlpService");
  u32CEM_SetPersistenceHelper(nullptr);
}
void CmpEthercatMaster::cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4*) { CMP_TRACE(__func__); }
void CmpEthercatMaster::cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* service) {
  CMP_TRACE(__func__);
  u32CEM_SetDiagnosisRegistration4(service);
}
void CmpEthercatMaster::cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4*) {
  CMP_TRACE(__func__);
  u32CEM_SetDiagnosisRegistration4(nullptr);
}
void CmpEthercatMaster::cppScheduler3ServiceStateChanged(common::scheduler::IScheduler3*) { CMP_TRACE(__func__); }
void CmpEthercatMaster::cppScheduler3ServiceAdded(common::scheduler::IScheduler3* service) {
  CMP_TRACE(__func__);
  u32CEM_SetScheduler3(service);
}
void CmpEthercatMaster::cppScheduler3ServiceRemoved(common::scheduler::IScheduler3*) {
  CMP_TRACE(__func__);
  u32CEM_SetScheduler3(nullptr);
}
void CmpEthercatMaster::cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3*) {
  CMP_TRACE(__func__);
}
void CmpEthercatMaster::cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* service) {
  CMP_TRACE(__func__);
  if (service == nullptr) return;
  rtTrace().attachTrace(service);
  const int32_t r = traceConnect().attachTrace(service);
  if (r < 0) {
    CEM_BUNDLE_ERR("ATTACH_TRACE failed with '0x%08X', deactivate buffered traces to ensure real time behaviour.",
                   static_cast<uint32_t>(r));
    traceUnitIdxMaster().disableAllBufferedTraceUnitsIndexed();
  }
}
void CmpEthercatMaster::cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* service) {
  CMP_TRACE(__func__);
  if (service == nullptr) return;
  rtTrace().detachTrace(service);
  const int32_t r = traceConnect().detachTrace();
  if (r < 0) CEM_BUNDLE_ERR("DETACH_TRACE failed with '0x%08X'.", static_cast<uint32_t>(r));
}
void CmpEthercatMaster::cppSystemStateServiceAdded(common::systemhandler::ISystemState2* service) {
  CMP_TRACE(__func__);
  u32CEM_SetSystemStateHandler(service);
}
void CmpEthercatMaster::cppSystemStateServiceRemoved(common::systemhandler::ISystemState2*) {
  CMP_TRACE(__func__);
  u32CEM_SetSystemStateHandler(nullptr);
}

uint32_t CmpEthercatMaster::setBundlePath(const char* path) { return u32CEM_SetBundlePath(path); }
uint32_t CmpEthercatMaster::setBundleName(const char* name) { return u32CEM_SetBundleName(name); }
uint32_t CmpEthercatMaster::setDependencyManager(fw_bundle_context* context) { return u32CEM_SetBundleContext(context); }

}  // namespace comm::ethercat::master
