// The PLC system bundle: one component "plc.sysint" whose object is the
// Launcher; the outside services are handed on to the PLC system.

#include <memory>
#include <vector>

#include "app/automationframework/i_common_exception.h"
#include "comm/datalayer/framework/i_framework.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/idm/client/network_shares.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "launcher.h"
#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/diagnosis.h"
#include "plc/system/plc_system_c.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sys_od_except.h"
#include "plc/system/sys_od_identity_mgr.h"
#include "plc/system/sys_od_retain_mgr.h"
#include "plc/system/sys_oda_utilities.h"

namespace plc::system {
namespace {

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    PLC_TRACE_MESSAGE("%s", "");
    auto object = std::make_unique<Launcher>();
    object->setBundlePath(bundleRootPathOf(*this).c_str());
    object->setBundleName(bundleNameOf(*this).c_str());
    auto& component = m_manager.addComponent(std::move(object), "plc.sysint");
    Launcher& launcher = component.getInstance();
    component.setLifecycleCallbacks(&Launcher::init, &Launcher::start, &Launcher::stop, &Launcher::deinit);

    m_cTable = {static_cast<IPlcSystemCm*>(&launcher), &::registerCmp, &::unregisterCmp, &::active,
                &::getPlcSystemVersion};
    m_extPouTable = {static_cast<IExtPou*>(&launcher), &registerExtPou, &unregisterExtPou, &unregisterAllExtPou};
    // The framework offers them once the component's start has run the PLC
    // runtime, and withdraws them before its stop shuts the runtime down.
    component.provideInterface<IPlcSystemCm>("com.velorkelvane.plc.sysint", "1.0.0", props("com.velorkelvane.plc.sysint"))
        .provideInterface<IExtPou>("com.velorkelvane.plc.sysint.extpou", "1.0.0",
                                   props("com.velorkelvane.plc.sysint.extpou"))
        .provideTable<PlcSystemCm>(&m_cTable, "com.velorkelvane.plc.sysint.c", "1.0.0",
                                   props("com.velorkelvane.plc.sysint.c"))
        .provideTable<IPlcSystemExtPou>(&m_extPouTable, "com.velorkelvane.plc.sysint.extpou.c", "1.0.0",
                                        props("com.velorkelvane.plc.sysint.extpou.c"));

    using L = Launcher;
    using fw::dm::UpdateStrategy;
    component.addServiceDependency<common::scheduler::IScheduler4>()
        .setVersionRange("[1.1.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppSchedulerSrvStateChanged).onAdd(&L::cppSchedulerSrvAdded).onRemove(&L::cppSchedulerSrvRemoved);
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>("com.velorkelvane.common.log.trace.realtime3")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(false).setStrategy(UpdateStrategy::locking)
        .onSet(&L::cppRtTraceServiceStateChanged).onAdd(&L::cppRtTraceServiceAdded).onRemove(&L::cppRtTraceServiceRemoved);
    component.addServiceDependency<common::log::diagnosis::IRegistration4>("com.velorkelvane.common.log.diagnosis4")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppDiagnosisServiceStateChanged).onAdd(&L::cppDiagnosisServiceAdded).onRemove(&L::cppDiagnosisServiceRemoved);
    component.addTableDependency<PendingDiagnosticsItf>("com.velorkelvane.common.log.diagnosis.pending")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cPendingDiagnosticsStateChanged).onAdd(&L::cPendingDiagnosticsAdded).onRemove(&L::cPendingDiagnosticsRemoved);
    component.addServiceDependency<comm::idm::client::ICommIdmClient2Cm>("com.velorkelvane.comm.idm.client2")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppIdmClientSrvStateChanged).onAdd(&L::cppIdmClientSrvAdded).onRemove(&L::cppIdmClientSrvRemoved);
    component.addServiceDependency<comm::idm::client::INetworkShares>("com.velorkelvane.comm.idm.client.networkshares")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppIdmClientNetworkSharesSrvStateChanged).onAdd(&L::cppIdmClientNetworkSharesSrvAdded).onRemove(&L::cppIdmClientNetworkSharesSrvRemoved);
    component.addTableDependency<PersistenceHelperItf>("com.velorkelvane.comm.datalayer.persistence")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cPersistenceHlpServiceStateChanged).onAdd(&L::cPersistenceHlpServiceAdded).onRemove(&L::cPersistenceHlpServiceRemoved);
    component.addServiceDependency<app::automationframework::ICommonException>("com.velorkelvane.common.exception")
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppExceptionSrvStateChanged).onAdd(&L::cppExceptionSrvAdded).onRemove(&L::cppExceptionSrvRemoved);
    component.addServiceDependency<comm::datalayer::IDataLayerFactory3>("com.velorkelvane.comm.datalayer.factory3")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppDlServiceStateChanged).onAdd(&L::cppDlServiceAdded).onRemove(&L::cppDlServiceRemoved);
    component.addTableDependency<comm::datalayer::framework::IFramework>("com.velorkelvane.comm.datalayer.framework")
        .setVersionRange("[2.0.0,3.0.0)").setRequired(false).setStrategy(UpdateStrategy::locking)
        .onSet(&L::cDatalayerFrameworkServiceStateChanged).onAdd(&L::cDatalayerFrameworkServiceAdded).onRemove(&L::cDatalayerFrameworkServiceRemoved);
    component.addServiceDependency<common::systemhandler::ISystemState2>()
        .setVersionRange("[3.0.0,4.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cppSystemStateServiceStateChanged).onAdd(&L::cppSystemStateServiceAdded).onRemove(&L::cppSystemStateServiceRemoved);
    component.addServiceDependency<common::systemhandler::ICpuCores>()
        .setVersionRange("[1.0.0,2.0.0)").setRequired(true).setStrategy(UpdateStrategy::suspend)
        .onSet(&L::cpuCoreInterfaceChanged).onAdd(&L::cpuCoreInterfaceAdded).onRemove(&L::cpuCoreInterfaceRemoved);
  }

  void deinit() override { PLC_TRACE_MESSAGE("%s", ""); }

 private:
  static fw::dm::Properties props(const char* name) {
    return fw::dm::Properties{{"meta.info.key.name", name}, {"meta.info.key.version", "1.0.0"}};
  }

  PlcSystemCm m_cTable{};
  IPlcSystemExtPou m_extPouTable{};
};

}  // namespace
}  // namespace plc::system

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  return new plc::system::Activator(manager);
}
