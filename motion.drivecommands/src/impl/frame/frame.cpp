/*
 * Wires the drive commands into the motion kernel when the bundle starts and takes them out again
 * when it stops. Setters hand in the service pointers, which one singleton keeps as atomics.
 * start() then runs a fixed list of steps that register configuration, types, jobs and commands,
 * and ends by writing the entry points into the kernel's function tables. stop() empties those
 * tables first, so no new call comes in through them while the commands are unregistered. It also
 * forgets the command and data tables, so their setters must run again before another start() can
 * fill them.
 */
#include "motion/drivecmd/frame.h"
#include "frame/motion_object.h"

#include <utility>

#include "bundle_if/user_pdo_c.h"
#include "cfg/drive_cmd_probe_cfg.h"
#include "cfg/probe_cfg_c.h"
#include "cmd_impl/axs/axs_ex_cmd_probe.h"
#include "cmd_impl/axs/axs_ex_cmd_set_abs_pos.h"
#include "jobs/axs/job_obj_set_abs_pos.h"
#include "cmd_impl/axs/axs_ex_cmd_cyclic_set_point.h"
#include "jobs/axs/job_obj_cyclic_set_point.h"
#include "cmd_impl/axs/axs_ex_cmd_fixed_stop.h"
#include "jobs/axs/job_obj_fixed_stop.h"
#include "jobs/axs/job_obj_pos_abs.h"
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing.h"
#include "cmd_impl/axs/axs_ex_cmd_ctrl_homing_gantry.h"
#include "jobs/axs/job_obj_ctrl_homing.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "provider/provider_mgr.h"
#include "cmd_if/drive_cmd_c.h"
#include "cmd_impl/axs/axs_ex_cmd_homing.h"
#include "data/motion_cmd_defs.h"
#include "cmd_impl/axs/axs_ex_set_ipo_pos.h"
#include "cmd_impl/axs/axs_ex_cmd_wait.h"
#include "jobs/axs/job_obj_homing.h"
#include "jobs/base/job_obj_finish_cmd.h"
#include "jobs/axs/job_obj_set_ipo_pos.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/obj_factory.h"
#include "motion/drivecmd/debug_trace.h"

namespace motion::drivecmd {

using core::IAmCreatable;
using core::IMotionExt;
using core::IObjFactory;
using core::ObjFactoryType;

namespace {
// Success is not zero here, so results are tested with failed() and not compared with 0.
constexpr std::uint32_t SYS_OK = 0x100000;
constexpr std::uint32_t SYS_ERR_FAILED = 0xF0100001;
constexpr std::uint32_t SYS_ERR_SECTION = 0xF0100004;
constexpr std::uint32_t SYS_ERR_MISSING = 0xF010000E;
// The factory's answer for an object it already holds. Its top bit is set, so failed() is true for
// it and registerAllJobObjs has to exclude it by value.
constexpr std::uint32_t OBJ_FACTORY_ALREADY = 0xF0150003;

// Looks at bit 31 alone: 0xF0100001 has it set and counts as a failure, while 0x100000 does not
// and counts as success.
bool failed(std::uint32_t r) { return (r & 0x80000000u) != 0; }


// The job objects of this library, in registration order.
std::vector<std::unique_ptr<core::job::IJobObject>> makeJobPrototypes() {
  // Registering and unregistering both build this list, so a job added here is covered on both
  // sides. The nothrow new leaves a null entry when memory runs out, which is why both callers
  // test each entry before using it.
  std::vector<std::unique_ptr<core::job::IJobObject>> jobs;
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjFixedStop());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjPosAbs());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjResetFixedStop());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjSetAbsPos());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjCyclicSetPoint());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjHoming());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjCtrlBasedHoming());
  jobs.emplace_back(new (std::nothrow) job::axs::JobObjSetIpoPosFromActPos());
  jobs.emplace_back(new (std::nothrow) job::JobObjFinishCmd());
  return jobs;
}

// Keeps the two functions of a command side by side, so that whatever start() registers has its
// counterpart for stop().
struct CmdRegistration {
  const char* name;
  std::uint32_t (*registerFn)(const std::string&, IMotionExt*);
  std::uint32_t (*unregisterFn)(IMotionExt*);
};
// Walked from top to bottom for registering as well as for unregistering. WaitPrepare appears
// twice because cmd::axs and cmd::kin each bring their own pair of functions.
const CmdRegistration kCommands[] = {
    {"FixedStop", &cmd::axs::registerCmdFixedstop, &cmd::axs::unregisterCmdFixedstop},
    {"ResetFixedStop", &cmd::axs::registerCmdResetFixedstop, &cmd::axs::unregisterCmdResetFixedstop},
    {"SetPosAbs", &cmd::axs::registerCmdSetAbsPos, &cmd::axs::unregisterCmdSetAbsPos},
    {"CyclicSetPoint", &cmd::axs::registerCmdCyclicSetPoint, &cmd::axs::unregisterCmdCyclicSetPoint},
    {"Homing", &cmd::axs::registerCmdHoming, &cmd::axs::unregisterCmdHoming},
    {"CtrlBasedHomingGantry", &cmd::axs::registerCmdCtrlBasedGantryHoming,
     &cmd::axs::unregisterCmdCtrlBasedGantryHoming},
    {"WaitPrepare", &cmd::axs::registerCmdAxsWait, &cmd::axs::unregisterCmdAxsWait},
    {"WaitPrepare", &cmd::kin::registerCmdKinWait, &cmd::kin::unregisterCmdKinWait},
    {"SetIpoPosFromActPos", &cmd::axs::registerCmdSetIpoPosFromActPos, &cmd::axs::unregisterCmdSetIpoPosFromActPos},
    {"CtrlBasedHoming", &cmd::axs::registerCmdCtrlBasedHoming, &cmd::axs::unregisterCmdCtrlBasedHoming},
    {"ProbeEx", &cmd::axs::registerCmdProbeEx, &cmd::axs::unregisterCmdProbeEx},
    {"ProbeAbortEx", &cmd::axs::registerCmdProbeAbortEx, &cmd::axs::unregisterCmdProbeAbortEx},
};

// Names a place by table and index instead of by address, because the tables are known only after
// the setters have run. The address is worked out anew at each use.
struct SlotEntry {
  bool dataTable;
  std::int32_t table;
  // The index is part of the table layout shared with the callers; a wrong one would overwrite a
  // different function.
  std::uint32_t slot;
  // The cast to void* drops the signature, so the compiler cannot notice a function that does not
  // fit its slot.
  void* fn;
};
// Filling and clearing both use this list, so every slot written at start is also emptied at stop.
// Nine functions sit in two tables, for example MOV_KERNEL_AxsHomingCmd in flat slot 41 and in
// slot 15 of MOV_CMD_IF2_AXS; the two probe functions are found in MOV_CMD_IF2_AXS only. A change
// to one of the nine usually concerns both of its entries.
std::vector<SlotEntry> cmdSlots() {
  return {
      {false, MOV_CMD_IF_FLAT, 41, reinterpret_cast<void*>(&MOV_KERNEL_AxsHomingCmd)},
      {false, MOV_CMD_IF_FLAT, 39, reinterpret_cast<void*>(&MOV_KERNEL_WaitPrepareCmd)},
      {false, MOV_CMD_IF2_GENERAL, 5, reinterpret_cast<void*>(&MOV_KERNEL_WaitPrepareCmd)},
      {false, MOV_CMD_IF_FLAT, 67, reinterpret_cast<void*>(&MOV_KERNEL_AxsSetIpoPosFromActPos)},
      {false, MOV_CMD_IF2_AXS, 15, reinterpret_cast<void*>(&MOV_KERNEL_AxsHomingCmd)},
      {false, MOV_CMD_IF2_AXS, 16, reinterpret_cast<void*>(&MOV_KERNEL_AxsSetIpoPosFromActPos)},
      {false, MOV_CMD_IF_FLAT, 38, reinterpret_cast<void*>(&MOV_KERNEL_AxsSetAbsPosCmd)},
      {false, MOV_CMD_IF2_AXS, 14, reinterpret_cast<void*>(&MOV_KERNEL_AxsSetAbsPosCmd)},
      {false, MOV_CMD_IF_FLAT, 48, reinterpret_cast<void*>(&MOV_KERNEL_CyclicSetPointCmd)},
      {false, MOV_CMD_IF2_AXS, 21, reinterpret_cast<void*>(&MOV_KERNEL_CyclicSetPointCmd)},
      {false, MOV_CMD_IF_FLAT, 36, reinterpret_cast<void*>(&MOV_KERNEL_AxsFixedStopCmd)},
      {false, MOV_CMD_IF_FLAT, 37, reinterpret_cast<void*>(&MOV_KERNEL_AxsResetFixedStopCmd)},
      {false, MOV_CMD_IF2_AXS, 12, reinterpret_cast<void*>(&MOV_KERNEL_AxsFixedStopCmd)},
      {false, MOV_CMD_IF2_AXS, 13, reinterpret_cast<void*>(&MOV_KERNEL_AxsResetFixedStopCmd)},
      {false, MOV_CMD_IF_FLAT, 58, reinterpret_cast<void*>(&MOV_KERNEL_AxsCtrlBasedHomingCmd)},
      {false, MOV_CMD_IF2_AXS, 17, reinterpret_cast<void*>(&MOV_KERNEL_AxsCtrlBasedHomingCmd)},
      {false, MOV_CMD_IF_FLAT, 59, reinterpret_cast<void*>(&MOV_KERNEL_AxsCtrlBasedHomingGantryCmd)},
      {false, MOV_CMD_IF2_AXS, 18, reinterpret_cast<void*>(&MOV_KERNEL_AxsCtrlBasedHomingGantryCmd)},
      {false, MOV_CMD_IF2_AXS, 31, reinterpret_cast<void*>(&MOV_KERNEL_AxsProbeCmdEx)},
      {false, MOV_CMD_IF2_AXS, 32, reinterpret_cast<void*>(&MOV_KERNEL_AxsProbeAbortCmdEx)},
  };
}
// The counterpart of cmdSlots() for the data table. The entries do not depend on each other, so
// their order carries no meaning.
std::vector<SlotEntry> dataSlots() {
  return {
      {true, MOV_DATA_IF_AXS, 20, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeExptWindow)},
      {true, MOV_DATA_IF_AXS, 21, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeDeadTime)},
      {true, MOV_DATA_IF_AXS, 46, reinterpret_cast<void*>(&MOV_KERNEL_SetProbeDeadTimeEx)},
      {true, MOV_DATA_IF_AXS, 24, reinterpret_cast<void*>(&MOV_KERNEL_GetAxisSingleUserPDOData)},
      {true, MOV_DATA_IF_AXS, 25, reinterpret_cast<void*>(&MOV_KERNEL_SetAxisSingleUserPDOData)},
      {true, MOV_DATA_IF_AXS, 26, reinterpret_cast<void*>(&MOV_KERNEL_CheckAxisUserPDOFromDeviceActive)},
      {true, MOV_DATA_IF_AXS, 27, reinterpret_cast<void*>(&MOV_KERNEL_CheckAxisUserPDOToDeviceActive)},
  };
}
}  // namespace

// The id is the index into m_sections and the text is the name the section manager is asked for.
// The array has SECTION_COUNT elements, so a new id needs an entry here; a missing one would be
// filled with a null name and id zero.
const std::array<std::pair<SectionID, const char*>, SECTION_COUNT> Frame::REQUIRED_SECTIONS{{
    {OBJ_DATA, "OBJ_DATA"},
    {CMD_DATA, "CMD_DATA"},
    {TARGETPOS_READY, "TARGETPOS_READY"},
    {PREEXEC_OPMODE, "PREEXEC_OPMODE"},
    {PREEXEC, "PREEXEC"},
    {EXEC_OVERRIDE, "EXEC_OVERRIDE"},
    {EXEC_DYNAMICS, "EXEC_DYNAMICS"},
    {EXEC_FINAL, "EXEC_FINAL"},
}};

// Works like the section list: the id selects the place in m_helpers, the text is the name under
// which the object factory knows the helper. The text must match the factory's spelling exactly,
// since a helper that is not found ends the start.
const std::array<std::pair<HelperID, const char*>, HELPER_COUNT> Frame::SHARED_HELPERS{{
    {IPO_FACTORY, "motion::core::ipo::IpoFactoryT"},
    {UNIT_HELPER, "motion::core::UnitHelperT"},
    {UNIT_HELPER_CMD, "motion::core::UnitHelperCmdT"},
    {POSITION_HELPER, "motion::core::PositionT"},
    {MODULO_HELPER, "motion::core::modulo::ModuloT"},
    {PROVIDER_HELPER, "motion::core::provider_new::ProviderHelperT"},
    {CMD_HELPER_PUBLIC, "motion::core::cmd::CmdHelperPublicT"},
}};

// The instance is created on the first call, and the language guarantees that this happens once
// even if several threads arrive together.
Frame& Frame::getInstance() {
  static Frame frame;
  return frame;
}

Frame::Frame() = default;

// Does not call stop(), so whatever was registered in the kernel has to be withdrawn by an
// explicit stop() beforehand.
Frame::~Frame() = default;


namespace {
// A service pointer taken over, with the line the setter writes for it.
template <typename T>
void storeTraced(std::atomic<T*>& slot, T* value, const char* text) {
  DRVCMD_TRACE_MSG("%s", text);
  // The release order makes everything written before the pointer visible to a thread that loads
  // it with acquire.
  slot.store(value, std::memory_order_release);
}
}  // namespace

// The setters keep the bare pointer and take no ownership, so a service must live as long as it is
// used here. Null is accepted and withdraws the service; later steps then report it as missing or
// skip it.
void Frame::setMotionCmdIF(MotionCmdIfT* t) { storeTraced(m_cmdIf, t, "set setMotionCmdIF service dependency."); }
void Frame::setMotionCmdIF2(MotionCmdIf2T* t) { storeTraced(m_cmdIf2, t, "set setMotionCmdIF2 service dependency."); }
void Frame::setMotionSysIF(MotionSysIfT* t) { storeTraced(m_sysIf, t, "set setMotionSysIF service dependency."); }
void Frame::setMotionSysIF2(MotionSysIf2T* t) { storeTraced(m_sysIf2, t, "set setMotionSysIF2 service dependency."); }
void Frame::setMotionDataIF(MotionDataIfT* t) { storeTraced(m_dataIf, t, "set setMotionDataIF service dependency."); }
void Frame::setMotionExtIF(core::IMotionExt* e) { storeTraced(m_ext, e, "set setMotionExtIF service dependency."); }
void Frame::setSchedulerIF(common::scheduler::IScheduler* s) {
  storeTraced(m_scheduler, s, "set setSchedulerIF service dependency.");
}

// The registration goes straight to DebugTrace and is not kept in the frame, so removeTraceIF must
// be given the same pointer again.
void Frame::setTraceIF(common::log::trace::IRegistrationRealTime3* registration) {
  DRVCMD_TRACE_MSG("%s", "set setTraceIF service dependency.");
  DebugTrace::addTrace(registration);
}
void Frame::removeTraceIF(common::log::trace::IRegistrationRealTime3* registration) {
  // Written before the removal, while the registration is still in place.
  DRVCMD_TRACE_MSG("%s", "removeTraceIF.");
  DebugTrace::removeTrace(registration);
}

// Goes through the raw word table of the system interface instead of a typed call. Null is
// returned for a null name, for a missing table and for an empty word, so callers need only one
// check.
core::IObj* findMotionObject(const Frame& frame, const char* name) {
  constexpr std::size_t SYS_WORD_GET_MOTION_OBJECT = 32;
  MotionSysIfT* sys = frame.getMotionSysIF();
  if (name == nullptr || sys == nullptr || sys->words[0] == nullptr || sys->words[SYS_WORD_GET_MOTION_OBJECT] == nullptr) {
    return nullptr;
  }
  using GetObjFn = core::IObj* (*)(void*, const char*);
  // Word 0 is the context handed to the function as its first argument, and word 32 is the
  // function itself. Both were checked above, because calling through an empty word would crash.
  return reinterpret_cast<GetObjFn>(sys->words[SYS_WORD_GET_MOTION_OBJECT])(sys->words[0], name);
}

std::uint32_t Frame::init() {
  // With a bundle path of "/a" this gives "/a/bfbs/". It has to run before start(), because
  // registerAllCmds hands this path to every command.
  m_bfbsPath = m_bundlePath + "/bfbs/";
  DRVCMD_TRACE_MSG("motion.drivecommands set root path of bfbs to %s.", m_bfbsPath.c_str());
  return SYS_OK;
}

// The order matters. Configuration, helpers, sections, types and jobs come before the commands,
// and the function tables are filled last, so a caller can reach a command only after all
// registrations have succeeded.
std::uint32_t Frame::start() {
  const std::vector<StartFun> steps{
      {"createProviderMgr", [this] { return createProviderMgr(); }},
      {"registerConfigOnMovKernel", [this] { return registerConfigOnMovKernel(); }},
      {"registerSharedHelpers", [this] { return registerSharedHelpers(); }},
      {"getRequiredSectionPointers", [this] { return getRequiredSectionPointers(); }},
      {"registerAllDatatypes", [this] { return registerAllDatatypes(); }},
      {"registerAllJobObjs", [this] { return registerAllJobObjs(); }},
      {"registerAllCmds", [this] { return registerAllCmds(); }},
      {"initMotionCmdIfT", [this] { return initMotionCmdIfT(); }},
      {"initMotionDataIfT", [this] { return initMotionDataIfT(); }},
  };
  for (const StartFun& step : steps) {
    const std::uint32_t r = step.fun();
    // The first failing step ends the start and its code goes to the caller. Steps already done
    // stay in effect; stop() is what undoes them.
    if (failed(r)) {
      DRVCMD_TRACE_ERR("Bundle start function %s failed, error code: 0x%08X.", step.name.c_str(), r);
      return r;
    }
  }
  return SYS_OK;
}

// Results of the single steps are not looked at, so one that fails, for instance because the
// extension interface is not set, does not keep the later ones from running.
std::uint32_t Frame::stop() {
  removeMotionCmdIfT();
  removeMotionDataIfT();
  unregisterAllCmds();
  unregisterAllJobObjs();
  unregisterConfigOnMovKernel();
  clearSharedHelpers();
  // The manager is absent if start() was not run or could not allocate it. It goes last, after the
  // commands and jobs have been unregistered.
  if (m_providerMgr) {
    m_providerMgr->stop();
    m_providerMgr.reset();
  }
  return SYS_OK;
}

// An earlier manager still held in the member is replaced. If run() fails, the new one stays in
// the member until stop() shuts it down.
std::uint32_t Frame::createProviderMgr() {
  std::unique_ptr<provider::ProviderMgr> mgr(new (std::nothrow) provider::ProviderMgr());
  m_providerMgr = std::move(mgr);
  // A failed nothrow allocation shows up here as null and must be caught before init() is called.
  if (!m_providerMgr) return SYS_ERR_MISSING;
  m_providerMgr->init(m_bundlePath);
  if (!m_providerMgr->run()) {
    DRVCMD_TRACE_ERR("%s", "failed to run provider manager");
    return SYS_ERR_MISSING;
  }
  return SYS_OK;
}

// Adds the probe settings as an extra part of the axis configuration. The kernel gets four
// callbacks: create, validate, load and save.
std::uint32_t Frame::registerConfigOnMovKernel() {
  IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr || ext->getObjFactory() == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "object factory");
    return SYS_ERR_MISSING;
  }
  core::cfg::IExtCfgMgr* mgr = ext->getExtCfgMgr();
  if (mgr == nullptr) {
    return SYS_ERR_MISSING;
  }
  // A second registration would replace the stored handle, and the first one could then no longer
  // be withdrawn.
  if (m_extCfgProbeRegistered.load(std::memory_order_acquire)) return SYS_OK;  // still registered from an earlier start
  using probe::DriveCmdProbeCfg;
  const std::uint64_t handle = mgr->registerCfgCreator(
      core::ObjectType::Axis, core::cfg::ObjCfgCreatorFct(&DriveCmdProbeCfg::createProbeCfg),
      core::cfg::ObjCfgValidatorFct(&DriveCmdProbeCfg::validateProbeCfg),
      core::cfg::ObjLoadSaveFct([](core::cfg::IExtCfgBase* part, core::IObj& obj, core::dia::IDia& dia,
                                   const comm::datalayer::Variant& param) -> std::uint32_t {
        // An axis may come without this part. loadProbe takes a reference, so null is answered
        // with BR_OK here instead of being dereferenced.
        return part != nullptr ? DriveCmdProbeCfg::loadProbe(*part, obj, dia, param) : probe::BR_OK;
      }),
      core::cfg::ObjLoadSaveFct([](core::cfg::IExtCfgBase* part, core::IObj& obj, core::dia::IDia& dia,
                                   const comm::datalayer::Variant& param) -> std::uint32_t {
        // Saving treats a missing part the same way: there is nothing to write, and that is not an
        // error.
        return part != nullptr ? DriveCmdProbeCfg::saveProbe(*part, obj, dia, param) : probe::BR_OK;
      }));
  // The handle is stored before the flag is set, so whoever sees the flag also finds the handle
  // that belongs to it.
  setExtCfgHandleProbe(handle);
  m_extCfgProbeRegistered.store(true, std::memory_order_release);
  DRVCMD_TRACE_MSG("probe as an external configuration registered with handle %lu ", static_cast<unsigned long>(handle));
  return SYS_OK;
}

// Fetches each helper once, so that later users read a pointer instead of searching by name.
std::uint32_t Frame::registerSharedHelpers() {
  IMotionExt* ext = getMotionExtIF();
  IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "object factory");
    return SYS_ERR_MISSING;
  }
  for (const auto& [id, name] : SHARED_HELPERS) {
    const IAmCreatable* helper = nullptr;
    const std::uint32_t r = factory->getConstObj(name, ObjFactoryType::HELPER, helper);
    if (failed(r)) {
      DRVCMD_TRACE_ERR("creation of helper %s failed with error code 0x%08X.", name, r);
      // The factory's own code appears only in the trace; the caller gets the general
      // SYS_ERR_FAILED.
      return SYS_ERR_FAILED;
    }
    // The helper is borrowed: clearSharedHelpers only sets the pointer to null and deletes
    // nothing.
    m_helpers[id].store(helper, std::memory_order_release);
  }
  return SYS_OK;
}

void Frame::clearSections() {
  for (auto& s : m_sections) s.store(nullptr, std::memory_order_release);
}

std::uint32_t Frame::getRequiredSectionPointers() {
  // Pointers from an earlier start are dropped first. If PREEXEC is not found, for example, the
  // four sections listed before it are set and the others are null, not stale.
  clearSections();
  IMotionExt* ext = getMotionExtIF();
  core::job::SectionManager* mgr = ext != nullptr ? ext->getSectionMgr() : nullptr;
  if (mgr == nullptr) {
    DRVCMD_TRACE_ERR("get of required sections failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "section manager");
    return SYS_ERR_MISSING;
  }
  for (const auto& [id, name] : REQUIRED_SECTIONS) {
    const core::job::IJobSection* section = mgr->findSection(name);
    if (section == nullptr) {
      DRVCMD_TRACE_ERR("section %s could not be found!", name);
      return SYS_ERR_SECTION;
    }
    m_sections[id].store(section, std::memory_order_release);
  }
  return SYS_OK;
}

// An id of SECTION_COUNT or above gives null instead of reading past the array. Null also comes
// back before the sections have been fetched and after stop().
const core::job::IJobSection* Frame::getSection(SectionID id) const {
  return id < SECTION_COUNT ? m_sections[id].load(std::memory_order_acquire) : nullptr;
}

core::data_mgr::IDataProviderMgr* Frame::getDataProviderIF() const { return getMotionExtIF()->getDataProviderMgr(); }

// Has no failure of its own beyond a missing interface, since a name that is already known only
// causes a warning.
std::uint32_t Frame::registerAllDatatypes() {
  IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr || ext->getJobDataMgr() == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "job data manager");
    return SYS_ERR_FAILED;
  }
  // Ids derive from the written names of base type and tag; the manager
  // only learns the readable names for diagnoses.
  auto& mgr = *static_cast<core::job::IJobDataIDMgr*>(ext->getJobDataMgr());
  cmd::axs::registerTypes(mgr);
  job::axs::registerTypes(mgr);
  return SYS_OK;
}

namespace {
// A name already known stays as it is; a second start meets every one.
void addName(core::job::IJobDataIDMgr& mgr, unsigned long id, const char* name) {
  if (!mgr.addID(id, name)) DRVCMD_TRACE_WARN("%s", (std::string(name) + " was already registered").c_str());
}
}  // namespace

// A new command data type needs a line here, or diagnoses have no readable name for its id. The
// text is a label for people; the id comes from getMyID().
void cmd::axs::registerTypes(core::job::IJobDataIDMgr& mgr) {
  addName(mgr, AxsCmdFixedStopData::getMyID(), "AxsCmdFixedStopData");
  addName(mgr, AxsCmdSetAbsPosData::getMyID(), "AxsCmdSetAbsPosData");
  addName(mgr, AxsCmdHomingData::getMyID(), "AxsCmdHomingData");
  addName(mgr, AxsCmdCtrlBasedHomingGantryData::getMyID(), "AxsCmdCtrlBasedHomingGantryData");
  addName(mgr, AxsCmdProbeExData::getMyID(), "AxsCmdProbeExData");
}

// Does the same for values the jobs pass among themselves, including types that are declared in
// the job headers.
void job::axs::registerTypes(core::job::IJobDataIDMgr& mgr) {
  addName(mgr, FSMaxTorque::getMyID(), "FSMaxTorque");
  addName(mgr, FSChecked::getMyID(), "FSChecked");
  addName(mgr, CmdNewRefPos::getMyID(), "CmdNewRefPos");
  addName(mgr, CmdPosition::getMyID(), "CmdPosition");
  addName(mgr, CmdHomingData::getMyID(), "CmdHomingData");
  addName(mgr, CmdHomingSlaveData::getMyID(), "CmdHomingSlaveData");
}

// Hands one prototype of each job to the object factory. A job the factory already holds from an
// earlier start is accepted, so only other errors end the loop.
std::uint32_t Frame::registerAllJobObjs() {
  IMotionExt* ext = getMotionExtIF();
  IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "job factory");
    return SYS_ERR_FAILED;
  }
  for (auto& job : makeJobPrototypes()) {
    if (!job) return SYS_ERR_FAILED;
    // Copied before the object is given away, because the trace below may need the name when the
    // job is no longer held here.
    const std::string id = job->getID();
    // Ownership moves to the holder type the factory expects; release() makes sure that the object
    // is not deleted twice.
    std::unique_ptr<IAmCreatable> prototype(job.release());
    const std::uint32_t r = factory->registerObj(prototype, ObjFactoryType::JOB_OBJECT);
    // A prototype the factory did not take is deleted with its holder.
    if (failed(r) && r != OBJ_FACTORY_ALREADY) {
      DRVCMD_TRACE_ERR("Register JobObject %s failed, error code %#010x.", id.c_str(), r);
      return SYS_ERR_FAILED;
    }
  }
  return SYS_OK;
}

// Builds fresh prototypes just to ask them for their ids; they are deleted when the loop ends. A
// job that cannot be unregistered is traced, and the loop goes on with the next one.
std::uint32_t Frame::unregisterAllJobObjs() {
  IMotionExt* ext = getMotionExtIF();
  IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "job factory");
    return SYS_ERR_FAILED;
  }
  for (auto& job : makeJobPrototypes()) {
    if (!job) continue;
    const std::uint32_t r = factory->unregisterObj(job->getID(), ObjFactoryType::JOB_OBJECT);
    if (failed(r)) DRVCMD_TRACE_ERR("'Unregister JobObject %s failed, error code %#010x.", job->getID(), r);
  }
  return SYS_OK;
}

std::uint32_t Frame::registerAllCmds() {
  IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr || ext->getGenericCmdFactory() == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "command factory");
    return SYS_ERR_FAILED;
  }
  for (const CmdRegistration& c : kCommands) {
    // Stops at the first command that fails. If Homing, the fifth entry, is refused, the four
    // before it stay registered until stop() runs.
    if (failed(c.registerFn(m_bfbsPath, ext))) return SYS_ERR_FAILED;
  }
  return SYS_OK;
}

std::uint32_t Frame::unregisterAllCmds() {
  IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr || ext->getGenericCmdFactory() == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "command factory");
    return SYS_ERR_FAILED;
  }
  // Goes through the whole list whether or not each command was registered, so it also cleans up
  // after a start that ended halfway.
  for (const CmdRegistration& c : kCommands) c.unregisterFn(ext);
  return SYS_OK;
}

// Each slot is one release store of one aligned word, so PLC tasks calling
// through a slot never see a torn pointer.
std::uint32_t Frame::initMotionCmdIfT() {
  MotionCmdIfT* flat = getMotionCmdIF();
  MotionCmdIf2T* two = getMotionCmdIF2();
  for (const SlotEntry& e : cmdSlots()) {
    // Turns table and index into the address of the word to write. Both tables are passed because
    // the entries of the list are spread over them.
    void** word = MovCmdIfSlotWord(flat, two, e.table, e.slot);
    // Lets the bundle work with only one of the two tables: entries of the other are left out and
    // the start still succeeds.
    if (word == nullptr) continue;  // table not set: skipped
    MovWriteSlot(word, e.fn);
  }
  return SYS_OK;
}

// Writes the probe and PDO functions into the data table in the same way as the command slots.
std::uint32_t Frame::initMotionDataIfT() {
  MotionDataIfT* data = getMotionDataIF();
  if (data == nullptr) return SYS_OK;  // table not set: skipped
  for (const SlotEntry& e : dataSlots()) {
    void** word = MovDataIfSlotWord(data, e.table, e.slot);
    if (word == nullptr) continue;
    MovWriteSlot(word, e.fn);
  }
  return SYS_OK;
}

// Empties the slots while the table pointers are still known, since the addresses are derived from
// them. Forgetting the tables first would leave the kernel with pointers into this library.
std::uint32_t Frame::removeMotionCmdIfT() {
  MotionCmdIfT* flat = getMotionCmdIF();
  MotionCmdIf2T* two = getMotionCmdIF2();
  for (const SlotEntry& e : cmdSlots()) {
    if (void** word = MovCmdIfSlotWord(flat, two, e.table, e.slot)) MovWriteSlot(word, nullptr);
  }
  // Forgotten quietly: the setters' lines announce a service being handed in.
  m_cmdIf.store(nullptr, std::memory_order_release);
  m_cmdIf2.store(nullptr, std::memory_order_release);
  return SYS_OK;
}

// Unlike the start, a missing table does not return early here, so the pointer is reset on every
// path.
std::uint32_t Frame::removeMotionDataIfT() {
  MotionDataIfT* data = getMotionDataIF();
  if (data != nullptr) {
    for (const SlotEntry& e : dataSlots()) {
      if (void** word = MovDataIfSlotWord(data, e.table, e.slot)) MovWriteSlot(word, nullptr);
    }
  }
  m_dataIf.store(nullptr, std::memory_order_release);
  return SYS_OK;
}

std::uint32_t Frame::unregisterConfigOnMovKernel() {
  IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr || ext->getObjFactory() == nullptr) {
    DRVCMD_TRACE_ERR("creation of helper classes failed, because %s is not set",
                     ext == nullptr ? "motion extension interface" : "object factory");
    return SYS_ERR_MISSING;
  }
  core::cfg::IExtCfgMgr* mgr = ext->getExtCfgMgr();
  // Read back from the value registerConfigOnMovKernel stored; the manager needs it to tell this
  // registration from others on the axis type.
  const std::uint64_t handle = getExtCfgHandleProbe();
  // An unknown handle is refused by the manager; its result is not needed here.
  if (mgr != nullptr) mgr->unregisterCfgCreator(core::ObjectType::Axis, handle);
  // Allows the next start() to register again. If the flag stayed set, registerConfigOnMovKernel
  // would return early and axes would lack the probe part.
  m_extCfgProbeRegistered.store(false, std::memory_order_release);
  DRVCMD_TRACE_MSG("probe as an external configuration unregistered with handle %lu ",
                   static_cast<unsigned long>(handle));
  return SYS_OK;
}

// Clears the sections as well, so after stop() neither kind of cached pointer can be used to reach
// the kernel.
std::uint32_t Frame::clearSharedHelpers() {
  clearSections();
  for (auto& h : m_helpers) h.store(nullptr, std::memory_order_release);
  return SYS_OK;
}

}  // namespace motion::drivecmd

// The C linkage gives the function an unmangled name, by which it can be found from outside C++.
extern "C" motion::drivecmd::Frame* getFrame() { return &motion::drivecmd::Frame::getInstance(); }
