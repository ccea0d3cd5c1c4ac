#include "motion/core/system/mov_kernel_cmp.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "comm/datalayer/variant.h"
#include "metadata_generated.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/system/motion_sys_ext_dep.h"
#include "motion/core/debug_trace.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "motion/core/semaphore.h"
#include "motion/core/testing/system_options.h"

namespace comm::datalayer::framework {

// ----------------------------------------------------- FrameworkEventMockup

FrameworkEventMockup::FrameworkEventMockup() {
  // The table holds plain function pointers, so the object travels along as the handle and the
  // static functions cast it back. The table thus points into this very object, which must stay at
  // its address while anyone uses the table; the static instance in mockup() does.
  m_table.handle = this;
  m_table.registerEventCallback = &FrameworkEventMockup::eventmanagerRegisterEventCallback;
  m_table.unregisterEventCallback = &FrameworkEventMockup::eventmanagerUnregisterEventCallback;
}

std::int32_t FrameworkEventMockup::eventmanagerRegisterEventCallback(void* handle, FrameworkEvent event,
                                                                     const FrameworkEventFunction* callback) {
  return static_cast<FrameworkEventMockup*>(handle)->registerEventCallback(event, callback);
}

std::int32_t FrameworkEventMockup::eventmanagerUnregisterEventCallback(void* handle,
                                                                       const FrameworkEventFunction* callback) {
  return static_cast<FrameworkEventMockup*>(handle)->unregisterEventCallback(callback);
}

// One slot for all events: the event argument is ignored and a later registration replaces the
// earlier one. Only the pointer is kept, so the function object must still exist when
// sendStartUpFinished() calls it.
std::int32_t FrameworkEventMockup::registerEventCallback(FrameworkEvent, const FrameworkEventFunction* callback) {
  m_callback.store(callback);
  return 0;
}

std::int32_t FrameworkEventMockup::unregisterEventCallback(const FrameworkEventFunction* callback) {
  // The stand-alone entry sends the event only after a new component
  // registered its callback again.
  (void)callback;
  return 0;
}

void FrameworkEventMockup::sendStartUpFinished() {
  const auto* callback = m_callback.load();
  // Two things can be empty, the slot when nobody registered and the function object it points to.
  // Calling an empty std::function would throw, hence the second test.
  if (callback != nullptr && *callback) {
    (*callback)(FRAMEWORK_EVENT_STARTED, 1);
  }
}

}  // namespace comm::datalayer::framework

namespace motion::core {

namespace {

// The text goes to both streams so that it is seen whichever one is being captured. stdout is
// buffered, and the flush puts its line out before the one on stderr is written.
void printBoth(const char* file, int line, const char* text) {
  std::fprintf(stdout, "\n%s:%d %s\n", file, line, text);
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s:%d %s\n", file, line, text);
}

// Entry-point state: one component per process.
InheritMutex& entryMutex() {
  // A static inside a function is built on first use and only once, even with several threads. The
  // entry points therefore do not depend on the order in which static objects of other source
  // files are constructed.
  static InheritMutex m;
  return m;
}
// Set only after a component came up completely, and null again after shutdown. It is read and
// written under EntryLock only, and the same lock covers changes to creator().
IMovKernelCmpInternal* g_component = nullptr;
std::function<IMovKernelCmpInternal*()>& creator() {
  static std::function<IMovKernelCmpInternal*()> c = &MovKernelCmp::newMovKernelCmp;
  return c;
}
comm::datalayer::framework::FrameworkEventMockup& mockup() {
  static comm::datalayer::framework::FrameworkEventMockup m;
  return m;
}

// Ties the lock to a scope, because createAndRunMovKernelCmp has several early returns and each of
// them must give the mutex back.
class EntryLock {
 public:
  EntryLock() { entryMutex().lock(); }
  ~EntryLock() { entryMutex().unlock(); }
};

// The provider library's holder back to empty, member by member.
void clearProviderDeps() {
  // Counterpart of the provider part of initExtDepManagerInterfaces: each member set there has its
  // line here. A member added there needs one here too, or the provider library keeps a pointer
  // into a destroyed system. The reset function matters as much as the pointers, since it captures
  // the component.
  auto* deps = provider_new::ExtDepMgr::getInstance();
  deps->setMotionCmdIF(nullptr);
  deps->setMotionSysIF(nullptr);
  deps->setMotionDataIF(nullptr);
  deps->setBackupRestoreMgr(nullptr);
  deps->setMotionSystem(nullptr);
  deps->setObjectManager(nullptr);
  deps->setDatalayerFactory(nullptr);
  deps->setObjFactory(nullptr);
  deps->setVersionString(std::string());
  deps->setResetAllObjWithErrorFct(provider_new::ResetAllObjWithErrorFct());
}

}  // namespace

// ------------------------------------------------------------ MovKernelCmp

// The tables exist from construction: the bundle declares them as its
// services before the component initialises; init fills them.
MovKernelCmp::MovKernelCmp() = default;

MovKernelCmp::~MovKernelCmp() {
  // deinit destroys the system; a component dropped without it must not
  // leave workers running on a destroyed component, nor nodes answering
  // from a destroyed system.
  releaseProviderMgr();
  // After a regular deinit() the system is already gone and this block is skipped. Otherwise the
  // order counts: workers stop first, then the provider library's holder is emptied, and only then
  // is the system destroyed.
  if (m_system) {
    if (auto* core = m_system.get()) {
      core->stop();
    }
    clearProviderDeps();
    m_system.reset();
  }
  (void)initAllBundleInterfaces();
  clearExtDepRecord();
  // init() calls the same hook with options to fill, while here the last argument is null. A hook
  // must test that pointer before it writes, and can take null as the sign that this component is
  // going away.
  if (mov_kernel_system_options_seam != nullptr) {
    mov_kernel_system_options_seam(nullptr, this, nullptr);
  }
}

// A failure returns a code and leaves what was made so far in place; deinit() clears it away, as
// createAndRunMovKernelCmp does. Success means that the system exists and is published and that
// the provider manager is created, but nothing has been told to run yet; that is the task of
// start().
int MovKernelCmp::init() {
  MOV_TRACE_MSG("Init bundle: %s", getBundleName().c_str());
  MOV_TRACE_MSG("%s", MOV_KERNEL_VERSION);
  // A test program's seam may shorten the provider manager's waits.
  testing::SystemOptions options;
  if (mov_kernel_system_options_seam != nullptr) {
    mov_kernel_system_options_seam(nullptr, this, &options);
  }
  const std::chrono::milliseconds providerWaitTimeout = options.providerWaitTimeout;
  const std::chrono::milliseconds providerWaitPeriod = options.providerWaitPeriod;
  System* system = nullptr;
  try {
    // Memory can run out in two ways: nothrow turns a failed allocation of the System object
    // itself into null, while an allocation inside its constructor throws and is caught below. In
    // both cases `system` stays null and one test covers them.
    system = new (std::nothrow) System();
  } catch (const std::bad_alloc&) {
    // A manager the system makes in its constructor found no memory; what
    // was made before it is gone again.
  }
  m_system.reset(system);
  if (system == nullptr) {
    return MOV_KERNEL_CMP_ERR_INIT;
  }
  system->setMovKernelCmp(this);
  // Whether a scheduler exists is asked once, here. setScheduler() must therefore come before
  // init(), or the system is initialised for running without one.
  const bool noScheduler = !motion::common::ExtDepMgr::getInstance().isSchedulerAvailable();
  if (!system->init(noScheduler, 100)) {
    // The diagnosis object comes from the system that just failed, so the system must still exist
    // here and stays in m_system until deinit(). The tables and holders are filled further down,
    // so this call has not published the failed system.
    dia::IDia* dia = system->getDiagnosis();
    dia->clear();
    dia->init("MovKernelCmp", ObjectType::Undefined);
    dia->setDiagCode(0x090F0053, 0x0C560207, __FILE__, __func__, __LINE__);
    dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    printBoth(__FILE__, __LINE__, "m_motionSystem::init() failed. See trace for details.");
    return MOV_KERNEL_CMP_ERR_INIT;
  }
  (void)initAllBundleInterfaces();
  (void)initExtDepManagerInterfaces();
  m_providerMgr.reset(provider_new::ProviderFactory::createProviderMgr());
  if (!m_providerMgr) {
    return MOV_KERNEL_CMP_ERR_INIT;
  }
  // With neither value above zero the manager keeps its own waits. As soon as one is given, both
  // are written and the missing one gets the number below: a timeout of 500 ms with a period of 0
  // gives 500 and 200, and a timeout of 0 with a period of 50 ms gives 20000 and 50.
  if (providerWaitTimeout.count() > 0 || providerWaitPeriod.count() > 0) {
    // Only the library's own ProviderMgr has these members. For another implementation the cast
    // gives null and its waits stay as they are.
    if (auto* manager = dynamic_cast<provider_new::ProviderMgr*>(m_providerMgr.get())) {
      const auto timeout = providerWaitTimeout.count() > 0 ? providerWaitTimeout : std::chrono::milliseconds(20000);
      const auto period = providerWaitPeriod.count() > 0 ? providerWaitPeriod : std::chrono::milliseconds(200);
      std::lock_guard<std::recursive_mutex> lock(manager->m_mutex);
      manager->m_waitTimeoutMs = static_cast<std::uint32_t>(timeout.count());
      manager->m_waitPeriodMs = period.count() > 0 ? static_cast<std::uint32_t>(period.count()) : 1;
    }
  }
  // The path is read at this moment, so a setBundlePath() after init() no longer reaches the
  // provider manager through this call.
  m_providerMgr->init(getBundlePath());
  return 0;
}

// The provider manager runs before the system does. If the system then fails, the provider manager
// is already running and is not stopped here; the caller has to follow with deinit(), which stops
// and releases it. The code tells the two cases apart: MOV_KERNEL_CMP_ERR_INIT for the provider,
// MOV_KERNEL_CMP_ERR_RUN for the system.
int MovKernelCmp::start() {
  MOV_TRACE_MSG("Start bundle %s", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().registerBootupWaitstateComponent();
  // The pointer is null when init() was not called or gave up before creating the manager, so a
  // start without a successful init ends here as an error.
  if (!m_providerMgr || !m_providerMgr->run()) {
    printBoth(__FILE__, __LINE__, "Can't let the provider manager run!");
    MOV_TRACE_ERR("Can't let the provider manager run!");
    return MOV_KERNEL_CMP_ERR_INIT;
  }
  auto* core = m_system.get();
  if (core == nullptr || !core->run()) {
    printBoth(__FILE__, __LINE__, "Can't let the motion core system run!");
    MOV_TRACE_ERR("Can't let the motion core system run!");
    return MOV_KERNEL_CMP_ERR_RUN;
  }
  return 0;
}

int MovKernelCmp::stop() {
  MOV_TRACE_MSG("Stop bundle %s", getBundleName().c_str());
  // Axes still powered are not switched off here: the kernel leaves
  // "Running" for "Error" then, and the question for the axes' power names
  // each of them.
  auto* words = getMotionSysIf()->words;
  // Slots of the table are untyped words, and slot 0 is the handle that each function takes as its
  // first argument. The casts must match the real signatures of slots 37 and 24 exactly, because
  // the compiler cannot check them; a change in the table's order has to be followed here.
  auto noPower = reinterpret_cast<bool (*)(void*)>(words[37]);
  auto request = reinterpret_cast<MotionResult (*)(void*, const char*)>(words[24]);
  if (noPower != nullptr && request != nullptr) {
    // With all axes without power the request names "Configuration", otherwise "Error". It is made
    // before the system is stopped below, and its result is not looked at, so a refused change of
    // state does not hold up the shutdown.
    request(words[0], noPower(words[0]) ? "Configuration" : "Error");
  }
  if (auto* core = m_system.get()) {
    core->stop();
  }
  if (m_providerMgr) {
    m_providerMgr->stop();
  }
  // The component is taken out of the system state service here, but the stored pointer remains
  // until removeSystemState() empties it.
  withdrawComponent();
  return 0;
}

// Also works after an init() that failed halfway: the provider manager is tested before use, and
// emptying a holder that was never filled does no harm. The final call refills the bundle tables
// from an empty m_system, which leaves them in place with null handles, so later data calls find
// no object.
int MovKernelCmp::deinit() {
  MOV_TRACE_MSG("DeInit bundle %s", getBundleName().c_str());
  // The provider goes first: its nodes reach the kernel through the
  // holders emptied next.
  releaseProviderMgr();
  // The other libraries' holders are emptied before the system goes: they
  // would lead any caller into its destroyed managers and objects.
  (void)deInitExtDepManagerInterfaces();
  m_system.reset();
  (void)initAllBundleInterfaces();
  return 0;
}

// Takes ownership of `system`; null is allowed and leaves the component without one. If the
// pointer is the one already held, nothing is torn down and only the tables are filled again. With
// a different one the provider manager is released and the other libraries' holders are emptied,
// and neither is set up again here: the new system is reached through the bundle tables only.
MotionResult MovKernelCmp::setAndInitMotionSystem(ISystem* system) {
  if (system != m_system.get()) {
    // Nothing may still reach the system that goes: the provider, the other
    // libraries' holders and its own workers.
    releaseProviderMgr();
    (void)deInitExtDepManagerInterfaces();
    if (auto* core = m_system.get()) {
      core->stop();
    }
    m_system.reset(system);
  }
  // An ISystem that is not a System has no place for the back pointer. The cast then gives null,
  // as it does for a missing system, and the step is left out.
  if (auto* own = dynamic_cast<System*>(m_system.get())) {
    own->setMovKernelCmp(this);
  }
  return initAllBundleInterfaces();
}

// Without a system the tables stay (their services may still be
// registered) and carry a null handle.
MotionResult MovKernelCmp::initAllBundleInterfaces() {
  bundle_if::MotionCmdBase::init(m_system.get());
  MotionSys::init(m_system.get());
  MotionExtension::init(m_system.get());
  return SYS_OK;
}

MotionResult MovKernelCmp::initExtDepManagerInterfaces() {
  // The managers handed out below exist only on System. For another ISystem, or none, nothing is
  // filled and the result is still SYS_OK.
  auto* system = dynamic_cast<System*>(m_system.get());
  if (system == nullptr) {
    return SYS_OK;
  }
  fillExtDepRecord();
  auto& commands = motion::commands::ExtDepMgr::getInstance();
  // The command interface stays unset: the library never reads it.
  commands.setMotionSysIF(getMotionSysIf());
  // The component itself serves as the extension interface, so the command library holds a pointer
  // to this object until deInitExtDepManagerInterfaces() takes it back.
  commands.setMotionExtIF(this);
  commands.setObjectManager(system->getObjectManager());
  cfg::SysCfg& sysCfg = *system->getCfg();
  commands.setPcs(sysCfg.getPcsInterface());
  commands.setToolData(sysCfg.getToolDataInterface());
  commands.setSysCfg(sysCfg.getFlatItems());
  auto& jobs = motion::jobs::ExtDepMgr::getInstance();
  jobs.setObjectManager(system->getObjectManager());
  jobs.setObjFactory(system->getObjFactory());
  // The lambda keeps the bare system pointer and does not prolong the system's life. The trigger
  // must be emptied before the system is destroyed, which is why deinit() clears the holders
  // first.
  jobs.setPreparationTrigger([system] { system->wakeupPreparation(); });
  // The provider library fetches these at every request.
  auto* provider = provider_new::ExtDepMgr::getInstance();
  provider->setMotionSystem(system);
  provider->setObjectManager(system->getObjectManager());
  provider->setVersionString(MOV_KERNEL_VERSION);
  provider->setMotionCmdIF(bundle_if::MotionCmd::getMotionCmdIf());
  provider->setMotionSysIF(getMotionSysIf());
  provider->setMotionDataIF(getMotionDataIf());
  // Hands on the factory that setDataLayer() stored. A factory set later is not passed to the
  // provider library by that call, so it has to be there before init().
  provider->setDatalayerFactory(loadDataLayer());
  provider->setObjFactory(system->getObjFactory());
  provider->setBackupRestoreMgr(system->getBackupRestoreMgr());
  provider->setResetAllObjWithErrorFct([this](const dia::CmdSourceInfo& source) {
    return resetAllObjWithError(source);
  });
  return SYS_OK;
}

// Undoes initExtDepManagerInterfaces() and must run while the system still exists, since between
// destroying it and clearing the holders a caller could follow a dead pointer. The command
// interface of the command library is missing here because it is never set. It can be called
// repeatedly, as it only writes empty values.
MotionResult MovKernelCmp::deInitExtDepManagerInterfaces() {
  auto& commands = motion::commands::ExtDepMgr::getInstance();
  commands.setMotionSysIF(nullptr);
  commands.setMotionExtIF(nullptr);
  commands.setObjectManager(nullptr);
  commands.setPcs(nullptr);
  commands.setToolData(nullptr);
  commands.setSysCfg(nullptr);
  auto& jobs = motion::jobs::ExtDepMgr::getInstance();
  jobs.setObjectManager(nullptr);
  jobs.setObjFactory(nullptr);
  jobs.setPreparationTrigger({});
  auto& deps = motion::common::ExtDepMgr::getInstance();
  // This holder is emptied in place through its own clear(), whereas the others are overwritten
  // with null or an empty function.
  deps.getExtDepMotionSysIF()->clear();
  deps.setPendingDiagIF(nullptr);
  clearProviderDeps();
  return SYS_OK;
}

provider_new::IProviderMgr* MovKernelCmp::providerMgr() {
  // A test program may stand in a provider manager of its own.
  provider_new::IProviderMgr* given = nullptr;
  // When the hook answers true its pointer is taken as it is, even if it is null. The life cycle
  // methods use m_providerMgr directly, so a manager from the hook is not started, stopped or
  // deleted by this component.
  if (mov_kernel_provider_mgr_seam != nullptr && mov_kernel_provider_mgr_seam(this, &given)) {
    return given;
  }
  return m_providerMgr.get();
}

// Stops the manager before destroying it. The pointer is empty afterwards, so the destructor can
// call this again after deinit() without effect.
void MovKernelCmp::releaseProviderMgr() {
  if (m_providerMgr) {
    m_providerMgr->stop();
    m_providerMgr.reset();
  }
}

void MovKernelCmp::withdrawComponent() {
  if (auto component = MotionSys::getSystemStateComponent()) {
    component->unregister();
  }
}

void MovKernelCmp::setDataLayer(comm::datalayer::IDataLayerFactory* factory) {
  MOV_TRACE_MSG("Bundle %s: Add datalayer service dependency.", getBundleName().c_str());
  storeDataLayer(factory);
}

void MovKernelCmp::addPersistenceHelper(const PersistenceHelperItf* helper) {
  MOV_TRACE_MSG("Bundle %s: Add persistence helper service dependency.", getBundleName().c_str());
  storePersistenceHelper(helper);
}

// There is one slot, so the argument is not compared and any removal empties it. When helpers are
// exchanged, the old one must be removed before the new one is added, or the new one is lost.
void MovKernelCmp::removePersistenceHelper(const PersistenceHelperItf*) {
  MOV_TRACE_MSG("Bundle %s: Remove persistence helper service dependency.", getBundleName().c_str());
  storePersistenceHelper(nullptr);
}

void MovKernelCmp::setDataLayerFramework(const comm::datalayer::framework::IFramework* framework) {
  MOV_TRACE_MSG("Bundle %s: Add datalayer.framework service dependency.", getBundleName().c_str());
  storeDataLayerFramework(framework);
}

void MovKernelCmp::setScheduler(::common::scheduler::IScheduler4* scheduler) {
  MOV_TRACE_MSG("Bundle %s: Add scheduler service dependency.", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().setSchedulerIF(scheduler);
}

// Describes the kernel to the system state service in a FlatBuffers message whose outer tables are
// written field by field. The component the service returns is stored, because withdrawComponent()
// needs it to unregister.
void MovKernelCmp::addSystemState(::common::systemhandler::ISystemState2* service) {
  MOV_TRACE_MSG("Bundle %s: Add system state service dependency.", getBundleName().c_str());
  if (service == nullptr) {
    MOV_TRACE_MSG("Interface 'ISystemState2' not available.");
    return;
  }
  flatbuffers::FlatBufferBuilder builder;
  // FlatBuffers does not allow a string or table to be started while another table is open. The
  // name, the kind and the metadata are therefore finished first, and the outer table then only
  // refers to them by offset.
  const auto name = builder.CreateString(MOV_KERNEL_COMPONENT_NAME);
  const auto kindStart = builder.StartTable();
  // The first number is the field's place in the table's index, the second the value, the third
  // the default. A value equal to its default would not be written; 8 differs from 0, so it is
  // stored.
  builder.AddElement<std::uint8_t>(4, 8, 0);
  const auto kind = flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(kindStart));
  const auto operations = comm::datalayer::CreateAllowedOperations(builder, true, false, false, false, false);
  std::vector<flatbuffers::Offset<comm::datalayer::Reference>> refs = {
      comm::datalayer::CreateReferenceDirect(builder, "readType", "types/systemhandler/state")};
  const auto metadata = comm::datalayer::CreateMetadataDirect(
      builder, comm::datalayer::NodeClass_Variable, operations, "Set up and commission axes and kinematics", "",
      MOV_KERNEL_DISPLAY_NAME, comm::datalayer::DisplayFormat_Auto, nullptr, nullptr, &refs);
  const auto start = builder.StartTable();
  // Places in the index start at 4 and go up by 2 per field: field 0 is 4, field 1 is 6, and field
  // 2 is 4 + 2 * 2 = 8. These numbers are the layout the reader relies on and must not be shifted.
  builder.AddOffset(4, name);
  builder.AddOffset(6, kind);
  builder.AddOffset(8, metadata);
  builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start)));
  // A view of the builder's buffer, which outlives the registration call.
  comm::datalayer::Variant description;
  description.setNotOwned(comm::datalayer::VariantType::FLATBUFFERS, builder.GetBufferPointer(), builder.GetSize());
  setSystemStateComponent(service->registerComponent(description));
}

void MovKernelCmp::removeSystemState(::common::systemhandler::ISystemState2*) {
  MOV_TRACE_MSG("Bundle %s: Remove system state service dependency.", getBundleName().c_str());
  // Unregister first and forget second, as withdrawComponent() finds the component through the
  // pointer that the next line clears.
  withdrawComponent();
  setSystemStateComponent(nullptr);
}

void MovKernelCmp::addBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) {
  MOV_TRACE_MSG("Bundle %s: Add trace service dependency.", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().registerTraceHandler(trace);
}

void MovKernelCmp::removeBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) {
  MOV_TRACE_MSG("Bundle %s: Remove trace service dependency.", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().removeTraceHandler(trace);
}

void MovKernelCmp::setDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) {
  MOV_TRACE_MSG("Bundle %s: set diagnosis service dependency", getBundleName().c_str());
  auto& deps = motion::common::ExtDepMgr::getInstance();
  // The root path is set before the handler is registered, so it is already in place when the
  // registration runs. It is the path known now, which means setBundlePath() has to come earlier.
  deps.setBundleRootPath(getBundlePath());
  deps.registerDiagnosisHandler(diagnosis);
}

void MovKernelCmp::removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) {
  MOV_TRACE_MSG("Bundle %s: remove diagnosis service dependency", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().removeDiagnosisHandler(diagnosis);
}

void MovKernelCmp::addDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) {
  MOV_TRACE_MSG("Bundle %s: set diagnosis distributor service dependency", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().registerDiagnosisDistributorHandler(distributor);
}

void MovKernelCmp::removeDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) {
  MOV_TRACE_MSG("Bundle %s: remove diagnosis distributor service dependency", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().removeDiagnosisDistributorHandler(distributor);
}

void MovKernelCmp::setPendingDiagnosticsBundleIF(const PendingDiagnosticsItf* pending) {
  MOV_TRACE_MSG("Bundle %s: Add pending diagnostics service dependency.", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(pending);
}

// As with the persistence helper, the argument is not compared and the single slot is emptied, so
// an exchange must remove before it sets.
void MovKernelCmp::removePendingDiagnosticsBundleIF(const PendingDiagnosticsItf*) {
  MOV_TRACE_MSG("Bundle %s: Remove pending diagnostics service dependency.", getBundleName().c_str());
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(nullptr);
}

void MovKernelCmp::setAxisProfileManager(comm::axisprofile::IAxisProfileManager* manager) {
  MOV_TRACE_MSG("Bundle %s: Add axisprofile manager service dependency.", getBundleName().c_str());
  storeAxisProfileManager(manager);
}

void MovKernelCmp::setAxisProfileSystem(comm::axisprofile::IAxisProfileSystem* system) {
  MOV_TRACE_MSG("Bundle %s: Add axisprofile system service dependency.", getBundleName().c_str());
  storeAxisProfileSystem(system);
}

void MovKernelCmp::setBundlePath(const char* path) {
  std::lock_guard<std::mutex> lock(m_namesMutex);
  // A null pointer becomes an empty string, since building a std::string from null is undefined.
  // Path and name share one mutex.
  m_bundlePath = path != nullptr ? path : "";
}

// Returns a copy made under the lock, so the caller's string does not change when another thread
// sets a new path.
std::string MovKernelCmp::getBundlePath() const {
  std::lock_guard<std::mutex> lock(m_namesMutex);
  return m_bundlePath;
}

void MovKernelCmp::setBundleName(const char* name) {
  std::lock_guard<std::mutex> lock(m_namesMutex);
  m_bundleName = name != nullptr ? name : "";
}

std::string MovKernelCmp::getBundleName() const {
  std::lock_guard<std::mutex> lock(m_namesMutex);
  return m_bundleName;
}

// ------------------------------------------------------------ entry points

IMovKernelCmpInternal* MovKernelCmp::newMovKernelCmp() { return new (std::nothrow) MovKernelCmp(); }

// An empty function brings back the default creator, so a test can undo its own. The change counts
// for the next creation only; a component that already exists stays as it is.
void MovKernelCmp::setNewMovKernelCmpCreator(std::function<IMovKernelCmpInternal*()> c) {
  EntryLock lock;
  creator() = c ? std::move(c) : std::function<IMovKernelCmpInternal*()>(&MovKernelCmp::newMovKernelCmp);
}

// Runs the whole start-up under the entry lock: create, hand over the services, init, and start if
// asked. The result is null if any step fails, and the half-built component is then deinitialised
// and deleted, so a later call can try again. If a kernel already exists it is returned unchanged,
// and all arguments, `run` included, have no effect.
IMovKernelCmpInternal* MovKernelCmp::createAndRunMovKernelCmp(comm::datalayer::IDataLayerFactory* factory,
                                                              const PersistenceHelperItf* persistence,
                                                              comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
                                                              comm::axisprofile::IAxisProfileManager* axisProfileManager,
                                                              bool run) {
  EntryLock lock;
  if (g_component != nullptr) {
    // One kernel per process: the caller gets the one that runs.
    printBoth(__FILE__, __LINE__,
              "You recalled createAndRunMovKernelCmp() but there is still one instance in the process active. "
              "Return the existing instance.");
    return g_component;
  }
  IMovKernelCmpInternal* component = creator()();
  if (component == nullptr) {
    printBoth(__FILE__, __LINE__, "Can't create new motion core component! (possible out-of-memory).");
    return nullptr;
  }
  component->setDataLayer(factory);
  component->addPersistenceHelper(persistence);
  component->setAxisProfileSystem(axisProfileSystem);
  component->setAxisProfileManager(axisProfileManager);
  component->setDataLayerFramework(&mockup().m_table);
  char text[160];
  const int initResult = component->init();
  if (initResult != 0) {
    // The buffer has room to spare: with eight hex digits this text comes to 87 characters out of
    // 160, and snprintf would cut a longer one instead of writing past the end.
    std::snprintf(text, sizeof(text),
                  "Can't initialize new motion core component (error=0x%x)! (see trace for details).", initResult);
    printBoth(__FILE__, __LINE__, text);
    component->deinit();
    delete component;
    return nullptr;
  }
  // With `run` false the component is initialised but idle, and starting it is left to the caller.
  // It is still recorded as the kernel of the process and the start event is still sent.
  if (run) {
    const int startResult = component->start();
    if (startResult != 0) {
      std::snprintf(text, sizeof(text),
                    "Can't start new motion core component (error=0x%x)! (see trace for details).", startResult);
      printBoth(__FILE__, __LINE__, text);
      component->deinit();
      delete component;
      return nullptr;
    }
  }
  g_component = component;
  // The registered callback runs inside this call, with the entry lock held and the component
  // already recorded. By then init() and, if asked for, start() have succeeded.
  mockup().sendStartUpFinished();
  return component;
}

// Acts on the recorded kernel whatever pointer is passed, null included. A second call finds none
// and answers SYS_OK, so shutting down twice does no harm.
MotionResult MovKernelCmp::shutdownAndDeleteMovKernelCmp(IMovKernelCmpInternal* component) {
  (void)component;  // there is only the one of createAndRunMovKernelCmp
  EntryLock lock;
  if (g_component == nullptr) {
    return SYS_OK;
  }
  // Workers stop before deinit() destroys what they use, and the object is deleted last. A
  // component created with `run` false takes the same path although it was never started. Clearing
  // the pointer lets the next create call build a new kernel.
  g_component->stop();
  g_component->deinit();
  delete g_component;
  g_component = nullptr;
  return SYS_OK;
}

}  // namespace motion::core

extern "C" {
// C linkage gives the function an unmangled name, so it can be looked up by that name in the
// loaded library. The parameters are still C++ types, so the caller needs the matching headers.
motion::core::IMovKernelCmpInternal* createAndRunMovKernelCmp(
    comm::datalayer::IDataLayerFactory* factory, const PersistenceHelperItf* persistence,
    comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
    comm::axisprofile::IAxisProfileManager* axisProfileManager, bool run) {
  return motion::core::MovKernelCmp::createAndRunMovKernelCmp(factory, persistence, axisProfileSystem,
                                                              axisProfileManager, run);
}
motion::core::MotionResult shutdownAndDeleteMovKernelCmp(motion::core::IMovKernelCmpInternal* component) {
  return motion::core::MovKernelCmp::shutdownAndDeleteMovKernelCmp(component);
}
}
