/*
 * Implements the common part of a command: its job lists, its data handler, its state changes and
 * its traces. The constructor obtains the data handler and init then publishes the command,
 * creates the lists and fetches the object, so init must succeed before prepare can do its work.
 * prepare runs the preparation jobs section by section and translates their results into command
 * results. The state itself is stored in the frame that CmdBuffer attaches, not in the command. A
 * command without a frame therefore reads as OUTDATED and drops state changes.
 */
#include "motion/core/cmd/cmd.h"

#include "motion/core/cmd/insert_cmd_helper.h"

#include <cinttypes>

#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"
#include "motion/jobs/ext_dep_mgr.h"

namespace motion::core::cmd {

namespace {

constexpr const char* kJobListName = "motion::core::JobList";
constexpr const char* kJobDataHandlerName = "motion::core::JobDataHandler";

// A job that reported its failure through its own diagnosis.
constexpr job::JobResult JOB_E_OWN_DIAGNOSIS = 0xF0000100u;

// Also names JOB_E_FPU_UNKNOWN, which falls into the default.
const char* fpuName(job::JobResult result) {
  switch (result) {
    case job::JOB_E_FPU_DIV_BY_ZERO: return "FPU_DIV_BY_ZERO";
    case job::JOB_E_FPU_INVALID: return "FPU_INVALID";
    case job::JOB_E_FPU_OVERFLOW: return "FPU_OVERFLOW";
    default: return "FPU_UNKNOWN";
  }
}

// The helper keeps no state: every command hands out this one.
SplitCmdHelper& splitHelper() {
  // Built at the first call; the language guarantees a single initialization even with several
  // threads.
  static SplitCmdHelper helper;
  return helper;
}

}  // namespace

// May answer null, which the constructor and createJobList both check.
IObjFactory* getCmdObjFactory() { return motion::jobs::ExtDepMgr::getInstance().getObjFactory(); }

Cmd::Cmd() : Cmd(false) {}

Cmd::Cmd(bool buffered) : m_trace(std::make_unique<CmdTrace>()), m_buffered(buffered) {
  m_cmdDatum.set(this);
  // One object serves as insert helper and as split helper.
  m_insertHelper = &splitHelper();
  m_splitHelper = &splitHelper();
  if (IObjFactory* factory = getCmdObjFactory()) {
    IAmCreatable* created = nullptr;
    if (factory->createObj(kJobDataHandlerName, ObjFactoryType::JOB_DATA_HANDLER, created) ==
            result::OBJ_FACTORY_OK &&
        created != nullptr) {
      m_jobDataHandler = dynamic_cast<job::IJobDataHandler*>(created);
      // The factory made an object of another kind. It is still owned here, so it is deleted, and
      // init reports the missing handler.
      if (m_jobDataHandler == nullptr) {
        delete created;
      }
    }
  }
}

// Deleting null does nothing, so a command whose init stopped halfway is cleaned up the same way.
// The objects recorded by addJob are not deleted here.
Cmd::~Cmd() {
  deleteJobList(m_prepJobList);
  deleteJobList(m_execJobList);
  delete m_jobDataHandler;
}

// Drops an existing list first, so a repeated init does not leak it. On each error path list is
// left null.
CmdResult Cmd::createJobList(job::IJobList*& list) {
  deleteJobList(list);
  IObjFactory* factory = getCmdObjFactory();
  if (factory == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  IAmCreatable* created = nullptr;
  if (factory->createObj(kJobListName, ObjFactoryType::JOB_LIST, created) != result::OBJ_FACTORY_OK ||
      created == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  list = dynamic_cast<job::IJobList*>(created);
  if (list == nullptr) {
    delete created;
    return ERR_OBJ_FACTORY;
  }
  return STS_OK;
}

void Cmd::deleteJobList(job::IJobList*& list) {
  delete list;
  list = nullptr;
}

void Cmd::traceMsg(TraceType type, const char* file, const char* function, std::uint32_t line, CmdResult result,
                   const char* a, const char* b, const char* c) {
  // Checked first, so the message text is built just for an enabled trace type.
  if (!traceEnabled(type)) {
    return;
  }
  // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
  DebugTrace::doTrace(type, file, function, line, "%s", m_trace->createTraceMsg(result, a, b, c));
}

const char* Cmd::stateName() const { return cmdStateToString(getState()); }

// The order matters: the data handler is needed for each registration, and the object datum must
// be there before getObj() can be used. The first failure ends the call, and what was created
// until then is freed by the destructor.
CmdResult Cmd::init(const dia::CmdSourceInfo& /*source*/) {
  // The constructor cannot report a missing handler; everything needs it.
  if (m_jobDataHandler == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_OBJ_FACTORY);
    return ERR_OBJ_FACTORY;
  }
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  // The data get their helper pointers before they are published, so a reader never finds them
  // unset.
  m_insertHelperDatum.set(m_insertHelper);
  m_splitHelperDatum.set(m_splitHelper);
  if (isCmdFailure(m_jobDataHandler->registerPublish(job::ICmdDatum::getMyID(), cmdData, "Cmd::Cmd()",
                                                     &m_cmdDatum)) ||
      isCmdFailure(m_jobDataHandler->registerPublish(job::IInsertCmdHelperDatum::getMyID(), cmdData, "Cmd::Cmd()",
                                                     &m_insertHelperDatum)) ||
      isCmdFailure(m_jobDataHandler->registerPublish(job::ISplitCmdHelperDatum::getMyID(), cmdData, "Cmd::Cmd()",
                                                     &m_splitHelperDatum))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  if (createJobList(m_prepJobList) != STS_OK || createJobList(m_execJobList) != STS_OK) {
    return ERR_OBJ_FACTORY;
  }
  if (!m_trace) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Command trace object has not been created!");
    return ERR_INVALID_POINTER;
  }
  const IContainer* datum = nullptr;
  // The id is compared because the static_cast below does not check the type itself.
  if (isCmdFailure(m_jobDataHandler->registerRead(job::IObjDatum::getMyID(), &job::SectionNameList::g_objData,
                                                  job::SECTION_MATCH_EXACT, "Cmd::init()", datum)) ||
      datum == nullptr || datum->getID() != job::IObjDatum::getMyID()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  m_objDatum = static_cast<const job::IObjDatum*>(datum);
  if (getObj() == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "m_iObjPtr");
    return ERR_INVALID_POINTER;
  }
  // May be null; prepare checks it before each diagnosis.
  m_dia = getObj()->getDiagnosis();
  return STS_OK;
}

// Can be called repeatedly until the command is PREPARED. While jobs remain it answers STS_IN_WORK
// and the state stays INBUFFER; the call that finishes the last job sets PREPARED. Further calls
// then return STS_OK without running anything.
CmdResult Cmd::prepare(std::uint32_t level) {
  // An axis command that is not buffered has no preparation in this base class.
  if (!isBuffered() && toIAxsCmd() != nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_NOT_IMPLEMENTED);
    return ERR_NOT_IMPLEMENTED;
  }
  const CmdState state = getState();
  if (state == CmdState::PREPARED) {
    return STS_OK;
  }
  if (state != CmdState::INBUFFER) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_CMD_STATE, cmdStateToString(state),
             nullptr, "INBUFFER");
    return ERR_INVALID_CMD_STATE;
  }
  if (m_prepJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const job::JobResult result = m_prepJobList->runJobsBySecSeq(level);
  if (isMotionFailure(result)) {
    // The name is held in a local string, so the pointer taken from it stays valid for the
    // diagnosis calls below.
    const std::string errJob = m_prepJobList->getErrJobName();
    const char* job = errJob.c_str();
    ICmdFrame* frame = getFrame();
    // The frame can be missing here; the diagnosis then carries an empty source and id 0.
    const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    const std::uint64_t id = frame != nullptr ? frame->getId() : 0;
    // Arithmetic errors and JOB_E_OWN_DIAGNOSIS are raised as diagnoses, everything else is just
    // traced. All of them return ERR_JOB_PREP_FAILED, and the state is not changed here.
    switch (result) {
      case job::JOB_E_FPU_DIV_BY_ZERO:
      case job::JOB_E_FPU_INVALID:
      case job::JOB_E_FPU_OVERFLOW:
      case job::JOB_E_FPU_UNKNOWN:
        if (m_dia != nullptr) {
          m_dia->setNewDiag(0x090F2001u, 0x0C570004u, source, __FILE__, __func__, __LINE__,
                            "Preparation of cmd: %s (ID %" PRIu64 "); job: %s; %s", getCmdName(), id,
                            job != nullptr ? job : "", fpuName(result));
        }
        break;
      case JOB_E_OWN_DIAGNOSIS:
        if (m_dia != nullptr) {
          m_dia->setNewDiag(0x090F2001u, 0x0C570003u, source, __FILE__, __func__, __LINE__, "cmd: %s; job: %s",
                            getCmdName(), job != nullptr ? job : "");
        }
        break;
      default:
        traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED, job);
        break;
    }
    return ERR_JOB_PREP_FAILED;
  }
  // The first three results mean that preparation has to wait for something, so they are passed on
  // without asking whether all jobs are finished.
  switch (result) {
    case job::JOB_LOOKAHEAD_REQUIRED:
      return STS_LOOKAHEAD_REQUIRED;
    case job::JOB_MORE_CMDS_REQUIRED:
      return STS_MORE_CMDS_REQUIRED;
    case job::JOB_PRE_WAIT_ACTIVE:
      return STS_PRE_WAIT_ACTIVE;
    case job::JOB_INSERT_CMD:
      // The request to insert a command may come from the last job. The state must then still
      // become PREPARED, because the caller sees STS_INSERT_CMD and not that preparation is
      // complete.
      if (m_prepJobList->finishedAllJobs()) {
        const CmdResult prepared = setCmdStatePrepared();
        if (isCmdFailure(prepared)) {
          return prepared;
        }
      }
      return STS_INSERT_CMD;
    default:
      return m_prepJobList->finishedAllJobs() ? setCmdStatePrepared() : STS_IN_WORK;
  }
}

// CmdBuffer sets the frame to null when it takes it away, so a command that outlives its frame
// reads as OUTDATED.
CmdState Cmd::getState() const {
  const ICmdFrame* frame = getFrame();
  return frame != nullptr ? frame->getCmdState() : CmdState::OUTDATED;
}

// Without a frame the new state is lost silently, so setCmdStateDone and setCmdStateAborted return
// STS_OK even then.
void Cmd::setCmdState(CmdState state) {
  if (ICmdFrame* frame = getFrame()) {
    frame->setCmdState(state);
  }
}

// The trace object has its own frame pointer, so both must change together; otherwise traces would
// use a frame that is already gone.
void Cmd::setFrame(ICmdFrame* frame) {
  m_frame.store(frame, std::memory_order_release);
  m_trace->setCmdFrame(frame);
}

// Accepts CREATED alone, so a command cannot be queued twice with the same frame. On an error
// CmdBuffer::addCommandToPreparation discards the new frame.
CmdResult Cmd::setCmdStateInBuffer() {
  const CmdState state = getState();
  if (state != CmdState::CREATED) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_CMD_STATE, cmdStateToString(state),
             "INBUFFER");
    return ERR_INVALID_CMD_STATE;
  }
  // Asked beforehand to avoid building the text when messages are off.
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS INBUFFER");
  }
  setCmdState(CmdState::INBUFFER);
  return STS_OK;
}

// Reached from prepare once the job list reports all jobs finished; any state but INBUFFER is
// refused.
CmdResult Cmd::setCmdStatePrepared() {
  const CmdState state = getState();
  if (state != CmdState::INBUFFER) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_CMD_STATE, cmdStateToString(state),
             nullptr, "INBUFFER");
    return ERR_INVALID_CMD_STATE;
  }
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS PREPARED");
  }
  setCmdState(CmdState::PREPARED);
  return STS_OK;
}

CmdResult Cmd::setCmdStateActive() {
  const CmdState state = getState();
  // Additional commands wait in the slots of CmdBuffer and do not pass through the preparation
  // list, so they may become active from any state.
  if (state != CmdState::PREPARED && !isAdditional()) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_CMD_STATE, cmdStateToString(state),
             "ACTIVE");
    return ERR_INVALID_CMD_STATE;
  }
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS ACTIVE");
  }
  setCmdState(CmdState::ACTIVE);
  return STS_OK;
}

CmdResult Cmd::setCmdStateDone() {
  // A repeated call is not traced again, and the frame does not notify the command either, since
  // the state does not change.
  if (getState() != CmdState::DONE && DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS DONE");
  }
  setCmdState(CmdState::DONE);
  return STS_OK;
}

// Accepts any state, as an abort can hit a command at any point.
CmdResult Cmd::setCmdStateAborted() {
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS ABORTED");
  }
  setCmdState(CmdState::ABORTED);
  return STS_OK;
}

// The base version ignores its input and reports success.
CmdResult Cmd::setCmdValues(const IContainer* /*data*/, const dia::CmdSourceInfo& /*source*/, IObj* /*obj*/,
                            bool /*buffered*/) {
  return STS_OK;
}

// Stores just the pointer, so the object must live as long as it can be looked up here. Null is
// accepted, and the functions below skip it.
CmdResult Cmd::addJob(job::IJobObject* object) {
  m_jobObjects.push_back(object);
  return STS_OK;
}

// Leaves out null objects and empty texts, so a position in the result need not match the position
// in m_jobObjects.
std::vector<std::string> Cmd::getJobObjectStrings() const {
  std::vector<std::string> strings;
  for (job::IJobObject* object : m_jobObjects) {
    const auto* run = object;
    if (run == nullptr) {
      continue;
    }
    std::string text = run->getJobString();
    if (!text.empty()) {
      strings.push_back(std::move(text));
    }
  }
  return strings;
}

job::IJobObject* Cmd::getJobObject(const char* typeName) const { return getJobObjectWithIndex(typeName, 0); }

// Compares the text of the names, and index counts matching objects alone. For the names A, B, A,
// the call with "A" and 1 answers the third object. A null name or too high an index answers null.
job::IJobObject* Cmd::getJobObjectWithIndex(const char* typeName, std::uint32_t index) const {
  if (typeName == nullptr) {
    return nullptr;
  }
  const std::string wanted(typeName);
  std::uint32_t rank = 0;
  for (job::IJobObject* object : m_jobObjects) {
    const char* name = object != nullptr ? object->getID() : nullptr;
    if (name != nullptr && wanted == name) {
      if (rank == index) {
        return object;
      }
      ++rank;
    }
  }
  return nullptr;
}

std::uint32_t Cmd::getPrepLevel() const {
  if (m_prepJobList == nullptr) {
    return job::LAST_FINISHED_NOTHING;
  }
  const std::uint32_t last = m_prepJobList->getLastFinishedSectionSeq();
  // A list can count as finished without having run a section, for example when it has no jobs;
  // that is still reported as nothing finished.
  if (m_prepJobList->finishedAllJobs() && last != job::LAST_FINISHED_NOTHING) {
    return job::LAST_FINISHED_ALL;
  }
  return last;
}

// Gives the last finished section as text. Null means no list, nothing finished or an unknown
// section, so check it before printing. Unlike getPrepLevel it does not ask finishedAllJobs, so it
// can still name a section where that one answers LAST_FINISHED_ALL.
const char* Cmd::getPreparationLevel() const {
  if (m_prepJobList == nullptr) {
    return nullptr;
  }
  const std::uint32_t last = m_prepJobList->getLastFinishedSectionSeq();
  if (last == job::LAST_FINISHED_NOTHING) {
    return nullptr;
  }
  if (last == job::LAST_FINISHED_ALL) {
    return "LAST_SECTION_FINISHED";
  }
  const job::IJobSection* section = job::SectionManager::getMgr()->findBySeq(last);
  return section != nullptr ? section->name : nullptr;
}

// Chooses the section where preparation starts: the level is turned into a section id and the
// offset is added. Both a failed lookup and a missing job list end in ERR_NOK.
CmdResult Cmd::setPrepLevel(std::uint32_t level, std::int32_t offset) {
  unsigned int id = 0;
  const MotionResult found = job::SectionManager::getMgr()->getSectId(level, id);
  if (isCmdFailure(found)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Function getSectId() returns: %d, with preparation level: %d", static_cast<int>(found),
                        static_cast<int>(level));
    return ERR_NOK;
  }
  // Added in 64 bits with sign, so a negative offset counts backwards: id 5 with offset -1 gives
  // 4.
  const std::uint32_t start = static_cast<std::uint32_t>(static_cast<std::int64_t>(id) + offset);
  const MotionResult set = m_prepJobList != nullptr ? m_prepJobList->setStartSection(start) : ERR_NOK;
  if (isMotionFailure(set)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Function setStartSection() returns: %d, with section ID: %d", static_cast<int>(set),
                        static_cast<int>(start));
    return ERR_NOK;
  }
  return STS_OK;
}

// Called by CmdFrame::setCmdState after the new state is stored. The base class has nothing to do
// at that point.
void Cmd::onCmdStateChanged(const ICmdFrame& /*frame*/, CmdState /*previous*/) {}

}  // namespace motion::core::cmd
