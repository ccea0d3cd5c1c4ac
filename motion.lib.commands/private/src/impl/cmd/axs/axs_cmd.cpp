/*
 * Holds the behaviour axis commands share: reading the axis data they work on, owning job objects,
 * and asking the axis state machine for admission. registerObjInterfaces fetches the data,
 * configuration and state machine pointers through the job data handler, and the later checks
 * depend on that state machine pointer. isAllowed tests a command against the state machine, while
 * preExecute hands it over with iNewCmd. Non-buffered commands take shortcuts: preExecute can move
 * them to PREPARED itself, and resetCmdState rewinds their job lists.
 */
#include "motion/core/cmd/axs/axs_cmd.h"

#include <algorithm>

#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::axs {

namespace {
// Reads one datum of the object's interfaces; false when it is missing.
template <typename Datum, typename T>
bool readObjDatum(job::IJobDataHandler* handler, T& out) {
  if (handler == nullptr) {
    return false;
  }
  const IContainer* datum = nullptr;
  // The ID comparison is what makes the static_cast below valid. On any failure the output keeps
  // its former value.
  if (isCmdFailure(handler->registerRead(Datum::getMyID(), &job::SectionNameList::g_objData, job::SECTION_MATCH_EXACT,
                                         "AxsCmd::registerObjInterfaces", datum)) ||
      datum == nullptr || datum->getID() != Datum::getMyID()) {
    return false;
  }
  out = static_cast<const Datum*>(datum)->get();
  return true;
}
}  // namespace

AxsCmd::AxsCmd(AxsCmdType type, bool buffered)
    : Cmd(buffered), m_type(type), m_name(getAxsCmdTypeName(type)) {
  m_uniqueTypeId = CmdOptRelations::getInstance().addCommand(CmdTypeID{ObjectType::Axis, m_name}, {});
  m_trace->init(m_name.c_str(), buffered);
}

AxsCmd::AxsCmd(const std::string& name, bool buffered)
    : Cmd(buffered), m_type(AxsCmdType::AXS_CMD_GENERIC_PROXY), m_name(name) {
  m_uniqueTypeId = CmdOptRelations::getInstance().addCommand(CmdTypeID{ObjectType::Axis, m_name}, {});
  m_trace->init(m_name.c_str(), buffered);
}

AxsCmd::~AxsCmd() {
  // The command owns the job objects handed to it, those of its options.
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
  deleteJobList(m_preExecJobList);
}

void AxsCmd::deleteOwnJobObjects(std::vector<IAmCreatable*>& own) {
  for (IAmCreatable* object : own) {
    auto* job = dynamic_cast<job::IJobObject*>(object);
    if (job != nullptr) {
      // The destructor deletes whatever is still in m_jobObjects, so an object must leave that
      // list before it is deleted here, or it would be deleted twice. An object that is no job
      // object is only deleted.
      m_jobObjects.erase(std::remove(m_jobObjects.begin(), m_jobObjects.end(), job), m_jobObjects.end());
    }
    delete object;
  }
  own.clear();
}

CmdResult AxsCmd::createOwnJobObjects(std::initializer_list<const char*> names, std::vector<IAmCreatable*>& own,
                                      job::IJobDataHandler* handler) {
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    // A job object that cannot be made ends init with its code, untraced.
    if (factory == nullptr || factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK ||
        created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    // Stored before the cast is checked, so that an object of the wrong kind can still be deleted
    // through deleteOwnJobObjects. After a failure the objects made so far stay in this list too.
    own.push_back(created);
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  // Passes the whole of m_jobObjects, not just the objects named in this call.
  return CmdHelper::initJobObjects(m_jobObjects,
                                   {{m_prepJobList, job::JOBLIST_PREPARATION},
                                    {m_preExecJobList, job::JOBLIST_PRE_EXECUTION},
                                    {m_execJobList, job::JOBLIST_EXECUTION}},
                                   handler, m_trace.get());
}

CmdResult AxsCmd::init(const dia::CmdSourceInfo& source) {
  if (createJobList(m_preExecJobList) != STS_OK) {
    return ERR_OBJ_FACTORY;
  }
  return Cmd::init(source);
}

CmdResult AxsCmd::registerObjInterfaces() {
  // The reads stop at the first failure and the state machine comes last, so a failed data or
  // configuration read leaves m_axsStm as it was.
  if (!readObjDatum<job::ObjAxsDataDatum>(m_jobDataHandler, m_axsData) ||
      !readObjDatum<job::ObjAxsCfgDatum>(m_jobDataHandler, m_axsCfg) ||
      !readObjDatum<job::ObjAxsStmDatum>(m_jobDataHandler, m_axsStm)) {
    traceMsg(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

const char* AxsCmd::axsStateName() const {
  return m_axsStm != nullptr ? axsStateToString(static_cast<std::int32_t>(m_axsStm->getState())) : "";
}

CmdResult AxsCmd::isAllowed() {
  if (m_axsStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // The command is judged by its PLCopen type, not by its name or its AxsCmdType.
  if (!isCmdFailure(m_axsStm->iTestNewCmd(getPlcOpenCmdType()))) {
    return STS_OK;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2002u, 0x0C570100u, __FILE__, __func__, __LINE__, "cmd: %s, axsState: %s",
                      getAxsCmdTypeName(m_type), axsStateName());
  }
  return ERR_INVALID_AXS_STATE;
}

CmdResult AxsCmd::setCmdStatePrepared() {
  if (isBuffered()) {
    return Cmd::setCmdStatePrepared();
  }
  const CmdState state = getState();
  // A non-buffered command becomes PREPARED only from CREATED; a second call fails and leaves the
  // state unchanged.
  if (state != CmdState::CREATED) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_CMD_STATE, cmdStateToString(state),
             "PREPARED");
    return ERR_INVALID_CMD_STATE;
  }
  if (DebugTrace::isMessageEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, "%s; %s",
                        m_trace->createTraceMsg(STS_OK), "CMD IS PREPARED");
  }
  setCmdState(CmdState::PREPARED);
  return STS_OK;
}

CmdResult AxsCmd::preExecute() {
  CmdResult result = STS_OK;
  CmdState state = getState();
  if (!isBuffered() && state == CmdState::CREATED) {
    result = setCmdStatePrepared();
    if (isCmdFailure(result)) {
      return result;
    }
    state = getState();
  }
  // Relies on the order of the CmdState values: a command past PREPARED succeeds here without
  // being announced to the state machine again.
  if (state > CmdState::PREPARED) {
    return STS_OK;
  }
  if (m_axsStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (!isCmdFailure(m_axsStm->iNewCmd(getPlcOpenCmdType()))) {
    return result;
  }
  // With an error level already set on the object, a refused command returns the code without
  // trace or new diagnosis. Reset commands are exempt, so their refusal is still reported.
  if (getObj() != nullptr && getObj()->getErrLevel()->load() != ErrLevel::UNDEFINED && !isResetCmd()) {
    return ERR_INVALID_AXS_STATE;  // reported with the error before
  }
  traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_AXS_STATE, axsStateName());
  if (m_dia != nullptr) {
    ICmdFrame* frame = getFrame();
    // A command without a frame is reported with an empty source.
    const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    m_dia->setNewDiag(0x090F2002u, 0x0C570100u, source, __FILE__, __func__, __LINE__, "cmd: %s, axsState: %s",
                      getAxsCmdTypeName(m_type), axsStateName());
  }
  return ERR_INVALID_AXS_STATE;
}

CmdResult AxsCmd::resetCmdState() {
  if (isBuffered()) {
    return ERR_NOK;
  }
  // Only the preparation and pre-execution lists are rewound. The execution list and the command's
  // state are not touched here.
  if (m_prepJobList != nullptr) {
    m_prepJobList->resetJobListExecution();
  }
  if (m_preExecJobList != nullptr) {
    m_preExecJobList->resetJobListExecution();
  }
  m_preExecFinished = false;
  return STS_OK;
}

}  // namespace motion::core::cmd::axs
