// The join job object: meets the job objects of the other members in a
// shared join context and finishes with them in one cycle.
#include <cstdint>
#include <new>

#include "join/cmd_join.h"
#include "cmd/signal_cmds.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/str_fmt.h"

namespace motion::somo {

using core::job::JobResult;

namespace {

// Null means that the extension interface or its object manager is not there; the trace tells
// which.
core::obj_manager::IObjectManager* objectManager() {
  const core::IMotionExt* ext = ExtDepMgr::getInstance().getMotionExtIF();
  if (ext == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid motion extended interface");
    return nullptr;
  }
  core::obj_manager::IObjectManager* mgr = ext->getObjManager();
  if (mgr == nullptr) SOMO_TRACE_ERR("%s", "Invalid object manager");
  return mgr;
}

// The object's name as the object manager keeps it, null when it has none.
const char* nameOf(core::obj_manager::IObjectManager* mgr, const core::IObj* obj) {
  return mgr != nullptr && obj != nullptr ? mgr->getObjectName(obj) : nullptr;
}

// The section from the extension's section table; null while it has none.
const core::job::IJobSection* section(SectionID id) { return ExtDepMgr::getInstance().getSection(id); }

}  // namespace

namespace job {

// Makes an object in its default state rather than a copy, so neither a context nor inputs carry
// over from the object it is called on. The result is null when memory runs out.
core::job::IJobObject* JobObjJoin::createNew() const { return new (std::nothrow) JobObjJoin(); }

// Puts one step of the join into each of three job lists, all under the id of the command data
// section. The lambdas hold a bare this, so the job object has to outlive the lists' use of them.
core::MotionResult JobObjJoin::addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) {
  if (list == nullptr) return core::job::JOB_E_NULL;
  const core::job::IJobSection* cmdData = section(SectionID::CMD_DATA);
  if (cmdData == nullptr) return core::job::JOB_E_STEP_FAILED;
  const std::uint32_t seq = cmdData->id;
  switch (type) {
    // Linking belongs to preparation because it takes the context lock and allocates; the
    // execution step then gets by with atomics.
    case core::job::JOBLIST_PREPARATION: return list->addJob([this] { return registerForJoin(); }, getID(), seq);
    case core::job::JOBLIST_PRE_EXECUTION: return list->addJob([this] { return joinPreExecute(); }, getID(), seq);
    case core::job::JOBLIST_EXECUTION: return list->addJob([this] { return joinAndWait(); }, getID(), seq);
    default: return core::job::JOB_E_NO_JOBS_FOR_LIST;
  }
}

// Fetches the motion object, the command and the join parameters, in that order, and stops at the
// first failure. The object must be known before the last call, which looks up its name for the
// traces.
core::MotionResult JobObjJoin::registerInputs(core::job::IJobDataHandler* handler) {
  if (handler == nullptr) return core::job::JOB_E_NULL;
  const core::IContainer* found = nullptr;
  core::MotionResult r = handler->registerRead(core::job::IObjDatum::getMyID(), section(SectionID::OBJ_DATA),
                                               core::job::SECTION_MATCH_EXACT, "registerInputs", found);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("%s", "IObjPtr::registerRead failed");
    return r;
  }
  m_objPtr = core::containerCast<core::job::IObjDatum>(found);
  if (m_objPtr == nullptr || m_objPtr->get() == nullptr) {
    SOMO_TRACE_ERR("%s", "Motion object is invalid");
    return core::job::JOB_E_NULL;
  }
  r = handler->registerRead(core::job::ICmdDatum::getMyID(), section(SectionID::CMD_DATA),
                            core::job::SECTION_MATCH_EXACT, "registerInputs", found);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("%s", "ICmdPtr::registerRead failed");
    return r;
  }
  m_joinCmdPtr = core::containerCast<core::job::ICmdDatum>(found);
  if (m_joinCmdPtr == nullptr || m_joinCmdPtr->get() == nullptr) {
    SOMO_TRACE_ERR("%s", "m_joinCmdPtr is null");
    return core::job::JOB_E_NULL;
  }
  r = handler->registerRead(JoinJobPars::getMyID(), section(SectionID::CMD_DATA), core::job::SECTION_MATCH_EXACT,
                            "registerInputs", found);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("%s", "JoinJobPars::registerRead failed");
    return r;
  }
  // Null parameters are not refused here. The name list then stays empty, and
  // JoinCmdGlobalContext::create returns no context for this job.
  m_jobPars = core::containerCast<JoinJobPars>(found);
  return initObjectNamesList();
}

core::MotionResult JobObjJoin::initObjectNamesList() {
  core::obj_manager::IObjectManager* mgr = objectManager();
  if (mgr == nullptr) return core::job::JOB_E_NULL;
  const char* own = nameOf(mgr, getMotionObj());
  // Keeps the pointer, not a copy, so the text has to stay valid in the object manager for as long
  // as this job traces with it.
  m_objName = own != nullptr ? own : "<?>";
  core::MotionResult result = 0;
  m_group.clear();
  if (m_jobPars == nullptr) return result;
  for (const core::IObj* o : m_jobPars->get().group) {
    if (!m_group.empty()) m_group += ",";
    const char* name = nameOf(mgr, o);
    // A member without a name does not end the loop: the text is completed for the traces and the
    // error is returned afterwards. X, a nameless object and Y give "X,<?>,Y" and
    // JOB_E_WRONG_TYPE.
    if (name == nullptr) {
      SOMO_TRACE_ERR("%s", "Invalid motion object found");
      name = "<?>";
      result = core::job::JOB_E_WRONG_TYPE;
    }
    m_group += name;
  }
  return result;
}

std::string JobObjJoin::getJobString() const {
  const char* flag = m_jobPars == nullptr ? "?" : (m_jobPars->get().syncStartNextCmd ? "true" : "false");
  return strFmt("join(group=[%s],syncStartNextCmd=%s)", m_group.c_str(), flag);
}

const core::IObj* JobObjJoin::getMotionObj() const { return m_objPtr != nullptr ? m_objPtr->get() : nullptr; }

// Gives 0 when the command or its frame is absent. The context reads 0 as "not linked yet", so
// such a job leaves its entry open.
std::uint64_t JobObjJoin::getCmdId() const {
  core::cmd::ICmd* c = m_joinCmdPtr != nullptr ? m_joinCmdPtr->get() : nullptr;
  core::cmd::ICmdFrame* frame = c != nullptr ? c->getFrame() : nullptr;
  return frame != nullptr ? frame->getId() : 0;
}

// The next buffered command is not prepared yet while the newest fully
// prepared command is still the one executing.
bool JobObjJoin::nextCmdPending() const {
  // With command 7 both executing and newest prepared, the answer is true; once 8 is prepared it
  // is false. Without an object it is false, so nobody waits on it.
  const core::IObj* obj = getMotionObj();
  return obj != nullptr && obj->getPrepFinishCmdID() == obj->getExecCmdID();
}

JobResult JobObjJoin::registerForJoin() {
  const bool sync = m_jobPars != nullptr && m_jobPars->get().syncStartNextCmd;
  // Without syncStartNextCmd the flag starts out false, and the job joins in its first execution
  // cycle without looking for a following command.
  m_waitNextPrepared.store(sync, std::memory_order_release);
  std::int32_t index = -1;
  m_ctx = JoinCmdGlobalContext::create(*this, index);
  // The index is stored before the context pointer, so a cycle that sees the context also sees the
  // index. The other way round it could read -1, for which join() does nothing.
  m_index.store(index, std::memory_order_release);
  m_ctxView.store(m_ctx.get(), std::memory_order_release);
  // Contexts are numbered from 1, so seq=0 in this trace means that no context was obtained.
  SOMO_TRACE_MSG("%s: joinCmd seq=%u: group=[%s], syncStartnextCmd=%s, command PREPARED", m_objName,
                 m_ctx != nullptr ? m_ctx->seq() : 0u, m_group.c_str(), sync ? "true" : "false");
  return 0;
}

// Clears the wait flag early if the next command is already prepared. It does not hold anything
// up: joinAndWait repeats the test for as long as the flag is still set.
JobResult JobObjJoin::joinPreExecute() {
  if (m_waitNextPrepared.load(std::memory_order_acquire)) {
    const std::uint32_t seq = m_ctx != nullptr ? m_ctx->seq() : 0u;
    if (nextCmdPending()) {
      SOMO_TRACE_MSG("%s: joinCmd seq=%u: %s", m_objName, seq, "wait for next prepared command");
    } else {
      m_waitNextPrepared.store(false, std::memory_order_release);
      SOMO_TRACE_MSG("%s: joinCmd seq=%u: %s", m_objName, seq, "next prepared command is available");
    }
  }
  return 0;
}

// Runs until the join is complete, and each return of 0 leaves the job unfinished. It first waits
// for the following command if asked to, then joins once, then waits for the other members.
JobResult JobObjJoin::joinAndWait() {
  JoinCmdGlobalContext* ctx = context();
  if (ctx == nullptr) return 0;
  const std::int32_t i = index();
  if (m_waitNextPrepared.load(std::memory_order_acquire)) {
    if (nextCmdPending()) return 0;
    m_waitNextPrepared.store(false, std::memory_order_release);
    SOMO_TRACE_MSG("%s: joinCmd seq=%u: finished waiting for next prepared command", m_objName, ctx->seq());
  }
  // join() itself ignores a repeated call; the test keeps the trace to a single line instead of
  // one per cycle.
  if (!ctx->isJoined(i)) {
    ctx->join(i);
    SOMO_TRACE_MSG("%s: joinCmd seq=%u: %s has joined", m_objName, ctx->seq(), m_objName);
  }
  // Once any member has aborted, the context no longer lets the others finish, even if all of them
  // had joined.
  if (ctx->aborted() || ctx->joinedCount() != ctx->memberCount()) return 0;
  const core::IObj* obj = getMotionObj();
  // Members that ran before the last one joined have already returned 0 in that cycle, so
  // finishing at once would split the group. If the last join falls on tick 100, all return 0
  // there and finish on 101. The test is for equality, so the members' tick counters have to run
  // in step.
  if (obj == nullptr || obj->getExecTick() != ctx->lastJoinTick() + 1) return 0;
  SOMO_TRACE_MSG("%s: joinCmd seq=%u: join complete", m_objName, ctx->seq());
  return core::job::JOB_FINISHED;
}

// Does nothing before preparation has linked a context, and a second abort notice for the same
// member is ignored, so the warning appears once.
void JobObjJoin::onAbort() {
  JoinCmdGlobalContext* ctx = context();
  const std::int32_t i = index();
  if (ctx == nullptr || ctx->isAborted(i)) return;
  SOMO_TRACE_WARN("%s: joinCmd seq=%u: ABORTED", m_objName, ctx->seq());
  ctx->markAborted(i);
}

}  // namespace job
}  // namespace motion::somo
