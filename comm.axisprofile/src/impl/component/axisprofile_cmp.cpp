// The axis profile component: life cycle, services and the manager and
// system operations.

#include "comm/axisprofile/axisprofile_cmp.h"

#include <flatbuffers/flatbuffers.h>

#include <mutex>

#include "comm/datalayer/idatalayer_factory.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "metadata_generated.h"

namespace comm::axisprofile {

namespace {
using MutexGuard = std::lock_guard<std::recursive_mutex>;
}  // namespace

// The provider manager gets the address of the component's own recursive mutex, the one the
// profile operations below lock, not a lock of its own. It has to stay recursive as long as a
// thread that holds it may enter another locking method of this class.
AxisProfileCmp::AxisProfileCmp() { m_providerMgr.setDispatchMutex(&m_mutex); }

AxisProfileCmp::~AxisProfileCmp() {
  // Threads first: the boot thread, the backup workers and the background
  // thread use the objects deleted after them.
  if (m_bootMgr != nullptr) m_bootMgr->stop();
  m_providerMgr.closeWorkers();
  // No node request may reach the managers deleted below.
  m_providerMgr.stop();
  // This call takes the mutex the background thread holds while it runs its functions, so it
  // returns after a running pass has ended and none of those functions is still at work.
  if (m_bkThread != nullptr) m_bkThread->removeAllCallbacks();
  // Deleting the thread object joins the thread. Its loop asks this component for the state
  // machine, so it has to be gone before m_stateMachine is cleared below.
  delete m_bkThread;
  m_bkThread = nullptr;
  delete m_bootMgr;
  m_bootMgr = nullptr;
  // The profiles read the status word inside the state machine through a plain pointer, so the
  // manager that owns them goes before the state machine.
  delete m_manager;
  m_manager = nullptr;
  delete m_stateMachine.exchange(nullptr);
  // The backup manager still holds a pointer to the manager deleted above, but its destructor
  // deletes just its own data layer client and does not follow that pointer.
  delete m_backup;
  m_backup = nullptr;
}

// Without a state machine, which is the case before init() and after deinit(), no state matches
// and the callers below refuse. The pointer is loaded once, so the null test and the use see the
// same object.
bool AxisProfileCmp::inState(const StateIDType& state) {
  StateMachine* sm = m_stateMachine.load();
  return sm != nullptr && sm->getState() == state;
}

// ---- manager operations --------------------------------------------------

AxisProfileResult AxisProfileCmp::createAxisProfile(AxisProfileType type, const std::string& name) {
  // The state check and the change run under one lock. requestAxisProfileState() takes the same
  // mutex, so a state request through it cannot slip in between the check and the creation.
  MutexGuard lock(m_mutex);
  if (!inState(STATE_CONFIGURATION) || m_manager == nullptr) {
    APR_TRACE_ERR("Can not create profile. Bundle is not in state 'Configuration'!");
    return APR_NOT_ALLOWED;
  }
  return m_manager->createAxisProfile(type, name);
}

AxisProfileResult AxisProfileCmp::deleteAxisProfile(const std::string& name) {
  MutexGuard lock(m_mutex);
  if (!inState(STATE_CONFIGURATION) || m_manager == nullptr) {
    APR_TRACE_ERR("Can not delete profile. Bundle is not in state 'Configuration'!");
    return APR_NOT_ALLOWED;
  }
  return m_manager->deleteAxisProfile(name);
}

AxisProfileResult AxisProfileCmp::connectAxisProfile(const std::string& name,
                                                     std::shared_ptr<const IAxisProfileC>& out) {
  MutexGuard lock(m_mutex);
  StateMachine* sm = m_stateMachine.load();
  // This compares ids and does not test for single states: a state with an id below that of
  // STATE_RUNNING is refused, that id and higher ones pass. On a refusal out is left untouched.
  if (sm == nullptr || sm->getState().id < STATE_RUNNING.id || m_manager == nullptr) {
    APR_TRACE_ERR("Can not connect profile. Bundle is not in state 'Configuration' or 'Running'!");
    return APR_NOT_ALLOWED;
  }
  return m_manager->connectAxisProfile(name, out);
}

bool AxisProfileCmp::profileExists(const std::string& name) {
  // The profile map is changed under this mutex; reading it unlocked while a
  // profile is created or deleted would walk a map being rebuilt.
  MutexGuard lock(m_mutex);
  return m_manager != nullptr && m_manager->profileExists(name);
}

uint32_t AxisProfileCmp::getConfiguredProfileNumber() {
  // An atomic count: no need to wait for a running profile change.
  return m_manager != nullptr ? m_manager->getConfiguredProfileNumber() : 0;
}

// Runs a profile change from the backup manager under the component mutex, in the Configuration
// state or during the first boot. The first boot needs its own exception because it creates the
// stored profiles while the state is still Booting. In other states change is not called and the
// caller gets APR_NEEDS_CONFIGURATION.
AxisProfileResult AxisProfileCmp::guardedProfileChange(const std::function<AxisProfileResult()>& change) {
  MutexGuard lock(m_mutex);
  const bool initialLoad = inState(STATE_BOOTING) && m_bootMgr != nullptr && m_bootMgr->isInitBooting();
  if (!inState(STATE_CONFIGURATION) && !initialLoad) return APR_NEEDS_CONFIGURATION;
  return change();
}

// ---- system operations ---------------------------------------------------

const char* AxisProfileCmp::getAxisProfileState() {
  StateMachine* sm = m_stateMachine.load();
  // The result is nullptr, not an empty text, while there is no state machine, so a caller has to
  // test it before printing.
  return sm != nullptr ? sm->getStateName(sm->getState()) : nullptr;
}

AxisProfileResult AxisProfileCmp::requestAxisProfileState(const char* name) {
  MutexGuard lock(m_mutex);
  StateMachine* sm = m_stateMachine.load();
  if (sm == nullptr) return APR_FAILED;
  StateIDType target;
  // An unknown name is answered here, before the trace and before a state is touched.
  if (!sm->getStateID(name, target)) return APR_INVALID_ARGUMENT;
  APR_TRACE_MSG("New AxisProfile state requested! Actual: %s Target: %s", sm->getStateName(sm->getState()), name);
  // Leaving Booting for Configuration means giving up the boot, so the request goes to the boot
  // manager and not to the state machine. APR_OK says that the abort was requested; the caller
  // reads the state to learn whether the switch has happened.
  if (sm->getState() == STATE_BOOTING && target == STATE_CONFIGURATION) {
    if (m_bootMgr != nullptr) m_bootMgr->abortBooting();
    return APR_OK;
  }
  // Results other than APR_OK, positive ones included, are folded into APR_FAILED.
  return sm->requestSwitchToState(target) == APR_OK ? APR_OK : APR_FAILED;
}

AxisProfileResult AxisProfileCmp::getAxisProfileStateNames(std::vector<std::string>& names) {
  StateMachine* sm = m_stateMachine.load();
  if (sm == nullptr) return APR_FAILED;
  names = sm->getStateNames();
  return APR_OK;
}

double AxisProfileCmp::getMaxBootingTimeout() { return m_bootMgr != nullptr ? m_bootMgr->getMaxBootingTimeout() : 0.0; }

AxisProfileResult AxisProfileCmp::wakeupBkThread() {
  if (m_bkThread == nullptr) return APR_NULL_POINTER;
  // The cycle time is stored before the wakeup so that the first pause of the woken loop already
  // uses it.
  m_bkThread->setCycleTime(getCycleTime());
  m_bkThread->wakeup();
  return APR_OK;
}

AxisProfileResult AxisProfileCmp::setBkThreadCycleTime(double seconds) {
  if (m_bkThread == nullptr) return APR_NULL_POINTER;
  return m_bkThread->setCycleTime(seconds);
}

std::shared_ptr<AxisprofileCallableFactory> AxisProfileCmp::getCallableFactory() {
  std::lock_guard<std::mutex> lock(m_handleMutex);
  // The caller gets its own shared reference, so the factory stays alive for it even when stop()
  // resets the member right after the lock is released.
  return m_callableFactory;
}

std::shared_ptr<common::systemhandler::IComponent> AxisProfileCmp::getSystemStateComponent() {
  std::lock_guard<std::mutex> lock(m_handleMutex);
  return m_systemStateComponent;
}

// ---- life cycle ----------------------------------------------------------

int AxisProfileCmp::init() {
  comm::datalayer::IDataLayerFactory* factory = m_dataLayer.load();
  // Both services are needed before anything is built. The test comes before the old objects are
  // touched, so a refused init() leaves an earlier set as it was.
  if (factory == nullptr || m_persistence.load() == nullptr) {
    APR_TRACE_ERR("Missing service dependency (null pointer)!");
    return AXPROF_FRAMEWORK_ERROR;
  }
  // The old objects go in the order their threads need: workers and boot
  // thread, then the background thread, then what they used.
  m_providerMgr.closeWorkers();
  if (m_bootMgr != nullptr) m_bootMgr->stop();
  if (m_bkThread != nullptr) m_bkThread->removeAllCallbacks();
  delete m_bkThread;
  m_bkThread = new BackgroundThread(this);
  delete m_bootMgr;
  m_bootMgr = nullptr;
  delete m_backup;
  m_backup = nullptr;
  // The thread starts before the manager and the new state machine exist. That works because its
  // loop first waits for a wakeup and does not look at either until then.
  m_bkThread->init();

  delete m_manager;
  m_manager = new AxisProfileManager();
  // The manager gets the factory together with the background thread, so the thread has to be
  // created first. Functions it registers there are taken away again in dropManagers().
  m_manager->setDataLayer(factory, m_bkThread);

  StateMachine* fresh = new StateMachine();
  // The old manager is already deleted here, so no profile of it is left with a pointer into the
  // state machine that goes now.
  delete m_stateMachine.exchange(fresh);
  // The profiles read the status word by a plain pointer; its reads are
  // atomic loads of the state machine's atomic word.
  *m_manager->getStateMachineStatusIF() = fresh->getStateMachineStatus();

  // The client created here belongs to the backup manager, which deletes it in its destructor. The
  // manager and the persistence service are borrowed and must outlive it.
  auto* backup = new BackupRestoreMgr(m_manager, factory->createClient("inproc:///tmp/datalayer/frontend"),
                                      m_persistence.load());
  // Profile changes of a load come back through this gate while the backup manager holds its own
  // mutex. The lock order on this path is therefore backup mutex first, component mutex second;
  // taking them the other way round elsewhere could deadlock.
  backup->setProfileGate([this](const std::function<AxisProfileResult()>& change) {
    return guardedProfileChange(change);
  });
  // Lookups take the same mutex but have no state check, because a save also has to list the
  // profiles while the system is running.
  backup->setProfileLookup([this](const std::function<AxisProfileResult()>& lookup) {
    MutexGuard lock(m_mutex);
    return lookup();
  });
  m_backup = backup;

  {
    std::lock_guard<std::mutex> lock(m_handleMutex);
    // A factory from an earlier cycle is dropped even when no scheduler is present. If the
    // scheduler arrives after init(), start() creates the missing factory.
    m_callableFactory.reset();
    if (m_scheduler.load() != nullptr) m_callableFactory = std::make_shared<AxisprofileCallableFactory>(this);
  }

  m_bootMgr = new BootMgr();
  const AxisProfileResult r = m_bootMgr->init(this);
  // Negative codes are failures; zero and positive results go on. The objects built so far are
  // kept and go with the next init(), with stop() or with the destructor.
  if (r < 0) {
    APR_TRACE_ERR("Initialization of boot manager failed! ErrCode: 0x%08X", static_cast<unsigned>(r));
    return AXPROF_FRAMEWORK_ERROR;
  }
  m_providerMgr.init(this);
  APR_TRACE_MSG("Initializing %s complete.", m_bundleName.c_str());
  return 0;
}

int AxisProfileCmp::start() {
  // A start after a stop without init (the suspend of a required service)
  // rebuilds what the stop dropped.
  if (m_manager == nullptr || m_bootMgr == nullptr) {
    if (init() != 0) return AXPROF_FRAMEWORK_ERROR;
  }
  if (!m_providerMgr.run()) return AXPROF_FRAMEWORK_ERROR;
  APR_TRACE_MSG("Start initial booting to load configuration.");
  MutexGuard lock(m_mutex);
  if (m_bootMgr->bootSystem() < 0) return AXPROF_FRAMEWORK_ERROR;
  common::scheduler::IScheduler2* scheduler = m_scheduler.load();
  if (scheduler != nullptr) {
    std::shared_ptr<AxisprofileCallableFactory> factory;
    {
      std::lock_guard<std::mutex> handles(m_handleMutex);
      if (!m_callableFactory) m_callableFactory = std::make_shared<AxisprofileCallableFactory>(this);
      // The reference is copied under the handle mutex and the scheduler is called after its
      // release. That mutex is not recursive, so a scheduler calling back into
      // getCallableFactory() on this thread would otherwise block on itself.
      factory = m_callableFactory;
    }
    if (scheduler->registerCallableFactory(factory, "axisprofile") != common::scheduler::SCHED_S_OK) {
      APR_TRACE_ERR("Error during register of axisprofile callable factory at scheduler.");
      return AXPROF_FRAMEWORK_ERROR;
    }
  }
  APR_TRACE_MSG("Startup %s complete.", m_bundleName.c_str());
  return 0;
}

void AxisProfileCmp::dropManagers() {
  // The background thread keeps running until deinit: take the client
  // wrapper's function away from it before the manager that owns the
  // wrapper goes.
  if (m_bkThread != nullptr) m_bkThread->removeAllCallbacks();
  // The boot and backup managers go before the profile manager, since the backup manager keeps a
  // pointer to it. Both pointers tested by start() are null afterwards, which is what makes the
  // next start() run init() again.
  delete m_bootMgr;
  m_bootMgr = nullptr;
  delete m_backup;
  m_backup = nullptr;
  delete m_manager;
  m_manager = nullptr;
}

// Winds down in the reverse sense of start(): boot thread, workers and nodes first, then the
// scheduler, then the managers. The background thread and the state machine survive, so the state
// can still be asked for until deinit().
int AxisProfileCmp::stop() {
  if (m_bootMgr != nullptr) m_bootMgr->stop();
  // New backup requests are refused from here; running ones finish first.
  m_providerMgr.closeWorkers();
  m_providerMgr.stop();
  common::scheduler::IScheduler2* scheduler = m_scheduler.load();
  if (scheduler != nullptr) {
    std::shared_ptr<AxisprofileCallableFactory> factory;
    {
      std::lock_guard<std::mutex> handles(m_handleMutex);
      factory = m_callableFactory;
    }
    // A refused unregister ends the stop at this point, with the factory handle and the managers
    // still in place.
    if (scheduler->unregisterCallableFactory(factory) != common::scheduler::SCHED_S_OK) {
      APR_TRACE_ERR("Error during unregister of axisprofile callable factory at scheduler.");
      return AXPROF_FRAMEWORK_ERROR;
    }
    std::lock_guard<std::mutex> handles(m_handleMutex);
    m_callableFactory.reset();
  }
  dropManagers();
  return 0;
}

int AxisProfileCmp::deinit() {
  if (m_bkThread != nullptr) m_bkThread->removeAllCallbacks();
  // The thread is joined before the state machine is deleted, because its loop reads the state
  // through this component.
  delete m_bkThread;
  m_bkThread = nullptr;
  delete m_stateMachine.exchange(nullptr);
  return 0;
}

// ---- services ------------------------------------------------------------

void AxisProfileCmp::addDataLayer(comm::datalayer::IDataLayerFactory* service) {
  APR_TRACE_MSG("Add datalayer service dependency.");
  // A manager that already exists is told at once. If there is none yet, init() passes on the
  // stored factory.
  if (m_manager != nullptr) m_manager->setDataLayer(service, m_bkThread);
  m_dataLayer.store(service);
}

void AxisProfileCmp::removeDatalayer(comm::datalayer::IDataLayerFactory*) {
  APR_TRACE_MSG("Remove datalayer service dependency.");
  // The manager is made to let go of the factory before the stored pointer is cleared; from then
  // on init() refuses until a new factory is added.
  if (m_manager != nullptr) m_manager->setDataLayer(nullptr, nullptr);
  m_dataLayer.store(nullptr);
}

void AxisProfileCmp::addTrace(common::log::trace::IRegistrationRealTime3* service) {
  APR_TRACE_MSG("Set trace service dependency.");
  DebugTrace::addTrace(service);
}

void AxisProfileCmp::removeTrace(common::log::trace::IRegistrationRealTime3* service) {
  APR_TRACE_MSG("Remove trace service dependency.");
  DebugTrace::removeTrace(service);
}

void AxisProfileCmp::addDiagnosis(common::log::diagnosis::IRegistration4* service) {
  APR_TRACE_MSG("Set diagnosis service dependency.");
  m_dia.setDiagnosisHandler(service, m_bundlePath);
}

void AxisProfileCmp::removeDiagnosis(common::log::diagnosis::IRegistration4* service) {
  APR_TRACE_MSG("Remove diagnosis service dependency.");
  m_dia.removeDiagnosisHandler(service);
}

void AxisProfileCmp::addScheduler(common::scheduler::IScheduler2* service) {
  APR_TRACE_MSG("Add scheduler service dependency.");
  m_scheduler.store(service);
}

void AxisProfileCmp::removeScheduler(common::scheduler::IScheduler2*) {
  APR_TRACE_MSG("Remove scheduler service dependency.");
  m_scheduler.store(nullptr);
}

void AxisProfileCmp::addPersistenceHelper(PersistenceHelperItf const* service) {
  APR_TRACE_MSG("Add persistence helper service dependency.");
  m_persistence.store(service);
}

void AxisProfileCmp::removePersistenceHelper(PersistenceHelperItf const*) {
  APR_TRACE_MSG("Remove persistence helper service dependency.");
  m_persistence.store(nullptr);
}

namespace {
// The record sent to the system handler.
void buildRegistrationRecord(comm::datalayer::Variant& out, std::vector<uint8_t>& storage) {
  // Builds a root table with three fields: an identifier, a small table with one byte, and the
  // node metadata. Strings and tables cannot be created while another table is open, so the parts
  // are finished first and the root collects their offsets last.
  flatbuffers::FlatBufferBuilder builder(1024);
  builder.ForceDefaults(false);
  // Field 1: one unsigned byte, 7.
  const auto start = builder.StartTable();
  builder.AddElement<uint8_t>(4, 7, 0);
  const flatbuffers::Offset<void> kind(builder.EndTable(start));
  const auto refType = builder.CreateString("readType");
  const auto refTarget = builder.CreateString("types/systemhandler/state");
  comm::datalayer::ReferenceBuilder reference(builder);
  reference.add_type(refType);
  reference.add_targetAddress(refTarget);
  const auto referenceOffset = reference.Finish();
  comm::datalayer::AllowedOperationsBuilder operations(builder);
  // This form of AddElement takes no default and writes the value in either case, so the 0 for
  // browse is really stored although defaults are not forced.
  builder.AddElement<uint8_t>(comm::datalayer::AllowedOperations::VT_READ, 1);
  builder.AddElement<uint8_t>(comm::datalayer::AllowedOperations::VT_BROWSE, 0);
  const auto operationsOffset = operations.Finish();
  const auto description = builder.CreateString("provides axis profile configuration for Ordix CORE systems");
  const auto url = builder.CreateString("");
  const auto displayName = builder.CreateString("Motion-Axisprofile");
  std::vector<flatbuffers::Offset<comm::datalayer::Reference>> references{referenceOffset};
  const auto referenceVector = builder.CreateVectorOfSortedTables(&references);
  comm::datalayer::MetadataBuilder metadata(builder);
  metadata.add_nodeClass(comm::datalayer::NodeClass_Variable);
  metadata.add_operations(operationsOffset);
  metadata.add_description(description);
  metadata.add_descriptionUrl(url);
  metadata.add_displayName(displayName);
  metadata.add_references(referenceVector);
  const auto metadataOffset = metadata.Finish();
  const auto identifier = builder.CreateString("axis.profile");
  const auto root = builder.StartTable();
  // Table fields are addressed by their vtable offset, 4 + 2 * index: 4, 6 and 8 are fields 0, 1
  // and 2.
  builder.AddOffset(4, identifier);
  builder.AddOffset(6, kind);
  builder.AddOffset(8, metadataOffset);
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(root)));
  storage.assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  // The variant just points into storage and does not copy it, so storage has to live and stay
  // unchanged as long as the record is used. That is why the caller declares both.
  out.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, storage.data(), storage.size());
}
}  // namespace

void AxisProfileCmp::addSystemState(common::systemhandler::ISystemState2* service) {
  APR_TRACE_MSG("Add machine state service dependency.");
  if (service == nullptr) {
    APR_TRACE_MSG("Interface 'ISystemState2' not available.");
    return;
  }
  comm::datalayer::Variant record;
  std::vector<uint8_t> storage;
  buildRegistrationRecord(record, storage);
  // The component is registered without holding the handle mutex; the lock is taken afterwards,
  // just to store the handle.
  std::shared_ptr<common::systemhandler::IComponent> handle = service->registerComponent(record);
  std::lock_guard<std::mutex> lock(m_handleMutex);
  m_systemStateComponent = std::move(handle);
}

void AxisProfileCmp::removeSystemState(common::systemhandler::ISystemState2*) {
  APR_TRACE_MSG("Remove machine state service dependency.");
  std::shared_ptr<common::systemhandler::IComponent> handle;
  {
    std::lock_guard<std::mutex> lock(m_handleMutex);
    // The swap empties the member under the lock, and unregister() runs outside it. A second
    // removal finds an empty handle and does nothing.
    handle.swap(m_systemStateComponent);
  }
  if (handle) handle->unregister();
}

}  // namespace comm::axisprofile
