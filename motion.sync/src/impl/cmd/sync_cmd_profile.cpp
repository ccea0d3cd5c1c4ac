/*
 * Turns cam-in and flex-profile requests for a slave axis into the record that the sync job reads.
 * onSetCmdValues binds the axis, tries to provide the command's eleven-step pipeline, checks the
 * request, then fills one parameter handler per step and validates it. The record, the handlers
 * and the raw pointers between them are state of the command object and have to be replaced or put
 * back together. When the command is aborted, onCmdStateChanged updates the same record and aborts
 * the flex profile. Both families share the helpers in the unnamed namespace and differ in the
 * profile step, its checks and the sync mode.
 */
#include "cmd/sync_cmd_profile.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"

#include <new>

#include "cmd/sync_cmd_helper.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_ext_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/axs_flex_data.h"
#include "motion/sync/cam_table.h"
#include "motion/sync/flexprofile_mgr.h"
#include "motion/sync/frame.h"
#include "motion/sync/i_cam_table_mgr.h"
#include "motion/sync/i_flexprofile.h"
#include "motion/sync/steps/calc_step_flex.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

using namespace motion::core::cmd;
using motion::core::IObj;
using motion::core::dia::CmdSourceInfo;
using motion::core::dia::IDia;

namespace {
constexpr Unit SECOND = static_cast<Unit>(179);
// Names by which the profile manager is searched. BASIC_PROFILE is also sent to the flex step as
// its ProfileName, so the step and the abort handling refer to the same profile.
constexpr const char* CAM_IN_PROFILE = "flexprofileCamIn";
constexpr const char* BASIC_PROFILE = "flexprofileBasic";
constexpr const char* CAM_IN_SRC = "impl/cmd/sync_cmd_cam_in";
constexpr const char* FLEX_SRC = "impl/cmd/sync_cmd_flex";
// The smallest pipeline that collectSets accepts. setOffsetSteps indexes handlers up to 10 and
// relies on this bound, so adding a step there means raising it as well.
constexpr std::size_t STEP_COUNT = 11;

struct Units {
  Unit pos = NO_UNIT, vel = NO_UNIT, acc = NO_UNIT;
};
// Falls back to NO_UNIT for all three units when the axis has no configuration or no unit
// configuration, so callers can use the result without a null check.
Units unitsOf(const motion::core::cfg::IAxsCfg* cfg) {
  Units u;
  const motion::core::cfg::IObjUnitCfg* c = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
  if (c == nullptr) return u;
  u.pos = c->getUnit(motion::core::UnitValueType::POSITION);
  u.vel = c->getUnit(motion::core::UnitValueType::VELOCITY);
  u.acc = c->getUnit(motion::core::UnitValueType::ACCELERATION);
  return u;
}
Units unitsOf(IObj* obj) {
  motion::core::IObjAxs* a = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return unitsOf(a != nullptr ? a->getAxsCfg() : nullptr);
}
// Gives ParamVariant a 64-bit integer for a switch flag: true becomes 1, false becomes 0.
std::int64_t flag(bool b) { return b ? 1 : 0; }

// Walks from object to axis to configuration and returns null at the first missing link, a null
// object included. Callers need only one check for the whole chain.
motion::core::cfg::IExtCfg* extCfgOf(IObj* obj) {
  motion::core::IObjAxs* a = obj != nullptr ? obj->toIObjAxs() : nullptr;
  motion::core::cfg::IAxsCfg* cfg = a != nullptr ? a->getAxsCfg() : nullptr;
  return cfg != nullptr ? cfg->getExtCfg() : nullptr;
}

// The slave axis' interfaces from the object the kernel hands in.
struct Binding {
  // The members are references to the command's own pointers, so bind writes straight into the
  // command. That lets one free function serve two unrelated command classes.
  IObj*& obj;
  const motion::core::cfg::IAxsCfg*& axsCfg;
  motion::core::data::IAxsData*& axsData;
  ISyncAxsCfg*& syncAxsCfg;
};
// Expects a non-null object; onSetCmdValues refuses null before it gets here. An object that is
// not an axis sets the other three pointers to null, so nothing from an earlier binding remains.
void bind(const Binding& b, IObj* obj) {
  b.obj = obj;
  motion::core::IObjAxs* axs = obj->toIObjAxs();
  b.axsCfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  b.axsData = axs != nullptr ? axs->getData() : nullptr;
  motion::core::cfg::IExtCfg* ext = extCfgOf(obj);
  b.syncAxsCfg =
      ext != nullptr ? dynamic_cast<ISyncAxsCfg*>(ext->get(Frame::getInstance().getExtCfgHandleAxs())) : nullptr;
}

// Returns null when the axis has no extension configuration, no flex part or no manager; the
// callers test for that one result.
std::shared_ptr<IFlexprofileMgr> profileMgrOf(IObj* obj) {
  motion::core::cfg::IExtCfg* ext = extCfgOf(obj);
  auto* flex =
      ext != nullptr ? dynamic_cast<SyncFlexCfg*>(ext->get(Frame::getInstance().getExtCfgHandleFlex())) : nullptr;
  return flex != nullptr ? flex->getFlexprofileMgr() : nullptr;
}

// The eleven steps; the profile step takes the angle offset of step 11.
bool buildPipeline(ISyncAxsCfg* syncCfg, const std::string& name, bool camIn, IObj* obj,
                   const motion::core::cfg::IAxsCfg* axsCfg, motion::core::data::IAxsData* axsData) {
  // The pipeline manager is reached through the concrete class, so a null or differently typed
  // configuration ends here with false.
  auto* cfg = dynamic_cast<SyncAxsCfg*>(syncCfg);
  if (cfg == nullptr) return false;
  CalculationPipelineMgr& mgr = cfg->getPipelineMgr();
  // A pipeline already registered under this name is kept and counts as success. It may have been
  // built by someone else, which is why collectSets later checks its step count.
  if (mgr.findPipeline(name) != nullptr) return true;
  auto pipeline = std::make_shared<CalculationPipeline>(true);
  pipeline->setCommonInterfaces(obj, axsCfg, axsData, extSystem());
  // The order of the pushes fixes the step ids, counted from 1, and the later code addresses steps
  // by position. Inserting or swapping a step here means changing the indices in setOffsetSteps
  // and both checkPipelineSteps methods.
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  // The one difference between the two pipelines: step 4 reads a cam table or a flex profile. The
  // steps around it are the same.
  if (camIn) {
    steps.push_back(std::make_unique<CalcStepCamIn>(REF_POS));
  } else {
    steps.push_back(std::make_unique<CalcStepFlexProfile>(REF_POS));
  }
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepExtrapolation>(REF_POS));
  steps.push_back(std::make_unique<CalcStepConst>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  (void)pipeline->lockForEdit();
  // Holds the inputs for the next step to be added. Step 1 reads the master, and from then on each
  // accepted step decides what its successor reads.
  std::vector<std::uint32_t> inputs{INPUT_MASTER_BASE};
  for (auto& step : steps) {
    std::uint32_t id = 0;
    if (motion::core::isMotionFailure(pipeline->addCalcStep(std::move(step), &id, inputs))) continue;
    // Step 4 reads step 3 and step 11, so it refers to step 11 before that one has been added. The
    // resulting wiring is 1-2-3-4-5-6-7-8 for the main chain and 9-10-11 for the angle offset,
    // which joins at step 4.
    if (id == 3) {
      inputs = {3, 11};
    } else if (id == 8) {
      inputs.clear();  // the angle-offset chain starts from a constant
    } else {
      inputs = {id};
    }
  }
  // The axis name only goes into the path given to releaseAfterEdit; without a diagnosis object it
  // stays empty and the pipeline is still built.
  IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  const std::string axis = dia != nullptr ? dia->getObjNameRef() : std::string();
  (void)pipeline->releaseAfterEdit("motion/axs/" + axis + "/cfg/functions/coupling/sync-motion/calculation-pipeline/" +
                                   name);
  // Registration comes after the edit phase has been closed, so the manager receives a pipeline
  // with its steps already in place.
  const bool added = mgr.addPipeline(name, pipeline);
  (void)pipeline->lockForRun();
  return added;
}

// One set per step, by position; refused when the pipeline has fewer steps.
CmdResult collectSets(const std::shared_ptr<ICalculationPipeline>& pipeline,
                      std::vector<std::unique_ptr<CalcStepParam>>& handlers, std::vector<SingleParameterSet>& sets,
                      IDia* dia, const CmdSourceInfo& src, std::uint32_t main, const std::string& name,
                      const char* file) {
  // Both vectors are emptied first, because they are filled in step and must keep the same length:
  // entry i of each belongs to step id i + 1.
  handlers.clear();
  sets.clear();
  if (pipeline == nullptr) return ERR_INVALID_PARAMS;
  // The loop has no upper bound of its own; the first id without a step ends it. Ids therefore
  // have to run on from 1 without a gap, or the steps behind the gap are not collected.
  for (std::uint32_t id = 1;; ++id) {
    ICalculationStep* step = pipeline->getCalcStep(id);
    if (step == nullptr) break;
    // The handler vector owns the object and the set keeps a raw pointer to it. Growth of the
    // vector moves the unique_ptr but not the object, so pointers taken earlier stay valid.
    handlers.push_back(step->getParameterHandler());
    sets.push_back(SingleParameterSet{step, handlers.back().get()});
  }
  // Longer pipelines pass too. With 12 steps, the twelfth gets a handler and is validated but is
  // not filled by the code here; with 10 steps the command is refused.
  bool complete = sets.size() >= STEP_COUNT;
  // A step that returned no handler also makes the pipeline unusable, since the handlers are
  // dereferenced without a further test once this function reports success.
  for (const auto& h : handlers) complete = complete && h != nullptr;
  if (complete) return STS_OK;
  // A user pipeline under the built-in name: its sets would be addressed past its end.
  dia->setNewDiag(main, 0x0C550521u, src, file, "checkPipelineSteps", __LINE__,
                  "Pipeline %s has %zu steps; the command needs %zu", name.c_str(), sets.size(), STEP_COUNT);
  dia->sendDiagnosis(file, "checkPipelineSteps", __LINE__);
  // On failure nothing half-filled is left behind. The caller then puts back the handlers and sets
  // it had saved.
  handlers.clear();
  sets.clear();
  return ERR_INVALID_PARAMS;
}

// Steps 1 to 3, 5 to 7, 10 and 11 of both pipelines; the output units of
// steps 8 and 4.
void setOffsetSteps(std::vector<std::unique_ptr<CalcStepParam>>& handlers, std::vector<SingleParameterSet>& sets,
                    const cmd::CamInDlParameters& d, double masterOffset, double slaveOffset, IObj* master,
                    const motion::core::cfg::IAxsCfg* slaveCfg) {
  // Master offsets are given in the master's units, slave and angle offsets in the slave's. A
  // missing master object yields NO_UNIT.
  const Units mu = unitsOf(master);
  const Units su = unitsOf(slaveCfg);
  (void)sets[7].step->configureOutputUnit(0, su.pos);
  (void)sets[3].step->configureOutputUnit(0, su.pos);
  // Index i is the handler of step i + 1, so h(0) is step 1 and h(10) is step 11. collectSets must
  // have succeeded before, as it guarantees the length and the non-null entries.
  auto h = [&handlers](std::size_t i) -> CalcStepParam& { return *handlers[i]; };
  // Step 1 takes a fixed offset from the command, while steps 2 and 3 take theirs through
  // data-layer indices. The three master steps use operator 1; the slave and angle steps below use
  // 0.
  SyncCmdHelper::setParameters(h(0), {{"ArithmeticOperator", ParamVariant(1)},
                                      {"Offset", ParamVariant(masterOffset, mu.pos)}});
  // The number in the middle of each entry is used once across the command: 0 to 9 and 14 to 18 in
  // this function, and 10 for FineAdjustDLIdx in the callers. A new entry needs a number that is
  // not taken.
  SyncCmdHelper::setDlParameters(h(1), {{"ArithmeticOperator", ParamVariant(1)}},
                                 {{"OffsetDLIdx", {d.soiMasterOffsIdx, 0, mu.pos}},
                                  {"OffsetVelDLIdx", {d.soiMasterOffsVelIdx, 1, mu.vel}},
                                  {"OffsetAccDLIdx", {d.soiMasterOffsAccIdx, 2, mu.acc}}});
  SyncCmdHelper::setDlParameters(h(2), {{"ArithmeticOperator", ParamVariant(1)}},
                                 {{"OffsetDLIdx", {d.fofMasterOffsIdx, 6, mu.pos}},
                                  {"TimeConstantDLIdx", {d.fofMasterOffsTcIdx, 7, SECOND}}});
  // Same pattern as steps 1 to 3, now behind the profile step and in slave units.
  SyncCmdHelper::setParameters(h(4), {{"ArithmeticOperator", ParamVariant(0)},
                                      {"Offset", ParamVariant(slaveOffset, su.pos)}});
  SyncCmdHelper::setDlParameters(h(5), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.soiSlaveOffsIdx, 3, su.pos}},
                                  {"OffsetVelDLIdx", {d.soiSlaveOffsVelIdx, 4, su.vel}},
                                  {"OffsetAccDLIdx", {d.soiSlaveOffsAccIdx, 5, su.acc}}});
  SyncCmdHelper::setDlParameters(h(6), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.fofSlaveOffsIdx, 8, su.pos}},
                                  {"TimeConstantDLIdx", {d.fofSlaveOffsTcIdx, 9, SECOND}}});
  // Steps 10 and 11 have no fixed-offset partner here. Step 8 and step 9 get no parameters from
  // this function, so their handlers keep the values they were created with.
  SyncCmdHelper::setDlParameters(h(9), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.soiAngleOffsIdx, 14, su.pos}},
                                  {"OffsetVelDLIdx", {d.soiAngleOffsVelIdx, 15, su.vel}},
                                  {"OffsetAccDLIdx", {d.soiAngleOffsAccIdx, 16, su.acc}}});
  SyncCmdHelper::setDlParameters(h(10), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.fofAngleOffsIdx, 17, su.pos}},
                                  {"TimeConstantDLIdx", {d.fofAngleOffsTcIdx, 18, SECOND}}});
}

// Stops at the first step that refuses its parameters and reports that one only. Each set must
// have a non-null step and parameter, which collectSets ensures.
CmdResult validateSets(const std::vector<SingleParameterSet>& sets, IDia* dia, const CmdSourceInfo& src,
                       DiagCollector& collector, std::uint32_t main, const char* file) {
  for (const SingleParameterSet& s : sets) {
    if (!motion::core::isMotionFailure(s.step->validate(*s.parameter, &collector, std::string()))) continue;
    // The last collected entry supplies the detail code and text of the report. If the step failed
    // without leaving an entry, a general code and text are used, so a refusal is always reported.
    const auto& all = collector.getAllDiag();
    if (all.empty()) {
      dia->setNewDiag(main, 0x0C550520u, src, file, "checkPipelineSteps", __LINE__, "%s",
                      "Error calculation pipeline failed");
    } else {
      dia->setNewDiag(main, all.back().m_detailDiag, src, file, "checkPipelineSteps", __LINE__, "%s",
                      all.back().m_text.c_str());
    }
    dia->sendDiagnosis(file, "checkPipelineSteps", __LINE__);
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

// The three checks both families share.
CmdResult checkCommonParameter(IDia* dia, const CmdSourceInfo& src, std::uint32_t main, const std::string& master,
                               IObj* slave, cmd::SyncSource source, cmd::DynSyncDirection dir) {
  // The only null test for the diagnosis object on the flex path; the later checks use it
  // directly, so this function has to run before them.
  if (dia == nullptr) return ERR_INVALID_POINTER;
  // Checks run from master to source to direction and stop at the first failure, so a request with
  // several wrong values is reported for the first of them.
  CmdResult r = SyncCmdHelper::checkMaster(dia, src, master, slave, main);
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::checkSyncSource(dia, src, source, main, 0x0C570101u);
  if (isCmdFailure(r)) return r;
  return SyncCmdHelper::checkDynSyncDirection(dia, src, dir, main, 0x0C570101u);
}

// Steps 9 and 10 of the value setting: operation mode, then the master's capability.
CmdResult checkModeAndMaster(IDia* dia, const CmdSourceInfo& src, IObj* slave, std::uint32_t main,
                             motion::core::MotionAxsOperationMode mode, const std::string& master,
                             cmd::SyncSource source, IObj*& masterObj) {
  CmdResult r = SyncCmdHelper::checkOpModeCapability(dia, src, slave, main, mode);
  if (isCmdFailure(r)) return r;
  // The master object is looked up by name only once the slave's operation mode is accepted. It is
  // written to masterObj for the capability check below and for the caller's record.
  r = SyncCmdHelper::getAxisObjByName(master, masterObj, true);
  if (isCmdFailure(r)) return r;
  return SyncCmdHelper::checkSyncSourceCapability(dia, src, masterObj, main, source, REF_POS);
}

// Fills the vector once and leaves it alone afterwards. Job records hold its data() pointer, and a
// second assignment could reallocate it or reset values in use.
void fillContextOnce(std::vector<Context::Entry>& values, const std::shared_ptr<ICalculationPipeline>& pipeline) {
  if (!values.empty() || pipeline == nullptr) return;
  values.assign(pipeline->getContextContainerCnt(), Context::Entry{0.0, NO_UNIT});
}

// Builds a complete new record instead of changing the old one, so no value of an earlier request,
// such as keepHistory or syncMotionState, carries over.
SyncCmdParameterT makeRecord(const std::string& masterName, IObj* master, const std::string& pipelineName,
                             const std::shared_ptr<ICalculationPipeline>& pipeline,
                             const std::vector<SingleParameterSet>& sets, std::vector<Context::Entry>& values,
                             cmd::SyncSource source, cmd::SyncMode mode, cmd::DynSyncDirection direction,
                             std::uint32_t main) {
  SyncCmdParameterT p;
  // Only the first of the five master entries is used by these commands; the others keep a null
  // object and an empty name.
  p.masters[0].obj = master;
  p.masters[0].name = masterName;
  p.pipelineName = pipelineName;
  p.pipeline = pipeline;
  p.stepParameters = sets;
  p.lockPipelineForRun = false;
  // An empty vector is passed on as null, because data() of an empty vector need not be null.
  p.contextValues = values.empty() ? nullptr : values.data();
  p.syncSource = source;
  p.syncMode = mode;
  p.dynSyncDirection = direction;
  p.mainDiagCode = main;
  p.keepHistory = false;
  p.syncMotionState = 0;
  return p;
}

// True only if the directly preceding frame holds a command of the given name that is not
// buffered. No predecessor, or a frame without a command, gives false. The const_cast is there to
// call getPrev through a const frame.
bool isPrevCmdNonBuffered(const motion::core::cmd::ICmdFrame& frame, const char* name) {
  ICmdFrame* prev = const_cast<ICmdFrame&>(frame).getPrev();
  ICmd* cmd = prev != nullptr ? prev->getCommand() : nullptr;
  return cmd != nullptr && std::string(name) == cmd->getCmdName() && !cmd->isBuffered();
}

// The parameter handlers the kept record points into: the step check
// makes new ones, so the old ones live on until it has succeeded and are
// put back when it fails, together with the sets that name them.
class KeptParameters {
 public:
  // Moving the unique_ptrs leaves the handler objects at their addresses, so the raw pointers in
  // the copied sets and in the current record stay valid. If restore is not called, the old
  // handlers are freed when this object goes out of scope.
  KeptParameters(std::vector<std::unique_ptr<CalcStepParam>>& handlers, const std::vector<SingleParameterSet>& sets)
      : m_handlers(std::move(handlers)), m_sets(sets) {
    // A moved-from vector may hold anything, so it is emptied explicitly before collectSets
    // refills it.
    handlers.clear();
  }
  // Meant to be called once, as it moves the saved content out. Assigning over the vectors also
  // frees the new handlers of the failed attempt.
  void restore(std::vector<std::unique_ptr<CalcStepParam>>& handlers, std::vector<SingleParameterSet>& sets) {
    handlers = std::move(m_handlers);
    sets = std::move(m_sets);
  }

 private:
  std::vector<std::unique_ptr<CalcStepParam>> m_handlers;
  std::vector<SingleParameterSet> m_sets;
};

// Abort steps 1 and 3: the sync motion state before the base aborts the
// job, then the profile's line shaft and what follows from it.
void recordSyncState(IObj* obj, SyncCmdContainer& param) {
  motion::core::IObjAxs* axs = obj != nullptr ? obj->toIObjAxs() : nullptr;
  motion::core::data::IAxsData* data = axs != nullptr ? axs->getData() : nullptr;
  if (data == nullptr) return;
  // The container is updated by copying the record, changing one field and setting it back, so the
  // other fields keep their values.
  SyncCmdParameterT p = param.get();
  p.syncMotionState = data->getSyncMotionState();
  param.set(std::move(p));
}
// Expects the base class to have handled the state change already. The order inside matters as
// well: the profile is aborted first and its state is read afterwards.
void abortProfile(const ICmdFrame& frame, IObj* obj, const char* profileName, bool prevSameKindNonBuffered,
                  SyncCmdContainer& param) {
  // Also covers a null object, since extCfgOf returns null for it; obj can therefore be used
  // without a test further down.
  if (extCfgOf(obj) == nullptr) return;
  std::shared_ptr<IFlexprofileMgr> mgr = profileMgrOf(obj);
  std::shared_ptr<IFlexprofile> prof = mgr != nullptr ? mgr->findProfile(profileName) : nullptr;
  if (prof == nullptr) return;
  prof->abortFlexprofile(const_cast<ICmdFrame*>(&frame));
  // Read after the abort, so the two branches below act on the state the profile is left in.
  const auto els = static_cast<std::uint32_t>(prof->getElsState());
  motion::core::IObjAxs* axs = obj->toIObjAxs();
  motion::core::data::IAxsData* data = axs != nullptr ? axs->getData() : nullptr;
  // In state 0 the axis' flex data is reset. In state 1 that data stays, and only the job record
  // may change.
  if (els == 0 && data != nullptr) {
    motion::core::data::IExtData* ext = data->getExtData();
    motion::core::data::IExtDataPart* part =
        ext != nullptr ? ext->get(Frame::getInstance().getExtDataHandleFlex()) : nullptr;
    if (part != nullptr) part->reset(obj);
  }
  // The history is kept only if the previous command was of the same kind and not buffered. State
  // 1 after a buffered predecessor leaves keepHistory at false.
  if (els == 1 && prevSameKindNonBuffered) {
    SyncCmdParameterT p = param.get();
    // The record is read afresh, so the sync motion state stored before the base class ran is
    // still in it.
    p.keepHistory = true;
    param.set(std::move(p));
  }
}
}  // namespace

// ---- cam-in ----

SyncCmdCamIn::SyncCmdCamIn(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                           const std::string& pipelineName)
    : SyncCommonCommands(name, buffered, factory, pipelineName) {
  // The target mode is tested against the axis in onSetCmdValues, before any record is built.
  m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_POSITIONING);
  m_jobNames = {"motion::sync::JobObjGenericPosition", "motion::core::opmode::JobObjOpMode"};
  // The main code for most reports of this command. checkPointTable and the waiting case of
  // checkFlexSwitchStatus use a different one.
  m_mainDiag.set(0x090F2506u);
}

SyncCmdCamIn::~SyncCmdCamIn() = default;
SyncCmdCamInEx::~SyncCmdCamInEx() = default;

// Needs the pointers set by bind. The true selects the cam-in variant of step 4; a pipeline
// already present under the name also counts as success.
bool SyncCmdCamIn::registerPipeline() {
  return buildPipeline(m_syncAxsCfg, m_pipelineName, true, m_obj, m_axsCfg, m_axsData);
}

CmdResult SyncCmdCamIn::checkParameter(IDia* dia, const CmdSourceInfo& src, const CamInParamT& rec) {
  return checkCommonParameter(dia, src, m_mainDiag.get(), rec.masterName, m_obj, rec.syncSource,
                              rec.dynSyncDirection);
}

// Only tests that the table can be found; the data read here is discarded, and the step later gets
// the name and id. The diagnosis object must not be null.
CmdResult SyncCmdCamIn::checkPointTable(const char* name, IDia* dia, const CmdSourceInfo& src) {
  std::shared_ptr<ICamTableMgr> mgr = Frame::getInstance().getCamTableMgr();
  CamTableUserData data;
  // A missing manager, a null name and a failed lookup all lead to the same report. The name is
  // tested before the call, so getCamTable is not called with null.
  if (mgr != nullptr && name != nullptr && !isMotionFailure(mgr->getCamTable(name, data))) return STS_OK;
  dia->setNewDiag(0x090F0512u, 0x0C550629u, src, CAM_IN_SRC, __func__, __LINE__, "Point table name: '%s'",
                  name != nullptr ? name : "");
  dia->sendDiagnosis(CAM_IN_SRC, __func__, __LINE__);
  return ERR_INVALID_PARAMS;
}

// On STS_OK prof is set and not null, and the caller relies on that when it reads the profile's
// state to choose the sync mode.
CmdResult SyncCmdCamIn::checkFlexSwitchStatus(IDia* dia, const CmdSourceInfo& src,
                                              std::shared_ptr<IFlexprofile>& prof) {
  std::shared_ptr<IFlexprofileMgr> mgr = profileMgrOf(m_obj);
  if (mgr == nullptr) {
    dia->setNewDiag(0x090F2506u, 0x0C550630u, src, CAM_IN_SRC, __func__, __LINE__, "%s",
                    "No FlexProfile manager found");
    dia->sendDiagnosis(CAM_IN_SRC, __func__, __LINE__);
    return ERR_NOK;
  }
  prof = mgr->findProfile(CAM_IN_PROFILE);
  if (prof == nullptr) {
    dia->setNewDiag(0x090F2506u, 0x0C550630u, src, CAM_IN_SRC, __func__, __LINE__, "%s", "No CamIn FlexProfile found");
    dia->sendDiagnosis(CAM_IN_SRC, __func__, __LINE__);
    return ERR_NOK;
  }
  // A profile that is still waiting for its switch position blocks the new command, which is
  // refused with ERR_ANOTHER_CMD_ACTIVE instead of replacing the pending switch.
  if (prof->isWaitForSwitchPos()) {
    dia->setNewDiag(0x090F0512u, 0x0C550631u, src, CAM_IN_SRC, __func__, __LINE__, "%s", "");
    dia->sendDiagnosis(CAM_IN_SRC, __func__, __LINE__);
    return ERR_ANOTHER_CMD_ACTIVE;
  }
  return STS_OK;
}

bool SyncCmdCamIn::isPrevCmdCamInNonBuffered(const ICmdFrame& frame) const {
  return isPrevCmdNonBuffered(frame, CMD_NAME);
}

// Makes new handlers for the steps, fills them from the request and validates them. The results go
// into m_stepParams and m_paramSets; on failure the caller has to restore both.
CmdResult SyncCmdCamIn::checkPipelineSteps(IDia* dia, const CmdSourceInfo& src, DiagCollector& collector,
                                           const CamInParamT& rec) {
  // The master is taken from the command's record, so onSetCmdValues has to store the new record
  // before it calls this method. Otherwise the offsets would get the units of the previous master.
  IObj* master = m_cmdParam.get().masters[0].obj;
  unsigned int tableId = 0;
  if (auto mgr = Frame::getInstance().getCamTableMgr(); mgr != nullptr && rec.params.pointTableName != nullptr) {
    // A failed lookup is no error here; the id falls back to 0 and the name is still passed to the
    // step.
    if (!mgr->getIdForName(rec.params.pointTableName, tableId)) tableId = 0;
  }
  CmdResult r = collectSets(m_pipeline, m_stepParams, m_paramSets, dia, src, m_mainDiag.get(), m_pipelineName,
                            CAM_IN_SRC);
  if (isCmdFailure(r)) return r;
  setOffsetSteps(m_stepParams, m_paramSets, rec.dlParams, rec.params.masterOffset, rec.params.slaveOffset, master,
                 m_axsCfg);
  const auto& p = rec.params;
  // Index 3 is step 4, the profile step. RatioMaster takes the numerator and RatioSlave the
  // denominator: a ratio of 2 to 1 arrives as RatioMaster 2 and RatioSlave 1. The keys are plain
  // text, so a misspelled one is not caught by the compiler.
  SyncCmdHelper::setDlParameters(
      *m_stepParams[3],
      {{"RatioMaster", ParamVariant(p.ratioNum)},
       {"RatioSlave", ParamVariant(p.ratioDen)},
       {"FineAdjust", ParamVariant(p.fineAdjust)},
       {"GainFactor", ParamVariant(p.gainFactor)},
       {"AngleOffset", ParamVariant(p.angleOffset)},
       {"ProfileEntry", ParamVariant(p.profileEntry)},
       {"GroupExecutionMode", ParamVariant(p.groupExecutionMode)},
       {"PointTableName", ParamVariant(p.pointTableName != nullptr ? p.pointTableName : "")},
       {"PointTableID", ParamVariant(static_cast<std::int64_t>(tableId))},
       {"SwitchPosition", ParamVariant(p.switchPosition)},
       {"SwitchProfileOnPosition", ParamVariant(flag(p.switchProfileOnPos))},
       {"SwitchGearOnPosition", ParamVariant(flag(p.switchGearOnPos))},
       {"SwitchPositionGainFactor", ParamVariant(p.switchPositionGainFactor)},
       {"SwitchGainFactorOnPosition", ParamVariant(flag(p.switchGainFactorOnPos))}},
      {{"FineAdjustDLIdx", {rec.dlParams.fineAdjustIdx, 10, NO_UNIT}}});
  return validateSets(m_paramSets, dia, src, collector, m_mainDiag.get(), CAM_IN_SRC);
}

// Runs every check that can refuse the request before touching the stored record, except for the
// step validation, which needs the record and is undone on failure. The order also matters because
// later checks use what bind and the earlier checks provide.
CmdResult SyncCmdCamIn::onSetCmdValues(const motion::core::IContainer* container, const CmdSourceInfo& src, IObj* obj,
                                       bool) {
  if (container == nullptr || obj == nullptr) return ERR_INVALID_POINTER;
  // Another record in the container would be read as this one.
  const auto* c = motion::core::containerCast<CamInParam>(container);
  // A container of another type is refused before anything is bound, so the command keeps its
  // previous axis.
  if (c == nullptr) return ERR_WRONG_DATA_ID;
  bind(Binding{m_obj, m_axsCfg, m_axsData, m_syncAxsCfg}, obj);
  // The kernel sets a command's values before it registers its job data:
  // the built-in pipeline must exist by now.
  if (m_pipeline == nullptr) (void)registerPipeline();
  IDia* dia = obj->getDiagnosis();
  // A copy, because the gain is rescaled next. Changing the container's own record would divide
  // the gain again if the same container were set a second time.
  CamInParamT rec = c->get();
  // The step receives the gain divided by 360: a given 360 becomes 1.0 and a given 90 becomes
  // 0.25.
  rec.params.gainFactor /= 360.0;
  if (dia == nullptr) return ERR_INVALID_POINTER;
  CmdResult r = checkParameter(dia, src, rec);
  if (isCmdFailure(r)) return r;
  r = checkPointTable(rec.params.pointTableName, dia, src);
  if (isCmdFailure(r)) return r;
  std::shared_ptr<IFlexprofile> prof;
  // Hands back the profile used for the mode choice below, so it has to succeed first.
  r = checkFlexSwitchStatus(dia, src, prof);
  if (isCmdFailure(r)) return r;
  r = checkPipeline(dia, src, m_pipelineName);
  if (isCmdFailure(r)) return r;
  IObj* master = nullptr;
  r = checkModeAndMaster(dia, src, m_obj, m_mainDiag.get(), m_targetOpMode.get(), rec.masterName, rec.syncSource,
                         master);
  if (isCmdFailure(r)) return r;
  // Has to come before makeRecord, which stores a pointer to the first context value.
  fillContextOnce(m_contextValues, m_pipeline);
  // Relative only when the profile is in state 1 and the request has profileEntry 4; both are
  // needed. The default entry 1 gives absolute whatever the state is.
  const cmd::SyncMode mode = static_cast<std::uint32_t>(prof->getElsState()) == 1 && rec.params.profileEntry == 4
                                 ? cmd::SYNC_RELATIVE
                                 : cmd::SYNC_ABSOLUTE;
  // A refused value setting of the reused non-buffered command leaves the
  // record its running job reads.
  SyncCmdParameterT keep = m_cmdParam.get();
  // Stored already now because checkPipelineSteps reads the master from it. It still carries the
  // previous step sets, whose handlers are kept alive by the object created below.
  m_cmdParam.set(makeRecord(rec.masterName, master, m_pipelineName, m_pipeline, m_paramSets, m_contextValues,
                            rec.syncSource, mode, rec.dynSyncDirection, m_mainDiag.get()));
  DiagCollector collector;
  // Takes the old handlers out of the command. It lives until the method returns, so on success
  // they are freed only after the record has been switched to the new sets.
  KeptParameters kept(m_stepParams, m_paramSets);
  r = checkPipelineSteps(dia, src, collector, rec);
  if (isCmdFailure(r)) {
    // Handlers and sets go back first, then the old record, whose pointers refer to exactly those
    // handlers.
    kept.restore(m_stepParams, m_paramSets);
    m_cmdParam.set(std::move(keep));
    return r;
  }
  SyncCmdParameterT p = m_cmdParam.get();
  // Replaces the old sets in the record with the validated ones; without this step the record
  // would point at handlers that are freed on return.
  p.stepParameters = m_paramSets;
  m_cmdParam.set(std::move(p));
  return r;
}

// Wraps the base class handling with work on both sides of it. The state is taken from the frame,
// not from the argument, and kept in a local so that both sides act on the same answer.
void SyncCmdCamIn::onCmdStateChanged(const ICmdFrame& frame, CmdState state) {
  const bool aborted = frame.getCmdState() == CmdState::ABORTED;
  if (aborted) recordSyncState(m_obj, m_cmdParam);
  SyncCommonCommands::onCmdStateChanged(frame, state);
  // Has to follow the base call, which aborts the job; the profile is dealt with after that.
  if (aborted) abortProfile(frame, m_obj, CAM_IN_PROFILE, isPrevCmdCamInNonBuffered(frame), m_cmdParam);
}

// Uses the non-throwing new, so a failed allocation of the object shows up as a null out and
// ERR_OUT_OF_MEMORY. The error text is cleared in both cases, and on success the caller receives a
// raw pointer.
CmdResult SyncCmdCamIn::create(motion::core::IObjFactory& f, bool buffered,
                               CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdCamIn(buffered, f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// Differs from the function above only in the class it creates.
CmdResult SyncCmdCamInEx::create(motion::core::IObjFactory& f, bool buffered,
                                 CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdCamInEx(buffered, f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// ---- flex profile ----

SyncCmdFlex::SyncCmdFlex(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                         const std::string& pipelineName)
    : SyncCommonCommands(name, buffered, factory, pipelineName) {
  // Same target mode and job names as cam-in; the main diagnosis code is what sets the flex family
  // apart here.
  m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_POSITIONING);
  m_jobNames = {"motion::sync::JobObjGenericPosition", "motion::core::opmode::JobObjOpMode"};
  m_mainDiag.set(0x090F2505u);
}

SyncCmdFlex::~SyncCmdFlex() = default;
SyncCmdFlexEx::~SyncCmdFlexEx() = default;

// The false selects the flex-profile variant of step 4.
bool SyncCmdFlex::registerPipeline() {
  return buildPipeline(m_syncAxsCfg, m_pipelineName, false, m_obj, m_axsCfg, m_axsData);
}

CmdResult SyncCmdFlex::checkParameter(IDia* dia, const CmdSourceInfo& src, const FlexProfileParamT& rec) {
  return checkCommonParameter(dia, src, m_mainDiag.get(), rec.masterName, m_obj, rec.syncSource,
                              rec.dynSyncDirection);
}

bool SyncCmdFlex::isPrevCmdFlexNonBuffered(const ICmdFrame& frame) const {
  return isPrevCmdNonBuffered(frame, CMD_NAME);
}

// Follows the cam-in method without the table lookup. The same rules hold: the record with the new
// master must be stored before, and the caller restores handlers and sets on failure.
CmdResult SyncCmdFlex::checkPipelineSteps(IDia* dia, const CmdSourceInfo& src, DiagCollector& collector,
                                          const FlexProfileParamT& rec) {
  IObj* master = m_cmdParam.get().masters[0].obj;
  CmdResult r = collectSets(m_pipeline, m_stepParams, m_paramSets, dia, src, m_mainDiag.get(), m_pipelineName,
                            FLEX_SRC);
  if (isCmdFailure(r)) return r;
  // Passes the flex index record where the cam-in type is expected, as both share one layout.
  setOffsetSteps(m_stepParams, m_paramSets, rec.dlParams, rec.params.masterOffset, rec.params.slaveOffset, master,
                 m_axsCfg);
  const auto& p = rec.params;
  // The step finds its profile by name and group. A null group is sent as empty text, so no null
  // pointer reaches ParamVariant. SlaveAdjust exists only in this family.
  SyncCmdHelper::setDlParameters(
      *m_stepParams[3],
      {{"ProfileName", ParamVariant(BASIC_PROFILE)},
       {"RatioMaster", ParamVariant(p.ratioNum)},
       {"RatioSlave", ParamVariant(p.ratioDen)},
       {"FineAdjust", ParamVariant(p.fineAdjust)},
       {"ProfileGroup", ParamVariant(p.profileGroup != nullptr ? p.profileGroup : "")},
       {"ProfileEntry", ParamVariant(p.profileEntry)},
       {"GroupExecutionMode", ParamVariant(p.groupExecutionMode)},
       {"SwitchPosition", ParamVariant(p.switchPosition)},
       {"SwitchProfileOnPosition", ParamVariant(flag(p.switchProfileOnPos))},
       {"SwitchGearOnPosition", ParamVariant(flag(p.switchGearOnPos))},
       {"AngleOffset", ParamVariant(p.angleOffset)},
       {"SlaveAdjust", ParamVariant(p.slaveAdjust)}},
      {{"FineAdjustDLIdx", {rec.dlParams.fineAdjustIdx, 10, NO_UNIT}}});
  return validateSets(m_paramSets, dia, src, collector, m_mainDiag.get(), FLEX_SRC);
}

// Same sequence as for cam-in, with no point table to look up. The mode does not depend on the
// profile's state, so the profile is not fetched here.
CmdResult SyncCmdFlex::onSetCmdValues(const motion::core::IContainer* container, const CmdSourceInfo& src, IObj* obj,
                                      bool) {
  if (container == nullptr || obj == nullptr) return ERR_INVALID_POINTER;
  // Another record in the container would be read as this one.
  const auto* c = motion::core::containerCast<FlexProfileParam>(container);
  if (c == nullptr) return ERR_WRONG_DATA_ID;
  bind(Binding{m_obj, m_axsCfg, m_axsData, m_syncAxsCfg}, obj);
  // The kernel sets a command's values before it registers its job data:
  // the built-in pipeline must exist by now.
  if (m_pipeline == nullptr) (void)registerPipeline();
  // A reference is enough, as no value is rescaled. The container has to stay unchanged until the
  // method returns.
  const FlexProfileParamT& rec = c->get();
  IDia* dia = obj->getDiagnosis();
  // Also refuses a null diagnosis object, so it has to stay ahead of the other checks.
  CmdResult r = checkParameter(dia, src, rec);
  if (isCmdFailure(r)) return r;
  r = checkPipeline(dia, src, m_pipelineName);
  if (isCmdFailure(r)) return r;
  IObj* master = nullptr;
  r = checkModeAndMaster(dia, src, m_obj, m_mainDiag.get(), m_targetOpMode.get(), rec.masterName, rec.syncSource,
                         master);
  if (isCmdFailure(r)) return r;
  fillContextOnce(m_contextValues, m_pipeline);
  // A refused value setting of the reused non-buffered command leaves the
  // record its running job reads.
  SyncCmdParameterT keep = m_cmdParam.get();
  // The sync mode is fixed to absolute for this family. As with cam-in, the record must be in
  // place before checkPipelineSteps reads the master from it.
  m_cmdParam.set(makeRecord(rec.masterName, master, m_pipelineName, m_pipeline, m_paramSets, m_contextValues,
                            rec.syncSource, cmd::SYNC_ABSOLUTE, rec.dynSyncDirection, m_mainDiag.get()));
  DiagCollector collector;
  // From here until the new sets are stored, the old handlers live only in this object, while the
  // record still points at them.
  KeptParameters kept(m_stepParams, m_paramSets);
  r = checkPipelineSteps(dia, src, collector, rec);
  if (isCmdFailure(r)) {
    kept.restore(m_stepParams, m_paramSets);
    m_cmdParam.set(std::move(keep));
    return r;
  }
  SyncCmdParameterT p = m_cmdParam.get();
  // Completes the exchange: the record now refers to handlers owned by m_stepParams, and the old
  // ones can go when the method returns.
  p.stepParameters = m_paramSets;
  m_cmdParam.set(std::move(p));
  return r;
}

// The sync motion state is saved first because the base call aborts the job, and the profile is
// aborted last. A state other than ABORTED goes straight through to the base class.
void SyncCmdFlex::onCmdStateChanged(const ICmdFrame& frame, CmdState state) {
  const bool aborted = frame.getCmdState() == CmdState::ABORTED;
  if (aborted) recordSyncState(m_obj, m_cmdParam);
  SyncCommonCommands::onCmdStateChanged(frame, state);
  if (aborted) abortProfile(frame, m_obj, BASIC_PROFILE, isPrevCmdFlexNonBuffered(frame), m_cmdParam);
}

// Reports a failed allocation through the return value, with out left null and the error text
// empty.
CmdResult SyncCmdFlex::create(motion::core::IObjFactory& f, bool buffered,
                              CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdFlex(buffered, f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

CmdResult SyncCmdFlexEx::create(motion::core::IObjFactory& f, bool buffered,
                                CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdFlexEx(buffered, f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

}  // namespace motion::sync
