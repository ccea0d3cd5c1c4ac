#include "comm/osci/osci_component.h"

#include "comm/osci/app_mgr.h"
#include "comm/osci/osci_callable.h"
#include "flatbuffers/flatbuffers.h"

namespace comm::osci {

OsciCmp::OsciCmp() = default;

OsciCmp::~OsciCmp() {
  m_appMgrView.store(nullptr);
  m_appMgr.reset();
  m_systemState.store(nullptr);
  std::lock_guard<std::mutex> lock(m_factoryMutex);
  m_callableFactory.reset();
}

void OsciCmp::addDataLayer(comm::datalayer::IDataLayerFactory2* factory) {
  OSCI_TRACE_MSG("Add datalayer service dependency.");
  m_dataLayer.store(factory);
}

void OsciCmp::removeDatalayer(comm::datalayer::IDataLayerFactory2*) {
  OSCI_TRACE_MSG("Remove datalayer service dependency.");
  m_dataLayer.store(nullptr);
}

void OsciCmp::setConverter(comm::datalayer::IFlatbufferJson* converter) {
  OSCI_TRACE_MSG("Add json convert service dependency.");
  m_converter.store(converter);
}

void OsciCmp::removeConverter(comm::datalayer::IFlatbufferJson*) {
  OSCI_TRACE_MSG("Remove json convert service dependency.");
  m_converter.store(nullptr);
}

void OsciCmp::addScheduler(common::scheduler::IScheduler2* scheduler) {
  OSCI_TRACE_MSG("Add scheduler service dependency.");
  m_scheduler.store(scheduler);
}

void OsciCmp::removeScheduler(common::scheduler::IScheduler2*) {
  OSCI_TRACE_MSG("Remove scheduler service dependency.");
  m_scheduler.store(nullptr);
}

void OsciCmp::addPersistenceHelper(const PersistenceHelperItf* helper) {
  OSCI_TRACE_MSG("Add persistence helper service dependency.");
  m_persistenceHelper.store(helper);
}

void OsciCmp::removePersistenceHelper(const PersistenceHelperItf*) {
  OSCI_TRACE_MSG("Remove persistence helper service dependency.");
  m_persistenceHelper.store(nullptr);
}

void OsciCmp::addTrace(common::log::trace::IRegistrationRealTime3* trace) {
  OSCI_TRACE_MSG("Set trace service dependency.");
  DebugTrace::addTrace(trace);
}

void OsciCmp::removeTrace(common::log::trace::IRegistrationRealTime3* trace) {
  OSCI_TRACE_MSG("Remove trace service dependency.");
  DebugTrace::removeTrace(trace);
}

void OsciCmp::addDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) {
  OSCI_TRACE_MSG("Set diagnosis service dependency.");
  m_dia.setBundleRootPath(m_bundlePath);
  m_dia.setDiagnosisHandler(diagnosis);
}

void OsciCmp::removeDiagnosis(common::log::diagnosis::IRegistration4* diagnosis) {
  OSCI_TRACE_MSG("Remove diagnosis service dependency.");
  m_dia.removeDiagnosisHandler(diagnosis);
}

void OsciCmp::addSystemState(common::systemhandler::ISystemState2* systemState) {
  OSCI_TRACE_MSG("%s", "Add machine state service dependency.");
  if (systemState == nullptr) return;
  // The description names the component in its field 0.
  flatbuffers::FlatBufferBuilder builder;
  const auto name = builder.CreateString("oscilloscope");
  const auto start = builder.StartTable();
  builder.AddOffset(4, name);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  comm::datalayer::Variant description;
  description.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  auto component = systemState->registerComponent(description);
  if (component) component->setState(common::systemhandler::ComponentState(2));
  m_systemState.store(component);
}

void OsciCmp::removeSystemState(common::systemhandler::ISystemState2*) {
  OSCI_TRACE_MSG("%s", "Remove machine state service dependency.");
  auto component = m_systemState.exchange(nullptr);
  if (component) component->unregister();
}

std::shared_ptr<OsciCallableFactory> OsciCmp::getCallableFactory() {
  std::lock_guard<std::mutex> lock(m_factoryMutex);
  return m_callableFactory;
}

int OsciCmp::init() {
  if (getDataLayer() == nullptr || getPersistenceHelper() == nullptr) {
    OSCI_TRACE_MSG("Missing service dependency (null pointer)!");
    return OSCI_CMP_FAILED;
  }
  m_systemState.store(std::make_shared<test::MockMachineComponent>());
  m_appMgrView.store(nullptr);
  m_appMgr.reset();
  auto app = std::make_unique<AppMgr>();
  const OsciResult result = app->init(this);
  m_appMgr = std::move(app);
  m_appMgrView.store(m_appMgr.get(), std::memory_order_release);
  if (isOsciFailed(result)) {
    OSCI_TRACE_ERR("Initialization of boot manager failed! ErrCode: 0x%08X", result);
    return OSCI_CMP_FAILED;
  }
  return OSCI_CMP_OK;
}

int OsciCmp::start() {
  auto* scheduler = getScheduler();
  if (scheduler == nullptr) return OSCI_CMP_OK;
  auto factory = std::make_shared<OsciCallableFactory>(this);
  {
    std::lock_guard<std::mutex> lock(m_factoryMutex);
    m_callableFactory = factory;
  }
  if (scheduler->registerCallableFactory(factory, OSCI_CALLABLE_FACTORY_NAME) != common::scheduler::SCHED_S_OK) {
    OSCI_TRACE_MSG(" %s::%d ,Error during register of OsciCmp callable factory at scheduler.", "start", __LINE__);
    return OSCI_CMP_FAILED;
  }
  // Nodes that never registered are a failed start, told to the framework
  // with its one failure status.
  if (m_appMgr && m_appMgr->start() != OSCI_OK) return OSCI_CMP_FAILED;
  return OSCI_CMP_OK;
}

int OsciCmp::stop() {
  if (auto* scheduler = getScheduler()) {
    std::shared_ptr<OsciCallableFactory> factory = getCallableFactory();
    if (scheduler->unregisterCallableFactory(factory) != common::scheduler::SCHED_S_OK) return OSCI_CMP_FAILED;
  }
  if (m_appMgr) m_appMgr->stop();
  return OSCI_CMP_OK;
}

int OsciCmp::deinit() {
  if (m_appMgr) m_appMgr->deinit();
  return OSCI_CMP_OK;
}

}  // namespace comm::osci
