/*
 * Implements the common behaviour of kinematics commands: init() creates the job lists and has the
 * job objects fill them, prepare() sets the start pose, and isAllowed(), preExecute() and
 * finishKinCmd() tie the command to the kinematics state machine. Poses are converted between
 * coordinate systems by running section ranges of one or two transformation lists, through a
 * wrapper that lets ranges without jobs be skipped. The lists exist after init(), the state
 * machine pointer after registerObjInterfaces(), and the methods that use them return an error
 * code when they are missing. A minimal path geometry with a single pose closes the file.
 */
#include "motion/core/cmd/kin/kin_cmd.h"

#include <atomic>
#include <memory>
#include <new>

#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/cmd_opt_relations.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_list.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/obj_factory.h"
#include "kin_stm_done.h"

namespace motion::core::cmd::kin {

namespace {

constexpr const char* kJobList = "motion::core::JobList";
constexpr const char* kJobListReentrant = "motion::core::JobListReentrant";
// Returned by runTrafo() when no route exists between two coordinate systems or the direction does
// not fit. No job has run by then and the output pose is untouched.
constexpr job::JobResult JOB_E_TRAFO_PAIR = 0xF0000016u;
constexpr job::JobResult JOB_E_NO_LIST = 0xF0000008u;

// Reads one of the object's interfaces from the job data. The container's ID is compared before
// the static_cast, since that cast checks nothing at run time. On failure out keeps its old value.
template <typename Datum, typename T>
bool readObjDatum(job::IJobDataHandler* handler, T& out) {
  if (handler == nullptr) {
    return false;
  }
  const IContainer* datum = nullptr;
  if (isCmdFailure(handler->registerRead(Datum::getMyID(), &job::SectionNameList::g_objData,
                                         job::SECTION_MATCH_EXACT, "KinCmd::registerObjInterfaces", datum)) ||
      datum == nullptr || datum->getID() != Datum::getMyID()) {
    return false;
  }
  out = static_cast<const Datum*>(datum)->get();
  return true;
}

KinPose zeroPose() { return KinPose{}; }

using Chain = TrafoJoblistVariant;
// One end of a transformation route: a section and the chain whose lists hold it. A null section
// means that the coordinate system cannot stand at that end.
struct SectionRef {
  const job::IJobSection* section = nullptr;
  Chain chain = Chain::PRIMARY;
};

// Backward: first section by source system.
SectionRef bwdFirst(CoordSys from) {
  switch (from) {
    case CoordSys::PCS: return {&job::BwdTrafoSectionNameList::g_PCStoTCP, Chain::PRIMARY};
    case CoordSys::CCS: return {&job::BwdTrafo2SectionNameList::g_CCStoWCS, Chain::SECONDARY};
    case CoordSys::WCS: return {&job::BwdTrafo2SectionNameList::g_WCStoMCSF, Chain::SECONDARY};
    case CoordSys::MCS: return {&job::BwdTrafoSectionNameList::g_MCStoACSAdd, Chain::PRIMARY};
    default: return {};
  }
}

SectionRef bwdLast(CoordSys to, Chain firstChain) {
  switch (to) {
    case CoordSys::CCS: return {&job::FwdTrafo2SectionNameList::g_outputCCS, Chain::SECONDARY};
    // WCS can be reached from two sides. Coming from CCS, which starts in the secondary chain, the
    // route ends with g_CCStoWCS. Coming from PCS, which starts in the primary chain, it has
    // passed through TCP and ends with g_MCSFtoWCS.
    case CoordSys::WCS:
      return {firstChain == Chain::SECONDARY ? static_cast<const job::IJobSection*>(&job::BwdTrafo2SectionNameList::g_CCStoWCS)
                                             : &job::FwdTrafo2SectionNameList::g_MCSFtoWCS,
              Chain::SECONDARY};
    case CoordSys::MCS: return {&job::BwdTrafoSectionNameList::g_TCPtoMCS, Chain::PRIMARY};
    case CoordSys::ACS: return {&job::BwdTrafoSectionNameList::g_outputACS, Chain::PRIMARY};
    default: return {};
  }
}

// Forward: last section by target system.
SectionRef fwdLast(CoordSys to) {
  switch (to) {
    case CoordSys::PCS: return {&job::FwdTrafoSectionNameList::g_outputPCS, Chain::PRIMARY};
    case CoordSys::CCS: return {&job::FwdTrafo2SectionNameList::g_outputCCS, Chain::SECONDARY};
    case CoordSys::WCS: return {&job::FwdTrafo2SectionNameList::g_MCSFtoWCS, Chain::SECONDARY};
    case CoordSys::MCS: return {&job::FwdTrafoSectionNameList::g_ACStoMCSAdd, Chain::PRIMARY};
    default: return {};
  }
}

SectionRef fwdFirst(CoordSys from, Chain lastChain) {
  switch (from) {
    case CoordSys::CCS: return {&job::BwdTrafo2SectionNameList::g_CCStoWCS, Chain::SECONDARY};
    // The mirror of the WCS case in bwdLast(), decided by where the route ends. From WCS to CCS it
    // starts directly with g_WCStoCCS; from WCS to PCS it has to go down to TCP first and starts
    // with g_WCStoMCSF.
    case CoordSys::WCS:
      return {lastChain == Chain::SECONDARY ? static_cast<const job::IJobSection*>(&job::FwdTrafo2SectionNameList::g_WCStoCCS)
                                            : &job::BwdTrafo2SectionNameList::g_WCStoMCSF,
              Chain::SECONDARY};
    case CoordSys::MCS: return {&job::FwdTrafoSectionNameList::g_MCStoTCP, Chain::PRIMARY};
    case CoordSys::ACS: return {&job::FwdTrafoSectionNameList::g_ACStoMCS, Chain::PRIMARY};
    default: return {};
  }
}

// The input and in-out poses of a transformation run, left unbuilt (not
// even cleared) while no range with jobs has run.
struct LazyPoses {
  // Members of an anonymous union are not constructed automatically, which is what makes the delay
  // possible. In return their lifetime is handled by hand through build() and the destructor.
  union {
    job::KinematicsPosDatum input;
  };
  union {
    job::KinematicsPosDatum inOut;
  };
  bool built = false;
  LazyPoses() {}
  ~LazyPoses() {
    // The flag must match the actual state: destroying containers that were not built would be
    // undefined behaviour, and so would reading them.
    if (built) {
      std::destroy_at(&inOut);
      std::destroy_at(&input);
    }
  }
  LazyPoses(const LazyPoses&) = delete;
  LazyPoses& operator=(const LazyPoses&) = delete;
  // Must be called at most once per object, as a second call would construct over live containers;
  // runTrafo() tests built first. Both containers start with the same pose.
  void build(const KinPose& pose) {
    new (&input) job::KinematicsPosDatum(pose);
    new (&inOut) job::KinematicsPosDatum(pose);
    built = true;
  }
};

}  // namespace

// The transformation lists run on every cycle, three times or more, and most
// of their section ranges hold no job. The list keeps the section numbers
// its jobs were filed under, so that an empty range is skipped without
// building the pose containers. The numbers are fixed when a job is added,
// as in the list itself, so a later sequence change treats both alike.
// Jobs are added in the preparation thread while the cycle or the data
// layer may already ask: the numbers are published through atomics.
class [[gnu::visibility("hidden")]] TrafoJobList final : public job::IJobList {
 public:
  // Takes ownership of inner, which must not be null because the forwarding methods use it without
  // a check. createTrafoJobList() passes in a list that was created successfully.
  explicit TrafoJobList(job::IJobList* inner)
      : m_inner(inner), m_known(dynamic_cast<job::JobListReentrant*>(inner) != nullptr) {}
  ~TrafoJobList() override { delete m_inner; }
  TrafoJobList(const TrafoJobList&) = delete;
  TrafoJobList& operator=(const TrafoJobList&) = delete;

  // Hands out a new plain list of the inner kind, without this wrapper around it.
  job::IJobList* createNew() const override { return m_inner->createNew(); }
  const char* getID() const override { return m_inner->getID(); }
  MotionResult addJob(std::function<job::JobResult()> job, const char* name, unsigned int sectId) override {
    const MotionResult r = m_inner->addJob(std::move(job), name, sectId);
    // A job added through this overload is not recorded, so the recorded numbers no longer cover
    // the list. Skipping is therefore switched off for good; nothing sets m_known back to true.
    if (r == 0) {
      m_known.store(false, std::memory_order_release);
    }
    return r;
  }
  MotionResult addJob(std::function<job::JobResult(const job::JobListContext&)> job, const char* name,
                      unsigned int sectId) override {
    // The number is looked up with the same sectId that goes to the inner list, but is recorded
    // after that list has accepted the job. A refused job leaves the record unchanged.
    unsigned int seq = 0;
    const job::SectionManager* mgr = job::SectionManager::getMgr();
    const bool numbered = mgr != nullptr && mgr->getSeqNr(sectId, seq) == 0;
    const MotionResult r = m_inner->addJob(std::move(job), name, sectId);
    if (r == 0) {
      record(numbered, seq);
    }
    return r;
  }
  job::JobResult runAllJobs() override { return m_inner->runAllJobs(); }
  job::JobResult runAllJobs(const job::JobListContext& context) override { return m_inner->runAllJobs(context); }
  job::JobResult runJobsBySecSeq(unsigned int limit) override { return m_inner->runJobsBySecSeq(limit); }
  job::JobResult runJobsBySecSeq(const job::JobListContext& context, unsigned int from,
                                 unsigned int to) override {
    return m_inner->runJobsBySecSeq(context, from, to);
  }
  std::uint32_t getLastFinishedSectionSeq() const override { return m_inner->getLastFinishedSectionSeq(); }
  bool finishedAllJobs() const override { return m_inner->finishedAllJobs(); }
  void resetJobListExecution() override { m_inner->resetJobListExecution(); }
  const std::string& getErrJobName() const override { return m_inner->getErrJobName(); }
  MotionResult setStartSection(unsigned int sectId) override { return m_inner->setStartSection(sectId); }
  unsigned int getStartSection() const override { return m_inner->getStartSection(); }

  // False only when no job of the list lies in [from, to], the range the
  // list's own run would walk.
  bool hasJobsIn(unsigned int from, unsigned int to) const {
    // Unknown contents count as "has jobs", so that doubt costs a needless run and not a skipped
    // job.
    if (!m_known.load(std::memory_order_acquire)) {
      return true;
    }
    // Both ends of the range are included. With jobs recorded at 10 and 40, the range 15 to 30 is
    // empty, while 10 to 30 is not.
    const std::size_t count = m_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned int seq = m_seqs[i].load(std::memory_order_relaxed);
      if (seq >= from && seq <= to) {
        return true;
      }
    }
    return false;
  }

 private:
  // The mutex keeps two adding threads from taking the same slot; readers do not take it. A job
  // without a number, or one for which no slot is left, ends the bookkeeping, and hasJobsIn() then
  // answers true for any range.
  void record(bool numbered, unsigned int seq) {
    const std::lock_guard<std::mutex> lock(m_addMutex);
    const std::size_t count = m_count.load(std::memory_order_relaxed);
    if (!numbered || count >= kSlots) {
      m_known.store(false, std::memory_order_release);
      return;
    }
    // The number is written before the count that makes it visible. A reader that sees the new
    // count through its acquire load also sees the slot, which is why the slots themselves can be
    // accessed relaxed.
    m_seqs[count].store(seq, std::memory_order_relaxed);
    m_count.store(count + 1, std::memory_order_release);
  }

  // Limits the bookkeeping and not the list: a 33rd job is still added and run, but ranges are no
  // longer skipped.
  static constexpr std::size_t kSlots = 32;
  // Owned; deleted together with the wrapper.
  job::IJobList* m_inner;
  // Only for the list whose range rule is known; any other list always runs.
  std::atomic<bool> m_known;
  std::mutex m_addMutex;
  std::atomic<unsigned int> m_seqs[kSlots] = {};
  std::atomic<std::size_t> m_count{0};
};

// Reports to the state machine that the command is done, for code outside KinCmd. The caller
// passes its own file and function names for the trace. The message is built only with a trace
// object present and error tracing enabled; the error code is returned either way.
CmdResult kinStmCmdDone(statemachine::kin::IStateKin& stm, CmdTrace* trace, const char* file, const char* function) {
  if (!isMotionFailure(stm.iCmdDone())) {
    return STS_OK;
  }
  if (trace != nullptr && DebugTrace::isErrorEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, file, function, __LINE__, "%s",
                        trace->createTraceMsg(ERR_INVALID_KIN_STATE,
                                              kinStateToString(static_cast<std::int32_t>(stm.getState()))));
  }
  return ERR_INVALID_KIN_STATE;
}

// The name derived from the type identifies the command in the option relations, so commands of
// the same type register under the same name.
KinCmd::KinCmd(KinCmdType type, bool buffered)
    : Cmd(buffered), m_type(type), m_name(getKinCmdTypeName(static_cast<std::uint32_t>(type))) {
  m_cmdPosition.set(zeroPose());
  m_uniqueTypeId = CmdOptRelations::getInstance().addCommand(CmdTypeID{ObjectType::Kinematics, m_name}, {});
  m_trace->init(m_name.c_str());
}

// For commands known by name alone: they share the type GENERIC_PROXY, and the given name tells
// them apart in the option relations.
KinCmd::KinCmd(const std::string& name, bool buffered)
    : Cmd(buffered), m_type(KinCmdType::GENERIC_PROXY), m_name(name) {
  m_cmdPosition.set(zeroPose());
  m_uniqueTypeId = CmdOptRelations::getInstance().addCommand(CmdTypeID{ObjectType::Kinematics, m_name}, {});
  m_trace->init(m_name.c_str());
}

KinCmd::~KinCmd() {
  // The command owns its job objects, those of its options included.
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
  deleteJobList(m_geoList);
  deleteJobList(m_geoReentrantList);
  deleteTrafoJobList(m_bwdTrafoList);
  deleteTrafoJobList(m_fwdTrafoList);
  deleteTrafoJobList(m_bwdTrafo2List);
  deleteTrafoJobList(m_fwdTrafo2List);
  deleteJobList(m_insertInitList);
}

// Discards the list held so far and creates a new one by class name, so init() can be run again
// without collecting old lists. The caller owns the result.
CmdResult KinCmd::createNamedJobList(const char* className, job::IJobList*& list) {
  deleteJobList(list);
  IObjFactory* factory = getCmdObjFactory();
  if (factory == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  IAmCreatable* created = nullptr;
  if (factory->createObj(className, ObjFactoryType::JOB_LIST, created) != result::OBJ_FACTORY_OK ||
      created == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  list = dynamic_cast<job::IJobList*>(created);
  // The factory returns a general creatable object. If it is not a job list, the cast yields null
  // and the object must be deleted through created, the one pointer left to it.
  if (list == nullptr) {
    delete created;
    return ERR_OBJ_FACTORY;
  }
  return STS_OK;
}

CmdResult KinCmd::createTrafoJobList(TrafoJobList*& list) {
  deleteTrafoJobList(list);
  job::IJobList* inner = nullptr;
  const CmdResult r = createNamedJobList(kJobListReentrant, inner);
  if (r != STS_OK) {
    return r;
  }
  // The wrapper takes the inner list over once it exists. If its allocation fails, the inner list
  // still has no owner and is deleted here.
  list = new (std::nothrow) TrafoJobList(inner);
  if (list == nullptr) {
    delete inner;
    return ERR_OBJ_FACTORY;
  }
  return STS_OK;
}

void KinCmd::deleteTrafoJobList(TrafoJobList*& list) {
  delete list;
  list = nullptr;
}

// Publishes the member that runGeometryJobList() writes before each run. The jobs read the length
// from there, so the registration has to happen before they are initialised in init().
CmdResult KinCmd::registerCmdSpecificJobData() {
  if (m_jobDataHandler == nullptr) {
    return ERR_OBJ_FACTORY;
  }
  return m_jobDataHandler->registerPublish(job::GeometryInputLengthDatum::getMyID(),
                                           &job::SectionNameList::g_geometryInput, "KinCmd::runGeometryJobList()",
                                           &m_geometryInputLength);
}

// The order is binding: the base class first, then the published length, the lists, the start
// position and last the job objects, which receive the lists and the data handler. The first
// failure ends the chain, and lists created by then are released by the destructor.
CmdResult KinCmd::init(const dia::CmdSourceInfo& source) {
  const CmdResult base = Cmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  if (isCmdFailure(registerCmdSpecificJobData())) {
    return ERR_JOB_REGISTER;
  }
  if (createNamedJobList(kJobList, m_geoList) != STS_OK ||
      createNamedJobList(kJobListReentrant, m_geoReentrantList) != STS_OK ||
      createTrafoJobList(m_bwdTrafoList) != STS_OK || createTrafoJobList(m_fwdTrafoList) != STS_OK ||
      createTrafoJobList(m_bwdTrafo2List) != STS_OK || createTrafoJobList(m_fwdTrafo2List) != STS_OK ||
      createNamedJobList(kJobList, m_insertInitList) != STS_OK) {
    return ERR_OBJ_FACTORY;
  }
  // If a writable start position is already published in the command data, prepare() writes into
  // that datum. Otherwise the command publishes its own m_cmdPosition. The pointer is reset first
  // so that a repeated init() does not keep an old datum.
  IContainer* start = nullptr;
  m_startPosDatum = nullptr;
  if (!isCmdFailure(m_jobDataHandler->registerReadMutable(job::KinStartPosDatum::getMyID(),
                                                          &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT,
                                                          "KinCmd::prepare()", start)) &&
      start != nullptr && start->getID() == job::KinStartPosDatum::getMyID()) {
    m_startPosDatum = static_cast<job::KinStartPosDatum*>(start);
  } else {
    (void)m_jobDataHandler->registerPublish(job::CmdKinPositionDatum::getMyID(),
                                            &job::SectionNameList::g_setCmdEndPosACS, "KinCmd::prepare()",
                                            &m_cmdPosition);
  }
  const std::vector<CmdHelper::JobListPair> lists = {
      {m_prepJobList, job::JOBLIST_PREPARATION},     {m_execJobList, job::JOBLIST_EXECUTION},
      {m_geoList, job::JOBLIST_GEOMETRY},            {m_geoReentrantList, job::JOBLIST_GEOMETRY_REENTRANT},
      {m_bwdTrafoList, job::JOBLIST_BWD_TRAFO},      {m_fwdTrafoList, job::JOBLIST_FWD_TRAFO},
      {m_bwdTrafo2List, job::JOBLIST_BWD_TRAFO2},    {m_fwdTrafo2List, job::JOBLIST_FWD_TRAFO2},
      {m_insertInitList, job::JOBLIST_INIT_TRAFO},
  };
  // The job objects get the list pointers here, so the lists must exist before this call and must
  // not be replaced afterwards. On success the base result is returned, which preserves a status
  // that is neither a failure nor plain STS_OK.
  const CmdResult jobs = CmdHelper::initJobObjects(m_jobObjects, lists, m_jobDataHandler, m_trace.get());
  return isCmdFailure(jobs) ? jobs : base;
}

// The three reads stop at the first failure. Members read before it keep their new value, so the
// return code decides and not a single pointer.
CmdResult KinCmd::registerObjInterfaces() {
  if (!readObjDatum<job::ObjKinDataDatum>(m_jobDataHandler, m_kinData) ||
      !readObjDatum<job::ObjKinCfgDatum>(m_jobDataHandler, m_kinCfg) ||
      !readObjDatum<job::ObjKinStmDatum>(m_jobDataHandler, m_kinStm)) {
    traceMsg(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

const char* KinCmd::kinStateName() const {
  return m_kinStm != nullptr ? kinStateToString(static_cast<std::int32_t>(m_kinStm->getState())) : "";
}

CmdResult KinCmd::prepare(std::uint32_t level) {
  const char* missing = nullptr;
  IObjKin* kin = nullptr;
  // The tests build on each other, each one using what the previous one has proved to be non-null.
  // The last also fetches the kinematics interface used below. The text names the first link that
  // is missing.
  if (m_objDatum == nullptr) {
    missing = "m_iObjPtr";
  } else if (getObj() == nullptr) {
    missing = "m_iObjPtr->get()";
  } else if ((kin = getObj()->toIObjKin()) == nullptr) {
    missing = "m_iObjPtr->get()->toIObjKin()";
  }
  if (missing != nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, missing);
    return ERR_INVALID_POINTER;
  }
  // Just the additional axes of the copied start point are taken over; the rest of the start pose
  // stays at its default value. If the point has additional axis values but also a position, that
  // position is dropped here.
  const KinPose start = CmdHelper::copyStartPoint(*kin, *this);
  m_startPose = KinPose{};
  m_startPose.addAxes = start.addAxes;
  if (m_startPosDatum != nullptr) {
    m_startPosDatum->set(m_startPose);
  }
  {
    // m_cmdPosition is written under m_positionMutex, and the lock is released before the base
    // class prepares, so it is not held while Cmd::prepare() runs.
    const std::lock_guard<std::mutex> lock(m_positionMutex);
    m_cmdPosition.set(m_startPose);
  }
  return Cmd::prepare(level);
}

// Asks through iTestNewCmd(), whereas preExecute() sends the real request with iNewCmd(). A
// positive answer here therefore does not replace the one there, as the state may change in
// between.
CmdResult KinCmd::isAllowed() {
  if (m_kinStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (!isCmdFailure(m_kinStm->iTestNewCmd(getPlcOpenCmdType()))) {
    return STS_OK;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2011u, 0x0C570100u, __FILE__, "isAllowed", __LINE__, "cmd: %s, kinState: %s",
                      getKinCmdTypeName(static_cast<std::uint32_t>(getCmdType())), kinStateName());
  }
  return ERR_INVALID_KIN_STATE;
}

CmdResult KinCmd::preExecute() {
  // A command already past PREPARED is accepted without another request, so a repeated call does
  // not report the same command to the state machine twice.
  if (getState() > CmdState::PREPARED) {
    return STS_OK;
  }
  if (m_kinStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (!isCmdFailure(m_kinStm->iNewCmd(getPlcOpenCmdType()))) {
    return STS_OK;
  }
  // The trace is written only while the object's error level is UNDEFINED; the diagnosis below
  // does not depend on that.
  if (getObj() != nullptr && getObj()->getErrLevel()->load() == ErrLevel::UNDEFINED) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
  }
  if (m_dia != nullptr) {
    ICmdFrame* frame = getFrame();
    const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    m_dia->setNewDiag(0x090F2011u, 0x0C570100u, source, __FILE__, "preExecute", __LINE__, "cmd: %s, kinState: %s",
                      getKinCmdTypeName(static_cast<std::uint32_t>(getCmdType())), kinStateName());
  }
  return ERR_INVALID_KIN_STATE;
}

// Passes the length through the published member and resets the list before running it. Because of
// this shared state, calls must not overlap; runGeometryJobListReentrant() is the variant for
// that.
std::uint32_t KinCmd::runGeometryJobList(double length) {
  if (m_geoList == nullptr) {
    return JOB_E_NO_LIST;
  }
  m_geoList->resetJobListExecution();
  m_geometryInputLength.set(length);
  const job::JobResult r = m_geoList->runAllJobs();
  if (isMotionFailure(r)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_EXEC_FAILED);
  }
  return r;
}

// Keeps the input length and the pose in local containers handed over by the context, so nothing
// in the command is changed. The geometry result is then converted to the requested coordinate
// system. On failure pose keeps its old value.
std::uint32_t KinCmd::runGeometryJobListReentrant(double length, KinPose& pose, CoordSys cos) {
  if (m_geoReentrantList == nullptr) {
    return JOB_E_NO_LIST;
  }
  job::GeometryInputLengthDatum input(length);
  job::KinematicsPosDatum inOut{KinPose{}};
  const job::JobListContext context{&input, &inOut};
  const job::JobResult r = m_geoReentrantList->runAllJobs(context);
  if (isMotionFailure(r)) {
    if (DebugTrace::isErrorEnabled()) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s%s",
                          m_trace->createTraceMsg(ERR_JOB_EXEC_FAILED), " (geometryReentrant)");
    }
    return r;
  }
  // The start section of the geometry list tells which system the geometry calculates in: ACS if
  // it is g_geometryPathACS, PCS in the other cases. If that equals cos, the call goes to the
  // backward run, which then simply copies the pose.
  const CoordSys geoCos =
      getGeometryJobListStart() == job::SectionNameList::g_geometryPathACS.id ? CoordSys::ACS : CoordSys::PCS;
  const std::uint32_t t = static_cast<std::uint8_t>(cos) < static_cast<std::uint8_t>(geoCos)
                              ? runFwdTrafoJobList(inOut.get(), pose, geoCos, cos)
                              : runBwdTrafoJobList(inOut.get(), pose, geoCos, cos);
  if (isMotionFailure(t) && DebugTrace::isErrorEnabled()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s%s",
                        m_trace->createTraceMsg(ERR_JOB_EXEC_FAILED), " (geometryReentrant, bwdTrafo)");
  }
  return t;
}

std::uint32_t KinCmd::runBwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) {
  return runTrafo(true, in, out, from, to);
}

std::uint32_t KinCmd::runFwdTrafoJobList(const KinPose& in, KinPose& out, CoordSys from, CoordSys to) {
  return runTrafo(false, in, out, from, to);
}

// Converts a pose in four steps: check the pair, find the first and last section, divide the route
// into one or two list runs, and execute them. out is written on success alone, so a caller can
// keep using its old pose after an error.
std::uint32_t KinCmd::runTrafo(bool backward, const KinPose& in, KinPose& out, CoordSys from, CoordSys to) {
  const auto f = static_cast<std::uint8_t>(from);
  const auto t = static_cast<std::uint8_t>(to);
  if (f == t) {
    if (from == CoordSys::UNDEF) {
      return JOB_E_TRAFO_PAIR;
    }
    out = in;
    return 0;
  }
  // Backward runs go towards larger enum values and forward runs towards smaller ones. A call in
  // the wrong direction is refused and not turned round.
  if (backward ? !(f < t) : !(f > t)) {
    return JOB_E_TRAFO_PAIR;
  }
  SectionRef first;
  SectionRef last;
  // In each direction the end that does not depend on the other is found first. Its chain then
  // decides the WCS case at the opposite end.
  if (backward) {
    first = bwdFirst(from);
    if (first.section == nullptr) return JOB_E_TRAFO_PAIR;
    last = bwdLast(to, first.chain);
  } else {
    last = fwdLast(to);
    if (last.section == nullptr) return JOB_E_TRAFO_PAIR;
    first = fwdFirst(from, last.chain);
  }
  if (first.section == nullptr || last.section == nullptr) {
    return JOB_E_TRAFO_PAIR;
  }
  struct Run {
    TrafoJobList* list;
    const job::IJobSection* from;
    const job::IJobSection* to;
  };
  // A route that stays in one chain needs one run; one that changes chains needs two, which meet
  // at TCP.
  Run runs[2] = {};
  int count = 0;
  const bool firstPrimary = first.chain == Chain::PRIMARY;
  const bool lastPrimary = last.chain == Chain::PRIMARY;
  if (backward) {
    if (firstPrimary && lastPrimary) {
      runs[count++] = {m_bwdTrafoList, first.section, last.section};
    } else if (firstPrimary) {
      // Example PCS to WCS: the primary backward list runs just g_PCStoTCP, then the secondary
      // forward list runs from g_TCPtoMCSF to g_MCSFtoWCS. The second part uses a forward list
      // although the call as a whole is backward.
      runs[count++] = {m_bwdTrafoList, first.section, &job::BwdTrafoSectionNameList::g_PCStoTCP};
      runs[count++] = {m_fwdTrafo2List, &job::FwdTrafo2SectionNameList::g_TCPtoMCSF, last.section};
    } else if (!lastPrimary) {
      runs[count++] = {m_bwdTrafo2List, first.section, last.section};
    } else {
      // Example CCS to ACS: the secondary list runs from g_CCStoWCS to g_outputTCP, then the
      // primary one from g_TCPtoMCS to g_outputACS.
      runs[count++] = {m_bwdTrafo2List, first.section, &job::BwdTrafo2SectionNameList::g_outputTCP};
      runs[count++] = {m_bwdTrafoList, &job::BwdTrafoSectionNameList::g_TCPtoMCS, last.section};
    }
  } else {
    if (firstPrimary && lastPrimary) {
      runs[count++] = {m_fwdTrafoList, first.section, last.section};
    } else if (firstPrimary) {
      runs[count++] = {m_fwdTrafoList, first.section, &job::FwdTrafoSectionNameList::g_MCStoTCP};
      runs[count++] = {m_fwdTrafo2List, &job::FwdTrafo2SectionNameList::g_TCPtoMCSF, last.section};
    } else if (!lastPrimary) {
      runs[count++] = {m_fwdTrafo2List, first.section, last.section};
    } else {
      // Example WCS to PCS: the secondary backward list leads to TCP, then the primary forward
      // list runs from g_TCPtoPCS to g_outputPCS.
      runs[count++] = {m_bwdTrafo2List, first.section, &job::BwdTrafo2SectionNameList::g_outputTCP};
      runs[count++] = {m_fwdTrafoList, &job::FwdTrafoSectionNameList::g_TCPtoPCS, last.section};
    }
  }
  // The containers are built when the first range with jobs runs; until
  // then the pose is still 'in'.
  LazyPoses poses;
  std::uint32_t result = 0;
  job::SectionManager* const mgr = getSectionMgr();
  for (int i = 0; i < count; ++i) {
    TrafoJobList* list = runs[i].list;
    if (list == nullptr || mgr == nullptr) {
      return JOB_E_NO_LIST;
    }
    unsigned int from = 0;
    unsigned int to = 0;
    // Sections are compared by sequence number and not by ID. The numbers are looked up on each
    // call, so an unknown section ends the run with the manager's error.
    MotionResult r = mgr->getSeqNr(runs[i].from->id, from);
    if (isMotionFailure(r)) return r;
    r = mgr->getSeqNr(runs[i].to->id, to);
    if (isMotionFailure(r)) return r;
    if (!list->hasJobsIn(from, to)) {
      // What the list's run answers when no job is in the range.
      result = job::summarizeJobResults(0);
      continue;
    }
    if (!poses.built) {
      poses.build(in);
    }
    // Both runs share the containers: inOut carries the result of the first into the second, and
    // built keeps the second from starting again at the original pose.
    result = runTrafoJobList(list, job::JobListContext{&poses.input, &poses.inOut}, runs[i].from, runs[i].to);
    if (isMotionFailure(result)) {
      return result;
    }
  }
  // If no range had jobs, the pose is passed on unchanged, as an empty transformation would do.
  if (poses.built) {
    out = poses.inOut.get();
  } else {
    out = in;
  }
  return result;
}

// Runs the sections from first to last, both translated to sequence numbers. Unlike runTrafo() it
// does not test for an empty range.
std::uint32_t KinCmd::runTrafoJobList(job::IJobList* list, const job::JobListContext& context,
                                      const job::IJobSection* first, const job::IJobSection* last) {
  job::SectionManager* const mgr = getSectionMgr();
  if (list == nullptr || mgr == nullptr || first == nullptr || last == nullptr) {
    return JOB_E_NO_LIST;
  }
  unsigned int from = 0;
  unsigned int to = 0;
  MotionResult r = mgr->getSeqNr(first->id, from);
  if (isMotionFailure(r)) return r;
  r = mgr->getSeqNr(last->id, to);
  if (isMotionFailure(r)) return r;
  const std::uint32_t result = list->runJobsBySecSeq(context, from, to);
  if (isMotionFailure(result)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_EXEC_FAILED);
  }
  return result;
}

// A missing list yields 0 and not an error.
unsigned int KinCmd::getGeometryJobListStart() const {
  return m_geoList != nullptr ? m_geoList->getStartSection() : 0;
}

// Called by the insert helper once the command is linked in. The reset makes the list start from
// the beginning even if it has run before.
std::uint32_t KinCmd::runInsertCmdInitJobList() {
  if (m_insertInitList == nullptr) {
    return JOB_E_NO_LIST;
  }
  m_insertInitList->resetJobListExecution();
  return m_insertInitList->runAllJobs();
}

// Clears copy and reports that copying is not available. splitKinCmd() relies on the cleared
// pointer to see that there is nothing to delete.
CmdResult KinCmd::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return ERR_NOT_IMPLEMENTED;
}

// Reports a new command of the given group. With traced set to false a refusal is not logged, but
// the error code is the same.
CmdResult KinCmd::stmNewCmd(std::int32_t group, bool traced) {
  if (m_kinStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (isMotionFailure(m_kinStm->iNewCmd(static_cast<statemachine::PlcOpenCmdGroup>(group)))) {
    if (traced) traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
    return ERR_INVALID_KIN_STATE;
  }
  return STS_OK;
}

CmdResult KinCmd::stmCmdDoneCmd(std::int32_t group) {
  if (m_kinStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (isMotionFailure(m_kinStm->iCmdDoneCmd(static_cast<statemachine::PlcOpenCmdGroup>(group)))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
    return ERR_INVALID_KIN_STATE;
  }
  return STS_OK;
}

CmdResult KinCmd::stmCmdDone(bool traced) {
  if (m_kinStm == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (isMotionFailure(m_kinStm->iCmdDone())) {
    if (traced) traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
    return ERR_INVALID_KIN_STATE;
  }
  return STS_OK;
}

// The state machine must accept the end of the command before the command is marked as done. If it
// refuses, the command state is left as it was.
CmdResult KinCmd::finishKinCmd() {
  if (m_kinStm == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        "interfaces must be registered, before calling finishCmd!");
    return ERR_NOK;
  }
  if (isMotionFailure(m_kinStm->iCmdDone())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_KIN_STATE, kinStateName());
    return ERR_INVALID_KIN_STATE;
  }
  return setCmdStateDone();
}

// Here the caller supplies the pre-execution list, which this class does not create itself. The
// pairs hold plain pointers, so ownership stays where it was.
std::vector<CmdHelper::JobListPair> KinCmd::getProxyJobLists(job::IJobList* preExec) const {
  return {{m_prepJobList, job::JOBLIST_PREPARATION},  {preExec, job::JOBLIST_PRE_EXECUTION},
          {m_execJobList, job::JOBLIST_EXECUTION},    {m_geoList, job::JOBLIST_GEOMETRY},
          {m_geoReentrantList, job::JOBLIST_GEOMETRY_REENTRANT}, {m_bwdTrafoList, job::JOBLIST_BWD_TRAFO},
          {m_fwdTrafoList, job::JOBLIST_FWD_TRAFO},   {m_insertInitList, job::JOBLIST_INIT_TRAFO}};
}

// FLAG_0 is the one flag stored. Setting another has no effect, and getCmdFlag() answers false for
// it.
void KinCmd::setCmdFlag(CmdFlag flag, bool value) {
  if (flag == CmdFlag::FLAG_0) {
    m_cmdFlag = value;
  }
}

bool KinCmd::getCmdFlag(CmdFlag flag) const { return flag == CmdFlag::FLAG_0 && m_cmdFlag; }

// ---- PathGeometryDummy -----------------------------------------------------

job::JobResult PathGeometryDummy::getGeoKinPoseFromIpoParam(double, KinPose& pose, job::PathReference) {
  // The path consists of one point, so the parameter and the path reference make no difference.
  pose = m_pose;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoKinPoseStart(KinPose& pose) const {
  pose = m_pose;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoKinPoseEnd(KinPose& pose) const {
  pose = m_pose;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoDerivFromIpoParam(double, KinPose& pose, job::DerivOrder order,
                                                          job::PathReference) {
  // Order 0 is the pose itself. Higher orders are refused, and the output stays unchanged.
  if (static_cast<std::int32_t>(order) != 0) {
    return 0xF0000019u;
  }
  pose = m_pose;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoKinPoseDerivsAllFromIpoParam(double, job::KinPoseAndDerivs& out,
                                                                     job::DerivOrder order, job::PathReference) {
  if (static_cast<std::int32_t>(order) != 0) {
    return 0xF0000019u;
  }
  out.pose = m_pose;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoPathLength(double& length) {
  // Matches a path of one point: the lengths are 0 and the move flags below are false, each with a
  // success code.
  length = 0.0;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoIpoLength(double& length) {
  length = 0.0;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoPosPathLength(double& length) {
  length = 0.0;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoOriPathLength(double& length) {
  length = 0.0;
  return 0;
}
job::JobResult PathGeometryDummy::getGeoAddAxesPathLength(double& length) {
  length = 0.0;
  return 0;
}
job::JobResult PathGeometryDummy::getFlagPosMove(bool& moves) {
  moves = false;
  return 0;
}
job::JobResult PathGeometryDummy::getFlagOriMove(bool& moves) {
  moves = false;
  return 0;
}
job::JobResult PathGeometryDummy::getFlagAddAxesMove(bool& moves) {
  moves = false;
  return 0;
}
job::JobResult PathGeometryDummy::setGeoKinPoseStart(const KinPose& pose) {
  // Start and end share m_pose, so setting one also changes the other and the last call wins.
  m_pose = pose;
  return 0;
}
job::JobResult PathGeometryDummy::setGeoKinPoseEnd(const KinPose& pose) {
  m_pose = pose;
  return 0;
}

}  // namespace motion::core::cmd::kin
