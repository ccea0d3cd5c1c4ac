/*
 * Connects the host's services with the singletons of the component library and runs the node tree
 * on top of them. The add callbacks store service pointers, register the runtime components and
 * create the provider; two flags keep whether the registration and the provider are there.
 * Starting requires both flags to be clear, then publishes the provider and builds the tree, so
 * the required services must have been added before. Stopping undoes this while the services are
 * still present, and the remove callbacks then clear the stored pointers.
 */
#include "launcher.h"

#include "comm/datalayer/genericfb/fb_trace.h"
#include "concentrator.h"
#include "plc/cmp/datalayer/cmp_datalayer.h"
#include "plc/cmp/datalayer/plc_symbol_handler.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc/persistence/plc_persistence.h"
#include "client_counters.h"
#include "plc/cmp/datalayer/plc_iodrv_nodes.h"

namespace plc::cmp::datalayer {

namespace {
constexpr const char* PROVIDER_CONNECTION = "inproc:///tmp/datalayer/backend";
constexpr const char* NODES_COMPONENT = "plc_nodes";
constexpr const char* NODES_LIBRARY = "libplc_nodes.so";
constexpr const char* IODRV_COMPONENT = "plc_iodrv_nodes";
constexpr const char* IODRV_LIBRARY = "libplc_iodrv_nodes.so";
}  // namespace

#define LAUNCHER_CALL() PLC_NODES_TRACE_MESSAGE("%s", "")

// The concentrator works with a raw pointer to the provider, so it goes first, and the provider is
// stopped only when nothing here uses it any more.
Launcher::~Launcher() {
  m_concentrator.reset();
  if (m_provider) m_provider->stop();
}

int Launcher::init() {
  LAUNCHER_CALL();
  return 0;
}

int Launcher::deinit() {
  LAUNCHER_CALL();
  return 0;
}

// Runs after the add callbacks of the required services. Returns 0, or LAUNCHER_FAILED if a
// registration failed, the provider is missing or the root nodes cannot be created.
int Launcher::start() {
  LAUNCHER_CALL();
  for (const std::string& warning : m_ignoredSettings) PLC_NODES_TRACE_WARNING("%s", warning.c_str());
  CmpDataLayer& cmp = CmpDataLayer::instance();
  if (m_provider) {
    // The provider is started before its pointer is published, so whoever finds it in a singleton
    // finds it already started.
    m_provider->start();
    cmp.m_provider.store(m_provider.get());
    PlcSymbolHandler::instance()->m_provider.store(m_provider.get());
  }
  // Both flags begin at 1 and are cleared only by a successful add callback. If registering a
  // component returned 4, for example, the first flag is still 1 and the start ends with 71000.
  if (m_componentsNotRegistered != 0 || m_providerMissing != 0) return LAUNCHER_FAILED;
  m_concentrator = std::make_shared<Concentrator>(m_factory, m_provider.get());
  if (m_concentrator->createRootNodes() != comm::datalayer::DL_OK) return LAUNCHER_FAILED;
  return 0;
}

// The order matters: the applications are unloaded while the provider is still published, then the
// tree goes, then the pointers are cleared, and only then is the provider stopped. The provider
// object itself stays, so a later start can use it again if the factory never left.
int Launcher::stop() {
  LAUNCHER_CALL();
  CmpDataLayer& cmp = CmpDataLayer::instance();
  (void)cmp.unloadApplications();
  m_concentrator.reset();
  if (m_provider) {
    cmp.m_provider.store(nullptr);
    PlcSymbolHandler::instance()->m_provider.store(nullptr);
    m_provider->stop();
  }
  // The applications are gone: the driver's memories and scan go too.
  (void)IoDrvDataLayer::instance()->resetIoConfig();
  return 0;
}

// ---- The PLC system.

void Launcher::cppPlcServiceStateChanged(plc::system::IPlcSystemCm*) { LAUNCHER_CALL(); }
// The C++ service is never called here; it only has to be present for the component to run.
// Registration goes through the C table below.
void Launcher::cppPlcServiceAdded(plc::system::IPlcSystemCm*) { LAUNCHER_CALL(); }
void Launcher::cppPlcServiceRemoved(plc::system::IPlcSystemCm*) { LAUNCHER_CALL(); }
void Launcher::cPlcServiceStateChanged(const PlcSystemCm*) { LAUNCHER_CALL(); }

void Launcher::cPlcServiceAdded(const PlcSystemCm* table) {
  LAUNCHER_CALL();
  // Without a table or a root path nothing is registered and the flag stays set, so a following
  // start is refused.
  if (table == nullptr || m_bundleRootPath.empty()) return;
  // Begins as a failure, so a first call that returns 0 but leaves the status untouched does not
  // count as registered.
  int32_t status = 1;
  // Two things can fail separately: the call itself, reported by its return value, and the loading
  // of the component, reported by the status. Only 0 in both is a success.
  auto registerOne = [&](const char* component, const char* library) {
    const int32_t r = table->registerCmp(table->handle, component, m_bundleRootPath, library,
                                         plc::system::REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED, &status);
    if (r != 0) {
      PLC_NODES_TRACE_ERROR("Error '%u' while init component interface of '%s' (add component)",
                            static_cast<unsigned>(r), component);
    } else if (status != 0) {
      PLC_NODES_TRACE_ERROR("Error '%u' while loading and initialize component interface of '%s'",
                            static_cast<unsigned>(status), component);
    }
    return r == 0 && status == 0;
  };
  // The last registration decides; the status is not reset in between.
  (void)registerOne(NODES_COMPONENT, NODES_LIBRARY);
  const bool registered = registerOne(IODRV_COMPONENT, IODRV_LIBRARY);
  plc::system::Version version;
  (void)table->getPlcSystemVersion(table->handle, version);
  CmpDataLayer::instance().setPlcSystemVersion(version);
  CmpDataLayer::instance().setBundleRootPath(m_bundleRootPath);
  // Only success changes the flag; a failure leaves the 1 from the beginning or from the last
  // removal.
  if (registered) m_componentsNotRegistered = 0;
}

void Launcher::cPlcServiceRemoved(const PlcSystemCm* table) {
  LAUNCHER_CALL();
  // The flag and the root path are reset before the null check, so the next start is refused until
  // a new registration, even if no table was passed.
  m_componentsNotRegistered = 1;
  CmpDataLayer::instance().setBundleRootPath("");
  if (table == nullptr) return;
  int32_t status = 1;
  auto unregisterOne = [&](const char* component) {
    const int32_t r = table->unregisterCmp(table->handle, component, &status);
    if (r != 0) {
      PLC_NODES_TRACE_ERROR("Error '%u' on C-interface of unregisterCmp(), component: '%s'", static_cast<unsigned>(r),
                            component);
    } else if (status != 0) {
      PLC_NODES_TRACE_ERROR("Error '%u' on unregister component '%s'", static_cast<unsigned>(status), component);
    }
  };
  // In reverse order of the registration: the I/O driver first, then the nodes component.
  unregisterOne(IODRV_COMPONENT);
  unregisterOne(NODES_COMPONENT);
}

// ---- The data layer.

void Launcher::distributeFactory(comm::datalayer::IDataLayerFactory4* factory) {
  // Stored before initClientManager(), which takes no argument, so the factory is already in place
  // when it runs.
  CmpDataLayer::instance().m_dataLayerFactory.store(factory);
  initClientManager();
  IoDrvDataLayer::instance()->setDataLayerFactory(factory);
  PlcSymbolHandler::instance()->setDataLayerFactory(factory);
  plc::persistence::PlcPersistence::getInstance()->m_dataLayerFactory.store(factory);
}

void Launcher::cppDlServiceStateChanged(comm::datalayer::IDataLayerFactory4* factory) {
  LAUNCHER_CALL();
  distributeFactory(factory);
}

void Launcher::cppDlServiceAdded(comm::datalayer::IDataLayerFactory4* factory) {
  LAUNCHER_CALL();
  m_factory = factory;
  distributeFactory(factory);
  // The provider belongs to this object from here on, and one left from an earlier factory is
  // deleted by the reset. A null factory gives no provider, which sets the flag and makes start()
  // refuse.
  m_provider.reset(factory != nullptr ? factory->createProvider3(PROVIDER_CONNECTION) : nullptr);
  if (!m_provider) {
    PLC_NODES_TRACE_ERROR("Create provider failed");
    m_providerMissing = 1;
  } else {
    m_providerMissing = 0;
  }
}

void Launcher::cppDlServiceRemoved(comm::datalayer::IDataLayerFactory4*) {
  LAUNCHER_CALL();
  // The component was stopped before the factory leaves: the driver's
  // memories were closed by stop, while the factory was still there.
  m_factory = nullptr;
  CmpDataLayer::instance().m_dataLayerFactory.store(nullptr);
  IoDrvDataLayer::instance()->setDataLayerFactory(nullptr);
  PlcSymbolHandler::instance()->setDataLayerFactory(nullptr);
  plc::persistence::PlcPersistence::getInstance()->m_dataLayerFactory.store(nullptr);
  // The published pointers are cleared before the provider is deleted below; in the other order
  // the singletons would hold a dangling pointer for a moment.
  CmpDataLayer::instance().m_provider.store(nullptr);
  PlcSymbolHandler::instance()->m_provider.store(nullptr);
  m_providerMissing = 1;
  m_provider.reset();
}

// ---- Trace, diagnosis and the C tables.

void Launcher::cppRtTraceServiceStateChanged(common::log::trace::IRegistrationRealTime3*) { LAUNCHER_CALL(); }

void Launcher::cppRtTraceServiceAdded(common::log::trace::IRegistrationRealTime3* registration) {
  LAUNCHER_CALL();
  g_rtTrace.attachTrace(registration);
  // The generic function blocks have a trace of their own, which also gets the snap title; the
  // activator set it before the component was added.
  comm::datalayer::genericfb::Trace::instance()->attachTrace(registration, m_snapTitle);
}

void Launcher::cppRtTraceServiceRemoved(common::log::trace::IRegistrationRealTime3* registration) {
  LAUNCHER_CALL();
  g_rtTrace.detachTrace(registration);
  comm::datalayer::genericfb::Trace::instance()->detachTrace(registration);
}

void Launcher::cppDiagnosisServiceStateChanged(common::log::diagnosis::IRegistration4*) { LAUNCHER_CALL(); }

void Launcher::cppDiagnosisServiceAdded(common::log::diagnosis::IRegistration4* registration) {
  LAUNCHER_CALL();
  g_diagnosis.setBundleRootPath(m_bundleRootPath);
  g_diagnosis.attachDiagnosis(registration);
}

void Launcher::cppDiagnosisServiceRemoved(common::log::diagnosis::IRegistration4* registration) {
  LAUNCHER_CALL();
  g_diagnosis.detachDiagnosis(registration);
}

void Launcher::cPersistenceHlpServiceStateChanged(const PersistenceHelperItf*) { LAUNCHER_CALL(); }

void Launcher::cPersistenceHlpServiceAdded(const PersistenceHelperItf* table) {
  LAUNCHER_CALL();
  CmpDataLayer::instance().m_persistence.store(table);
  plc::persistence::PlcPersistence::getInstance()->m_persistenceHelper.store(table);
}

void Launcher::cPersistenceHlpServiceRemoved(const PersistenceHelperItf*) {
  LAUNCHER_CALL();
  CmpDataLayer::instance().m_persistence.store(nullptr);
  plc::persistence::PlcPersistence::getInstance()->m_persistenceHelper.store(nullptr);
}

// The set and the add callback store the same pointer, so their order makes no difference; the
// remove callback clears it.
void Launcher::cDatalayerServiceStateChanged(const comm::datalayer::DatalayerCItf* table) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_datalayerCItf.store(table);
}
void Launcher::cDatalayerServiceAdded(const comm::datalayer::DatalayerCItf* table) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_datalayerCItf.store(table);
}
void Launcher::cDatalayerServiceRemoved(const comm::datalayer::DatalayerCItf*) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_datalayerCItf.store(nullptr);
}

void Launcher::cFlatbuffersServiceStateChanged(const comm::datalayer::FlatbuffersCItf* table) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(table);
}
void Launcher::cFlatbuffersServiceAdded(const comm::datalayer::FlatbuffersCItf* table) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(table);
}
void Launcher::cFlatbuffersServiceRemoved(const comm::datalayer::FlatbuffersCItf*) {
  LAUNCHER_CALL();
  PlcSymbolHandler::instance()->m_flatbuffersCItf.store(nullptr);
}

}  // namespace plc::cmp::datalayer
