/*
 * Runs one synchronization command for a slave axis, from job registration to abort.
 * registerInputs collects the pointers that the rest depends on, preExecute resets the run's
 * flags, checks the limits and attaches the masters, and execute then turns one pipeline value per
 * cycle into a set-point. That value goes into the target history, has its dynamics checked
 * against the axis limits, and drives the state machine. Depending on the resulting sync state the
 * axis takes the value less the offset, or an interpolated position that chases it. Failures in
 * the cycle become a diagnosis and an error code.
 */
#include "job/job_obj_generic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/helper_tables.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/sync_axs_cfg.h"
#include "motion/sync/unit_helper.h"

namespace motion::sync {

using motion::core::MotionResult;
using namespace jobresult;
namespace job = motion::core::job;

namespace {
constexpr const char* SRC = "impl/job/job_obj_generic";

// The keep-state modes ask to go on with the master data of an earlier command. They affect two
// places: whether the master list is rebuilt, and whether the first evaluation runs as a delta.
bool isKeepState(cmd::SyncMode m) { return m == cmd::SYNC_RELATIVE_KEEP_STATE || m == cmd::SYNC_ABSOLUTE_KEEP_STATE; }
bool isAbsolute(cmd::SyncMode m) { return m == cmd::SYNC_ABSOLUTE || m == cmd::SYNC_ABSOLUTE_KEEP_STATE; }

}  // namespace

std::string JobObjGeneric::getJobString() const {
  return "SyncMotionPipeline(" + (m_jobData != nullptr ? m_jobData->get().pipelineName : std::string()) + ")";
}

// Maps each supported list type to one section and one callback. The callbacks capture this, so
// the job object has to outlive the list that runs them.
MotionResult JobObjGeneric::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) return E_NULL;
  const StaticInfo& info = getStaticInfo();
  const Frame& f = Frame::getInstance();
  const job::IJobSection* section = nullptr;
  switch (type) {
    case job::JOBLIST_EXECUTION:
      section = f.getSection(EXEC_DYNAMICS);
      if (section == nullptr) return E_NULL;
      return list->addJob([this] { return static_cast<job::JobResult>(execute()); }, info.execute.c_str(),
                          section->id);
    case job::JOBLIST_PRE_EXECUTION:
      section = f.getSection(PREEXEC);
      if (section == nullptr) return E_NULL;
      return list->addJob([this] { return static_cast<job::JobResult>(preExecute()); }, info.preExecute.c_str(),
                          section->id);
    case job::JOBLIST_PREPARATION:
      section = f.getSection(OBJ_DATA);
      if (section == nullptr) return E_NULL;
      return list->addJob(
          [this]() -> job::JobResult {
            // Preparation just checks that the pointers are complete; the setup of the run itself
            // waits for preExecute.
            if (checkDynamicObjects()) return 0;
            SYNC_TRACE_ERR("%s", "Job object is incomplete and contains null pointers");
            return static_cast<job::JobResult>(E_NULL);
          },
          info.prepare.c_str(), section->id);
    default: return E_LIST_TYPE;
  }
}

// Reads all five inputs into locals and assigns the members only after every check has passed, so
// a failed registration leaves the earlier pointers as they were.
MotionResult JobObjGeneric::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) return E_NULL;
  const Frame& f = Frame::getInstance();
  const job::IJobSection* objData = f.getSection(OBJ_DATA);
  const job::IJobSection* cmdData = f.getSection(CMD_DATA);
  if (objData == nullptr || cmdData == nullptr) return E_NULL;
  const char* owner = getStaticInfo().registerInputs.c_str();
  const job::ObjAxsDataDatum* data = nullptr;
  const job::ObjAxsCfgDatum* cfg = nullptr;
  const job::IObjDatum* obj = nullptr;
  const job::ICmdDatum* cmdPtr = nullptr;
  const SyncCmdContainer* params = nullptr;
  MotionResult results[5];
  results[0] = job::readJobData(*handler, *objData, job::SECTION_MATCH_EXACT, owner, data);
  results[1] = job::readJobData(*handler, *objData, job::SECTION_MATCH_EXACT, owner, cfg);
  results[2] = job::readJobData(*handler, *objData, job::SECTION_MATCH_EXACT, owner, obj);
  results[3] = job::readJobData(*handler, *cmdData, job::SECTION_MATCH_EXACT, owner, cmdPtr);
  results[4] = job::readJobData(*handler, *cmdData, job::SECTION_MATCH_EXACT, owner, params);
  for (MotionResult r : results) {
    if (motion::core::isMotionFailure(r)) return r;
  }
  // A result that is no failure does not prove that a pointer was delivered, so the pointers are
  // tested on their own.
  if (data == nullptr || cfg == nullptr || obj == nullptr || cmdPtr == nullptr || params == nullptr) return E_NULL;
  m_axsData = data->get();
  m_axsCfg = cfg->get();
  m_obj = obj->get();
  m_cmd = cmdPtr->get();
  m_jobData = params;
  // Cleared first because the lookup below can end at any null link or a failed cast, and the
  // configuration of an earlier registration must not survive that. A null here is accepted for
  // now; checkDynamicSyncConfig refuses it during preExecute.
  m_syncAxsCfg = nullptr;
  motion::core::IObjAxs* axs = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  motion::core::cfg::IAxsCfg* axsCfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = axsCfg != nullptr ? axsCfg->getExtCfg() : nullptr;
  if (ext != nullptr) m_syncAxsCfg = dynamic_cast<ISyncAxsCfg*>(ext->get(f.getExtCfgHandleAxs()));
  m_stateMachine.init(m_syncAxsCfg, axs);
  m_stateMachine.setCmdFrame(m_cmd != nullptr ? m_cmd->getFrame() : nullptr);
  return OK;
}

// Uses m_obj without a test; preExecute and execute check it before they get here.
double JobObjGeneric::cycleTime() const { return m_obj->getCycleTime(); }

// Falls back to an empty record, so a diagnosis can still be set when the command or its frame is
// absent.
motion::core::dia::CmdSourceInfoInternal JobObjGeneric::sourceInfo() const {
  motion::core::cmd::ICmdFrame* frame = m_cmd != nullptr ? m_cmd->getFrame() : nullptr;
  return frame != nullptr ? frame->getSourceInfo() : motion::core::dia::CmdSourceInfoInternal{};
}

namespace {
// Sets and sends an error diagnosis with a fixed text.
void errorDiag(motion::core::IObj* obj, const motion::core::dia::CmdSourceInfoInternal& source, std::uint32_t main,
               std::uint32_t detail, const char* text) {
  motion::core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (dia == nullptr) return;
  dia->setNewDiag(main, detail, source, SRC, __func__, __LINE__, "%s", text);
  dia->sendDiagnosis(SRC, __func__, __LINE__);
}
}  // namespace

// Rebuilds the pipeline's master list from the command. It stops at the first entry without an
// axis instead of skipping it, which keeps index i of the list equal to index i of p.masters. For
// a source other than actual value or set-point, position, velocity and acceleration start at
// zero.
void JobObjGeneric::recreateMasterInputObjVector(const SyncCmdParameterT& p) {
  auto& list = p.pipeline->getInputMasterData();
  list.clear();
  // Relaxed order is enough to fill e, a local that no other thread can see.
  constexpr auto r = std::memory_order_relaxed;
  for (const SyncMasterEntry& m : p.masters) {
    if (m.obj == nullptr) break;
    motion::core::IObjAxs* a = m.obj->toIObjAxs();
    if (a == nullptr) break;
    motion::core::data::IAxsData* d = a->getData();
    double pos = 0.0, vel = 0.0, acc = 0.0;
    if (p.syncSource == cmd::SYNC_ACTUAL) {
      const auto act = d->getActualData();
      pos = act.pos, vel = act.vel, acc = act.acc;
    } else if (p.syncSource == cmd::SYNC_SETPOINT) {
      const auto ipo = d->getIpoData();
      pos = ipo.pos, vel = ipo.vel, acc = ipo.acc;
    }
    const double T = m.obj->getCycleTime();
    InputMasterData e;
    const motion::core::cfg::IAxsCfg* cfg = a->getAxsCfg();
    e.m_modulo.store(cfg != nullptr && cfg->getAxisModulo(), r);
    e.m_moduloValue.store(cfg != nullptr ? cfg->getAxisModuloValue() : 0.0, r);
    e.m_prevPos.store(0.0, r);
    // Steps the position back by one cycle using the velocity one cycle earlier, vel - acc * T.
    // With pos 10, vel 100, acc 1000 and T 0.001 the stored value is 10 - 0.1 + 0.001 = 9.901.
    e.m_pos.store(pos - vel * T + acc * T * T, r);
    e.m_prevVel.store(0.0, r);
    e.m_vel.store(vel, r);
    e.m_acc.store(acc, r);
    e.m_cycleTime.store(T, r);
    e.m_masterAxs.store(a, r);
    list.push_back(e);
  }
}

// Compares by axis identity, place by place, over the entries both lists have. index is written
// only when the result is true.
bool JobObjGeneric::areMasterInputObjectsChanged(const SyncCmdParameterT& p, std::uint32_t& index) const {
  const auto& list = p.pipeline->getInputMasterData();
  for (std::uint32_t i = 0; i < list.size() && i < p.masters.size(); ++i) {
    const motion::core::IObjAxs* axs = p.masters[i].obj != nullptr ? p.masters[i].obj->toIObjAxs() : nullptr;
    if (axs != list[i].m_masterAxs.load(std::memory_order_relaxed)) {
      index = i;
      return true;
    }
  }
  return false;
}

// Keeps the existing master list only for a keep-state mode whose masters are unchanged. In the
// other keep-state cases it sends a diagnosis, falls back to the plain mode and rebuilds the list;
// the command goes on.
void JobObjGeneric::recreateMasterInputObjVectorWhenRequired(const SyncCmdParameterT& p) {
  m_keepHistory = p.keepHistory;
  if (isKeepState(m_syncMode)) {
    const auto& list = p.pipeline->getInputMasterData();
    motion::core::dia::IDia* dia = m_obj->getDiagnosis();
    if (!list.empty() && list[0].m_masterAxs.load(std::memory_order_relaxed) != nullptr) {
      std::uint32_t i = 0;
      if (!areMasterInputObjectsChanged(p, i)) return;
      if (dia != nullptr) {
        dia->setNewDiag(0x090A0501u, 0x0C550532u, sourceInfo(), SRC, __func__, __LINE__,
                        "Master axis: %s at index %u has changed", p.masters[i].name.c_str(), i);
      }
    } else if (dia != nullptr) {
      dia->setNewDiag(0x090A0501u, 0x0C550532u, sourceInfo(), SRC, __func__, __LINE__, "%s",
                      "SyncMode KEEP_STATE used before SyncMode INIT was running");
    }
    if (dia != nullptr) dia->sendDiagnosis(SRC, __func__, __LINE__);
    // The mode has to change together with the list: evaluatePipeline picks a delta run for the
    // first cycle from m_syncMode, and that would build on state the rebuilt list no longer holds.
    // Absolute stays absolute and relative stays relative.
    m_syncMode = m_syncMode == cmd::SYNC_ABSOLUTE_KEEP_STATE ? cmd::SYNC_ABSOLUTE : cmd::SYNC_RELATIVE;
  }
  recreateMasterInputObjVector(p);
}

// Hands the parameter sets to their steps in order and stops at the first failure; steps before it
// keep their new parameters. Sets without a step or parameter are skipped. The collector is
// cleared first, so its last entry belongs to this activation.
MotionResult JobObjGeneric::activateCalcStepParameters(const std::vector<SingleParameterSet>& sets,
                                                       std::uint32_t mainDiagCode) {
  m_diagCollector.clear();
  for (const SingleParameterSet& s : sets) {
    if (s.step == nullptr || s.parameter == nullptr) continue;
    const MotionResult r = s.step->setParameter(*s.parameter, &m_diagCollector);
    if (!motion::core::isMotionFailure(r)) continue;
    const auto& all = m_diagCollector.getAllDiag();
    motion::core::dia::IDia* dia = m_obj->getDiagnosis();
    if (dia != nullptr) {
      // No entry: the command's code with the fixed detail, never a read past the end.
      const std::uint32_t detail = all.empty() ? 0x0C550520u : all.back().m_detailDiag;
      const char* text = all.empty() ? "Error calculation pipeline failed" : all.back().m_text.c_str();
      // Set only: the kernel reports the failed activation.
      dia->setNewDiag(mainDiagCode, detail, sourceInfo(), SRC, __func__, __LINE__, "%s", text);
    }
    return E_OWN;
  }
  return OK;
}

// Step ids are tried from 1 upwards and the first id without a step ends the search, so ids must
// be contiguous for a derivative step to be found.
bool JobObjGeneric::pipelineContainsDerivative(const ICalculationPipeline* pipeline) {
  if (pipeline == nullptr) return false;
  for (std::uint32_t id = 1;; ++id) {
    ICalculationStep* step = pipeline->getCalcStep(id);
    if (step == nullptr) return false;
    if (std::strstr(step->getID(), "Derivative_") != nullptr) return true;
  }
}

// Attaches the slave to each master up to the first entry without an object; an empty list
// succeeds. After a failure the masters already attached stay so until onAbort removes them all.
MotionResult JobObjGeneric::attachToSyncMaster(const SyncCmdParameterT& p) {
  motion::core::IObjAxs* slave = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  for (const SyncMasterEntry& m : p.masters) {
    if (m.obj == nullptr) break;
    const MotionResult r = slave != nullptr ? slave->addToSyncMaster(m.obj->toIObjAxs(), m.name, true) : E_NULL;
    if (motion::core::isMotionFailure(r)) {
      SYNC_TRACE_ERR("Attach to sync master %s failed with return value: 0x%X", m.name.c_str(), r);
      return E_OWN;
    }
  }
  return OK;
}

// Validates the dynamic sync limits, completes them from the axis limits and stores the outcome as
// the effective limits. The two error codes let preExecute tell a bad limit from a bad modulo
// window in its trace.
MotionResult JobObjGeneric::checkDynamicSyncConfig() {
  if (m_syncAxsCfg == nullptr) return E_OWN;
  chasing::AxisDynamicLimits L = m_syncAxsCfg->getDynSyncLim();
  const double* f = &L.velNeg;
  // Only negative values are refused. Zero passes because it counts as not set and is filled from
  // the axis limit further down.
  for (int i = 0; i < 6; ++i) {
    if (f[i] < 0.0) {
      errorDiag(m_obj, sourceInfo(), 0x090F2512u, 0x0C550541u,
                "Negative value is not allowed in dyn sync limits config. Check Dynamic Sync Limits.");
      return E_OWN;
    }
  }
  if (m_syncAxsCfg->getDynSynchronisationSyncWinModulo() < 0.0) {
    errorDiag(m_obj, sourceInfo(), 0x090F2512u, 0x0C570101u,
              "Negative values in dyn sync window modulo are not allowed. Check Dynamic sync window modulo.");
    return E_MODULO_WINDOW;
  }
  const motion::core::cfg::AxsLimT A = m_axsCfg->getLim();
  constexpr double eps = 1e-10;
  bool reduced = false;
  // A velocity above the axis limit is reported but keeps its value, unlike acceleration and
  // deceleration, which are cut. With an axis limit of 100, a velocity of 0 becomes 100, 80 stays
  // 80, and 150 stays 150 with reduced set; an acceleration of 150 becomes 100.
  const auto velocity = [&](double& v, double a) {
    if (v < eps) {
      v = a;
    } else if (v > a) {
      reduced = true;
    }
  };
  const auto clamped = [&](double& v, double a) {
    if (v < eps) {
      v = a;
    } else if (v > a) {
      v = a;
      reduced = true;
    }
  };
  // An axis jerk limit of zero must not cut the configured one: with 500 configured and 0 on the
  // axis the result stays 500. The condition on a prevents 500 from becoming 0.
  const auto jerk = [&](double& v, double a) {
    if (v < eps) {
      v = a;
    } else if (v > a && std::fabs(a) >= eps) {
      v = a;
      reduced = true;
    }
  };
  velocity(L.velNeg, A.velNeg);
  velocity(L.velPos, A.velPos);
  clamped(L.acc, A.acc);
  clamped(L.dec, A.dec);
  jerk(L.jerkAcc, A.jerkAcc);
  jerk(L.jerkDec, A.jerkDec);
  // A reduction is no failure: the diagnosis is set and the function still returns OK.
  if (reduced) {
    motion::core::dia::IDia* dia = m_obj->getDiagnosis();
    if (dia != nullptr) dia->setNewDiag(0x090E0512u, 0x0C550540u, sourceInfo(), SRC, __func__, __LINE__, "%s", "");
  }
  // L is a local copy, so the filled and cut values take effect only through this call.
  m_syncAxsCfg->setEffectiveDynSyncLim(L);
  return OK;
}

// Prepares a run; execute relies on the flags, modulo data and histories set here. The first
// failing step ends it with that step's error.
MotionResult JobObjGeneric::preExecute() {
  if (m_jobData == nullptr || m_obj == nullptr || m_axsCfg == nullptr || m_axsData == nullptr) return E_NULL;
  const SyncCmdParameterT& p = m_jobData->get();
  if (p.contextValues == nullptr) {
    SYNC_TRACE_ERR("%s",
                   "Internal error in job execution; no context allocated for pipeline step input/output values");
    return E_OWN;
  }
  // A reference of its own keeps the pipeline alive until the preparation is over.
  const std::shared_ptr<ICalculationPipeline> pipeline = p.pipeline;
  if (pipeline == nullptr) return E_OWN;
  // Must precede the call below, which reads the mode and may replace a keep-state mode by its
  // plain one.
  m_syncMode = p.syncMode;
  recreateMasterInputObjVectorWhenRequired(p);
  MotionResult r = activateCalcStepParameters(p.stepParameters, p.mainDiagCode);
  if (motion::core::isMotionFailure(r)) {
    SYNC_TRACE_ERR("Setting parameters failed with return value: 0x%X", r);
    return r;
  }
  // The matching releaseAfterRun is in onAbort, under the same flag.
  if (p.lockPipelineForRun) (void)pipeline->lockForRun();
  // Two flags, because the first cycle can evaluate the pipeline up to four times: once for the
  // present value and three times for the past. evaluatePipeline clears m_firstEvaluation on its
  // first call, while m_firstCycle holds until execute completes a normal cycle.
  m_firstCycle = true;
  m_firstEvaluation = true;
  m_pipelineHasDerivative = false;
  motion::core::IObjAxs* axs = m_obj->toIObjAxs();
  const motion::core::cfg::IAxsCfg* axsCfg = axs != nullptr ? axs->getAxsCfg() : m_axsCfg;
  m_isModulo = axsCfg->getAxisModulo();
  m_moduloValue = axsCfg->getAxisModuloValue();
  targetSlaveHistoryInit();
  slaveHistoryInit();
  r = init();
  if (motion::core::isMotionFailure(r)) return r;
  (void)generateOldSlaveHistory();
  r = checkDynamicSyncConfig();
  if (motion::core::isMotionFailure(r)) {
    if (r == E_OWN) SYNC_TRACE_ERR("Dynamic Limits configuration has failed with return value: 0x%X", r);
    if (r == E_MODULO_WINDOW)
      SYNC_TRACE_ERR("Dynamic syncronized window modulo configuration has failed with return value: 0x%X", r);
    return r;
  }
  if (!pipeline->determineUnitsForContext(p.contextValues)) {
    SYNC_TRACE_ERR("%s", "Cannot evaluate pipeline: failed to determine units of step inputs/outputs");
    return E_OWN;
  }
  m_pipelineHasDerivative = pipelineContainsDerivative(pipeline.get());
  // Used by execute when the pipeline is still waiting in the first cycle, to choose the state to
  // resume.
  m_prevSyncMotionState = static_cast<std::int32_t>(p.syncMotionState);
  // Done last, so that a failure in any earlier step leaves no new attachment to a master.
  r = attachToSyncMaster(p);
  if (motion::core::isMotionFailure(r)) {
    SYNC_TRACE_ERR("Attach to sync master failed with return value: 0x%X", r);
    return r;
  }
  return OK;
}

// Completes the context's diagnosis, moves the state machine to pipeline failure and sends the
// message. A zero detail code means that no step described the error, so both codes and the text
// get the general failure; with a detail but no main code, only the command's main code is added.
// It returns E_OWN on every path, so callers can return its result directly.
MotionResult JobObjGeneric::setCtxDiagnosis(Context& ctx) {
  if (ctx.m_diagDetail == 0) {
    ctx.m_diagMain = 0x090F2502u;
    ctx.m_diagDetail = 0x0C550520u;
    std::snprintf(ctx.m_diagText, sizeof(ctx.m_diagText), "%s", "Error calculation pipeline failed");
  } else if (ctx.m_diagMain == 0) {
    ctx.m_diagMain = m_jobData->get().mainDiagCode;
  }
  (void)m_stateMachine.setState(PIPELINE_FAILED);
  m_obj->setErrLevel(motion::core::ErrLevel::SEVERE, false);
  motion::core::dia::IDia* dia = m_obj->getDiagnosis();
  if (dia != nullptr) {
    // Terminates the buffer whatever was written into it, since the %s below reads up to the first
    // zero byte.
    ctx.m_diagText[sizeof(ctx.m_diagText) - 1] = '\0';
    dia->setNewDiag(ctx.m_diagMain, ctx.m_diagDetail, sourceInfo(), SRC, __func__, __LINE__, "%s", ctx.m_diagText);
    dia->sendDiagnosis(SRC, __func__, __LINE__);
  }
  return E_OWN;
}

// Counterpart of setCtxDiagnosis for a failure the state machine reported. ch matters only for a
// failed chase, where it selects the detail code. The result is E_OWN in every case.
MotionResult JobObjGeneric::setStateDiagnosis(SyncStateResult result, chasing::ChasingResult ch) {
  m_obj->setErrLevel(motion::core::ErrLevel::SEVERE, false);
  std::uint32_t detail = 0x0C55052Cu;
  std::string text;
  switch (result) {
    case SYNC_STATE_LIMIT_EXCEEDED:
      detail = 0x0C550524u;
      text = "recoupling disabled";
      break;
    case SYNC_STATE_CHASING_FAILED:
      detail = ch == chasing::CHASING_E_IPO        ? 0x0C550529u
               : ch == chasing::CHASING_E_LINEARIZE ? 0x0C550528u
               : ch == chasing::CHASING_E_OTHER     ? 0x0C55052Au
                                                    : 0x0C55052Bu;
      break;
    case SYNC_STATE_PIPELINE_FAILED: {
      const ICalculationPipeline* pipeline = m_jobData->get().pipeline.get();
      // The newest entry is the one reported. Without a pipeline the job's own collector, filled
      // while parameters were activated, takes its place.
      const auto& all = pipeline != nullptr ? pipeline->getLastErrors().getAllDiag() : m_diagCollector.getAllDiag();
      if (all.empty()) {
        detail = 0x0C550520u;
        text = "Error calculation pipeline failed";
      } else {
        detail = all.back().m_detailDiag;
        text = all.back().m_text;
      }
      break;
    }
    default: break;
  }
  motion::core::dia::IDia* dia = m_obj->getDiagnosis();
  if (dia != nullptr) {
    dia->setNewDiag(m_jobData->get().mainDiagCode, detail, sourceInfo(), SRC, __func__, __LINE__, "%s", text.c_str());
    dia->sendDiagnosis(SRC, __func__, __LINE__);
  }
  return E_OWN;
}

// Evaluates the pipeline once, either for the present cycle or, with historyTime, for a moment
// relative to it. value comes back in SI units, and flags is written only when the result is OK.
MotionResult JobObjGeneric::evaluatePipeline(bool delta, double& value, std::uint32_t& flags,
                                             std::optional<double> historyTime) {
  const SyncCmdParameterT& p = m_jobData->get();
  ICalculationPipeline* pipeline = p.pipeline.get();
  std::size_t idx = 0;
  if (pipeline == nullptr || pipeline->getContextContainerCnt() == 0) {
    SYNC_TRACE_ERR("%s", "Pipeline does not contain any step inputs/outputs");
    return E_OWN;
  }
  // idx names the container of output 0; its unit is needed for the conversion at the end.
  if (!pipeline->getPipelineOutputContainerIdx(0, idx)) {
    SYNC_TRACE_ERR("%s", "getPipelineOutputContainerIdx failed()");
    return E_OWN;
  }
  if (p.contextValues == nullptr) {
    SYNC_TRACE_ERR("%s", "No context allocated for pipeline step input/output values");
    return E_OWN;
  }
  // The context is built anew for each call. What has to last between calls lives in the command's
  // contextValues and in members such as m_calcPhase.
  Context ctx;
  resetContext(ctx, p.contextValues);
  ctx.m_relative = !isAbsolute(m_syncMode);
  ctx.m_newCmd = m_firstEvaluation;
  ctx.m_masterModuloValue = 360.0;
  // Cycle time and phase are set once per run; later evaluations take the phase as the last switch
  // left it. A cycle of 0.002 s gives 2000 microseconds.
  if (m_firstEvaluation) {
    m_cycleTimeUs = cycleTime() * 1000.0 * 1000.0;
    m_calcPhase = PHASE_0;
  }
  m_firstEvaluation = false;
  ctx.m_cycleTimeUs = static_cast<std::uint32_t>(m_cycleTimeUs);
  ctx.m_phase = m_calcPhase;
  bool runDelta = false, first = false;
  // In a keep-state mode the first cycle, which passes delta as false, still runs as a delta,
  // marked as the first one. The other modes run it absolute. Later cycles pass delta as true and
  // run with first false.
  if (isKeepState(m_syncMode) && !delta) {
    runDelta = true;
    first = true;
  } else if (delta) {
    runDelta = true;
  }
  if (historyTime.has_value()) {
    if (!CalcPipelineHelper::fillContextForHistory(*pipeline, *historyTime, ctx)) return setCtxDiagnosis(ctx);
  } else {
    // A master value that is not finite ends the run before any step sees
    // it: a NaN would raise the invalid-operation flag in the steps. The
    // values are the ones the kernel hands the slave for each master; the
    // failure is that of a pipeline that gave no diagnosis of its own.
    motion::core::IObjSlave* part = m_obj != nullptr ? m_obj->getSlave() : nullptr;
    for (const SyncMasterEntry& m : p.masters) {
      if (m.obj == nullptr || part == nullptr) break;
      double mp = 0.0, mv = 0.0, ma = 0.0;
      // The index is computed from the element's address, which works only while m is a reference
      // into p.masters and not a copy.
      const auto i = static_cast<std::uint32_t>(&m - p.masters.data());
      const bool read = motion::core::isMotionSuccess(
          part->readMasterData3(static_cast<motion::core::IObjMaster::ValueType>(p.syncSource), &mp, &mv, &ma, i));
      // Only values that were read successfully are judged; after a failed read the loop moves on
      // and fillContextForCmd follows.
      if (read && (!std::isfinite(mp) || !std::isfinite(mv) || !std::isfinite(ma))) return setCtxDiagnosis(ctx);
    }
    const MotionResult r = CalcPipelineHelper::fillContextForCmd(*pipeline, m_obj, ctx, evalPipeGetNextValue(),
                                                                 runDelta, static_cast<SyncSource>(p.syncSource));
    if (motion::core::isMotionFailure(r)) return setCtxDiagnosis(ctx);
  }
  const MotionResult r = runDelta ? pipeline->runDelta(ctx, first) : pipeline->runAbs(ctx);
  if (motion::core::isMotionFailure(r)) return setCtxDiagnosis(ctx);
  if (!pipeline->readOutput(ctx, value)) {
    return setStateDiagnosis(m_stateMachine.setState(PIPELINE_FAILED));
  }
  value = UnitHelper::convertToSI(value, p.contextValues[idx].m_unit);
  // Bit 0 also gets set by any nonzero status byte, so execute needs to test just that bit for
  // both sources.
  flags = ctx.m_stateFlags | (ctx.m_statusByte != 0 ? 1u : 0u);
  return OK;
}

// Gives the target history a past, so that the first cycle does not derive its velocity from empty
// samples. With m_keepHistory the existing samples stay and only the phase is switched.
MotionResult JobObjGeneric::generateOldTargetSlaveHistory() {
  const double T = cycleTime();
  m_calcPhase = CalcPipelineHelper::switchPipelineCalculationPhase(m_calcPhase, 1);
  if (!m_keepHistory) {
    // Oldest first, because the history treats the last write as the newest sample. With T 0.002
    // the times are -0.006, -0.004 and -0.002, and execute then adds the present value.
    for (int n = 3; n >= 1; --n) {
      double v = 0.0;
      std::uint32_t flags = 0;
      const MotionResult r = evaluatePipeline(true, v, flags, -n * T);
      if (motion::core::isMotionFailure(r)) return r;
      m_targetSlaveHistory->write(v);
    }
  }
  m_calcPhase = CalcPipelineHelper::switchPipelineCalculationPhase(m_calcPhase, 2);
  return OK;
}

// Publishes a set-point to the axis. On a modulo axis both positions are wrapped, at only if it
// was given; without it posAtDerivatives is 0.
void JobObjGeneric::updateAxisIpoData(double pos, double vel, double acc, double jerk, std::optional<double> at) {
  if (m_isModulo) {
    pos = chasing::wrapModulo(pos, m_moduloValue);
    if (at.has_value()) at = chasing::wrapModulo(*at, m_moduloValue);
  }
  motion::core::data::IpoAxsDataT d{};
  d.pos = pos;
  d.vel = vel;
  d.acc = acc;
  d.jrk = jerk;
  d.posAtDerivatives = at.value_or(0.0);
  m_axsData->setIpoData(d);
}

namespace {
// Sets the description of a limit found exceeded, in the axis' user unit;
// false. A call of its own: the cycle's usual path passes all checks.
[[gnu::noinline, gnu::cold]] bool describeLimitExceeded(motion::core::IObj* obj, const motion::core::cfg::IAxsCfg* cfg,
                                                        const char* fmt, const char* name,
                                                        motion::core::UnitValueType kind, double limit,
                                                        double commanded) {
  // Without a converter or a unit configuration the text shows the values in SI with an empty
  // unit.
  const motion::core::UnitHelperT* helper = unitHelperTable();
  const motion::core::cfg::IObjUnitCfg* units = cfg->getUnitCfg();
  const char* unit = "";
  if (helper != nullptr && helper->convertFromSI5 != nullptr && units != nullptr) {
    (void)helper->convertFromSI5(kind, units->getCfg(), unit, limit, commanded);
  }
  // The format prints unit with %s, which must not get a null pointer.
  if (unit == nullptr) unit = "";
  motion::core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (dia != nullptr) dia->setDescriptionFmt(fmt, name, limit, unit, commanded, unit);
  return false;
}
}  // namespace

// Tests what the slave would have to do to reach pos, without writing to its history. The first
// limit exceeded sets a description and gives false; a limit of zero or less switches its check
// off.
bool JobObjGeneric::observeDynamics(motion::core::IObj* obj, double pos, double vel, double acc, double jerk) const {
  double p = 0, v = 0, a = 0, j = 0;
  probeNewParamForDynamics(pos, vel, p, v, a, j);
  // One consistent read of the limits.
  const motion::core::cfg::AxsLimT L = m_axsCfg->getLim();
  const double T = cycleTime();
  const double velLim = v < 0.0 ? L.velNeg : L.velPos;
  // Equal signs mean that the speed grows in its own direction: v -2 with a -5 is accelerating, v
  // 2 with a -5 is decelerating and is held to L.dec and L.jerkDec.
  const bool accelerating = std::signbit(a) == std::signbit(v);
  const double accLim = accelerating ? L.acc : L.dec;
  const double jerkLim = accelerating ? L.jerkAcc : L.jerkDec;
  const char* accName = accelerating ? "acceleration" : "deceleration";
  const char* jerkName = accelerating ? "jerk acceleration" : "jerk deceleration";
  const auto describe = [this, obj](const char* fmt, const char* name, motion::core::UnitValueType kind,
                                    double limit, double commanded) {
    return describeLimitExceeded(obj, m_axsCfg, fmt, name, kind, limit, commanded);
  };
  if (velLim > 0.0 && std::fabs(v) > velLim + 1e-9) {
    return describe("%s velocity limit: %f %s, commanded: %f %s", v < 0.0 ? "negative" : "positive",
                    motion::core::UnitValueType::VELOCITY, velLim, std::fabs(v));
  }
  if (accLim > 0.0) {
    // The first test catches a gap between the velocity the slave needs and the target's velocity,
    // the second a change in the slave's own velocity. With a limit of 10 and T 0.001 the gap may
    // be 0.01 plus the tolerance.
    if (std::fabs(v - vel) > accLim * T + 1e-7)
      return describe("%s limit: %f %s, commanded: %f %s", accName, motion::core::UnitValueType::ACCELERATION, accLim,
                      std::fabs(v - vel) / T);
    if (std::fabs(a) > accLim + 1e-7)
      return describe("%s limit: %f %s, commanded: %f %s", accName, motion::core::UnitValueType::ACCELERATION, accLim,
                      std::fabs(a));
  }
  // Jerk is not judged while post-sync cycles remain.
  if (jerkLim > 0.0 && m_postSyncIpoCycles == 0) {
    if (std::fabs(a - acc) > jerkLim * T + 0.001)
      return describe("%s limit: %f %s, commanded: %f %s", jerkName, motion::core::UnitValueType::JERK, jerkLim,
                      std::fabs(a - acc) / T);
    if (std::fabs(j) > jerkLim + 0.001)
      return describe("%s limit: %f %s, commanded: %f %s", jerkName, motion::core::UnitValueType::JERK, jerkLim,
                      std::fabs(j));
  }
  (void)jerk;
  return true;
}

// One cycle: evaluate, record the target, check its dynamics, step the state machine, then publish
// either the synchronized position or the result of the chase.
MotionResult JobObjGeneric::execute() {
  if (m_jobData == nullptr || m_obj == nullptr) return E_NULL;
  const SyncCmdParameterT& p = m_jobData->get();
  if (m_obj->getErrLevel()->load() == motion::core::ErrLevel::LIGHT) {
    (void)m_stateMachine.setState(AXIS_ERROR);
    motion::core::dia::IDia* dia = m_obj->getDiagnosis();
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2502u, 0x0C550537u, sourceInfo(), SRC, __func__, __LINE__, "Axis %s",
                      dia->getObjNameRef().c_str());
      dia->sendDiagnosis(SRC, __func__, __LINE__);
    }
    m_obj->setErrLevel(motion::core::ErrLevel::SEVERE, true);
    return E_OWN;
  }
  // Taken before the state machine is stepped, so that the code below can tell whether a chase
  // begins in this cycle.
  const auto before = m_axsData->getSyncMotionState();
  double value = 0.0;
  std::uint32_t flags = 0;
  MotionResult r = evaluatePipeline(!m_firstCycle, value, flags, std::nullopt);
  if (motion::core::isMotionFailure(r)) return r;
  // With bit 0 set the axis follows the value but keeps its last velocity and acceleration, and
  // jerk is zero. m_firstCycle is left alone, so the first-cycle work is still done once the bit
  // clears.
  if ((flags & 1u) != 0) {
    m_slaveHistory->write(value - getOffset());
    updateAxisIpoData(m_slaveHistory->read(0), m_axsData->getIpoVel(), m_axsData->getIpoAcc(), 0.0, std::nullopt);
    return OK;
  }
  // The past samples have to be in the history before the present value is written, or they would
  // count as newer than it.
  if (m_firstCycle) {
    (void)generateOldTargetSlaveHistory();
  } else {
    m_calcPhase = CalcPipelineHelper::switchPipelineCalculationPhase(m_calcPhase, 3);
  }
  m_targetSlaveHistory->write(value);
  double pos = 0.0, vel = 0.0, acc = 0.0, jerk = 0.0;
  targetSlaveHistoryGetDynamics(pos, vel, acc, jerk);
  // Keeps the target as the pipeline gave it, before the offset comes off pos. With a value of 120
  // and an offset of 20, t[0] is 120 and pos is 100.
  const double t[4] = {pos, vel, acc, jerk};
  pos -= getOffset();
  const bool ok = observeDynamics(m_obj, pos, vel, acc, jerk);

  const bool waiting = (flags & 8u) != 0;
  SyncStateResult sr = SYNC_STATE_OK;
  // While the pipeline reports waiting, the start is put off and the state that preceded the
  // command is resumed. The start falls due in the first cycle without waiting, and m_startIssued
  // keeps it from being issued twice.
  if (m_firstCycle) {
    m_startIssued = false;
    m_startDue = !waiting;
    if (waiting) {
      switch (m_prevSyncMotionState) {
        case INITIAL_DYN_SYNCHRONIZING: sr = m_stateMachine.setState(START_CHASING); break;
        case SYNCHRONIZED:
        case DYN_SYNCHRONIZING: sr = m_stateMachine.setState(IN_SYNC); break;
        default: sr = m_stateMachine.setState(STOP); break;
      }
      if (motion::core::isMotionFailure(sr)) return setStateDiagnosis(sr);
    }
  } else if (!m_startIssued) {
    m_startDue = !waiting;
  }
  if (m_startDue) {
    // A direct start goes into sync at once, unless the pipeline holds a derivative step; then it
    // chases like the other directions.
    const SyncCmdState e =
        m_pipelineHasDerivative ? START_CHASING : (p.dynSyncDirection == cmd::DIRECT ? IN_SYNC : START_CHASING);
    sr = m_stateMachine.setState(e);
    m_startDue = false;
    m_startIssued = true;
  } else {
    // Exceeded limits count only here; in the cycle that issues the start, ok does not influence
    // the event.
    sr = m_stateMachine.setState(ok ? IN_SYNC : LIMIT_EXCEEDED);
  }
  if (motion::core::isMotionFailure(sr)) return setStateDiagnosis(sr);

  if (m_axsData->getSyncMotionState() == SYNCHRONIZED) {
    m_slaveHistory->write(value - getOffset());
    std::optional<double> at;
    // The interpolation runs on a copy and its output is dropped. The axis gets the target's own
    // dynamics until the count reaches zero, and from then on those of the slave history.
    if (m_postSyncIpoCycles > 0) {
      double c[4] = {t[0], t[1], t[2], t[3]};
      (void)ipoExecute(c[0], c[1], c[2], c[3]);
      --m_postSyncIpoCycles;
      updateAxisIpoData(pos, vel, acc, jerk, at);
    } else {
      slaveHistoryGetDynamics(pos, vel, acc, jerk, at);
      updateAxisIpoData(pos, vel, acc, jerk, at);
    }
    m_firstCycle = false;
    return OK;
  }
  // The axis is not synchronized now, so one of these earlier states means that a chase is just
  // starting and the interpolation needs a fresh start. Relative modes also book one post-sync
  // cycle for when the chase is done.
  if (before == NO_SYNC_MOTION || before == SYNCHRONIZED) {
    m_ipoRestarted = true;
    ipoInit();
    if (!isAbsolute(m_syncMode)) m_postSyncIpoCycles = 1;
  }
  const chasing::ChasingResult cr = ipoExecute(pos, vel, acc, jerk);
  if (cr == chasing::CHASING_SYNCHRONIZED) {
    // With ONE_STEP the first finished report after a restart only clears the flag, and
    // CHASING_DONE follows with the next one. m_syncAxsCfg is set here because
    // checkDynamicSyncConfig fails a run without it.
    if (m_syncAxsCfg->getDynSynchronisationMethod() == ONE_STEP && m_ipoRestarted) {
      m_ipoRestarted = false;
    } else {
      sr = m_stateMachine.setState(CHASING_DONE);
    }
  } else if (cr == chasing::CHASING_RUNNING) {
    sr = m_stateMachine.setState(CHASING);
  } else {
    sr = m_stateMachine.setState(CHASING_FAILED);
  }
  if (motion::core::isMotionFailure(sr)) return setStateDiagnosis(sr, cr);
  // The history gets the interpolated position, not the pipeline's value, so that the next cycle's
  // limit check starts from where the axis was sent.
  addIpoResultToSlaveHistory(pos, vel);
  motion::core::data::IpoAxsDataT d{};
  d.pos = pos;
  d.vel = vel;
  d.acc = acc;
  d.jrk = jerk;
  m_axsData->setIpoData(d);
  m_firstCycle = false;
  return OK;
}

// Stops the state machine and takes back what preExecute did outside the job, the pipeline lock
// and the master attachments. The pointers are tested because an abort may come before they are
// set.
void JobObjGeneric::onAbort() {
  (void)m_stateMachine.setState(STOP);
  const SyncCmdParameterT* p = m_jobData != nullptr ? &m_jobData->get() : nullptr;
  if (p != nullptr && p->lockPipelineForRun && p->pipeline != nullptr) p->pipeline->releaseAfterRun();
  motion::core::IObjAxs* slave = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  if (slave != nullptr) (void)slave->removeFromAllSyncMasters();
}

}  // namespace motion::sync
