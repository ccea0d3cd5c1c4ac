#include "motion/core/cmd/cmd_helper.h"

#include <cinttypes>
#include <cmath>

#include "motion/core/capability/capability_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/job_env.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/orientation.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "kin/kin_stm_done.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::cmd {

namespace {
// Traces name the file as this helper's own.
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/cmd_helper";

const char* fpuName(job::JobResult result) {
  switch (result) {
    case job::JOB_E_FPU_DIV_BY_ZERO: return "FPU_DIV_BY_ZERO";
    case job::JOB_E_FPU_INVALID: return "FPU_INVALID";
    case job::JOB_E_FPU_OVERFLOW: return "FPU_OVERFLOW";
    default: return "FPU_UNKNOWN";
  }
}

void traceError(CmdTrace* trace, const char* function, std::uint32_t line, CmdResult result, const char* a = nullptr) {
  if (trace != nullptr && DebugTrace::isErrorEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, "%s", trace->createTraceMsg(result, a));
  }
}
}  // namespace

CmdResult CmdHelper::initJobObjects(const std::vector<job::IJobObject*>& jobs, const std::vector<JobListPair>& lists,
                                    job::IJobDataHandler* handler, CmdTrace* trace) {
  if (jobs.empty()) {
    return STS_OK;
  }
  std::vector<job::IJobObject*> runs;
  runs.reserve(jobs.size());
  for (job::IJobObject* object : jobs) {
    job::IJobObject* run = object;
    if (run == nullptr) {
      traceError(trace, __func__, __LINE__, ERR_OUT_OF_MEMORY);
      return ERR_OUT_OF_MEMORY;
    }
    runs.push_back(run);
  }
  for (job::IJobObject* run : runs) {
    if (isMotionFailure(run->registerOutputs(handler))) {
      traceError(trace, __func__, __LINE__, ERR_JOB_REGISTER);
      return ERR_JOB_REGISTER;
    }
  }
  for (job::IJobObject* run : runs) {
    if (isMotionFailure(run->registerInputs(handler))) {
      traceError(trace, __func__, __LINE__, ERR_JOB_REGISTER);
      return ERR_JOB_REGISTER;
    }
  }
  for (job::IJobObject* run : runs) {
    for (const JobListPair& pair : lists) {
      const job::JobResult result = run->addJobsToJoblist(pair.first, pair.second);
      if (isMotionFailure(result) && result != job::JOB_E_NO_JOBS_FOR_LIST) {
        traceError(trace, __func__, __LINE__, ERR_JOB_ADD);
        return ERR_JOB_ADD;
      }
    }
  }
  return STS_OK;
}

CmdResult CmdHelper::executeAxsMotionCmd(ICmd* cmd, job::IJobList* list, CmdTrace* trace,
                                         data::IAxsData* axisData, statemachine::axs::IStateAxs* stm, const double& pos,
                                         const double& vel, const double& acc, const double& jrk, const double& trq,
                                         bool modulo, double moduloValue, dia::IDia* dia, bool write) {
  if (cmd == nullptr || list == nullptr || (write && axisData == nullptr)) {
    return ERR_INVALID_POINTER;
  }
  list->resetJobListExecution();
  const job::JobResult r = list->runAllJobs();
  if (r >= job::JOB_E_FPU_DIV_BY_ZERO && r <= job::JOB_E_FPU_UNKNOWN) {
    if (dia != nullptr) {
      ICmdFrame* frame = cmd->getFrame();
      const dia::CmdSourceInfoInternal source =
          frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
      const std::string errJob = list->getErrJobName();
      const char* job = errJob.c_str();
      dia->setNewDiag(0x090F2001u, 0x0C570004u, source, __FILE__, __func__, __LINE__,
                      "Execution of cmd: %s (ID %" PRIu64 "); job: %s; %s", cmd->getCmdName(),
                      frame != nullptr ? frame->getId() : 0, job != nullptr ? job : "", fpuName(r));
    }
    return ERR_JOB_EXEC_FAILED;
  }
  if (isMotionFailure(r)) {
    traceError(trace, __func__, __LINE__, ERR_JOB_EXEC_FAILED, list->getErrJobName().c_str());
    return ERR_JOB_EXEC_FAILED;
  }
  if (write) {
    const double reduced = modulo ? modulo::Modulo::calcModulo(pos, moduloValue) : pos;
    axisData->setIpoPosOrig(pos);
    axisData->setIpoPos(reduced);
    axisData->setIpoVel(vel);
    axisData->setIpoAcc(acc);
    axisData->setIpoJrk(jrk);
    axisData->setIpoTrq(trq);
  }
  if (r == job::JOB_FINISHED) {
    if (write && stm != nullptr && isCmdFailure(stm->iCmdDone())) {
      traceError(trace, __func__, __LINE__, ERR_INVALID_AXS_STATE,
                 axsStateToString(static_cast<std::int32_t>(stm->getState())));
      return ERR_INVALID_AXS_STATE;
    }
    return cmd->setCmdStateDone();
  }
  if (r == job::JOB_SWITCH_CMD) {
    return STS_SWITCH_CMD;
  }
  return STS_OK;
}

void CmdHelper::setCmdsToAborted(ICmdFrame* frame, std::uint32_t count) {
  if (frame == nullptr) {
    return;
  }
  for (ICmdFrame* older = frame->getNext(); older != nullptr && count > 0; older = older->getNext()) {
    --count;
    if (older->getCmdState() == CmdState::ACTIVE) {
      older->setCmdState(CmdState::ABORTED);
    }
  }
}

void CmdHelper::setDefaultMeaning(kin::CmdTargetCOS targetCos, std::uint32_t (&meanings)[16]) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    meanings[i] = static_cast<std::uint32_t>(Meaning::AX1) + i;
  }
  if (targetCos != kin::CmdTargetCOS::ACS) {
    meanings[0] = static_cast<std::uint32_t>(Meaning::X);
    meanings[1] = static_cast<std::uint32_t>(Meaning::Y);
    meanings[2] = static_cast<std::uint32_t>(Meaning::Z);
    meanings[3] = static_cast<std::uint32_t>(Meaning::EUL1_XYZ_E);
    meanings[4] = static_cast<std::uint32_t>(Meaning::EUL2_XYZ_E);
    meanings[5] = static_cast<std::uint32_t>(Meaning::EUL3_XYZ_E);
  }
}

CmdResult CmdHelper::copyKinPose(const CmdKinPose& src, CmdKinPose& dst) {
  if (src.count > CMD_KIN_POSE_MAX_PAIRS) {
    return ERR_OUT_OF_MEMORY;
  }
  dst.count = src.count;
  for (std::uint64_t i = 0; i < src.count; ++i) {
    dst.pairs[i] = src.pairs[i];
  }
  return STS_OK;
}

CmdResult CmdHelper::copyCircleData(const cmd::CmdCircleData& src, cmd::CmdCircleData& dst) {
  if (src.count > job::kCircleMaxPairs) {
    return ERR_OUT_OF_MEMORY;
  }
  dst.count = src.count;
  for (std::uint64_t i = 0; i < src.count; ++i) {
    dst.pairs[i] = src.pairs[i];
  }
  return STS_OK;
}

void CmdHelper::patchPose(double (&out)[16], const KinPose& pose,
                          const job::JobNamedType<job::CapabilitiesAll, JointTrafoCapabilities___t>& capabilities) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    out[i] = pose.addAxes[i];
  }
  out[0] = pose.pos[0];
  out[1] = pose.pos[1];
  out[2] = pose.pos[2];
  bool orientation = false;
  for (const job::TrafoCapabilityPair& cos : capabilities.get().work) {
    orientation = orientation || cos.fwdOri != OriCap::NO_ORI || cos.bwdOri != OriCap::NO_ORI;
  }
  out[3] = out[4] = out[5] = 0.0;
  if (orientation) {
    orientation::Orientation o;
    o.initFromQuaternion(pose.ori);
    const Eigen::Vector3d angles =
        orientation::EulerAngles::fromOrientation(orientation::EulerConvention::XYZ_E, o).getAngles();
    out[3] = angles.x();
    out[4] = angles.y();
    out[5] = angles.z();
  }
}

int CmdHelper::getKinAxesIndexFromMeaning(std::uint32_t meaning) {
  if (meaning > 55) return -1;
  if (meaning <= 2) return static_cast<int>(meaning);
  if (meaning <= 18) return static_cast<int>(meaning - 3);
  if (meaning <= 33) return 3 + static_cast<int>((meaning - 19) % 3);
  if (meaning == 34) return -1;
  if (meaning <= 37) return 3 + static_cast<int>(meaning - 35);
  if (meaning <= 54) return -1;
  return 0;  // UNDEF
}

void CmdHelper::copyCmdPoseToActivCmdTargetPos(const CmdKinPose& pose, double (&out)[16]) {
  const std::uint64_t count = pose.count < CMD_KIN_POSE_MAX_PAIRS ? pose.count : CMD_KIN_POSE_MAX_PAIRS;
  for (std::uint64_t i = 0; i < count; ++i) {
    const int index = getKinAxesIndexFromMeaning(pose.pairs[i].meaning);
    if (index >= 0) {
      out[index] = pose.pairs[i].value;
    }
  }
}

KinPose CmdHelper::copyStartPoint(IObjKin& kin, const ICmd& cmd) {
  using PositionDatum = NamedType<KinPose, CmdKinPosition___t>;
  KinPose pose;
  if (data::IKinData* data = kin.getData()) {
    pose.addAxes = data->getIpoPos();
  }
  ICmdFrame* source = nullptr;
  if (ICmdFrame* own = cmd.getFrame()) {
    source = own->getNext();
  }
  if (source == nullptr) {
    IObj* obj = kin.toIObj();
    source = obj != nullptr ? obj->getActiveCommand() : nullptr;
  }
  ICmd* other = source != nullptr ? source->getCommand() : nullptr;
  job::IJobDataHandler* handler = other != nullptr ? other->getJobDataHandler() : nullptr;
  if (handler == nullptr) {
    return pose;
  }
  const IContainer* found = nullptr;
  if (!isCmdFailure(handler->readWhenAvailable(PositionDatum::getMyID(), &job::SectionNameList::g_prepDynLimits,
                                               job::SECTION_MATCH_EARLIER, found)) &&
      found != nullptr && found->getID() == PositionDatum::getMyID()) {
    // A kinematics command rewrites its position in the cycle: copy it
    // under its guard.
    const auto* kinCmd = dynamic_cast<const kin::KinCmd*>(other);
    if (kinCmd != nullptr && found == static_cast<const IContainer*>(&kinCmd->getCmdPositionDatum())) {
      return kinCmd->copyCmdPosition();
    }
    return static_cast<const PositionDatum*>(found)->get();
  }
  return pose;
}

CmdResult CmdHelper::opModeSwitchWithCheck(IObjAxs* axis, MotionAxsOperationMode mode,
                                           opmode::OpModeSwitchHelper::Context& context, std::uint32_t mainDiag,
                                           ICmd* cmd, bool checkStandstill) {
  if (axis == nullptr) {
    return ERR_INVALID_POINTER;
  }
  ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  data::IAxsData* data = axis->getData();
  const double vel = data != nullptr ? data->getIpoVel() : 0.0;
  if (checkStandstill && !(std::fabs(vel) <= 1e-6)) {
    IObj* obj = axis->toIObj();
    if (obj != nullptr && obj->getErrLevel()->load() == ErrLevel::UNDEFINED) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "OpMode switch failed; axis velocity=%g; limit=%g", vel, 1e-6);
    }
    if (dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr) {
      dia->setNewDiag(mainDiag, 0x0C550181u, source, __FILE__, __func__, __LINE__, "Requested opMode: %s",
                      axs::opModeToString(mode));
    }
    return ERR_OBJ_MOVING;
  }
  const MotionResult r = opmode::OpModeSwitchHelper::opModeSwitchWithCheck(axis, mode, context, mainDiag, source);
  switch (r) {
    case 0u: return STS_OK;
    case 0x103u: return STS_IN_WORK;
    case 0xF0000015u: return ERR_OBJECT;
    case 0xF000001Au: return ERR_TIMEOUT;
    default: return ERR_NOK;
  }
}

MotionAxsOperationMode CmdHelper::getDefaultAxisOperationMode(IObjAxs* axis) {
  data::IAxsData* data = axis != nullptr ? axis->getData() : nullptr;
  const AxsCapabilityMgr* capabilities = axis != nullptr ? axis->getCapabilityMgr() : nullptr;
  if (data == nullptr || capabilities == nullptr) {
    return MOTION_AXS_OPMODE_UNDEFINED;
  }
  if (!data->getOpenLoopDrive()) {
    return capabilities->readTableElement(AXS_CAP_OPMODE_POSITION).present() ? MOTION_AXS_OPMODE_POSITIONING
                                                                             : MOTION_AXS_OPMODE_UNDEFINED;
  }
  return capabilities->readTableElement(AXS_CAP_OPMODE_VELOCITY).present() ? MOTION_AXS_OPMODE_VELOCITY
                                                                           : MOTION_AXS_OPMODE_UNDEFINED;
}

namespace {

CmdResult executeKinMotion(kin::IKinCmd* kinCmd, job::IJobList* list, CmdTrace* trace,
                           data::IKinData* kinData, statemachine::kin::IStateKin* stm, const KinPose& pose,
                           const double& vel, const double& acc, const double& jrk, dia::IDia* dia, bool write);

}  // namespace

CmdResult CmdHelper::executeKinMotionCmd(kin::IKinCmd* kinCmd, job::IJobList* list, CmdTrace* trace,
                                         data::IKinData* kinData, statemachine::kin::IStateKin* stm,
                                         const KinPose& pose, const double& vel, const double& acc, const double& jrk,
                                         dia::IDia* dia, bool write) {
  return executeKinMotion(kinCmd, list, trace, kinData, stm, pose, vel, acc, jrk,
                          dia, write);
}

namespace {

CmdResult executeKinMotion(kin::IKinCmd* kinCmd, job::IJobList* list, CmdTrace* trace,
                           data::IKinData* kinData, statemachine::kin::IStateKin* stm, const KinPose& pose,
                           const double& vel, const double& acc, const double& jrk, dia::IDia* dia, bool write) {
  // Traces and diagnoses name the public entry.
  static constexpr const char* FUNC = "executeKinMotionCmd";
  ICmd* cmd = kinCmd != nullptr ? kinCmd->toICmd() : nullptr;
  if (cmd == nullptr || list == nullptr || (write && (kinData == nullptr || stm == nullptr))) {
    return ERR_INVALID_POINTER;
  }
  const bool flag0 = kinCmd->getCmdFlag(kin::CmdFlag::FLAG_0);
  if (!flag0 && cmd->getState() == CmdState::DONE) {
    return STS_OK;
  }
  list->resetJobListExecution();
  const job::JobResult r = list->runAllJobs();
  if (r >= job::JOB_E_FPU_DIV_BY_ZERO && r <= job::JOB_E_FPU_UNKNOWN) {
    if (dia != nullptr) {
      ICmdFrame* frame = cmd->getFrame();
      const dia::CmdSourceInfoInternal source =
          frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
      const std::string errJob = list->getErrJobName();
      dia->setNewDiag(0x090F2001u, 0x0C570004u, source, __FILE__, FUNC, __LINE__,
                      "Execution of cmd: %s (ID %" PRIu64 "); job: %s; %s", cmd->getCmdName(),
                      frame != nullptr ? frame->getId() : 0, errJob.c_str(), fpuName(r));
    }
    return ERR_JOB_EXEC_FAILED;
  }
  if (isMotionFailure(r)) {
    traceError(trace, FUNC, __LINE__, ERR_JOB_EXEC_FAILED, list->getErrJobName().c_str());
    return ERR_JOB_EXEC_FAILED;
  }
  if (write) {
    kinData->setIpoPos(pose.addAxes.data());
    kinData->setIpoVel(vel);
    kinData->setIpoAcc(acc);
    kinData->setIpoJrk(jrk);
  }
  if (r == job::JOB_FINISHED) {
    if (write) {
      const CmdResult done = kin::kinStmCmdDone(*stm, trace, TRACE_FILE, FUNC);
      if (isCmdFailure(done)) {
        return done;
      }
    }
    return cmd->setCmdStateDone();
  }
  if (r == job::JOB_SWITCH_CMD) {
    return STS_SWITCH_CMD;
  }
  return STS_OK;
}

}  // namespace

bool CmdHelper::checkForSevereKinError(IObj* kin, ICmd* cmd, std::uint32_t& counter, CmdTrace* trace) {
  if (kin == nullptr || cmd == nullptr) {
    return false;
  }
  if (static_cast<std::int32_t>(kin->getErrLevel()->load()) <= static_cast<std::int32_t>(ErrLevel::LIGHT)) {
    return false;
  }
  ++counter;
  if (counter <= 2 || cmd->getState() == CmdState::DONE) {
    return false;
  }
  // While axes are coupled to the kinematics' master the command is left
  // to end through them.
  IObjMaster* master = kin->getMaster();
  if (master != nullptr && master->getNumberOfSlaves() != 0) {
    return false;
  }
  if (trace != nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, TRACE_FILE, __func__, __LINE__, "%s; %s",
                        trace->createTraceMsg(STS_OK), "force cmd to DONE because of severe error");
  }
  (void)cmd->setCmdStateDone();
  if (IObjKin* k = kin->toIObjKin()) {
    if (data::IKinData* d = k->getData()) {
      d->setIpoVel(0.0);
      d->setIpoAcc(0.0);
      d->setIpoJrk(0.0);
    }
  }
  return true;
}

}  // namespace motion::core::cmd
