#include "cmd/sync_cmd_generic.h"

#include "job/job_obj_generic.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/i_obj.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/sync_axs_cfg.h"

// The steps the family's commands share: apart, so that the tests that
// instantiate the commands build them in.
namespace motion::sync::sync_cmd_detail {

using namespace motion::core::cmd;
namespace job = motion::core::job;
using motion::core::IObj;

namespace {
constexpr const char* GENERIC_SRC = "impl/cmd/sync_cmd_generic";
}  // namespace

SyncAxsCfg* syncCfgOf(IObj* obj) {
  motion::core::IObjAxs* axs = obj != nullptr ? obj->toIObjAxs() : nullptr;
  motion::core::cfg::IAxsCfg* cfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = cfg != nullptr ? cfg->getExtCfg() : nullptr;
  return ext != nullptr ? dynamic_cast<SyncAxsCfg*>(ext->get(Frame::getInstance().getExtCfgHandleAxs())) : nullptr;
}

CmdResult registerJobData(job::IJobDataHandler& handler, const std::string& requester, SyncCmdContainer& cmdParam,
                          job::JobNamedType<std::uint32_t, motion::core::CmdMainDiagnosis___t>& mainDiag,
                          job::JobNamedType<motion::core::MotionAxsOperationMode,
                                            motion::core::TargetAxisOperationMode___t>& opMode,
                          motion::core::data::IAxsData*& axsData, const motion::core::cfg::IAxsCfg*& axsCfg,
                          motion::core::statemachine::axs::IStateAxs*& axsStm, IObj*& obj) {
  const Frame& f = Frame::getInstance();
  const job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const job::IJobSection* objData = f.getSection(OBJ_DATA);
  const job::IJobSection* preExecOpMode = f.getSection(PREEXEC_OPMODE);
  if (cmdData == nullptr || objData == nullptr || preExecOpMode == nullptr) return ERR_JOB_REGISTER;
  const char* name = requester.c_str();
  bool failed = false;
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *cmdData, name, cmdParam));
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *cmdData, name, mainDiag));
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *preExecOpMode, name, opMode));
  const job::ObjAxsDataDatum* data = nullptr;
  const job::ObjAxsCfgDatum* cfg = nullptr;
  const job::ObjAxsStmDatum* stm = nullptr;
  const job::IObjDatum* object = nullptr;
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, data));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, cfg));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, stm));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, object));
  // The kernel's command traces the failure; the command itself stays silent.
  if (failed || data == nullptr || cfg == nullptr || stm == nullptr || object == nullptr) return ERR_JOB_REGISTER;
  axsData = data->get();
  axsCfg = cfg->get();
  axsStm = stm->get();
  obj = object->get();
  return STS_OK;
}

void abortPipelineJob(const ICmdFrame&, motion::core::cmd::axs::IAxsCmd* proxy, const std::string& pipelineName) {
  ICmd* cmd = proxy != nullptr ? proxy->toICmd() : nullptr;
  if (cmd == nullptr) return;
  const std::vector<job::IJobObject*> jobs = cmd->getJobObjectVec();
  for (job::IJobObject* j : jobs) {
    if (j == nullptr || j->getJobString().find(pipelineName) == std::string::npos) continue;
    if (auto* sync = dynamic_cast<JobObjGeneric*>(j)) sync->onAbort();
    return;
  }
}

void traceTooLarge(std::size_t n) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, GENERIC_SRC, "checkPipeline", __LINE__,
                      "Pipeline too large: too many step output values (%zu)", n);
}

}  // namespace motion::sync::sync_cmd_detail
