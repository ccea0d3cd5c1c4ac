// Probe bundle: one component that requires every platform service under
// every name and type its callers ask for. The host reports it started only
// when all of them were found.

#include <memory>

#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/flatc.h"
#include "comm/datalayer/framework/i_framework.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/diagnosis/distributor/i_registration.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

namespace {

class Probe {
 public:
  int init() { return 0; }
  int start() { return 0; }
  int stop() { return 0; }
  int deinit() { return 0; }
  template <class I>
  void any(I*) {}
  template <class I>
  void anyConst(const I*) {}
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  template <class I, class C>
  void need(C& component, const std::string& name, const std::string& range) {
    component.template addServiceDependency<I>(name).setVersionRange(range).setRequired(true).onSet(&Probe::any<I>);
  }
  template <class I, class C>
  void needTable(C& component, const std::string& name, const std::string& range) {
    component.template addTableDependency<I>(name).setVersionRange(range).setRequired(true).onSet(&Probe::anyConst<I>);
  }

  void init() override {
    namespace cs = common::scheduler;
    namespace dl = comm::datalayer;
    namespace diag = common::log::diagnosis;
    auto& c = m_manager.addComponent(std::make_unique<Probe>(), "probe");
    c.setLifecycleCallbacks(&Probe::init, &Probe::start, &Probe::stop, &Probe::deinit);
    const std::string sched = "[1.1.0,2.0.0)";
    need<cs::IScheduler4>(c, "com.velorkelvane.common.scheduler", sched);
    need<cs::IScheduler2>(c, "com.velorkelvane.common.scheduler", sched);
    need<cs::IScheduler>(c, "com.velorkelvane.common.scheduler", sched);
    need<cs::IScheduler3>(c, "", sched);
    need<cs::IScheduler4>(c, "", sched);
    const std::string dlRange = "[2.0.0,3.0.0)";
    need<dl::IDataLayerFactory>(c, "com.velorkelvane.comm.datalayer.factory", dlRange);
    need<dl::IDataLayerFactory2>(c, "com.velorkelvane.comm.datalayer.factory2", dlRange);
    need<dl::IDataLayerFactory4>(c, "com.velorkelvane.comm.datalayer.factory3", dlRange);
    need<dl::IFlatbufferJson>(c, "com.velorkelvane.comm.datalayer.converter", dlRange);
    needTable<PersistenceHelperItf>(c, "com.velorkelvane.comm.datalayer.persistence", dlRange);
    needTable<comm::datalayer::framework::IFramework>(c, "com.velorkelvane.comm.datalayer.framework", dlRange);
    needTable<dl::DatalayerCItf>(c, "com.velorkelvane.comm.datalayer", dlRange);
    needTable<dl::FlatbuffersCItf>(c, "com.velorkelvane.common.flatbuffers", dlRange);
    const std::string logRange = "[1.0.0,2.0.0)";
    need<common::log::trace::IRegistrationRealTime3>(c, "com.velorkelvane.common.log.trace.realtime3", logRange);
    need<diag::IRegistration4>(c, "com.velorkelvane.common.log.diagnosis4", logRange);
    needTable<PendingDiagnosticsItf>(c, "com.velorkelvane.common.log.diagnosis.pending", logRange);
    need<diag::distributor::IRegistration>(c, "com.velorkelvane.common.log.diagnosis.distributor", logRange);
    need<common::systemhandler::ISystemState2>(c, "com.velorkelvane.common.systemhandler.systemstate2", "[3.0.0,4.0.0)");
    need<common::systemhandler::ISystemState2>(c, "", "[3.0.0,4.0.0)");
    need<common::systemhandler::ICpuCores>(c, "", "[1.0.0,2.0.0)");
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
