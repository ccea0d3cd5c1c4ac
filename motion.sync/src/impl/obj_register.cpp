/*
 * Connects the sync functions to the motion kernel and disconnects them again. Configuration and
 * axis data are registered by one pair of methods, commands, table words and object prototypes by
 * another. Registering commands sets up the frame and its provider manager first, then gives each
 * command type to the kernel's factory and writes its C function into the command tables; data
 * words and prototypes follow once all commands have succeeded. The Frame singleton is the shared
 * state: it supplies the kernel's tables and command types and keeps the handles that
 * unregistering needs.
 */
#include "obj_register.h"

#include <new>

#include "cfg/sync_cam_cfg.h"
#include "cmd/sync_cmd_c_if.h"
#include "cmd/sync_cmd_generic.h"
#include "cmd/sync_cmd_profile.h"
#include "job/job_obj_generic.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/ext_cfg_mgr.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/motion_constants.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/obj_factory.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/sync/sync_sys_c_if.h"
#include "provider/provider_mgr.h"

namespace motion::sync {

namespace {
// A load or save without its configuration part.
constexpr std::uint32_t LOAD_SAVE_NULL = 0xF0600003u;
}  // namespace

using namespace motion::core::cmd;
using motion::core::IMotionExt;

namespace {

// Names one word of a command table and the function to put there, passed as an untyped pointer.
struct CmdSlot {
  std::int32_t table;
  std::uint32_t slot;
  void* fn;
};

// The frame hands the tables out as const, so the const is cast away just for this write.
void writeCmdSlot(const CmdSlot& s) {
  const Frame& f = Frame::getInstance();
  MotionCmdIfT* flat = const_cast<MotionCmdIfT*>(f.getCmdIF());
  MotionCmdIf2T* two = const_cast<MotionCmdIf2T*>(f.getCmdIF2());
  // A table that is not there is skipped; each slot is one release store.
  MovWriteSlot(MovCmdIfSlotWord(flat, two, s.table, s.slot), s.fn);
}

// Turning a function pointer into a void pointer is conditionally supported in C++; POSIX
// platforms provide for it.
template <typename F>
void* fnWord(F* f) {
  return reinterpret_cast<void*>(f);
}

// The command table words of each C entry: first table, then the axis table of the second.
struct EntrySlots {
  void* fn;
  std::int32_t flat;  // -1: none
  std::int32_t axs;
};
// The index is not checked, so it must be one of the EntryIndex values. The list is built once, on
// the first call.
const EntrySlots& entry(std::size_t i) {
  static const EntrySlots slots[] = {
      {fnWord(&MOV_KERNEL_AxsGearInPosCmd), 49, 23},      {fnWord(&MOV_KERNEL_AxsGearInVelCmd), 50, 25},
      {fnWord(&MOV_KERNEL_AxsSyncPosCmdGeneric), 54, 26}, {fnWord(&MOV_KERNEL_AxsSyncVelCmdGeneric), 55, 27},
      {fnWord(&MOV_KERNEL_AxsGearInPosCmdEx), 66, 22},    {fnWord(&MOV_KERNEL_AxsGearInVelCmdEx), 68, 24},
      {fnWord(&MOV_KERNEL_AxsFlexprofileCmd), 69, 29},    {fnWord(&MOV_KERNEL_AxsFlexprofileCmdEx), 70, 28},
      {fnWord(&MOV_KERNEL_AxsCamInCmd), -1, 34},          {fnWord(&MOV_KERNEL_AxsCamInCmdEx), -1, 35},
      {fnWord(&MOV_KERNEL_AxsFlexprofileCmdEx2), -1, 37}, {fnWord(&MOV_KERNEL_AxsFlexprofileCmd2), -1, 38},
  };
  return slots[i];
}
// Each value is the row of its function in entry(), so both lists must be changed together. E_CAM,
// 8, selects the row of MOV_KERNEL_AxsCamInCmd with no first-table word and axis word 34.
enum EntryIndex : std::size_t {
  E_GEAR_POS = 0, E_GEAR_VEL = 1, E_GEN_POS = 2, E_GEN_VEL = 3, E_GEAR_POS_EX = 4, E_GEAR_VEL_EX = 5,
  E_FLEX = 6, E_FLEX_EX = 7, E_CAM = 8, E_CAM_EX = 9, E_FLEX_EX2 = 10, E_FLEX2 = 11,
};

// Puts the function into each table that has a word for it. E_GEAR_POS goes to word 49 of the
// first table and word 23 of the axis table, E_CAM to axis word 34 alone.
void writeEntry(std::size_t i, void* fn) {
  const EntrySlots& e = entry(i);
  // The test must come before the cast, since -1 would turn into 4294967295 as an unsigned slot.
  if (e.flat >= 0) writeCmdSlot({MOV_CMD_IF_FLAT, static_cast<std::uint32_t>(e.flat), fn});
  writeCmdSlot({MOV_CMD_IF2_AXS, static_cast<std::uint32_t>(e.axs), fn});
}

// Registers one command in a fixed order: find its schema file, register the type at the kernel's
// factory, check the tables, and write the C entry last. Callers can thus reach the command
// through this entry only after its type is known. typeIndex counts the frame's command types and
// entryIndex the rows of entry(); the two numberings differ.
bool registerOne(const std::string& path, IMotionExt* ext, std::size_t typeIndex, AxsCmdCreatorFn creator,
                 CmdMarshallingFn marshal, IGenericCmdFactory::CmdRegBuffType buffType, const char* bfbs,
                 const char* description, const char* uri, const char* failText, const char* noIfText,
                 std::size_t entryIndex, bool needsFlat) {
  std::string schema;
  if (!provider::ProviderMgr::getBfbsPath(path, bfbs, schema)) {
    SYNC_TRACE_ERR("%s", "build bfbsFilePath failed");
    return false;
  }
  // A null extension or factory becomes ERR_INVALID_POINTER and takes the same failure path as a
  // refused registration.
  IGenericCmdFactory* factory = ext != nullptr ? ext->getGenericCmdFactory() : nullptr;
  const CmdResult r = factory != nullptr ? factory->registerCmd(Frame::getInstance().getCmdTypeId(typeIndex),
                                                                std::move(creator), std::move(marshal), buffType, {},
                                                                schema, description, uri)
                                         : ERR_INVALID_POINTER;
  if (isCmdFailure(r)) {
    // failText is used as the format string, so it must contain exactly one conversion that fits
    // the result code.
    SYNC_TRACE_ERR(failText, r);
    return false;
  }
  const Frame& f = Frame::getInstance();
  // The first table is required just for commands that have a word in it; the second is needed by
  // all of them.
  if (f.getCmdIF2() == nullptr || (needsFlat && f.getCmdIF() == nullptr)) {
    SYNC_TRACE_ERR("%s", noIfText);
    return false;
  }
  writeEntry(entryIndex, entry(entryIndex).fn);
  return true;
}


// One word of the axis data table and the function that belongs there.
struct DataSlot {
  std::uint32_t slot;
  void* fn;
};
// Slot numbers are positions in the kernel's axis data table, so a wrong number would replace
// another function. The list has gaps because the words between belong to none of these functions.
const std::vector<DataSlot>& dataSlots() {
  static const std::vector<DataSlot> slots = {
      {9, fnWord(&MOV_KERNEL_AxsRunCalculationPipeline)},
      {13, fnWord(&MOV_KERNEL_SetFlexProfileEventConditionControl)},
      {14, fnWord(&MOV_KERNEL_GetFlexProfileEventConditionStatus)},
      {15, fnWord(&MOV_KERNEL_GetFlexProfileAccessState)},
      {16, fnWord(&MOV_KERNEL_GetFlexProfileActiveProfileName)},
      {17, fnWord(&MOV_KERNEL_GetFlexProfileActiveSegment)},
      {18, fnWord(&MOV_KERNEL_GetFlexProfileState)},
      {23, fnWord(&MOV_KERNEL_GetFlexProfileEventConditionControl)},
      {41, fnWord(&MOV_KERNEL_GetCamInActivePointTable)},
      {42, fnWord(&MOV_KERNEL_GetCamInState)},
      {44, fnWord(&MOV_KERNEL_AxsFlexprofileConfig)},
      {45, fnWord(&MOV_KERNEL_AxsFlexprofileValidate)},
  };
  return slots;
}

// The system table's word of the dry run, beside its axis data table word.
constexpr std::uint32_t SYS_RUN_PIPELINE_WORD = 54;

void writeSysSlot() {
  const MotionSysIfT* sys = Frame::getInstance().getSysIF();
  // registerOnMovKernel() has already refused a missing table; this check keeps the function
  // usable by itself.
  if (sys == nullptr) return;
  // Word 54 is one of the words the kernel keeps for its extensions; the
  // kernel's table is ours to write there.
  MovWriteSlot(&const_cast<MotionSysIfT*>(sys)->words[SYS_RUN_PIPELINE_WORD],
               fnWord(&MOV_KERNEL_AxsRunCalculationPipeline));
}

void writeDataSlots() {
  const MotionDataIfT* d = Frame::getInstance().getDataIF();
  if (d == nullptr) return;
  // Each word is stored by itself, so a reader may meet a table that is partly filled while the
  // loop runs.
  for (const DataSlot& s : dataSlots()) {
    MovWriteSlot(MovDataIfSlotWord(const_cast<MotionDataIfT*>(d), MOV_DATA_IF_AXS, s.slot), s.fn);
  }
}

}  // namespace

bool ObjRegister::registerSyncCmdGearInPosEx(const std::string& path, IMotionExt* ext) {
  // Command type 0 goes with entry row 4, which shows that type index and row must not be mixed
  // up.
  return registerOne(path, ext, 0, &SyncCmdGearInPosExCmd::create, &SyncCmdGearInPosExCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGearInPosExCmd::BFBS_FILE,
                     SyncCmdGearInPosExCmd::DL_DESCRIPTION, SyncCmdGearInPosExCmd::DL_URI, "registerSyncCmdGearInPosEx registerCmd failed : 0x%x",
                     "registerSyncCmdGearInPosEx no cmdIF", E_GEAR_POS_EX, true);
}
bool ObjRegister::registerSyncCmdGearInPos(const std::string& path, IMotionExt* ext) {
  // Type 1 with row 0; the function goes to words 49 and 23.
  return registerOne(path, ext, 1, &SyncCmdGearInPosCmd::create, &SyncCmdGearInPosCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGearInPosCmd::BFBS_FILE,
                     SyncCmdGearInPosCmd::DL_DESCRIPTION, SyncCmdGearInPosCmd::DL_URI, "registerSyncCmdGearInPos registerCmd failed : 0x%x",
                     "registerSyncCmdGearInPos no cmdIF", E_GEAR_POS, true);
}
bool ObjRegister::registerSyncCmdGearInVelEx(const std::string& path, IMotionExt* ext) {
  // Type 3 with row 5; the function goes to words 68 and 24.
  return registerOne(path, ext, 3, &SyncCmdGearInVelExCmd::create, &SyncCmdGearInVelExCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGearInVelExCmd::BFBS_FILE,
                     SyncCmdGearInVelExCmd::DL_DESCRIPTION, SyncCmdGearInVelExCmd::DL_URI, "registerSyncCmdGearInVelEx registerCmd failed : 0x%x",
                     "registerSyncCmdGearInVelEx no cmdIF", E_GEAR_VEL_EX, true);
}
bool ObjRegister::registerSyncCmdGearInVel(const std::string& path, IMotionExt* ext) {
  // Type 4 with row 1; the function goes to words 50 and 25.
  return registerOne(path, ext, 4, &SyncCmdGearInVelCmd::create, &SyncCmdGearInVelCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGearInVelCmd::BFBS_FILE,
                     SyncCmdGearInVelCmd::DL_DESCRIPTION, SyncCmdGearInVelCmd::DL_URI, "registerSyncCmdGearInVel registerCmd failed : 0x%x",
                     "registerSyncCmdGearInVel no cmdIF", E_GEAR_VEL, true);
}
bool ObjRegister::registerSyncCmdGenericPos(const std::string& path, IMotionExt* ext) {
  // Type 2 with row 2. The trace texts are the same as those of the velocity form, so the summary
  // in registerOnMovKernel() tells which of the two failed.
  return registerOne(path, ext, 2, &SyncCmdGenericPosCmd::create, &SyncCmdGenericPosCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGenericPosCmd::BFBS_FILE,
                     SyncCmdGenericPosCmd::DL_DESCRIPTION, SyncCmdGenericPosCmd::DL_URI, "registerSyncCmdGeneric registerCmd failed : 0x%x",
                     "registerSyncCmdGeneric no cmdIF", E_GEN_POS, true);
}
bool ObjRegister::registerSyncCmdGenericVel(const std::string& path, IMotionExt* ext) {
  // Type 5 with row 3; the function goes to words 55 and 27.
  return registerOne(path, ext, 5, &SyncCmdGenericVelCmd::create, &SyncCmdGenericVelCmd::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdGenericVelCmd::BFBS_FILE,
                     SyncCmdGenericVelCmd::DL_DESCRIPTION, SyncCmdGenericVelCmd::DL_URI, "registerSyncCmdGeneric registerCmd failed : 0x%x",
                     "registerSyncCmdGeneric no cmdIF", E_GEN_VEL, true);
}
bool ObjRegister::registerSyncCmdFlex(const std::string& path, IMotionExt* ext) {
  // From here on type index and row agree, 6 with 6 up to 9 with 9.
  return registerOne(path, ext, 6, &SyncCmdFlex::create, &SyncCmdFlex::marshalling, IGenericCmdFactory::CmdRegBufferedAndNonBuffered,
                     SyncCmdFlex::BFBS_FILE, SyncCmdFlex::DL_DESCRIPTION, SyncCmdFlex::DL_URI, "SyncCmdFlex registerCmd failed : 0x%x",
                     "SyncCmdFlex no cmdIF", E_FLEX, true);
}
bool ObjRegister::registerSyncCmdFlexEx(const std::string& path, IMotionExt* ext) {
  // Has its own schema file and description but is registered under the URI of SyncCmdFlex.
  return registerOne(path, ext, 7, &SyncCmdFlexEx::create, &SyncCmdFlexEx::marshalling,
                     IGenericCmdFactory::CmdRegBufferedAndNonBuffered, SyncCmdFlexEx::BFBS_FILE,
                     SyncCmdFlexEx::DL_DESCRIPTION, SyncCmdFlex::DL_URI, "SyncCmdFlexEx registerCmd failed : 0x%x",
                     "SyncCmdFlexEx no cmdIF", E_FLEX_EX, true);
}
bool ObjRegister::registerSyncCmdCamIn(const std::string& path, IMotionExt* ext) {
  // Offered for non-buffered use only. The last argument is false because the cam rows have no
  // word in the first table, so a kernel without that table can still take the command.
  return registerOne(path, ext, 8, &SyncCmdCamIn::create, &SyncCmdCamIn::marshalling, IGenericCmdFactory::CmdRegNonBuffered,
                     SyncCmdCamIn::BFBS_FILE, SyncCmdCamIn::DL_DESCRIPTION, SyncCmdCamIn::DL_URI, "SyncCmdCamIn registerCmd failed : 0x%x",
                     "SyncCmdCamIn no cmdIF", E_CAM, false);
}
bool ObjRegister::registerSyncCmdCamInEx(const std::string& path, IMotionExt* ext) {
  // Like the plain cam command non-buffered and without a first-table word; it shares that
  // command's URI.
  return registerOne(path, ext, 9, &SyncCmdCamInEx::create, &SyncCmdCamInEx::marshalling, IGenericCmdFactory::CmdRegNonBuffered,
                     SyncCmdCamInEx::BFBS_FILE, SyncCmdCamInEx::DL_DESCRIPTION, SyncCmdCamIn::DL_URI,
                     "SyncCmdCamInEx registerCmd failed : 0x%x", "SyncCmdCamInEx no cmdIF", E_CAM_EX, false);
}
// Adds just a second C function and registers no command type, so path and extension are not used.
// The second table alone is checked, since the row has no word in the first.
bool ObjRegister::registerSyncCmdFlex2(const std::string&, IMotionExt*) {
  if (Frame::getInstance().getCmdIF2() == nullptr) {
    SYNC_TRACE_ERR("%s", "SyncCmdFlex2 no cmdIF");
    return false;
  }
  writeEntry(E_FLEX2, entry(E_FLEX2).fn);
  return true;
}
// Works like registerSyncCmdFlex2(), with row 10 and axis word 37.
bool ObjRegister::registerSyncCmdFlexEx2(const std::string&, IMotionExt*) {
  if (Frame::getInstance().getCmdIF2() == nullptr) {
    SYNC_TRACE_ERR("%s", "SyncCmdFlexEx2 no cmdIF");
    return false;
  }
  writeEntry(E_FLEX_EX2, entry(E_FLEX_EX2).fn);
  return true;
}

namespace {
// The prototypes in registration order, with their factory types.
std::vector<std::pair<std::unique_ptr<motion::core::IAmCreatable>, std::uint32_t>> makePrototypes() {
  // Builds 38 prototypes: 36 calculation steps with factory type 4 and two job objects with type
  // 0. Registering and unregistering both use this list, so whatever is added here is also removed
  // again.
  std::vector<std::pair<std::unique_ptr<motion::core::IAmCreatable>, std::uint32_t>> p;
  // The vector's unique_ptr takes over the raw pointer, so the callers of add must not delete it.
  const auto add = [&p](motion::core::IAmCreatable* o, std::uint32_t type) { p.emplace_back(o, type); };
  add(new CalcStepFlexProfile(REF_POS), 4);
  // The data kind is fixed by the constructor, so a step needs one prototype for each kind it is
  // offered in.
  for (DataID k : {REF_POS, REF_VEL}) add(new CalcStepGearIn(k), 4);
  for (DataID k : {REF_POS, REF_VEL, REF_ACC, REF_JRK}) add(new CalcStepOffset(k), 4);
  for (DataID k : {REF_POS, REF_VEL, REF_ACC, REF_JRK}) add(new CalcStepFOFilteredOffset(k), 4);
  add(new CalcStepSOIpoOffset(REF_POS), 4);
  for (DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepFactor(k), 4);
  for (DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepFineAdjust(k), 4);
  for (DataID k : {REF_POS, REF_VEL}) {
    // Two kinds with three counts each give six prototypes.
    for (std::uint32_t n : {2u, 3u, 4u}) add(new CalcStepSum(k, n), 4);
  }
  // All ordered pairs of three different kinds; a change to the same kind is not offered, nor is
  // one from or to REF_JRK.
  const std::pair<DataID, DataID> changes[] = {{REF_POS, REF_VEL}, {REF_POS, REF_ACC}, {REF_VEL, REF_POS},
                                               {REF_VEL, REF_ACC}, {REF_ACC, REF_POS}, {REF_ACC, REF_VEL}};
  for (const auto& [from, to] : changes) add(new CalcStepTypeChange(from, to), 4);
  add(new CalcStepFOIpoOffset(REF_VEL), 4);
  add(new CalcStepDerivative(REF_POS, REF_VEL), 4);
  add(new CalcStepPlaceholder(), 4);
  for (DataID k : {REF_POS, REF_VEL, REF_ACC}) add(new CalcStepConst(k), 4);
  add(new JobObjGenericPosition(), 0);
  // This constructor asks the frame for the interpolator factory, so the frame should be set up
  // before the list is built; otherwise an error is traced.
  add(new JobObjGenericVelocity(), 0);
  return p;
}
}  // namespace

// Tries every prototype even after a failure and returns false if at least one was refused.
bool ObjRegister::registerAllObj(motion::core::IObjFactory* factory) {
  if (factory == nullptr) return false;
  bool ok = true;
  // The loop keeps the returned vector alive to its end; prototypes it still owns then are freed
  // with it.
  for (auto& [proto, type] : makePrototypes()) {
    const motion::core::MotionResult r =
        factory->registerObj(proto, static_cast<motion::core::ObjFactoryType>(type));
    // This one failure code is accepted and neither traced nor counted.
    if (motion::core::isMotionFailure(r) && r != 0xF0150003u) {
      SYNC_TRACE_ERR("Could not register object %s at object factory!", "IAmCreatable");
      ok = false;
    }
  }
  return ok;
}

bool ObjRegister::unregisterAllObj(motion::core::IObjFactory* factory) {
  if (factory == nullptr) return false;
  bool ok = true;
  // The prototypes are built anew just to ask them for their IDs, and are freed after the loop.
  for (auto& [proto, type] : makePrototypes()) {
    const motion::core::MotionResult r =
        factory->unregisterObj(proto->getID(), static_cast<motion::core::ObjFactoryType>(type));
    // Unlike on registration, no failure code is excepted here.
    if (motion::core::isMotionFailure(r)) {
      SYNC_TRACE_ERR("Could not unregister object %s at object factory!", "IAmCreatable");
      ok = false;
    }
  }
  return ok;
}

// Registers the configuration and data creators and keeps their handles in the frame, where
// unregisterConfigOnMovKernel() finds them. A missing configuration or data manager is passed over
// and the result is still true; only a missing extension interface gives false. The path is merely
// traced.
bool ObjRegister::registerConfigOnMovKernel(const std::string& bundlePath) {
  SYNC_TRACE_MSG("registerOnMovKernel bundlePath: %s", bundlePath.c_str());
  IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("%s", "registerConfigOnMovKernel no extIF");
    return false;
  }
  Frame& f = Frame::getInstance();
  motion::core::cfg::IExtCfgMgr* cfg = ext->getExtCfgMgr();
  if (cfg != nullptr) {
    f.setExtCfgHandleAxs(cfg->registerCfgCreator(
        motion::core::ObjectType::Axis, &SyncAxsCfg::createCfg, &SyncAxsCfg::validateCfg,
        motion::core::provider_new::node_tree::AXS_CFG_FUNCTIONS_COUPLING, &SyncAxsCfg::createFBS,
        [](void* b, flatbuffers::Offset<void> o) {
          // The registration expects a result, which addFBStoMain does not supply here, so the
          // wrapper reports DL_OK.
          SyncAxsCfg::addFBStoMain(b, o);
          return comm::datalayer::DlResult(DL_OK);
        },
        &SyncAxsCfg::extractFBS));
    // The pipelines have no configuration part of their own: the creator returns an empty pointer
    // and validation accepts everything. The conversion functions alone do the work.
    f.setExtCfgHandlePipelines(cfg->registerCfgCreator(
        motion::core::ObjectType::Axis,
        [](motion::core::IObj*) { return std::unique_ptr<motion::core::cfg::IExtCfgBase>(); },
        [](motion::core::IObj*, motion::core::cfg::IExtCfgBase*, motion::core::dia::IDia*) { return true; },
        motion::core::provider_new::node_tree::AXS_CFG_FUNCTIONS, &createAxsPipelinesFBS,
        [](void* b, flatbuffers::Offset<void> o) {
          addAxsPipelinesToMain(b, o);
          return comm::datalayer::DlResult(DL_OK);
        },
        &extractAxsPipelinesFBS));
    // Registered without an object type, because the cam tables belong to the system and not to an
    // axis; load and save therefore receive the system object.
    f.setExtCfgHandleCam(cfg->registerCfgCreator(
        &SyncCamCfg::createCamCfg, &SyncCamCfg::validateCamCfg,
        [](motion::core::cfg::IExtCfgBase* part, motion::core::ISystem& sys, motion::core::dia::IDia& dia,
           const comm::datalayer::Variant& param) -> std::uint32_t {
          // The kernel may ask for a part that does not exist; the check answers with an error
          // code and avoids dereferencing null.
          return part != nullptr ? SyncCamCfg::loadCam(*part, sys, dia, param) : LOAD_SAVE_NULL;
        },
        [](motion::core::cfg::IExtCfgBase* part, motion::core::ISystem& sys, motion::core::dia::IDia& dia,
           const comm::datalayer::Variant& param) -> std::uint32_t {
          // Saving guards against a missing part in the same way as loading.
          return part != nullptr ? SyncCamCfg::saveCam(*part, sys, dia, param) : LOAD_SAVE_NULL;
        }));
    // A system configuration the kernel built before this registration has
    // no part under the new handle until the kernel's next build adds it.
    provideCamTablesUntilBuilt();
    // Belongs to the axis, unlike the cam tables, so load and save receive the axis object here.
    f.setExtCfgHandleFlex(cfg->registerCfgCreator(
        motion::core::ObjectType::Axis, &SyncFlexCfg::createFlexCfg, &SyncFlexCfg::validateFlexCfg,
        [](motion::core::cfg::IExtCfgBase* part, motion::core::IObj& axis, motion::core::dia::IDia& dia,
           const comm::datalayer::Variant& param) -> std::uint32_t {
          return part != nullptr ? SyncFlexCfg::loadFlex(*part, axis, dia, param) : LOAD_SAVE_NULL;
        },
        [](motion::core::cfg::IExtCfgBase* part, motion::core::IObj& axis, motion::core::dia::IDia& dia,
           const comm::datalayer::Variant& param) -> std::uint32_t {
          return part != nullptr ? SyncFlexCfg::saveFlex(*part, axis, dia, param) : LOAD_SAVE_NULL;
        }));
  }
  motion::core::data::IExtDataMgr* data = ext->getExtDataMgr();
  if (data != nullptr) {
    // The creator makes a new AxsFlexData on every call, and the returned unique_ptr passes it to
    // the kernel.
    f.setExtDataHandleFlex(data->registerDataCreator(
        motion::core::ObjectType::Axis, [](motion::core::IObj*) -> std::unique_ptr<motion::core::data::IExtDataPart> {
          return std::make_unique<data::AxsFlexData>();
        }));
  }
  f.setDataProviderIF(ext->getDataProviderMgr());
  return true;
}

// Runs its steps in a fixed order: frame, provider manager, commands, table check, table words,
// prototypes. Each step up to the table check ends the method with false when it fails, and the
// later ones are then not carried out.
bool ObjRegister::registerOnMovKernel(const std::string& bundlePath) {
  SYNC_TRACE_MSG("registerOnMovKernel bundlePath: %s", bundlePath.c_str());
  // A fresh provider manager replaces the one of the bundle's init.
  Frame::getInstance().init(bundlePath);
  // Fetched after init(), so the pointer is the one the frame holds from then on.
  IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("%s", "registerOnMovKernel no extIF");
    return false;
  }
  provider::ProviderMgr* mgr = Frame::getInstance().getProviderMgr();
  if (mgr == nullptr) {
    SYNC_TRACE_ERR("%s", "registerOnMovKernel providerMgr is nullptr");
    return false;
  }
  // The provider manager must be running before the commands are registered.
  if (!mgr->run()) {
    SYNC_TRACE_ERR("%s", "registerOnMovKernel failed to run provider manager");
    return false;
  }
  using Fn = bool (*)(const std::string&, IMotionExt*);
  // Each function is paired with the name used in the failure trace.
  const std::pair<Fn, const char*> cmds[] = {
      {&registerSyncCmdGearInPosEx, "SyncCmdGearInPosEx"}, {&registerSyncCmdGearInPos, "SyncCmdGearInPos"},
      {&registerSyncCmdGearInVelEx, "SyncCmdGearInVelEx"}, {&registerSyncCmdGearInVel, "SyncCmdGearInVel"},
      {&registerSyncCmdGenericPos, "SyncCmdGenericPos"},   {&registerSyncCmdGenericVel, "SyncCmdGenericVel"},
      {&registerSyncCmdFlex, "SyncCmdFlex"},               {&registerSyncCmdFlex2, "SyncCmdFlex2"},
      {&registerSyncCmdFlexEx, "SyncCmdFlexEx"},           {&registerSyncCmdFlexEx2, "SyncCmdFlexEx2"},
      {&registerSyncCmdCamIn, "SyncCmdCamIn"},             {&registerSyncCmdCamInEx, "SyncCmdCamInEx"},
  };
  // Failures are collected so that one refused command does not keep the others from being tried
  // and every failed one is named.
  std::vector<const char*> failed;
  for (const auto& [fn, name] : cmds) {
    if (!fn(bundlePath, ext)) failed.push_back(name);
  }
  if (!failed.empty()) {
    for (const char* n : failed) SYNC_TRACE_ERR("registerOnMovKernel registration of %s command failed", n);
    return false;
  }
  const MotionDataIfT* d = Frame::getInstance().getDataIF();
  // The axis part of the data table is checked too, because all the data words lie in it.
  if (Frame::getInstance().getSysIF() == nullptr || d == nullptr || d->axs == nullptr) {
    SYNC_TRACE_ERR("%s", "registerOnMovKernel no sysIF/dataIF");
    return false;
  }
  // Both tables are known to exist at this point, so the writes below are not skipped for want of
  // a table.
  writeSysSlot();
  writeDataSlots();
  (void)registerAllObj(ext->getObjFactory());
  // A prototype that could not be registered does not change this result; registerAllObj() has
  // traced it.
  return true;
}

// Takes back the command types and the prototypes. Single failures are traced but do not stop the
// rest or change the result.
bool ObjRegister::unregisterOnMovKernel() {
  IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("%s", "unregisterOnMovKernel no extIF");
    return false;
  }
  IGenericCmdFactory* factory = ext->getGenericCmdFactory();
  // Ten covers the type indices 0 to 9 used on registration. SyncCmdFlex2 and SyncCmdFlexEx2 have
  // no type of their own, so nothing has to be removed for them.
  for (std::size_t i = 0; i < 10; ++i) {
    const CmdTypeID& type = Frame::getInstance().getCmdTypeId(i);
    // Without a factory every type runs into the failure trace, and the prototypes are still
    // unregistered afterwards.
    const CmdResult r = factory != nullptr ? factory->unregisterCmd(type) : ERR_INVALID_POINTER;
    if (isCmdFailure(r)) SYNC_TRACE_ERR("Unregister command '%s' failed : 0x%x", type.name.c_str(), r);
  }
  // The C table words keep the sync functions: each of them checks the
  // frame's tables and the kernel answers a command type it no longer knows.
  (void)unregisterAllObj(ext->getObjFactory());
  return true;
}

// Mirrors registerConfigOnMovKernel(): each creator is removed by the handle the frame kept for
// it. The axis creators also need the object type they were registered with, the cam creator does
// not.
bool ObjRegister::unregisterConfigOnMovKernel() {
  IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("%s", "unregisterConfigOnMovKernel no extIF");
    return false;
  }
  const Frame& f = Frame::getInstance();
  if (motion::core::cfg::IExtCfgMgr* cfg = ext->getExtCfgMgr()) {
    (void)cfg->unregisterCfgCreator(motion::core::ObjectType::Axis, f.getExtCfgHandleAxs());
    (void)cfg->unregisterCfgCreator(motion::core::ObjectType::Axis, f.getExtCfgHandlePipelines());
    (void)cfg->unregisterCfgCreator(f.getExtCfgHandleCam());
    // Ends what provideCamTablesUntilBuilt() began, once the cam creator itself is unregistered.
    dropPendingCamTables();
    (void)cfg->unregisterCfgCreator(motion::core::ObjectType::Axis, f.getExtCfgHandleFlex());
  }
  // Handled apart from the configuration manager, since either of the two may be missing.
  if (motion::core::data::IExtDataMgr* data = ext->getExtDataMgr()) {
    (void)data->unregisterDataCreator(motion::core::ObjectType::Axis, f.getExtDataHandleFlex());
  }
  return true;
}

}  // namespace motion::sync
