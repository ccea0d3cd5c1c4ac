#include "cmd/sync_cmd_profile.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "frame/ext_system.h"

#include <new>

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
constexpr const char* CAM_IN_PROFILE = "flexprofileCamIn";
constexpr const char* BASIC_PROFILE = "flexprofileBasic";

struct Units {
  Unit pos = NO_UNIT, vel = NO_UNIT, acc = NO_UNIT;
};
Units unitsOf(IObj* obj) {
  Units u;
  motion::core::IObjAxs* a = obj != nullptr ? obj->toIObjAxs() : nullptr;
  const motion::core::cfg::IAxsCfg* cfg = a != nullptr ? a->getAxsCfg() : nullptr;
  const motion::core::cfg::IObjUnitCfg* c = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
  if (c == nullptr) return u;
  u.pos = c->getUnit(motion::core::UnitValueType::POSITION);
  u.vel = c->getUnit(motion::core::UnitValueType::VELOCITY);
  u.acc = c->getUnit(motion::core::UnitValueType::ACCELERATION);
  return u;
}
std::int64_t flag(bool b) { return b ? 1 : 0; }
}  // namespace

SyncCmdProfile::SyncCmdProfile(const std::string& name, bool buffered, motion::core::IObjFactory* factory,
                               const std::string& pipelineName, std::uint32_t mainDiag, const char* profileName)
    : SyncCmdCommon(name, buffered, factory, pipelineName), m_profileName(profileName) {
  m_keepContextValues = true;
  m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_POSITIONING);
  m_jobNames = {"motion::sync::JobObjGenericPosition", "motion::core::opmode::JobObjOpMode"};
  m_mainDiag.set(mainDiag);
  m_dataId = REF_POS;
}

bool SyncCmdProfile::registerPipeline() {
  if (m_syncAxsCfg == nullptr) return false;
  CalculationPipelineMgr& mgr = m_syncAxsCfg->getPipelineMgr();
  m_pipeline = mgr.findPipeline(m_pipelineName);
  if (m_pipeline != nullptr) return true;
  auto pipeline = std::make_shared<CalculationPipeline>(true);
  pipeline->setCommonInterfaces(m_obj, m_axsCfg, m_axsData, extSystem());
  std::vector<std::unique_ptr<ICalculationStep>> steps;
  steps.push_back(std::make_unique<CalcStepOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepSOIpoOffset>(REF_POS));
  steps.push_back(std::make_unique<CalcStepFOFilteredOffset>(REF_POS));
  if (m_profileName == std::string(CAM_IN_PROFILE)) {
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
  std::vector<std::uint32_t> inputs{INPUT_MASTER_BASE};
  for (auto& step : steps) {
    std::uint32_t id = 0;
    if (motion::core::isMotionFailure(pipeline->addCalcStep(std::move(step), &id, inputs))) continue;
    if (id == 3) {
      inputs = {3, 11};  // the profile takes the angle offset of step 11
    } else if (id == 8) {
      inputs.clear();  // the angle-offset chain starts from a constant
    } else {
      inputs = {id};
    }
  }
  IDia* dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
  const std::string axis = dia != nullptr ? dia->getObjNameRef() : std::string();
  (void)pipeline->releaseAfterEdit("motion/axs/" + axis + "/cfg/functions/coupling/sync-motion/calculation-pipeline/" +
                                   m_pipelineName);
  const bool added = mgr.addPipeline(m_pipelineName, pipeline);
  m_pipeline = mgr.findPipeline(m_pipelineName);
  (void)pipeline->lockForRun();
  return added;
}

CmdResult SyncCmdProfile::checkParameter(IDia* dia, const CmdSourceInfo& src, const std::string& master,
                                         cmd::SyncSource source, cmd::DynSyncDirection dir) {
  if (dia == nullptr) return ERR_INVALID_POINTER;
  const std::uint32_t main = m_mainDiag.get();
  CmdResult r = SyncCmdHelper::checkMaster(dia, src, master, m_obj, main);
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::checkSyncSource(dia, src, source, main, 0x0C570101u);
  if (isCmdFailure(r)) return r;
  return SyncCmdHelper::checkDynSyncDirection(dia, src, dir, main, 0x0C570101u);
}

CmdResult SyncCmdProfile::checkCommon(IDia* dia, const CmdSourceInfo& src, const std::string& master,
                                      cmd::SyncSource source, IObj*& masterObj) {
  CmdResult r = checkPipeline(dia, src, m_pipelineName);
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::checkOpModeCapability(dia, src, m_obj, m_mainDiag.get(), m_targetOpMode.get());
  if (isCmdFailure(r)) return r;
  r = SyncCmdHelper::getAxisObjByName(master, masterObj, true);
  if (isCmdFailure(r)) return r;
  return SyncCmdHelper::checkSyncSourceCapability(dia, src, masterObj, m_mainDiag.get(), source, REF_POS);
}

void SyncCmdProfile::setOffsetSteps(const cmd::CamInDlParameters& d, double masterOffset, double slaveOffset,
                                    IObj* master) {
  const Units mu = unitsOf(master);
  const Units su = unitsOf(m_obj);
  auto h = [this](std::size_t i) -> CalcStepParam& { return *m_stepParams[i]; };
  SyncCmdHelper::setParameters(h(0), {{"ArithmeticOperator", ParamVariant(1)}, {"Offset", ParamVariant(masterOffset, mu.pos)}});
  SyncCmdHelper::setDlParameters(h(1), {{"ArithmeticOperator", ParamVariant(1)}},
                                 {{"OffsetDLIdx", {d.soiMasterOffsIdx, 0, mu.pos}},
                                  {"OffsetVelDLIdx", {d.soiMasterOffsVelIdx, 1, mu.vel}},
                                  {"OffsetAccDLIdx", {d.soiMasterOffsAccIdx, 2, mu.acc}}});
  SyncCmdHelper::setDlParameters(h(2), {{"ArithmeticOperator", ParamVariant(1)}},
                                 {{"OffsetDLIdx", {d.fofMasterOffsIdx, 6, mu.pos}},
                                  {"TimeConstantDLIdx", {d.fofMasterOffsTcIdx, 7, SECOND}}});
  SyncCmdHelper::setParameters(h(4), {{"ArithmeticOperator", ParamVariant(0)}, {"Offset", ParamVariant(slaveOffset, su.pos)}});
  SyncCmdHelper::setDlParameters(h(5), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.soiSlaveOffsIdx, 3, su.pos}},
                                  {"OffsetVelDLIdx", {d.soiSlaveOffsVelIdx, 4, su.vel}},
                                  {"OffsetAccDLIdx", {d.soiSlaveOffsAccIdx, 5, su.acc}}});
  SyncCmdHelper::setDlParameters(h(6), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.fofSlaveOffsIdx, 8, su.pos}},
                                  {"TimeConstantDLIdx", {d.fofSlaveOffsTcIdx, 9, SECOND}}});
  SyncCmdHelper::setDlParameters(h(9), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.soiAngleOffsIdx, 14, su.pos}},
                                  {"OffsetVelDLIdx", {d.soiAngleOffsVelIdx, 15, su.vel}},
                                  {"OffsetAccDLIdx", {d.soiAngleOffsAccIdx, 16, su.acc}}});
  SyncCmdHelper::setDlParameters(h(10), {{"ArithmeticOperator", ParamVariant(0)}},
                                 {{"OffsetDLIdx", {d.fofAngleOffsIdx, 17, su.pos}},
                                  {"TimeConstantDLIdx", {d.fofAngleOffsTcIdx, 18, SECOND}}});
  (void)m_paramSets[7].step->configureOutputUnit(0, su.pos);
  (void)m_paramSets[3].step->configureOutputUnit(0, su.pos);
}

std::shared_ptr<IFlexprofileMgr> SyncCmdProfile::profileMgr() const {
  motion::core::IObjAxs* a = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  motion::core::cfg::IAxsCfg* cfg = a != nullptr ? a->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  auto* flex = ext != nullptr ? dynamic_cast<SyncFlexCfg*>(ext->get(Frame::getInstance().getExtCfgHandleFlex())) : nullptr;
  return flex != nullptr ? flex->getFlexprofileMgr() : nullptr;
}

std::shared_ptr<IFlexprofile> SyncCmdProfile::profile() const {
  std::shared_ptr<IFlexprofileMgr> mgr = profileMgr();
  return mgr != nullptr ? mgr->findProfile(m_profileName) : nullptr;
}

bool SyncCmdProfile::isPrevCmdOfSameKindNonBuffered(const ICmdFrame& frame) const {
  ICmdFrame* prev = const_cast<ICmdFrame&>(frame).getPrev();
  ICmd* cmd = prev != nullptr ? prev->getCommand() : nullptr;
  return cmd != nullptr && m_cmdName == cmd->getCmdName() && !cmd->isBuffered();
}

void SyncCmdProfile::onCmdStateChanged(const ICmdFrame& frame, CmdState state) {
  const bool aborted = frame.getCmdState() == CmdState::ABORTED;
  if (aborted && m_axsData != nullptr) {
    SyncCmdParameterT p = m_cmdParam.get();
    p.syncMotionState = m_axsData->getSyncMotionState();
    m_cmdParam.set(std::move(p));
  }
  SyncCmdCommon::onCmdStateChanged(frame, state);
  if (!aborted) return;
  std::shared_ptr<IFlexprofile> prof = profile();
  if (prof == nullptr) return;
  prof->abortFlexprofile(const_cast<ICmdFrame*>(&frame));
  const auto els = static_cast<std::uint32_t>(prof->getElsState());
  motion::core::IObjAxs* axs = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  motion::core::data::IAxsData* data = axs != nullptr ? axs->getData() : nullptr;
  if (els == 0 && data != nullptr) {
    motion::core::data::IExtData* ext = data->getExtData();
    motion::core::data::IExtDataPart* part = ext != nullptr ? ext->get(Frame::getInstance().getExtDataHandleFlex()) : nullptr;
    if (part != nullptr) part->reset(m_obj);
  }
  if (els == 1 && isPrevCmdOfSameKindNonBuffered(frame)) {
    SyncCmdParameterT p = m_cmdParam.get();
    p.keepHistory = true;
    m_cmdParam.set(std::move(p));
  }
}

// ---- cam-in ----

SyncCmdCamIn::SyncCmdCamIn(const std::string& name, bool buffered, motion::core::IObjFactory* factory)
    : SyncCmdProfile(name, buffered, factory, PIPELINE_NAME, 0x090F2506u, CAM_IN_PROFILE) {}

CmdResult SyncCmdCamIn::checkPointTable(const char* name, IDia* dia, const CmdSourceInfo& src) {
  std::shared_ptr<ICamTableMgr> mgr = Frame::getInstance().getCamTableMgr();
  CamTableUserData data;
  if (mgr != nullptr && name != nullptr && !isMotionFailure(mgr->getCamTable(name, data))) return STS_OK;
  dia->setNewDiag(0x090F0512u, 0x0C550629u, src, "impl/cmd/sync_cmd_cam_in", __func__, __LINE__,
                  "Point table name: '%s'", name != nullptr ? name : "");
  dia->sendDiagnosis("impl/cmd/sync_cmd_cam_in", __func__, __LINE__);
  return ERR_INVALID_PARAMS;
}

CmdResult SyncCmdCamIn::checkFlexSwitchStatus(IDia* dia, const CmdSourceInfo& src,
                                              std::shared_ptr<IFlexprofile>& prof) {
  constexpr const char* file = "impl/cmd/sync_cmd_cam_in";
  std::shared_ptr<IFlexprofileMgr> mgr = profileMgr();
  if (mgr == nullptr) {
    dia->setNewDiag(0x090F2506u, 0x0C550630u, src, file, __func__, __LINE__, "%s", "No FlexProfile manager found");
    dia->sendDiagnosis(file, __func__, __LINE__);
    return ERR_NOK;
  }
  prof = mgr->findProfile(m_profileName);
  if (prof == nullptr) {
    dia->setNewDiag(0x090F2506u, 0x0C550630u, src, file, __func__, __LINE__, "%s", "No CamIn FlexProfile found");
    dia->sendDiagnosis(file, __func__, __LINE__);
    return ERR_NOK;
  }
  if (prof->isWaitForSwitchPos()) {
    dia->setNewDiag(0x090F0512u, 0x0C550631u, src, file, __func__, __LINE__, "%s", "");
    dia->sendDiagnosis(file, __func__, __LINE__);
    return ERR_ANOTHER_CMD_ACTIVE;
  }
  return STS_OK;
}

CmdResult SyncCmdCamIn::checkPipelineSteps(IDia* dia, const CmdSourceInfo& src, DiagCollector& collector,
                                           const CamInParamT& rec) {
  constexpr const char* file = "impl/cmd/sync_cmd_cam_in";
  IObj* master = m_cmdParam.get().masters[0].obj;
  unsigned int tableId = 0;
  if (auto mgr = Frame::getInstance().getCamTableMgr(); mgr != nullptr && rec.params.pointTableName != nullptr) {
    if (!mgr->getIdForName(rec.params.pointTableName, tableId)) tableId = 0;
  }
  CmdResult r = collectParamSets(dia, src, STEP_COUNT, file);
  if (isCmdFailure(r)) return r;
  setOffsetSteps(rec.dlParams, rec.params.masterOffset, rec.params.slaveOffset, master);
  const auto& p = rec.params;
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
  return validateParamSets(dia, src, collector, file);
}

CmdResult SyncCmdCamIn::onSetCmdValues(const motion::core::IContainer* params, const CmdSourceInfo& src, IObj* axis,
                                       bool) {
  const auto* c = motion::core::containerCast<CamInParam>(params);
  if (params == nullptr || axis == nullptr) return ERR_INVALID_POINTER;
  if (c == nullptr) return ERR_WRONG_DATA_ID;
  bindAxis(axis);
  if (m_pipeline == nullptr) (void)registerPipeline();
  CamInParamT rec = c->get();
  rec.params.gainFactor /= 360.0;
  IDia* dia = axis->getDiagnosis();
  if (dia == nullptr) return ERR_INVALID_POINTER;
  CmdResult r = checkParameter(dia, src, rec.masterName, rec.syncSource, rec.dynSyncDirection);
  if (isCmdFailure(r)) return r;
  r = checkPointTable(rec.params.pointTableName, dia, src);
  if (isCmdFailure(r)) return r;
  std::shared_ptr<IFlexprofile> prof;
  r = checkFlexSwitchStatus(dia, src, prof);
  if (isCmdFailure(r)) return r;
  IObj* master = nullptr;
  r = checkCommon(dia, src, rec.masterName, rec.syncSource, master);
  if (isCmdFailure(r)) return r;
  const cmd::SyncMode mode = static_cast<std::uint32_t>(prof->getElsState()) == 1 && rec.params.profileEntry == 4
                                 ? cmd::SYNC_RELATIVE
                                 : cmd::SYNC_ABSOLUTE;
  SyncCmdParameterT keep = m_cmdParam.get();
  publish(rec.masterName, master, rec.syncSource, mode, rec.dynSyncDirection, true);
  DiagCollector collector;
  r = checkPipelineSteps(dia, src, collector, rec);
  if (isCmdFailure(r)) {
    m_cmdParam.set(std::move(keep));
    return r;
  }
  publish(rec.masterName, master, rec.syncSource, mode, rec.dynSyncDirection, true);
  return STS_OK;
}

CmdResult SyncCmdCamIn::create(motion::core::IObjFactory& f, bool buffered,
                               CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdCamIn(buffered, &f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

CmdResult SyncCmdCamInEx::create(motion::core::IObjFactory& f, bool buffered,
                                 CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdCamInEx(buffered, &f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

// ---- flex profile ----

SyncCmdFlex::SyncCmdFlex(const std::string& name, bool buffered, motion::core::IObjFactory* factory)
    : SyncCmdProfile(name, buffered, factory, PIPELINE_NAME, 0x090F2505u, BASIC_PROFILE) {}

CmdResult SyncCmdFlex::checkPipelineSteps(IDia* dia, const CmdSourceInfo& src, DiagCollector& collector,
                                          const FlexProfileParamT& rec) {
  constexpr const char* file = "impl/cmd/sync_cmd_flex";
  IObj* master = m_cmdParam.get().masters[0].obj;
  CmdResult r = collectParamSets(dia, src, STEP_COUNT, file);
  if (isCmdFailure(r)) return r;
  setOffsetSteps(rec.dlParams, rec.params.masterOffset, rec.params.slaveOffset, master);
  const auto& p = rec.params;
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
  return validateParamSets(dia, src, collector, file);
}

CmdResult SyncCmdFlex::onSetCmdValues(const motion::core::IContainer* params, const CmdSourceInfo& src, IObj* axis,
                                      bool) {
  const auto* c = motion::core::containerCast<FlexProfileParam>(params);
  if (params == nullptr || axis == nullptr) return ERR_INVALID_POINTER;
  if (c == nullptr) return ERR_WRONG_DATA_ID;
  bindAxis(axis);
  if (m_pipeline == nullptr) (void)registerPipeline();
  const FlexProfileParamT& rec = c->get();
  IDia* dia = axis->getDiagnosis();
  CmdResult r = checkParameter(dia, src, rec.masterName, rec.syncSource, rec.dynSyncDirection);
  if (isCmdFailure(r)) return r;
  IObj* master = nullptr;
  r = checkCommon(dia, src, rec.masterName, rec.syncSource, master);
  if (isCmdFailure(r)) return r;
  SyncCmdParameterT keep = m_cmdParam.get();
  publish(rec.masterName, master, rec.syncSource, cmd::SYNC_ABSOLUTE, rec.dynSyncDirection, true);
  DiagCollector collector;
  r = checkPipelineSteps(dia, src, collector, rec);
  if (isCmdFailure(r)) {
    m_cmdParam.set(std::move(keep));
    return r;
  }
  publish(rec.masterName, master, rec.syncSource, cmd::SYNC_ABSOLUTE, rec.dynSyncDirection, true);
  return STS_OK;
}

CmdResult SyncCmdFlex::create(motion::core::IObjFactory& f, bool buffered,
                              CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdFlex(buffered, &f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

CmdResult SyncCmdFlexEx::create(motion::core::IObjFactory& f, bool buffered,
                                CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
  out = new (std::nothrow) SyncCmdFlexEx(buffered, &f);
  error.clear();
  return out != nullptr ? STS_OK : ERR_OUT_OF_MEMORY;
}

}  // namespace motion::sync
