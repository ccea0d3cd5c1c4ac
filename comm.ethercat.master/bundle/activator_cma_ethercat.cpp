// Where the EtherCAT master bundle enters the host: declares the component,
// its provided C service and its six dependencies.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cmp_ethercat_master.h"
#include "ethercat_master/cem_timings.h"
#include "foe_nodes.h"
#include "instance_nodes.h"
#include "fw/bundle_context.h"
#include "features/trace_mgmt/cem_trace.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"

#ifndef CEM_GIT_COMMIT
#define CEM_GIT_COMMIT "0000000000000000000000000000000000000000"
#endif

namespace comm::ethercat::master {

// Written where the traced method runs, so the record names it.
#define ACTIVATOR_TRACE(method) \
  CEM_BUNDLE_MSG("call of '%s: %s::%s'...\n", bundleNameOf(*this).c_str(), "ActivatorCMAEtherCAT", method)

class ActivatorCMAEtherCAT : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit ActivatorCMAEtherCAT(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}
  ~ActivatorCMAEtherCAT() override = default;

  void init() override {
    ACTIVATOR_TRACE("init");
    applyBounds();
    auto object = std::make_unique<CmpEthercatMaster>();
    const std::string root = bundleRootPathOf(*this);
    const std::string name = bundleNameOf(*this);
    object->setBundlePath(root.c_str());
    object->setBundleName(name.c_str());
    EthercatMasterItf* itf = object->getEthercatMasterCInterface();
    auto& cmp = m_manager.addComponent(std::move(object), "comm.ethercat.master");
    cmp.provideTable<EthercatMasterItf>(itf, "com.velorkelvane.comm.ethercat.master", "2.0.1",
                                        {{"meta.info.key.name", "com.velorkelvane.comm.ethercat.master"},
                                         {"meta.info.key.version", "2.0.1"},
                                         {"git.branch", "release/1.7"},
                                         {"git.commit", CEM_GIT_COMMIT},
                                         {"git.version", "1.7.2"}});
    cmp.setLifecycleCallbacks(&CmpEthercatMaster::init, &CmpEthercatMaster::start, &CmpEthercatMaster::stop,
                              &CmpEthercatMaster::deinit);
    using fw::dm::UpdateStrategy;
    cmp.addServiceDependency<comm::datalayer::IDataLayerFactory2>("com.velorkelvane.comm.datalayer.factory")
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&CmpEthercatMaster::cppDlServiceStateChanged)
        .onAdd(&CmpEthercatMaster::cppDlServiceAdded)
        .onRemove(&CmpEthercatMaster::cppDlServiceRemoved);
    cmp.addTableDependency<PersistenceHelperItf>("com.velorkelvane.comm.datalayer.persistence")
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&CmpEthercatMaster::cPersistenceHlpServiceStateChanged)
        .onAdd(&CmpEthercatMaster::cPersistenceHlpServiceAdded)
        .onRemove(&CmpEthercatMaster::cPersistenceHlpServiceRemoved);
    cmp.addServiceDependency<common::log::diagnosis::IRegistration4>("com.velorkelvane.common.log.diagnosis4")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onSet(&CmpEthercatMaster::cppDiagnosisServiceStateChanged)
        .onAdd(&CmpEthercatMaster::cppDiagnosisServiceAdded)
        .onRemove(&CmpEthercatMaster::cppDiagnosisServiceRemoved);
    cmp.addServiceDependency<common::scheduler::IScheduler3>()
        .setVersionRange("[1.1.0,2.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onSet(&CmpEthercatMaster::cppScheduler3ServiceStateChanged)
        .onAdd(&CmpEthercatMaster::cppScheduler3ServiceAdded)
        .onRemove(&CmpEthercatMaster::cppScheduler3ServiceRemoved);
    cmp.addServiceDependency<common::log::trace::IRegistrationRealTime3>("com.velorkelvane.common.log.trace.realtime3")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(UpdateStrategy::locking)
        .onSet(&CmpEthercatMaster::cppRtTraceServiceStateChanged)
        .onAdd(&CmpEthercatMaster::cppRtTraceServiceAdded)
        .onRemove(&CmpEthercatMaster::cppRtTraceServiceRemoved);
    cmp.addServiceDependency<common::systemhandler::ISystemState2>()
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .setStrategy(UpdateStrategy::suspend)
        .onAdd(&CmpEthercatMaster::cppSystemStateServiceAdded)
        .onRemove(&CmpEthercatMaster::cppSystemStateServiceRemoved);
  }

  void deinit() override { ACTIVATOR_TRACE("deinit"); }

 private:
  // The bounds a host's configuration may set; a value that is no positive
  // number leaves the default.
  [[gnu::visibility("hidden")]] void applyBounds() {
    auto& foe = foeLimits();
    setBound("ethercat.foe.max.tasks", [&](uint64_t v) { foe.maxKeptTasks.store(static_cast<uint32_t>(v)); },
             UINT32_MAX);
    setBound("ethercat.foe.max.bytes", [&](uint64_t v) { foe.maxKeptBytes.store(v); }, UINT64_MAX);
    setBound("ethercat.userdata.max.bytes", [](uint64_t v) { userDataMaxTextBytes().store(v); },
             SIZE_MAX);
    setBound("ethercat.aoe.readwrite.max.bytes",
             [](uint64_t v) { cemLimits().aoeReadWriteMaxBytes.store(static_cast<uint32_t>(v)); }, UINT32_MAX);
    setBound("ethercat.voe.read.max.bytes",
             [](uint64_t v) { cemLimits().voeReadMaxBytes.store(static_cast<uint32_t>(v)); }, UINT32_MAX);
    setBound("ethercat.slave.read.max.bytes",
             [](uint64_t v) { cemLimits().slaveReadMaxBytes.store(static_cast<uint32_t>(v)); }, UINT32_MAX);
    setBound("ethercat.coe.info.max.bytes",
             [](uint64_t v) { cemLimits().coeInfoMaxBytes.store(static_cast<uint32_t>(v)); }, UINT32_MAX);
  }
  template <typename Apply>
  void setBound(const char* name, Apply apply, uint64_t most) {
    const char* text = nullptr;
    if (bundleContext_getProperty(bundleContext(), name, &text) != FW_OK || text == nullptr) return;
    uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text || value == 0 || value > most) {
      CEM_BUNDLE_WARN("Framework property '%s' is no positive number: '%s'\n", name, text);
      return;
    }
    apply(value);
  }
};

}  // namespace comm::ethercat::master

fw::dm::DmActivator* fw::dm::DmActivator::create(fw::dm::DependencyManager& manager) {
  CEM_BUNDLE_MSG("call of 'DmActivator:: %s'...\n", "create");
  return new comm::ethercat::master::ActivatorCMAEtherCAT(manager);
}
