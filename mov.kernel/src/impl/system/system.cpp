/*
 * Builds, starts, stops and empties the motion kernel around one System object. init creates the
 * managers, workers and factories through an ordered table of steps; run then opens real-time data
 * access, boots the system and starts the three workers. stop takes the boot manager, workers and
 * backup manager away again, and a later run rebuilds them with the arguments kept from init. Two
 * pointers are shared atomically with other threads, the garbage collection target and the
 * real-time input manager, while the preparation worker is guarded by a mutex. cleanUpWholeSystem
 * removes objects and external configuration without destroying the System.
 */
#include "motion/core/system/system.h"

#include <cstdio>
#include <chrono>
#include <thread>

#include "motion/core/debug_trace.h"
#include "motion/core/obj_factory.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "motion/core/provider_new/ext_dep_mgr.h"
#include "motion/core/provider_new/i_provider_mgr.h"
#include "motion/core/provider_new/obj_register.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "motion/core/state/state_transition_jobs.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/mov_kernel_cmp.h"
#include "comm/axisprofile/component_interfaces.h"
#include "motion/core/system/bundle_if_helper.h"
#include "motion/core/testing/system_options.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/section_manager.h"
#include "motion/jobs/obj_register.h"
#include "motion/kinematics/obj_register.h"

namespace motion::core {

namespace {
constexpr std::uint32_t DIA_MAIN_SYSTEM = 0x090F0053;
constexpr std::uint32_t DIA_DETAIL_WORKER_START = 0x0C560208;
constexpr std::uint32_t DIA_DETAIL_BOOT_START = 0x0C560209;

}  // namespace

namespace {
// The job library's section lists in the order the kernel numbers them,
// each name followed by a line feed.
std::string explicitSectionSequenceText() {
  // Lists are joined in the order written here and names keep their order inside a list: {A, B}
  // followed by {C} gives "A\nB\nC\n", with a line feed after the last name too.
  std::string text;
  for (const auto& list :
       {job::SectionNameList::getSectionNameList(), job::BwdTrafoSectionNameList::getSectionNameList(),
        job::FwdTrafoSectionNameList::getSectionNameList(), job::BwdTrafo2SectionNameList::getSectionNameList(),
        job::FwdTrafo2SectionNameList::getSectionNameList()}) {
    for (const auto& name : list) {
      text += name;
      text += '\n';
    }
  }
  return text;
}
}  // namespace

// The options type is completed here, ahead of the constructor and destructor that create and
// destroy it through m_options.
struct [[gnu::visibility("hidden")]] System::Options : testing::SystemOptions {};

// The configuration receives the address of the diagnosis member, and the bundle manager receives
// this while the System is still under construction. The component is not set here; init checks
// for it as its first step.
System::System()
    : m_options(std::make_unique<Options>()),
      m_sysCfg(&m_dia),
      m_objFactory(::getObjFactory()),
      m_extCfgMgr(std::make_unique<cfg::ExtCfgMgr>()),
      m_extDataMgr(std::make_unique<data::ExtDataMgr>()),
      m_sysCapabilityMgr(std::make_unique<SysCapabilityMgr>()),
      m_capabilityExtMgr(std::make_unique<CapabilityExtMgr>()),
      m_dataProviderMgr(std::make_unique<data_mgr::DataProviderMgr>()),
      m_bundleMgr(std::make_unique<BundleMgr>(this)) {
  m_dia.init("System", ObjectType::Undefined);
}

System::~System() {
  // A system dropped without its stop (a run that failed half-way, its
  // component deinitialised) still has the boot thread and workers running:
  // they reach every other manager, so they end before any of them goes.
  m_bootMgr.reset();
  {
    // The same mutex is taken by wakeupPreparation, so a wakeup from another thread either
    // finishes before the worker is destroyed or finds the pointer empty.
    std::lock_guard<std::mutex> lock(m_prepareMutex);
    m_prepare.reset();
  }
  m_execute.reset();
  // The target is emptied before the worker it points to is destroyed, so a garbageTrigger
  // function called afterwards finds null and does nothing.
  m_gcTarget.store(nullptr, std::memory_order_release);
  m_highPrio.reset();
  // The object manager was built with a raw pointer to the state machine, so it has to go first.
  m_objectManager.reset();
  m_genericCmdFactory.reset();
  m_cmdOptionFactory.reset();
  m_stateMachine.reset();
  // The provider library must not keep a manager that dies here.
  provider_new::ExtDepMgr::getInstance()->setBackupRestoreMgr(nullptr);
  m_backupRestore.reset();
  m_objFactory.reset();
  m_extCfgMgr.reset();
  m_extDataMgr.reset();
  // The input arrays were created by the real-time input manager and are released before that
  // manager is deinitialised and deleted below.
  m_rtInputsDouble.reset();
  m_rtInputsInt64.reset();
  // The owner is filled only when startRTInputs had to create the manager itself. A manager that
  // was already present in m_rtInputsMgr is neither deinitialised nor deleted here.
  if (m_rtInputsMgrOwner) {
    m_rtInputsMgr.store(nullptr, std::memory_order_release);
    (void)m_rtInputsMgrOwner->deinit();
    m_rtInputsMgrOwner.reset();
  }
  m_dataProviderMgr.reset();
  m_bundleMgr.reset();
  m_capabilityExtMgr.reset();
  m_sysCapabilityMgr.reset();
  // The hook gets this system with two null pointers, unlike the call in loadOptions, which passes
  // the component and the options to fill.
  if (mov_kernel_system_options_seam != nullptr) {
    mov_kernel_system_options_seam(this, nullptr, nullptr);
  }
  // Then the members held by value, in reverse order of declaration:
  // cyclic status data, extension data, configuration, real-time input
  // data, real-time data manager, diagnosis object.
}

// Without a component the answer is false, the same as for a component with an empty bundle name.
bool System::isBundleEnvironment() const {
  return m_component != nullptr && !m_component->getBundleName().empty();
}

// Before any other thread of this system exists; later only read.
void System::loadOptions() {
  *m_options = Options{};
  // The options were just reset to their defaults, so the hook changes a fresh set and values from
  // an earlier init do not carry over.
  if (mov_kernel_system_options_seam != nullptr) {
    mov_kernel_system_options_seam(this, m_component, m_options.get());
  }
}

// Steps run in table order and the first failure ends init with false. Nothing is rolled back:
// what earlier steps created stays in its members until it is replaced, stopped or destroyed.
bool System::init(bool noScheduler, unsigned int cycleCount) {
  loadOptions();
  // One row of the init table: the description is traced before the step runs, the failure text is
  // written only when run returns false.
  struct Step {
    const char* description;
    std::function<bool()> run;
    const char* failure;
  };
  // The order carries dependencies. The object manager takes the state machine pointer, the
  // workers are initialised with this system, the boot manager takes the backup manager pointer,
  // and the state callbacks need both the state machine and the object manager. Moving a row up
  // can hand a null pointer to a later consumer.
  const std::vector<Step> steps = {
      {"Check for motion component", [this] { return m_component != nullptr; }, "Motion component isn't available."},
      {"Register all objects in object factory", [this] { return registerObjectsInObjectFactory(); },
       "Registering objects in object factory failed."},
      {"Create explicit sequence of all sections", [this] { return createExplicitSectionSequence(); },
       "Cannot fail"},
      {"Initialize the global state machine", [this] { return initGlobalStateMachine(); },
       "Initialize of the global state machine failed."},
      {"Create motion object managers", [this] { return initMotionObjectManager(); },
       "Creation of the motion object managers failed."},
      {"Initialize preparation and execution",
       [this, noScheduler, cycleCount] { return initPreparationAndExecution(noScheduler, cycleCount); },
       "Initialize of preparation and execution failed."},
      {"Initialize the backup/restore manager", [this] { return initBackupRestoreMgr(); },
       "Initialize of the backup/restore manager failed."},
      {"Initialize the boot manager", [this] { return initBootManager(); }, "Initialize of the boot manager failed."},
      {"Add callbacks for global state machine", [this] { return addStateCallbacks(); },
       "Can't add callbacks for global state machine."},
      {"Initialize the generic command factory(s)", [this] { return initGenericCmdFactory(); },
       "Initialize of the generic command factory failed."},
  };
  for (const auto& step : steps) {
    MOV_TRACE_MSG("Motion system: %s", step.description);
    if (!step.run()) {
      // File and line are the same for every failing step, so the failure text is what tells the
      // steps apart.
      std::fprintf(stdout, "\n%s:%d System init step failed! %s.\n", __FILE__, __LINE__, step.failure);
      std::fprintf(stderr, "\n%s:%d System init step failed! %s.\n", __FILE__, __LINE__, step.failure);
      std::fflush(stdout);
      MOV_TRACE_ERR("Init step failed! %s", step.failure);
      return false;
    }
  }
  return true;
}

// Each registration runs even after one has failed, and the result is false if at least one
// failed. With the results success, failure X, failure Y, the trace shows X and the function
// returns false.
bool System::registerObjectsInObjectFactory() {
  std::vector<testing::ObjRegistration> registrations = m_options->registrations;
  // Registrations from the options replace the built-in list as a whole; they are not added to it.
  // An empty list selects the built-in one.
  if (registrations.empty()) {
    registrations = {
        [](IObjFactory* factory) { return motion::math::ObjRegister::registerAllObj(factory); },
        [](IObjFactory* factory) { return motion::kinematics::ObjRegister::registerAllObj(factory); },
        [](IObjFactory* factory) { return motion::jobs::ObjRegister::registerAllObj(factory); },
        [](IObjFactory* factory) { return motion::cmd::ObjRegister::registerAllObj(factory); },
        [](IObjFactory* factory) { return motion::provider::ObjRegister::registerAllObj(factory); },
        [](IObjFactory* factory) { return BundleIFHelper::registerObj(factory); },
    };
  }
  MotionResult firstFailure = 0;
  bool failed = false;
  for (const auto& registration : registrations) {
    const MotionResult r = registration(m_objFactory.get());
    if (isMotionFailure(r) && !failed) {
      failed = true;
      firstFailure = r;
    }
  }
  if (failed) {
    MOV_TRACE_ERR("System::init() registration of objects failed. Error code: 0x0%x", firstFailure);
  }
  return !failed;
}

// Called from init and again from remakeAfterStop, because stop hands the section manager a null
// sequence.
bool System::createExplicitSectionSequence() {
  const std::string text = explicitSectionSequenceText();
  job::SectionManager* sections = ::getSectionMgr();
  // The step cannot fail: a refused sequence leaves the sections in their registration order.
  if (sections != nullptr) {
    (void)sections->readSectionSequence(text.c_str());
  }
  return true;
}

// With nothrow a failed allocation yields null, which initGlobalStateMachine turns into a failed
// step. An exception thrown by the constructor itself would still propagate.
state::StateMachine* System::newStateMachine() {
  return new (std::nothrow) state::StateMachine(this, m_options->stateLockTimeout);
}

obj_manager::ObjectManager* System::newObjectManager() {
  return new (std::nothrow) obj_manager::ObjectManager(m_stateMachine.get(), m_options->objectTiming);
}

// The three workers take the same timing options. A null result is reported by
// initPreparationAndExecution as a constructor error.
Prepare* System::newPrepare() { return new (std::nothrow) Prepare(m_options->workerTiming); }
Execute* System::newExecute() { return new (std::nothrow) Execute(m_options->workerTiming); }
HighPrioPrepare* System::newHighPrioPrepare() { return new (std::nothrow) HighPrioPrepare(m_options->workerTiming); }

// A creator in the options takes precedence and gets the factory pointer as it is, null included.
// Otherwise a data layer client is created and passed on to the provider library; a missing
// factory, client or manager gives null.
cfg::IBackupRestoreMgr* System::newBackupRestoreMgr() {
  comm::datalayer::IDataLayerFactory* factory = m_component != nullptr ? m_component->getDataLayer() : nullptr;
  if (m_options->backupRestoreCreator) {
    return m_options->backupRestoreCreator(this, factory);
  }
  // A factory that is not null also proves that m_component is not null, which the calls on it
  // further down rely on.
  if (factory == nullptr) return nullptr;
  comm::datalayer::IClient* client = factory->createClient("inproc:///tmp/datalayer/frontend");
  if (client == nullptr) {
    return nullptr;
  }
  // The manager owns the client from here; without a manager it is ours.
  cfg::IBackupRestoreMgr* manager = provider_new::ProviderFactory::createBackupRestoreMgr(
      m_component->getSysIFClass(), m_objectManager.get(), client,
      m_component->getPersistenceHelper());
  if (manager == nullptr) delete client;
  return manager;
}

// Timing in the options is optional; without it a default constructed BootTiming applies.
cfg::BootMgr* System::newBootMgr() {
  return new (std::nothrow) cfg::BootMgr(m_options->bootTiming ? *m_options->bootTiming : BootTiming{});
}

bool System::initGlobalStateMachine() {
  m_stateMachine.reset(newStateMachine());
  if (!m_stateMachine) {
    MOV_TRACE_ERR("System::init() creation of StateMachine failed.");
    return false;
  }
  return true;
}

bool System::initMotionObjectManager() {
  m_objectManager.reset(newObjectManager());
  if (!m_objectManager) {
    MOV_TRACE_ERR("System::init() creation of ObjectManager failed.");
    return false;
  }
  return true;
}

// Used by init and by remakeAfterStop. Workers are created and initialised in the order
// preparation, execution, high priority, and the first failure leaves the later ones untouched.
// None is started here; run does that.
bool System::initPreparationAndExecution(bool noScheduler, unsigned int cycleCount) {
  // Both arguments are kept because remakeAfterStop has to create the workers again without a
  // caller to supply them.
  m_noScheduler = noScheduler;
  m_cycleCount = cycleCount;
  {
    // The lock covers the exchange of the pointer only, so wakeupPreparation is not blocked during
    // the longer init below.
    std::lock_guard<std::mutex> lock(m_prepareMutex);
    m_prepare.reset(newPrepare());
  }
  if (!m_prepare) {
    MOV_TRACE_ERR("System::init() creation of preparation failed: %s", "constructor error");
    return false;
  }
  if (isMotionFailure(m_prepare->init(this))) {
    MOV_TRACE_ERR("System::init() creation of preparation failed: %s", "initialization error");
    return false;
  }
  m_execute.reset(newExecute());
  if (!m_execute) {
    MOV_TRACE_ERR("System::init() creation of execution failed: %s", "constructor error");
    return false;
  }
  if (isMotionFailure(m_execute->init(this, noScheduler, cycleCount))) {
    MOV_TRACE_ERR("System::init() creation of execution failed: %s", "initialization error");
    return false;
  }
  // A trigger must not reach the previous worker, which the next reset destroys, nor the new one
  // before its init has succeeded.
  m_gcTarget.store(nullptr, std::memory_order_release);
  m_highPrio.reset(newHighPrioPrepare());
  if (!m_highPrio) {
    MOV_TRACE_ERR("System::init() creation of high priority preparation failed: %s", "constructor error");
    return false;
  }
  if (isMotionFailure(m_highPrio->init(this, noScheduler))) {
    MOV_TRACE_ERR("System::init() creation of high priority preparation failed: %s", "initialization error");
    return false;
  }
  // The release store pairs with the acquire load in garbageTrigger: a thread that sees this
  // pointer also sees the initialised worker behind it.
  m_gcTarget.store(m_highPrio.get(), std::memory_order_release);
  return true;
}

// A missing component, data layer or persistence helper is traced but still counts as success,
// leaving m_backupRestore empty. Only a failed creation, once all of them are there, fails the
// step.
bool System::initBackupRestoreMgr() {
  if (m_component == nullptr || m_component->getDataLayer() == nullptr) {
    MOV_TRACE_ERR("System::init() couldn't create BackupRestoreMgr because of missing %s.", "datalayer");
    return true;
  }
  if (m_component->getPersistenceHelper() == nullptr) {
    MOV_TRACE_ERR("System::init() couldn't create BackupRestoreMgr because of missing %s.", "PersistenceHelper");
    return true;
  }
  m_backupRestore.reset(newBackupRestoreMgr());
  if (!m_backupRestore) {
    MOV_TRACE_ERR("System::init() creation of BackupRestoreMgr failed.");
    return false;
  }
  m_backupRestore->setDiagnosisObject(&m_dia);
  // The provider library gets a raw pointer while ownership stays in m_backupRestore. Both stop
  // and the destructor therefore set it back to null before deleting the manager.
  provider_new::ExtDepMgr::getInstance()->setBackupRestoreMgr(m_backupRestore.get());
  return true;
}

// The system interface, the backup manager and the data layer framework may each be null here;
// they are passed on as they are, and the boot manager's init decides by its result.
bool System::initBootManager() {
  m_bootMgr.reset(newBootMgr());
  if (!m_bootMgr) {
    MOV_TRACE_ERR("System::init() creation of bootmanager failed: %s", "constructor error");
    return false;
  }
  MotionSys* motionSys = m_component != nullptr ? m_component->getSysIFClass() : nullptr;
  if (!m_bootMgr->init(this, motionSys, m_backupRestore.get(),
                       motionSys != nullptr ? motionSys->getAxisProfileSystem() : nullptr,
                       m_component != nullptr ? m_component->getDataLayerFramework() : nullptr)) {
    MOV_TRACE_ERR("System::init() creation of bootmanager failed: %s", "initialization error");
    return false;
  }
  return true;
}

bool System::addStateCallbacks() {
  MotionSys* motionSys = m_component != nullptr ? m_component->getSysIFClass() : nullptr;
  // The backup manager is looked up at each call because stop deletes it and a later run creates
  // another, while these callbacks are added only in init. The system interface pointer, by
  // contrast, is fixed at this moment.
  return state::StateTransitionJobs::addCallbacks(
      m_stateMachine.get(), m_objectManager.get(), [this] { return m_backupRestore.get(); }, &m_dia,
      [motionSys]() -> std::shared_ptr<::common::systemhandler::IComponent> {
        return motionSys != nullptr ? motionSys->getSystemStateComponent() : nullptr;
      });
}

// Creates the command factory, then the option factory, both on the shared object factory. Their
// callbacks capture this and lead back to the two register callbacks below, which talk to the
// provider manager.
bool System::initGenericCmdFactory() {
  cmd::IGenericCmdFactory* commands = nullptr;
  // The command factory calls back with the file first and the id second, the option factory the
  // other way round. This lambda swaps the arguments to fit cmdRegisterCallback.
  const cmd::CmdResult c = cmd::IGenericCmdFactory::create(
      m_objFactory.get(),
      [this](const std::string& bfbsFile, const cmd::CmdTypeID& id, bool unregister) {
        return cmdRegisterCallback(id, bfbsFile, unregister);
      },
      commands);
  if (isMotionFailure(c) || commands == nullptr) {
    // A failed create may still have set the pointer, so it is deleted here; deleting null has no
    // effect.
    delete commands;
    MOV_TRACE_ERR("System::init() creation of GenericCmdFactory failed: %d", static_cast<int>(c));
    return false;
  }
  m_genericCmdFactory.reset(commands);
  cmd::IGenericCmdOptionFactory* created = nullptr;
  const cmd::CmdResult r = CmdFactories::getInstance().createGenericCmdOptionFactory(
      m_objFactory.get(),
      [this](const cmd::CmdTypeID& id, const std::string& bfbsFile, bool unregister) {
        return cmdOptionRegisterCallback(id, bfbsFile, unregister);
      },
      created);
  if (isMotionFailure(r) || created == nullptr) {
    delete created;
    MOV_TRACE_ERR("System::init() creation of GenericCmdOptionFactory failed: 0x%x", r);
    return false;
  }
  // The built-in options (path, coordinate systems, tool lengths) before any
  // object asks for one; only then is the factory kept.
  std::unique_ptr<cmd::IGenericCmdOptionFactory> options(created);
  // Until this succeeds the factory belongs to the local pointer, so a failure destroys it and
  // m_cmdOptionFactory is left as it was.
  const cmd::CmdResult core = options->registerCoreCmdOpt();
  if (isMotionFailure(core)) {
    MOV_TRACE_ERR("System::init() register of core command options in GenericCmdOptionFactory failed: 0x%x", core);
    return false;
  }
  m_cmdOptionFactory = std::move(options);
  return true;
}

namespace {
// Only the text after the last dot counts, and case matters. In "a/move.bfbs" the dot is at index
// 6 and "bfbs" follows, so it is accepted; "move.bfbs.txt", "move.BFBS" and "move" are refused.
bool isBfbsFile(const std::string& file) {
  const auto dot = file.rfind('.');
  return dot != std::string::npos && file.compare(dot + 1, std::string::npos, "bfbs") == 0;
}
// Used for trace texts only. A value outside the three cases gives an empty string instead of
// null, so it can go straight into a %s format.
const char* kindName(ObjectType kind) {
  switch (kind) {
    case ObjectType::Undefined:
      return "Undefined";
    case ObjectType::Axis:
      return "Axis";
    case ObjectType::Kinematics:
      return "Kinematics";
  }
  return "";
}
}  // namespace

// The file name is checked for both directions, so unregistering with a wrong extension fails too.
// Without a provider manager, unregistering succeeds because there is nothing to remove, while
// registering fails.
bool System::cmdRegisterCallback(const cmd::CmdTypeID& id, const std::string& bfbsFile, bool unregister) {
  MOV_TRACE_MSG("%s command %s (%s) with bfbs file %s", unregister ? "Unregister" : "Register", id.name.c_str(),
                kindName(id.kind), bfbsFile.c_str());
  if (!isBfbsFile(bfbsFile)) {
    MOV_TRACE_ERR("%s is an invalid flatbuffer file name", bfbsFile.c_str());
    return false;
  }
  provider_new::IProviderMgr* providers = m_component != nullptr ? m_component->providerMgr() : nullptr;
  if (unregister) {
    if (providers != nullptr) {
      providers->unregisterCmd(id);
    }
    return true;
  }
  const bool registered = providers != nullptr && providers->registerCmd(bfbsFile, id);
  if (!registered) {
    MOV_TRACE_ERR("getProviderMgr()->registerCmd failed for command %s:%s with bfbs file %s", kindName(id.kind),
                  id.name.c_str(), bfbsFile.c_str());
  }
  return registered;
}

// Follows the same rules as cmdRegisterCallback but answers with result codes: 0xF011001D for a
// bad file name, 0xF0110004 for a refused registration or a missing provider manager, and 0x110000
// otherwise.
MotionResult System::cmdOptionRegisterCallback(const cmd::CmdTypeID& id, const std::string& bfbsFile,
                                               bool unregister) {
  MOV_TRACE_MSG("%s command option %s (%s) with bfbs file %s", unregister ? "Unregister" : "Register",
                id.name.c_str(), kindName(id.kind), bfbsFile.c_str());
  if (!isBfbsFile(bfbsFile)) {
    MOV_TRACE_ERR("%s is an invalid flatbuffer file name", bfbsFile.c_str());
    return 0xF011001D;
  }
  provider_new::IProviderMgr* providers = m_component != nullptr ? m_component->providerMgr() : nullptr;
  if (unregister) {
    if (providers != nullptr) {
      providers->unregisterCmdOption(id);
    }
    return 0x110000;
  }
  if (providers == nullptr || !providers->registerCmdOption(bfbsFile, id)) {
    MOV_TRACE_ERR("getProviderMgr()->registerCmdOption failed for command option %s:%s with bfbs file %s",
                  kindName(id.kind), id.name.c_str(), bfbsFile.c_str());
    return 0xF0110004;
  }
  return 0x110000;
}

// An existing external configuration is kept, so repeated calls change nothing until
// cleanUpWholeSystem has cleared it.
void System::createExtSysCfg() {
  if (m_sysCfg.getExtCfg() != nullptr) {
    return;
  }
  auto ext = m_extCfgMgr->createExtCfg(static_cast<ISystem*>(this));
  m_sysCfg.setExtCfg(ext);
}

// Unlike createExtSysCfg this has no check for existing data: each call creates new data and then
// replaces the old.
void System::createExtSysData() { m_extData = m_extDataMgr->createExtData(static_cast<ISystem*>(this)); }

// The diagnosis object is cleared and then given the same name and type as in the constructor
// before the new code is set. File and line refer to this function, so the detail code is what
// distinguishes the callers.
void System::sendRunDiagnosis(std::uint32_t detailed) {
  m_dia.clear();
  m_dia.init("System", ObjectType::Undefined);
  m_dia.setDiagCode(DIA_MAIN_SYSTEM, detailed, __FILE__, __func__, __LINE__);
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Only a failed init of the real-time data manager with a data layer present returns false. A
// missing data layer and failures of the cyclic status data, the real-time data or the inputs are
// traced, and the run goes on.
bool System::startRTDataAccess() {
  comm::datalayer::IDataLayerFactory* factory = m_component != nullptr ? m_component->getDataLayer() : nullptr;
  if (factory != nullptr) {
    if (!m_rtDataMgr.init(factory, m_objectManager.get(), m_dataProviderMgr.get())) {
      MOV_TRACE_ERR("System::startRTDataAccess() creation of RtDataMgr failed.");
      return false;
    }
  } else {
    MOV_TRACE_ERR("System::startRTDataAccess() missing data layer. No RT memory available!");
  }
  if (!m_rtcsData.init(this, &m_rtDataMgr)) {
    MOV_TRACE_ERR("Failed to init RT cyclic status data memory for the motion system");
  }
  // Setting the empty initial data is skipped when init fails, and both cases end in the same
  // trace.
  if (!m_rtData.init(static_cast<ISystem*>(this), &m_rtDataMgr) || !m_rtData.setRTData({})) {
    MOV_TRACE_ERR("Can't init real-time data!");
  }
  startRTInputs(factory);
  return true;
}

// Uses the manager already in m_rtInputsMgr if there is one, whether set elsewhere or kept from an
// earlier run, and creates an owned one otherwise. If none can be created, the inputs stay absent.
void System::startRTInputs(comm::datalayer::IDataLayerFactory* factory) {
  data::IRTInputsMgr* manager = m_rtInputsMgr.load(std::memory_order_acquire);
  if (manager == nullptr) {
    m_rtInputsMgrOwner.reset(::createRTInputsMgr());
    manager = m_rtInputsMgrOwner.get();
  }
  if (manager == nullptr) {
    return;
  }
  if (factory != nullptr) {
    // A run after a stop comes through here again, since clearRTInputs deinitialises the manager
    // but leaves its pointer in place.
    const MotionResult r = manager->init(factory);
    if (isMotionFailure(r)) {
      MOV_TRACE_ERR("Can't init real-time input manager! Error 0x%x", r);
    }
  }
  // A newly created manager becomes visible to other threads only after its init was attempted. It
  // is stored even if that init failed or there was no data layer.
  m_rtInputsMgr.store(manager, std::memory_order_release);
  // The pieces join to "motion/cmd-input", so the two arrays are named "motion/cmd-input/double"
  // and "motion/cmd-input/int64".
  const std::string base = std::string("motion") + "/cmd" + "-input";
  // A second run keeps the arrays of the first: sized at each boot, emptied
  // at each stop.
  if (!m_rtInputsDouble) {
    const MotionResult r = manager->createInstanceDouble(m_rtInputsDouble, base + "/double");
    if (isMotionFailure(r)) {
      MOV_TRACE_ERR("Can't create real-time input for double! Error 0x%x", r);
    }
  }
  if (!m_rtInputsInt64) {
    const MotionResult r = manager->createInstanceInt64(m_rtInputsInt64, base + "/int64");
    if (isMotionFailure(r)) {
      MOV_TRACE_ERR("Can't create real-time input for int64! Error 0x%x", r);
    }
  }
}

// Sizes both arrays to zero before the manager is deinitialised. The arrays and the manager
// themselves survive, which lets startRTInputs pick them up in the next run.
void System::clearRTInputs() {
  for (data::IRTInputs* inputs : {m_rtInputsDouble.get(), m_rtInputsInt64.get()}) {
    if (inputs != nullptr) {
      (void)inputs->updateSize(0);
    }
  }
  if (data::IRTInputsMgr* manager = m_rtInputsMgr.load(std::memory_order_acquire)) {
    (void)manager->deinit();
  }
}

// Expects a successful init. Missing parts are rebuilt first, then data access is opened, the boot
// is started and finally the workers run. A failure returns false without undoing the earlier
// stages; stop or the destructor ends what is already running.
bool System::run() {
  MOV_TRACE_MSG("Run motion system");
  if (!remakeAfterStop()) {
    sendRunDiagnosis(DIA_DETAIL_WORKER_START);
    return false;
  }
  if (!startRTDataAccess()) {
    MOV_TRACE_ERR("Can't create RT DataLayer memory!");
    return false;
  }
  m_sysCapabilityMgr->setExternalCallbacks(m_capabilityExtMgr.get());
  if (!m_bootMgr || !m_bootMgr->bootSystem()) {
    sendRunDiagnosis(DIA_DETAIL_BOOT_START);
    return false;
  }
  // Workers that do not exist are skipped. The conditions are evaluated left to right, so a
  // failing preparation keeps execution and high priority from being started.
  if ((m_prepare && isMotionFailure(m_prepare->run())) || (m_execute && isMotionFailure(m_execute->run())) ||
      (m_highPrio && isMotionFailure(m_highPrio->run()))) {
    sendRunDiagnosis(DIA_DETAIL_WORKER_START);
    return false;
  }
  return true;
}

// Works in three phases: stop the boot manager and the workers, clear the real-time memory they
// use, then delete them. The state machine, object manager, factories and configuration are kept
// for a later run.
void System::stop() {
  // Blocks the calling thread for the configured pause while the boot manager and workers are
  // still active.
  std::this_thread::sleep_for(m_options->stopPause);
  if (m_bootMgr) {
    m_bootMgr->stop();
  }
  if (m_execute) {
    m_execute->stop();
  }
  if (m_highPrio) {
    m_highPrio->stop();
  }
  if (m_prepare) {
    m_prepare->stop();
  }
  if (m_objectManager) {
    m_objectManager->clearRTMemoryForAllObjects();
  }
  clearRTInputs();
  m_rtData.clearRTData();
  m_rtcsData.clearRTCSDData();
  // The real-time data and the cyclic status data were initialised with a pointer to this manager,
  // so both are cleared before it stops.
  m_rtDataMgr.stop();
  // The empty pointer is also the mark by which remakeAfterStop recognises that the system was
  // stopped.
  m_bootMgr.reset();
  {
    std::lock_guard<std::mutex> lock(m_prepareMutex);
    m_prepare.reset();
  }
  m_execute.reset();
  m_gcTarget.store(nullptr, std::memory_order_release);
  m_highPrio.reset();
  // A null sequence withdraws the explicit one; createExplicitSectionSequence supplies it again on
  // the next run.
  if (job::SectionManager* sections = ::getSectionMgr()) {
    (void)sections->readSectionSequence(static_cast<const char*>(nullptr));
  }
  // The provider's nodes reach it through their holder: no pointer to it
  // outlives it.
  if (m_backupRestore) {
    provider_new::ExtDepMgr::getInstance()->setBackupRestoreMgr(nullptr);
  }
  m_backupRestore.reset();
}

// The component stops the system when a required service leaves and runs
// it again when the service is back, without a new init: the objects and
// the configuration stay, the workers, the boot manager, the backup and
// restore manager and the section sequence went with the stop.
bool System::remakeAfterStop() {
  // After init the boot manager exists, so the first run returns here at once. Only after a stop
  // is the pointer empty and the rebuild below carried out.
  if (m_bootMgr) {
    return true;
  }
  // The order matches init: the boot manager takes the backup manager's pointer and so comes last.
  // The first step that fails ends the chain, and run reports it as a failed worker start.
  return createExplicitSectionSequence() && initPreparationAndExecution(m_noScheduler, m_cycleCount) &&
         initBackupRestoreMgr() && initBootManager();
}

// Holding the mutex during the call keeps stop, the destructor and a rebuild from deleting the
// worker between the check and the wakeup. Without a worker the call does nothing.
void System::wakeupPreparation() {
  std::lock_guard<std::mutex> lock(m_prepareMutex);
  if (m_prepare) {
    m_prepare->wakeup();
  }
}

// The returned function looks up the target at each call, so it keeps working across a stop and a
// new run and does nothing in between. It captures this and must not be called after the System is
// destroyed.
std::function<void()> System::garbageTrigger() {
  return [this] {
    if (HighPrioPrepare* prio = m_gcTarget.load(std::memory_order_acquire)) {
      prio->triggerGC();
    }
  };
}

// Leaves Running first if necessary, then clears objects, external configuration and external data
// with the provider stopped. The early returns come before that provider stop, so they leave it as
// it was.
void System::cleanUpWholeSystem() {
  MOV_TRACE_MSG("Clean up whole system started");
  // A boot under way writes the configuration and the objects cleared here.
  std::unique_lock<std::mutex> bootHold;
  if (m_bootMgr) {
    // The lock is declared at function scope and stays held until return, through the wait and the
    // clearing. Without a boot manager it holds nothing.
    bootHold = m_bootMgr->holdTasks();
  }
  // A missing object manager counts as having no objects. External configuration or data alone is
  // still enough to continue with the clean-up.
  const bool noObjects = !m_objectManager || m_objectManager->getMotionObjectMap().empty();
  if (noObjects && m_sysCfg.getExtCfg() == nullptr && !m_extData) {
    MOV_TRACE_MSG("System is already cleared, finish here");
    return;
  }
  // Objects are never deleted under a running cycle: leave "Running"
  // through the global state machine first, as the component's stop does.
  if (m_stateMachine && m_stateMachine->getState() == state::STATE_RUNNING) {
    MotionSys* motionSys = m_component != nullptr ? m_component->getSysIFClass() : nullptr;
    if (motionSys == nullptr) {
      MOV_TRACE_ERR(
          "Clean up whole system not done: the system is in Running and there is no system interface to leave it; "
          "nothing was cleared");
      return;
    }
    // With all axes without power the request is for "Configuration", otherwise for "Error". The
    // request's own result is not used; the state is polled below instead.
    motionSys->requestMotionState(motionSys->allAxesHaveNoPower() ? "Configuration" : "Error");
    const auto end = std::chrono::steady_clock::now() + m_options->objectTiming.clearTimeout;
    while (m_stateMachine->getState() == state::STATE_RUNNING && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(m_options->objectTiming.pollStep);
    }
    // The state is read once more after the loop, so a system that leaves Running just as the time
    // runs out still gets cleared.
    if (m_stateMachine->getState() == state::STATE_RUNNING) {
      MOV_TRACE_ERR("Clean up whole system not done: the system did not leave Running within %lld ms; nothing was "
                    "cleared",
                    static_cast<long long>(m_options->objectTiming.clearTimeout.count()));
      return;
    }
  }
  provider_new::IProviderMgr* providers = m_component != nullptr ? m_component->providerMgr() : nullptr;
  if (providers != nullptr) {
    MOV_TRACE_MSG("Shut down DataLayer provider");
    // The provider is down while objects and external data are deleted, and it is started again
    // below under the same condition.
    providers->stop();
  }
  MOV_TRACE_MSG("Clear all motion objects");
  if (m_objectManager) {
    m_objectManager->clearAllObjects();
  }
  MOV_TRACE_MSG("Clear external system config");
  // setExtCfg is given a named empty pointer, after which createExtSysCfg can create a new
  // configuration.
  std::unique_ptr<cfg::IExtCfg> none;
  m_sysCfg.setExtCfg(none);
  MOV_TRACE_MSG("Clear external system data");
  m_extData.reset();
  if (providers != nullptr) {
    MOV_TRACE_MSG("Restart DataLayer provider");
    providers->run();
  }
  MOV_TRACE_MSG("Clean up whole system finished");
}

}  // namespace motion::core
