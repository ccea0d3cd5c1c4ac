#include "cmd/sync_cmd_generic.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"

#include <new>

#include "job/job_obj_generic.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

using namespace motion::core::cmd;
namespace job = motion::core::job;
using motion::core::IObj;
using motion::core::dia::CmdSourceInfo;
using motion::core::dia::IDia;

namespace {
constexpr const char* GENERIC_SRC = "impl/cmd/sync_cmd_generic";

struct Units {
  Unit pos = NO_UNIT, vel = NO_UNIT, acc = NO_UNIT;
};
Units unitsOf(const motion::core::cfg::IAxsCfg* cfg) {
  Units u;
  const motion::core::cfg::IObjUnitCfg* c = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
  if (c == nullptr) return u;
  u.pos = c->getUnit(motion::core::UnitValueType::POSITION);
  u.vel = c->getUnit(motion::core::UnitValueType::VELOCITY);
  u.acc = c->getUnit(motion::core::UnitValueType::ACCELERATION);
  return u;
}
const motion::core::cfg::IAxsCfg* axsCfgOf(IObj* obj) {
  motion::core::IObjAxs* axs = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axs != nullptr ? axs->getAxsCfg() : nullptr;
}
constexpr Unit SECOND = static_cast<Unit>(179);
}  // namespace

namespace sync_cmd_detail {

CmdResult findPipeline(IDia* dia, const CmdSourceInfo& source, const std::string& name, SyncAxsCfg* cfg,
                       std::uint32_t main, std::shared_ptr<ICalculationPipeline>& out) {
  if (dia == nullptr) return ERR_INVALID_POINTER;
  std::shared_ptr<ICalculationPipeline> p = cfg != nullptr ? cfg->getPipelineMgr().findPipeline(name) : nullptr;
  if (p == nullptr) {
    dia->setNewDiag(main, 0x0C550521u, source, GENERIC_SRC, "checkPipeline", __LINE__, "%s", name.c_str());
    dia->sendDiagnosis(GENERIC_SRC, "checkPipeline", __LINE__);
    return ERR_INVALID_PARAMS;
  }
  const PipelineState s = p->getState();
  if (s != PIPELINE_VALID && s != PIPELINE_LOCKED_FOR_RUN) {
    dia->setNewDiag(main, 0x0C550522u, source, GENERIC_SRC, "checkPipeline", __LINE__, "%s", name.c_str());
    dia->sendDiagnosis(GENERIC_SRC, "checkPipeline", __LINE__);
    return ERR_INVALID_PARAMS;
  }
  if (p->getInputMasterCount() >= 2) {
    dia->setNewDiag(main, 0x0C550516u, source, GENERIC_SRC, "checkPipeline", __LINE__,
                    "Pipeline requires at least %d master inputs", static_cast<int>(p->getInputMasterCount()));
    dia->sendDiagnosis(GENERIC_SRC, "checkPipeline", __LINE__);
    return ERR_INVALID_MASTER;
  }
  out = std::move(p);
  return STS_OK;
}

}  // namespace sync_cmd_detail

namespace {

// Step sets by position; refused when the pipeline has fewer steps.
CmdResult collectSets(const std::shared_ptr<ICalculationPipeline>& pipeline,
                      std::vector<std::unique_ptr<CalcStepParam>>& handlers, std::vector<SingleParameterSet>& sets,
                      IDia* dia, const CmdSourceInfo& source, std::uint32_t main, const std::string& name,
                      std::size_t expected, const char* file) {
  sets.clear();
  handlers.clear();
  if (pipeline == nullptr) return ERR_INVALID_PARAMS;
  for (std::uint32_t id = 1;; ++id) {
    ICalculationStep* step = pipeline->getCalcStep(id);
    if (step == nullptr) break;
    handlers.push_back(step->getParameterHandler());
    sets.push_back(SingleParameterSet{step, handlers.back().get()});
  }
  bool complete = sets.size() >= expected;
  for (const auto& h : handlers) complete = complete && h != nullptr;
  if (complete) return STS_OK;
  // A user pipeline under the built-in name: its sets would be addressed past its end.
  dia->setNewDiag(main, 0x0C550521u, source, file, "setAndValidatePipelineSteps", __LINE__,
                  "Pipeline %s has %zu steps; the command needs %zu", name.c_str(), sets.size(), expected);
  dia->sendDiagnosis(file, "setAndValidatePipelineSteps", __LINE__);
  sets.clear();
  handlers.clear();
  return ERR_INVALID_PARAMS;
}

CmdResult validateSets(const std::vector<SingleParameterSet>& sets, IDia* dia, const CmdSourceInfo& source,
                       DiagCollector& collector, std::uint32_t main, const char* file) {
  for (const SingleParameterSet& s : sets) {
    const motion::core::MotionResult r = s.step->validate(*s.parameter, &collector, std::string());
    if (!motion::core::isMotionFailure(r)) continue;
    const auto& all = collector.getAllDiag();
    if (all.empty()) {
      dia->setNewDiag(main, 0x0C550520u, source, file, "setAndValidatePipelineSteps", __LINE__, "%s",
                      "Error calculation pipeline failed");
    } else {
      dia->setNewDiag(main, all.back().m_detailDiag, source, file, "setAndValidatePipelineSteps", __LINE__, "%s",
                      all.back().m_text.c_str());
    }
    dia->sendDiagnosis(file, "setAndValidatePipelineSteps", __LINE__);
    return ERR_INVALID_PARAMS;
  }
  return STS_OK;
}

bool addBuiltInPipeline(SyncAxsCfg* syncCfg, const std::string& name, IObj* obj,
                        const motion::core::cfg::IAxsCfg* axsCfg, motion::core::data::IAxsData* axsData,
                        std::shared_ptr<ICalculationPipeline>& out,
                        std::vector<std::unique_ptr<ICalculationStep>> steps) {
  if (syncCfg == nullptr) return false;
  CalculationPipelineMgr& mgr = syncCfg->getPipelineMgr();
  out = mgr.findPipeline(name);
  if (out != nullptr) return true;
  auto pipeline = std::make_shared<CalculationPipeline>(true);
  pipeline->setCommonInterfaces(obj, axsCfg, axsData, extSystem());
  (void)pipeline->lockForEdit();
  std::uint32_t input = INPUT_MASTER_BASE;
  for (auto& step : steps) {
    if (step == nullptr) continue;
    std::uint32_t id = 0;
    if (!motion::core::isMotionFailure(pipeline->addCalcStep(std::move(step), &id, {input}))) input = id;
  }
  IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  const std::string axis = dia != nullptr ? dia->getObjNameRef() : std::string();
  const std::string address =
      "motion/axs/" + axis + "/cfg/functions/coupling/sync-motion/calculation-pipeline/" + name;
  // The validation reports its own diagnoses; a refused pipeline shows in the next pipeline check.
  (void)pipeline->releaseAfterEdit(address);
  const bool added = mgr.addPipeline(name, pipeline);
  out = mgr.findPipeline(name);
  (void)pipeline->lockForRun();
  return added;
}

}  // namespace

// ---- gear-in position ----

SyncCmdGearInPosCmd::SyncCmdGearInPos(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                                   const std::string& pipelineName)
    : SyncCmdGenericPos(name, buffered, factory, pipelineName) {
  m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_POSITIONING);
  m_jobNames = {"motion::sync::JobObjGenericPosition", "motion::core::opmode::JobObjOpMode"};
  m_mainDiag.set(0x090F2500u);
  m_dataId = REF_POS;
}

bool SyncCmdGearInPosCmd::registerPipeline() {
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepGearIn>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFineAdjust>(REF_POS));
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  return addBuiltInPipeline(m_syncAxsCfg, m_pipelineName, m_obj, m_axsCfg, m_axsData, m_pipeline, std::move(steps));
}

CmdResult SyncCmdGearInPosCmd::setAndValidatePipelineSteps(IDia* dia, const CmdSourceInfo& source,
                                                        DiagCollector& collector, const GearInPosParamT& rec,
                                                        IObj*& master) {
  constexpr const char* file = "impl/cmd/sync_cmd_gear_in_pos";
  if (dia == nullptr) return ERR_INVALID_POINTER;
  const Units mu = unitsOf(axsCfgOf(master));
  const Units su = unitsOf(m_axsCfg);
  CmdResult r = collectSets(m_pipeline, m_stepParams, m_paramSets, dia, source, m_mainDiag.get(), m_pipelineName,
                            STEP_COUNT, file);
  if (isCmdFailure(r)) return r;
  const auto& d = rec.dlParams;
  const auto& p = rec.params;
  auto h = [this](std::size_t i) -> CalcStepParam& { return *m_stepParams[i]; };
  SyncCmdHelper::setParameters(h(0), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)},
                                      {"Offset", ParamVariant(p.masterOffset, mu.pos)}});
  SyncCmdHelper::setDlParameters(h(1), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.soiMasterOffsIdx, 0, mu.pos}},
                                  {"OffsetVelDLIdx", {d.soiMasterOffsVelIdx, 1, mu.vel}},
                                  {"OffsetAccDLIdx", {d.soiMasterOffsAccIdx, 2, mu.acc}}});
  SyncCmdHelper::setDlParameters(h(2), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.fofMasterOffsIdx, 6, mu.pos}},
                                  {"TimeConstantDLIdx", {d.fofMasterOffsTcIdx, 7, SECOND}}});
  SyncCmdHelper::setParameters(h(3), {{"RatioNumerator", ParamVariant(p.ratioNum, NO_UNIT)},
                                      {"RatioDenominator", ParamVariant(p.ratioDen, NO_UNIT)},
                                      {"FineAdjust", ParamVariant(p.fineAdjust, NO_UNIT)}});
  SyncCmdHelper::setDlParameters(h(4), {{"FineAdjustDLIdx", {d.fineAdjustIdx, 10, NO_UNIT}}});
  SyncCmdHelper::setParameters(h(5), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)},
                                      {"Offset", ParamVariant(p.slaveOffset, su.pos)}});
  SyncCmdHelper::setDlParameters(h(6), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.soiSlaveOffsIdx, 3, su.pos}},
                                  {"OffsetVelDLIdx", {d.soiSlaveOffsVelIdx, 4, su.vel}},
                                  {"OffsetAccDLIdx", {d.soiSlaveOffsAccIdx, 5, su.acc}}});
  SyncCmdHelper::setDlParameters(h(7), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.fofSlaveOffsIdx, 8, su.pos}},
                                  {"TimeConstantDLIdx", {d.fofSlaveOffsTcIdx, 9, SECOND}}});
  (void)m_paramSets[3].step->configureOutputUnit(0, su.pos);
  return validateSets(m_paramSets, dia, source, collector, m_mainDiag.get(), file);
}

CmdResult SyncCmdGearInPosCmd::setCmdValues(const GearInPosParamT& rec, IDia* dia, const CmdSourceInfo& source, bool) {
  IObj* master = nullptr;
  CmdResult r = setCommonCmdValues(rec, dia, source, master, m_pipelineName);
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::checkOpModeCapability(dia, source, m_obj, m_mainDiag.get(),
                                           motion::core::MOTION_AXS_OPMODE_POSITIONING);
  if (isCmdFailure(r)) return r;
  DiagCollector collector;
  r = setAndValidatePipelineSteps(dia, source, collector, rec, master);
  if (isCmdFailure(r)) return r;
  publish(rec.masterName, master, rec.syncSource, rec.syncMode, rec.dynSyncDirection, true);
  return STS_OK;
}

CmdResult SyncCmdGearInPosCmd::create(motion::core::IObjFactory& f, bool buffered,
                                   CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdGearInPosCmd(CMD_NAME, buffered, f, PIPELINE_NAME);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

CmdResult SyncCmdGearInPosExCmd::create(motion::core::IObjFactory& f, bool buffered,
                                     CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdGearInPosExCmd(CMD_NAME, buffered, f, PIPELINE_NAME);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// ---- gear-in velocity ----

SyncCmdGearInVelCmd::SyncCmdGearInVel(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                                   const std::string& pipelineName)
    : SyncCmdGenericVel(name, buffered, factory, pipelineName) {
  m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_VELOCITY);
  m_jobNames = {"motion::sync::JobObjGenericVelocity", "motion::core::opmode::JobObjOpMode"};
  m_mainDiag.set(0x090F2503u);
  m_dataId = REF_POS;
}

bool SyncCmdGearInVelCmd::registerPipeline() {
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepGearIn>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFineAdjust>(REF_POS));
  steps.push_back(std::make_unique<CalcStepDerivative>(REF_POS, REF_VEL));
  steps.push_back(std::make_unique<CalcStepOffset>(REF_VEL));
  steps.push_back(std::make_unique<CalcStepOffset>(REF_VEL));
  steps.push_back(std::make_unique<CalcStepFOIpoOffset>(REF_VEL));
  return addBuiltInPipeline(m_syncAxsCfg, m_pipelineName, m_obj, m_axsCfg, m_axsData, m_pipeline, std::move(steps));
}

CmdResult SyncCmdGearInVelCmd::setAndValidatePipelineSteps(IDia* dia, const CmdSourceInfo& source,
                                                        DiagCollector& collector, const GearInVelParamT& rec,
                                                        IObj*& master) {
  constexpr const char* file = "impl/cmd/sync_cmd_gear_in_vel";
  if (dia == nullptr) return ERR_INVALID_POINTER;
  const Units mu = unitsOf(axsCfgOf(master));
  const Units su = unitsOf(m_axsCfg);
  CmdResult r = collectSets(m_pipeline, m_stepParams, m_paramSets, dia, source, m_mainDiag.get(), m_pipelineName,
                            STEP_COUNT, file);
  if (isCmdFailure(r)) return r;
  const auto& d = rec.dlParams;
  const auto& p = rec.params;
  auto h = [this](std::size_t i) -> CalcStepParam& { return *m_stepParams[i]; };
  SyncCmdHelper::setDlParameters(h(0), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.soiMasterOffsIdx, 0, mu.pos}},
                                  {"OffsetVelDLIdx", {d.soiMasterOffsVelIdx, 1, mu.vel}},
                                  {"OffsetAccDLIdx", {d.soiMasterOffsAccIdx, 2, mu.acc}}});
  SyncCmdHelper::setDlParameters(h(1), {{"ArithmeticOperator", ParamVariant(1, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.fofMasterOffsIdx, 6, mu.pos}},
                                  {"TimeConstantDLIdx", {d.fofMasterOffsTcIdx, 7, SECOND}}});
  SyncCmdHelper::setParameters(h(2), {{"RatioNumerator", ParamVariant(p.ratioNum, NO_UNIT)},
                                      {"RatioDenominator", ParamVariant(p.ratioDen, NO_UNIT)},
                                      {"FineAdjust", ParamVariant(p.fineAdjust, NO_UNIT)}});
  SyncCmdHelper::setDlParameters(h(3), {{"FineAdjustDLIdx", {d.fineAdjustIdx, 10, NO_UNIT}}});
  h(4).clear();
  SyncCmdHelper::setParameters(h(5), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)},
                                      {"Offset", ParamVariant(p.slaveVelOffset, su.vel)}});
  SyncCmdHelper::setDlParameters(h(6), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.slaveVelOffsIdx, 11, su.vel}}});
  SyncCmdHelper::setDlParameters(h(7), {{"ArithmeticOperator", ParamVariant(0, NO_UNIT)}},
                                 {{"OffsetDLIdx", {d.foiSlaveOffsIdx, 12, su.vel}},
                                  {"OffsetAccDLIdx", {d.foiSlaveOffsAccIdx, 13, su.acc}}});
  (void)m_paramSets[2].step->configureOutputUnit(0, su.pos);
  (void)m_paramSets[4].step->configureOutputUnit(0, su.vel);
  return validateSets(m_paramSets, dia, source, collector, m_mainDiag.get(), file);
}

CmdResult SyncCmdGearInVelCmd::setCmdValues(const GearInVelParamT& rec, IDia* dia, const CmdSourceInfo& source, bool) {
  IObj* master = nullptr;
  CmdResult r = setCommonCmdValues(rec, dia, source, master, m_pipelineName);
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::checkOpModeCapability(dia, source, m_obj, m_mainDiag.get(),
                                           motion::core::MOTION_AXS_OPMODE_VELOCITY);
  if (isCmdFailure(r)) return r;
  DiagCollector collector;
  r = setAndValidatePipelineSteps(dia, source, collector, rec, master);
  if (isCmdFailure(r)) return r;
  publish(rec.masterName, master, rec.syncSource, cmd::SYNC_ABSOLUTE, cmd::SHORTEST_WAY, true);
  return STS_OK;
}

CmdResult SyncCmdGearInVelCmd::create(motion::core::IObjFactory& f, bool buffered,
                                   CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdGearInVelCmd(CMD_NAME, buffered, f, PIPELINE_NAME);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

CmdResult SyncCmdGearInVelExCmd::create(motion::core::IObjFactory& f, bool buffered,
                                     CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdGearInVelExCmd(CMD_NAME, buffered, f, PIPELINE_NAME);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

}  // namespace motion::sync
