/*
 * Connects a profile-driven command to the job system and to its calculation pipeline. Job
 * registration publishes the command's own data, reads the axis data of the object section and
 * keeps the raw pointers in members; the later steps work on those members. checkPipeline
 * therefore needs a completed registration, since it looks up the pipeline through the axis
 * configuration stored there. The pipeline name it accepts is also the text by which the abort
 * handler finds the job to stop.
 */
#include "cmd/sync_common_commands.h"

#include "job/job_obj_generic.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_ext_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "motion/sync/sync_axs_cfg.h"

namespace motion::sync {

using namespace motion::core::cmd;
namespace job = motion::core::job;
using motion::core::dia::CmdSourceInfo;
using motion::core::dia::IDia;

namespace {
constexpr const char* SRC = "impl/cmd/sync_common_commands";
}  // namespace

// The factory is kept by address, so it must outlive the command.
SyncCommonCommands::SyncCommonCommands(const std::string& cmdName, bool buffered, motion::core::IObjFactory& factory,
                                       const std::string& pipelineName)
    : CmdGeneric(cmdName), m_buffered(buffered), m_objFactory(&factory), m_pipelineName(pipelineName) {}

SyncCommonCommands::~SyncCommonCommands() = default;

// May be called repeatedly: once the id has a name, a further call leaves it as it is and just
// writes a warning trace.
void SyncCommonCommands::registerDataTypes(job::IJobDataIDMgr& idMgr) {
  const auto id = SyncCmdContainer::getMyID();
  if (idMgr.getName(id) != nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_WARNING, SRC, __func__, __LINE__, "%s",
                        "SyncCmdContainer was already registered");
    return;
  }
  (void)idMgr.addID(id, "SyncCmdContainer");
}

CmdResult SyncCommonCommands::onRegisterJobListsInputs(job::IJobDataHandler& handler) {
  // Built once and kept in a member, because the handler calls below receive a pointer into this
  // string.
  if (m_jobString.empty()) m_jobString = m_cmdName + "::onRegisterJobListsInputs()";
  const Frame& f = Frame::getInstance();
  const job::IJobSection* cmdData = f.getSection(CMD_DATA);
  const job::IJobSection* objData = f.getSection(OBJ_DATA);
  const job::IJobSection* opMode = f.getSection(PREEXEC_OPMODE);
  if (cmdData == nullptr || objData == nullptr || opMode == nullptr) return ERR_JOB_REGISTER;
  const char* name = m_jobString.c_str();
  // Failures are accumulated with |= on purpose of order: the right-hand side still runs after an
  // earlier failure, so no publish or read is skipped, and the verdict falls once below.
  bool failed = false;
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *cmdData, name, m_cmdParam));
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *opMode, name, m_targetOpMode));
  failed |= motion::core::isMotionFailure(job::publishJobData(handler, *cmdData, name, m_mainDiag));
  const job::ObjAxsDataDatum* data = nullptr;
  const job::ObjAxsCfgDatum* cfg = nullptr;
  const job::ObjAxsStmDatum* stm = nullptr;
  const job::IObjDatum* obj = nullptr;
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, data));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, cfg));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, stm));
  failed |= motion::core::isMotionFailure(job::readJobData(handler, *objData, job::SECTION_MATCH_EXACT, name, obj));
  if (failed || data == nullptr || cfg == nullptr || stm == nullptr || obj == nullptr) return ERR_JOB_REGISTER;
  m_axsData = data->get();
  m_axsCfg = cfg->get();
  m_axsStm = stm->get();
  m_obj = obj->get();
  motion::core::IObjAxs* axs = m_obj != nullptr ? m_obj->toIObjAxs() : nullptr;
  motion::core::cfg::IAxsCfg* axsCfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
  motion::core::cfg::IExtCfg* ext = axsCfg != nullptr ? axsCfg->getExtCfg() : nullptr;
  // This pointer may stay null if a link of the chain is absent or the extension has another type.
  // Registration still succeeds then; checkPipeline later reports the pipeline as not found.
  m_syncAxsCfg = ext != nullptr ? dynamic_cast<ISyncAxsCfg*>(ext->get(f.getExtCfgHandleAxs())) : nullptr;
  (void)registerPipeline();
  return STS_OK;
}

// Reacts to the aborted state alone, and takes it from the frame, not from the second argument.
void SyncCommonCommands::onCmdStateChanged(const ICmdFrame& frame, CmdState) {
  if (frame.getCmdState() != CmdState::ABORTED) return;
  ICmd* cmd = m_proxyCmd != nullptr ? m_proxyCmd->toICmd() : nullptr;
  if (cmd == nullptr) return;
  const std::vector<job::IJobObject*> jobs = cmd->getJobObjectVec();
  for (job::IJobObject* j : jobs) {
    // The job is recognised by the pipeline name occurring anywhere in its job string. The search
    // ends at the first match, even if that job is not a JobObjGeneric and gets no onAbort.
    if (j == nullptr || j->getJobString().find(m_pipelineName) == std::string::npos) continue;
    if (auto* sync = dynamic_cast<JobObjGeneric*>(j)) sync->onAbort();
    return;
  }
}

CmdResult SyncCommonCommands::checkPipeline(IDia* dia, const CmdSourceInfo& src, const std::string& name) {
  if (dia == nullptr) return ERR_INVALID_POINTER;
  auto* cfg = dynamic_cast<SyncAxsCfg*>(m_syncAxsCfg);
  std::shared_ptr<ICalculationPipeline> p = cfg != nullptr ? cfg->getPipelineMgr().findPipeline(name) : nullptr;
  const std::uint32_t main = m_mainDiag.get();
  if (p == nullptr) {
    dia->setNewDiag(main, 0x0C550521u, src, SRC, __func__, __LINE__, "%s", name.c_str());
    dia->sendDiagnosis(SRC, __func__, __LINE__);
    return ERR_INVALID_PARAMS;
  }
  // A pipeline already locked for running is accepted like a valid one; any other state is
  // rejected.
  const PipelineState s = p->getState();
  if (s != PIPELINE_VALID && s != PIPELINE_LOCKED_FOR_RUN) {
    dia->setNewDiag(main, 0x0C550522u, src, SRC, __func__, __LINE__, "%s", name.c_str());
    dia->sendDiagnosis(SRC, __func__, __LINE__);
    return ERR_INVALID_PARAMS;
  }
  // One master input passes; a count of 2 is refused, and the text then names 2 as the required
  // number.
  if (p->getInputMasterCount() >= 2) {
    dia->setNewDiag(main, 0x0C550516u, src, SRC, __func__, __LINE__, "Pipeline requires at least %d master inputs",
                    static_cast<int>(p->getInputMasterCount()));
    dia->sendDiagnosis(SRC, __func__, __LINE__);
    return ERR_INVALID_MASTER;
  }
  // Stored only after the checks have passed, so a rejected name leaves the previous pipeline and
  // its name in place.
  m_pipeline = std::move(p);
  m_pipelineName = name;
  return STS_OK;
}

}  // namespace motion::sync
