/*
 * Creates an extra kinematics or axis command beside a parent command that already sits in a
 * buffer, and splits a kinematics command in two. The new command takes its object and source
 * information from the parent, receives copies of the parent's job objects, is initialised, linked
 * in and given a preparation level; kinematics commands also get their path poses. Ownership turns
 * on the link-in through insertBefore(): a failure before it deletes the new command, a failure
 * after it leaves the command in the buffer. The helpers hold no state of their own and work on
 * the two commands, their frames and their published geometry.
 */
#include "motion/core/cmd/insert_cmd_helper.h"

#include <new>
#include <vector>

#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/section_manager.h"

namespace motion::core::cmd {

namespace {

// The helper traces under its source's name as the log readers know it.
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/insert_cmd_helper";

void traceErr(const char* function, std::uint32_t line, const char* format, unsigned long value) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, line, format, value);
}

// A start section other than the parent's level must have a sequence number.
// It is translated before the link-in too, so that an unknown one deletes
// the new command instead of leaving it in the buffer; the translation
// after the link-in then cannot fail.
CmdResult checkStartSection(unsigned startSection) {
  // INSERT_START_FROM_PARENT is a marker and not a section ID, so it must not reach the section
  // manager. setStartSectionToInsertCmd() takes the parent's level for it instead.
  if (startSection == INSERT_START_FROM_PARENT) {
    return STS_OK;
  }
  unsigned int seq = 0;
  job::SectionManager* mgr = job::SectionManager::getMgr();
  const MotionResult r = mgr != nullptr ? mgr->getSeqNr(startSection, seq) : static_cast<MotionResult>(ERR_NOK);
  if (isMotionFailure(r)) {
    // Traced under the name of the function that repeats this lookup after the link-in, so both
    // failures read alike in the log.
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "setStartSectionToInsertCmd", __LINE__,
                        "Function getSeqNr() returns: %d, with section ID: %d", static_cast<int>(r),
                        static_cast<int>(startSection));
    return ERR_NOK;
  }
  return STS_OK;
}

// The geometry datum a command publishes in CMD_DATA, or null with the
// read's failure in result.
const GeometryRWDatum* readGeometry(const ICmd& cmd, MotionResult& result) {
  // A null return comes with an error code in result: a missing handler and a container that fails
  // the cast both become ERR_INVALID_POINTER, even if the read itself succeeded. The interface
  // inside the datum is not looked at here; initChildCmdStartAndEndPosition() tests get() itself.
  job::IJobDataHandler* handler = cmd.getJobDataHandler();
  const IContainer* c = nullptr;
  result = handler != nullptr ? handler->readWhenAvailable(GeometryRWDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                                           job::SECTION_MATCH_EXACT, c)
                              : static_cast<MotionResult>(ERR_INVALID_POINTER);
  if (isMotionFailure(result)) {
    return nullptr;
  }
  const auto* datum = containerCast<GeometryRWDatum>(c);
  if (datum == nullptr) {
    result = ERR_INVALID_POINTER;
  }
  return datum;
}

// Commands of this library delete their own job objects; the copies made
// here are owned by the new command as the ones it created.
void deleteCommand(ICmd* cmd) { delete cmd; }

}  // namespace

// The object is read from the parent's own job data, so the inserted command works on the same
// object as its parent. The insert and split functions call this before they create anything,
// which is why they can return at once on null without cleaning up.
IObj* InsertCmdHelper::getObjOfParentCmd(const ICmd& cmd) {
  job::IJobDataHandler* handler = cmd.getJobDataHandler();
  const IContainer* c = nullptr;
  const MotionResult r = handler != nullptr ? handler->readWhenAvailable(job::IObjDatum::getMyID(),
                                                                         &job::SectionNameList::g_objData,
                                                                         job::SECTION_MATCH_EXACT, c)
                                            : static_cast<MotionResult>(ERR_INVALID_POINTER);
  const auto* datum = containerCast<job::IObjDatum>(c);
  if (isMotionFailure(r) || datum == nullptr) {
    traceErr(__func__, __LINE__, "readWhenAvailable() for parentObjPtr failed with error code: 0x%lx",
             static_cast<unsigned long>(r));
    return nullptr;
  }
  return datum->get();
}

// The parent's job keeps its mark; just the copy gets the changed one. OPT_META_ONCE, for example,
// arrives as OPT_META_COPY_ONCE, while a mark other than the three tested here passes through
// unchanged. The copy marks are among those, so a copy of a copy keeps its mark.
MotionResult InsertCmdHelper::setChildJobObjectMetaInfo(job::IJobObject& copy, job::IJobObject& parent) {
  job::OptMetaInfo info = parent.getCmdOptMetaInfo();
  // The marks of an option's first command become those of its followers.
  if (info == job::OPT_META_PERM_FIRST_CMD) info = job::OPT_META_COPY_PERM_FIRST_CMD;
  else if (info == job::OPT_META_ONCE) info = job::OPT_META_COPY_ONCE;
  else if (info == job::OPT_META_ONCE_OVER_NEW_PERM) info = job::OPT_META_COPY_ONCE_OVER_NEW_PERM;
  return copy.setCmdOptMetaInfo(info);
}

// Duplicates the parent's job objects that answer true to copyToInsertCmd() and skips the rest. A
// copy belongs to this function until addJob() accepts it, so each failure path up to there
// deletes it. Copies accepted earlier stay in cmd when a later one fails; the callers then delete
// cmd as a whole.
CmdResult InsertCmdHelper::copyJobObjToInsertCmd(const ICmd& parent, ICmd* cmd) {
  const std::vector<job::IJobObject*> jobs = parent.getJobObjectVec();
  for (job::IJobObject* job : jobs) {
    if (job == nullptr || !job->copyToInsertCmd()) {
      continue;
    }
    job::IJobObject* copy = job->createNew();
    if (copy == nullptr) {
      return ERR_OUT_OF_MEMORY;
    }
    // Job data and meta information go onto the copy before addJob(), so the new command does not
    // get to hold a half-filled job object.
    if (job->getJobData() != nullptr && isMotionFailure(copy->setJobData(job->getJobData()))) {
      delete copy;
      return ERR_NOK;
    }
    const MotionResult meta = setChildJobObjectMetaInfo(*copy, *job);
    if (isMotionFailure(meta)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                          "Error while adding metadata to copied JobObject %s: 0x%x", copy->getID(), meta);
      delete copy;
      return ERR_CREATE_COMMAND;
    }
    const CmdResult added = cmd->addJob(copy);
    if (isCmdFailure(added)) {
      delete copy;
      return added;
    }
  }
  return STS_OK;
}

// Jobs are paired by getID() and not by position, because the new command need not hold the same
// jobs as the parent. A parent job without a counterpart is passed over and is no error. Both
// insert paths call this after init() and before the link-in, so a failure can still delete the
// new command.
CmdResult InsertCmdHelper::copyJobObjOutputsToInsertCmd(const ICmd& parent, ICmd* cmd) {
  const std::vector<job::IJobObject*> jobs = parent.getJobObjectVec();
  for (job::IJobObject* job : jobs) {
    if (job == nullptr) continue;
    job::IJobObject* twin = cmd->getJobObject(job->getID());
    if (twin == nullptr) continue;
    const MotionResult r = job->copyOutputs(twin);
    if (isMotionFailure(r)) {
      traceErr(__func__, __LINE__, "copyOutputs() failed with error code: 0x%lx", static_cast<unsigned long>(r));
      return ERR_NOK;
    }
  }
  return STS_OK;
}

// Needs the new command to be linked in, since it looks at the frame's neighbour. An ID of 0
// counts as not set, and the first one set wins: the parent's other parent, then that of the newer
// neighbour, then the neighbour's own ID. With 0 at the parent and a neighbour of ID 57 whose
// other parent is 42, the frame gets 42; if the neighbour has 0 there too, it gets 57. Without a
// newer neighbour the frame stays as it is.
CmdResult InsertCmdHelper::setOtherParentIDInInsertedCmd(const ICmd& parent, ICmd* cmd) {
  ICmdFrame* parentFrame = parent.getFrame();
  ICmdFrame* frame = cmd->getFrame();
  if (parentFrame == nullptr || frame == nullptr) {
    return STS_OK;
  }
  if (parentFrame->getOtherParentCmdId() != 0) {
    frame->setOtherParentCmdId(parentFrame->getOtherParentCmdId());
  } else if (ICmdFrame* newer = frame->getPrev(); newer != nullptr) {
    frame->setOtherParentCmdId(newer->getOtherParentCmdId() != 0 ? newer->getOtherParentCmdId() : newer->getId());
  }
  return STS_OK;
}

// Preparation levels are sequence numbers, so a section ID must be translated before it can serve
// as one. The second argument differs on purpose between the two cases: 2 with the level taken
// over from the parent, 0 with the number of a given section.
CmdResult InsertCmdHelper::setStartSectionToInsertCmd(const ICmd& parent, ICmd* cmd, unsigned startSection) {
  if (startSection == INSERT_START_FROM_PARENT) {
    return cmd->setPrepLevel(parent.getPrepLevel(), 2);
  }
  unsigned int seq = 0;
  job::SectionManager* mgr = job::SectionManager::getMgr();
  const MotionResult r = mgr != nullptr ? mgr->getSeqNr(startSection, seq) : static_cast<MotionResult>(ERR_NOK);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__,
                        "Function getSeqNr() returns: %d, with section ID: %d", static_cast<int>(r),
                        static_cast<int>(startSection));
    return ERR_NOK;
  }
  return cmd->setPrepLevel(seq, 0);
}

// Isolates the lowest set bit by two's complement: for 0x60000000 the result is 0x20000000. Zero
// has no set bit, so the function returns false and leaves lsb untouched.
bool InsertCmdHelper::getLSBVal(unsigned long value, unsigned long& lsb) {
  if (value == 0) {
    return false;
  }
  lsb = value & (~value + 1);
  return true;
}

// Gives both commands a sub ID from the range the parent held, so that repeated insertions at one
// command stay distinct and ordered. The lowest set bit b of the parent's ID tells how wide its
// range is, and each side moves b/2 away from the old value. A first insertion yields 0x20000000
// and 0x60000000. Inserting again at 0x60000000 has b = 0x20000000 and yields 0x50000000 for the
// parent and 0x70000000 for the new frame.
CmdResult InsertCmdHelper::createAndSetSubCmdId(ICmdFrame* parent, ICmdFrame* frame) {
  if (parent == nullptr || frame == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const std::uint64_t s = parent->getSubId();
  if (s == 0) {
    parent->setSubId(0x20000000);
    frame->setSubId(0x60000000);
    return STS_OK;
  }
  unsigned long b = 0;
  // With b = 1 the half would be 0 and both frames would end up with the same ID. Starting from
  // 0x20000000, the lowest bit moves down by one per split, so 29 further splits at the same
  // command succeed and the next one ends here.
  if (!getLSBVal(s, b) || b < 2) {
    // No half of the range left to give away.
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s",
                        "No significant Bit in parent SubCmdID");
    return ERR_NOK;
  }
  parent->setSubId(s - b / 2);
  frame->setSubId(s + b / 2);
  return STS_OK;
}

CmdResult InsertCmdHelper::createInsertKinCmd(kin::IKinCmd*& cmd, kin::KinCmdType type) {
  cmd = CmdFactories::getInstance().getKinCmdFactory()->createCommand(type, true);
  return cmd != nullptr ? STS_OK : ERR_NOK;
}

CmdResult InsertCmdHelper::createInsertAxsCmd(axs::IAxsCmd*& cmd, axs::AxsCmdType type) {
  cmd = CmdFactories::getInstance().getAxsCmdFactory()->createCommand(type, nullptr, true);
  return cmd != nullptr ? STS_OK : ERR_NOK;
}

// Shared by insertion and splitting. It takes over responsibility for the command: on failure the
// command is either deleted here or already belongs to the buffer, so callers must not delete it
// afterwards. The two geometry pointers are both set on success and both null on failure.
CmdResult InsertCmdHelper::commonKinCmdInsertSteps(IObj& obj, const ICmd& parent, kin::IKinCmd* kinCmd,
                                                   const dia::CmdSourceInfo& source, unsigned startSection,
                                                   bool otherParent, const GeometryRWDatum*& newGeometry,
                                                   const GeometryRWDatum*& parentGeometry) {
  newGeometry = nullptr;
  parentGeometry = nullptr;
  ICmd* cmd = kinCmd != nullptr ? kinCmd->toICmd() : nullptr;
  if (cmd == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // Before the link-in: the new command is deleted on failure.
  auto failBefore = [cmd](CmdResult r) {
    deleteCommand(cmd);
    return r;
  };
  CmdResult r = copyJobObjToInsertCmd(parent, cmd);
  if (isCmdFailure(r)) return failBefore(r);
  r = obj.registerInterfaceOutputs(cmd);
  if (isCmdFailure(r)) {
    traceErr(__func__, __LINE__, "registerInterfaceOutputs() failed with error code: 0x%lx",
             static_cast<unsigned long>(r));
    return failBefore(ERR_NOK);
  }
  r = cmd->init(source);
  if (isCmdFailure(r)) return failBefore(r);
  // The outputs are carried over after init(), and the start section is checked last, because
  // these are the final steps whose failure may still delete the command.
  r = copyJobObjOutputsToInsertCmd(parent, cmd);
  if (isCmdFailure(r)) return failBefore(r);
  r = checkStartSection(startSection);
  if (isCmdFailure(r)) return failBefore(r);
  r = obj.insertBefore(parent.getFrame(), cmd);
  if (isCmdFailure(r)) return failBefore(r);

  // Linked in: from here on the command belongs to the buffer. A failure
  // leaves it there and reaches the inserting job.
  if (otherParent) {
    r = setOtherParentIDInInsertedCmd(parent, cmd);
    if (isCmdFailure(r)) return r;
  }
  // Runs the jobs filed for initialising an inserted command. This comes before the geometry is
  // read below and before the caller writes the start and end pose into it.
  const std::uint32_t init = kinCmd->runInsertCmdInitJobList();
  if (isMotionFailure(init)) {
    traceErr(__func__, __LINE__, "runInsertCmdInitJobList() failed with error code: 0x%lx",
             static_cast<unsigned long>(init));
    return ERR_NOK;
  }
  r = setStartSectionToInsertCmd(parent, cmd, startSection);
  if (isCmdFailure(r)) return r;
  MotionResult read = 0;
  newGeometry = readGeometry(*cmd, read);
  if (newGeometry == nullptr) {
    traceErr(__func__, __LINE__, "readWhenAvailable() for pathGeometryReadWriteInterface failed with error code: 0x%lx",
             static_cast<unsigned long>(read));
    return ERR_NOK;
  }
  // A failure here also clears newGeometry, so the caller does not receive one geometry without
  // the other.
  parentGeometry = readGeometry(parent, read);
  if (parentGeometry == nullptr) {
    newGeometry = nullptr;
    traceErr(__func__, __LINE__,
             "readWhenAvailable() for pathGeometryReadInterface from parent command failed with error code: 0x%lx",
             static_cast<unsigned long>(read));
    return ERR_NOK;
  }
  return STS_OK;
}

// Places the new command at the parent's end pose. Start and end get the same value, so the path
// has no extent until someone moves one of them. The poses are written after a successful
// conversion, and a failed one leaves the new geometry as it was.
CmdResult InsertCmdHelper::initChildCmdStartAndEndPosition(kin::IKinCmd* cmd, const GeometryRWDatum* newGeometry,
                                                           const GeometryRWDatum* parentGeometry, dia::IDia* dia) {
  if (cmd == nullptr || newGeometry == nullptr || parentGeometry == nullptr || newGeometry->get() == nullptr ||
      parentGeometry->get() == nullptr) {
    return ERR_INVALID_POINTER;
  }
  job::IGeometryReadWrite* parentGeo = parentGeometry->get();
  job::IGeometryReadWrite* newGeo = newGeometry->get();
  const CoordSys d = parentGeo->getKinPoseInfo().coordSys;
  const CoordSys e = newGeo->getKinPoseInfo().coordSys;
  KinPose pose;
  (void)parentGeo->getGeoKinPoseEnd(pose);
  if (d == e) {
    newGeo->setGeoKinPoseStart(pose);
    newGeo->setGeoKinPoseEnd(pose);
    return STS_OK;
  }
  // The numeric order of the coordinate systems selects the direction, by the same rule that
  // KinCmd::runTrafo() enforces: a smaller target value means forward, a larger one backward.
  // Choosing the wrong direction would be refused there as an invalid pair.
  const bool forward = static_cast<std::int32_t>(e) < static_cast<std::int32_t>(d);
  KinPose out;
  const CmdResult r = forward ? cmd->runFwdTrafoJobList(pose, out, d, e) : cmd->runBwdTrafoJobList(pose, out, d, e);
  if (!isCmdFailure(r)) {
    newGeo->setGeoKinPoseStart(out);
    newGeo->setGeoKinPoseEnd(out);
    return STS_OK;
  }
  // The diagnosis is attributed to the source stored in the new command's frame, or to an empty
  // source if there is no frame. A null dia suppresses the entry but not the error code.
  ICmdFrame* frame = cmd->toICmd() != nullptr ? cmd->toICmd()->getFrame() : nullptr;
  if (dia != nullptr) {
    const dia::CmdSourceInfoInternal source = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
    dia->setNewDiag(forward ? 0x090F201Eu : 0x090F201Du, r == 0xF000001Du ? 0x0C5604A1u : 0x0C57010Eu, source,
                    TRACE_FILE, "initChildCmdStartAndEndPosition", __LINE__, "%s", "");
  }
  return ERR_NOK;
}

// Creates the command from the given values, runs the common insert steps and then sets the poses.
// The output pointers may be null and are written on success alone, so a caller must not read them
// after an error.
CmdResult InsertCmdHelper::insertNewKinCmd(const ICmd* parent, kin::KinCmdType type, const IContainer& values,
                                           const kin::IKinCmd** newCmd, const GeometryRWDatum** newGeometry,
                                           unsigned startSection, bool otherParent) {
  if (parent == nullptr) {
    return ERR_INVALID_POINTER;
  }
  ICmdFrame* frame = parent->getFrame();
  const dia::CmdSourceInfoInternal internal = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  // The new command carries the parent's source information, so its diagnostics point to the same
  // place as those of the parent.
  const dia::CmdSourceInfo source{internal.type, internal.number, internal.name};
  IObj* obj = getObjOfParentCmd(*parent);
  if (obj == nullptr) {
    return ERR_NOK;
  }
  kin::IKinCmd* cmd = nullptr;
  CmdResult r = createInsertKinCmd(cmd, type);
  if (isCmdFailure(r) || cmd == nullptr) {
    return isCmdFailure(r) ? r : ERR_NOK;
  }
  r = cmd->toICmd()->setCmdValues(&values, source, obj, true);
  if (isCmdFailure(r)) {
    deleteCommand(cmd->toICmd());
    return r;
  }
  const GeometryRWDatum* geo = nullptr;
  const GeometryRWDatum* parentGeo = nullptr;
  // From this call on the command is no longer deleted here, whatever the result; the common steps
  // have settled who owns it.
  r = commonKinCmdInsertSteps(*obj, *parent, cmd, source, startSection, otherParent, geo, parentGeo);
  if (isCmdFailure(r)) {
    return r;
  }
  r = initChildCmdStartAndEndPosition(cmd, geo, parentGeo, obj->getDiagnosis());
  if (isCmdFailure(r)) {
    return r;
  }
  if (newCmd != nullptr) *newCmd = cmd;
  if (newGeometry != nullptr) *newGeometry = geo;
  return STS_OK;
}

// Follows the same order as commonKinCmdInsertSteps(), with the same change of ownership at
// insertBefore(). It runs no insert-init job list and sets no start or end pose, as those belong
// to kinematics commands.
CmdResult InsertCmdHelper::insertNewAxsCmd(const ICmd* parent, axs::AxsCmdType type, const IContainer& values,
                                           const axs::IAxsCmd** newCmd, const GeometryRWDatum** newGeometry,
                                           unsigned startSection, bool otherParent) {
  if (parent == nullptr) {
    return ERR_INVALID_POINTER;
  }
  ICmdFrame* frame = parent->getFrame();
  const dia::CmdSourceInfoInternal internal = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const dia::CmdSourceInfo source{internal.type, internal.number, internal.name};
  IObj* obj = getObjOfParentCmd(*parent);
  if (obj == nullptr) {
    return ERR_NOK;
  }
  axs::IAxsCmd* axsCmd = nullptr;
  CmdResult r = createInsertAxsCmd(axsCmd, type);
  if (isCmdFailure(r) || axsCmd == nullptr) {
    return isCmdFailure(r) ? r : ERR_NOK;
  }
  ICmd* cmd = axsCmd->toICmd();
  auto failBefore = [cmd](CmdResult result) {
    deleteCommand(cmd);
    return result;
  };
  r = cmd->setCmdValues(&values, source, obj, true);
  if (isCmdFailure(r)) return failBefore(r);
  r = copyJobObjToInsertCmd(*parent, cmd);
  if (isCmdFailure(r)) return failBefore(r);
  r = obj->registerInterfaceOutputs(cmd);
  if (isCmdFailure(r)) {
    traceErr(__func__, __LINE__, "registerInterfaceOutputs() failed with error code: 0x%lx",
             static_cast<unsigned long>(r));
    return failBefore(ERR_NOK);
  }
  r = cmd->init(source);
  if (isCmdFailure(r)) return failBefore(r);
  r = copyJobObjOutputsToInsertCmd(*parent, cmd);
  if (isCmdFailure(r)) return failBefore(r);
  r = checkStartSection(startSection);
  if (isCmdFailure(r)) return failBefore(r);
  r = obj->insertBefore(parent->getFrame(), cmd);
  if (isCmdFailure(r)) return failBefore(r);
  // Linked in: a later failure leaves the command with the buffer.
  if (otherParent) {
    r = setOtherParentIDInInsertedCmd(*parent, cmd);
    if (isCmdFailure(r)) return r;
  }
  r = setStartSectionToInsertCmd(*parent, cmd, startSection);
  if (isCmdFailure(r)) return r;
  // The geometry is read at the caller's request alone. If that fails, the command is already in
  // the buffer and stays there, *newGeometry is null and *newCmd is not written.
  if (newGeometry != nullptr) {
    MotionResult read = 0;
    *newGeometry = readGeometry(*cmd, read);
    if (*newGeometry == nullptr) {
      traceErr(__func__, __LINE__, "readWhenAvailable() failed with error code: 0x%lx", static_cast<unsigned long>(read));
      return ERR_NOK;
    }
  }
  if (newCmd != nullptr) *newCmd = axsCmd;
  return r;
}

// In this buffer getNext() leads to the older neighbour and getPrev() to the newer one. Having no
// older neighbour is a success with next set to null and type unchanged, so callers must test next
// and not just the status. A neighbour that is not a kinematics command is an error.
CmdResult InsertCmdHelper::getNextKinCmd(const ICmd* cmd, kin::KinCmdType& type, const kin::IKinCmd*& next,
                                         const GeometryRWDatum** geometry) {
  next = nullptr;
  ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  ICmdFrame* older = frame != nullptr ? frame->getNext() : nullptr;
  if (older == nullptr) {
    return STS_OK;
  }
  ICmd* neighbour = older->getCommand();
  const kin::IKinCmd* kin = neighbour != nullptr ? neighbour->toIKinCmd() : nullptr;
  if (kin == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s",
                        "cmdFrame->getCommand() delivers nullptr");
    return ERR_NOK;
  }
  type = kin->getCmdType();
  next = kin;
  if (geometry != nullptr) {
    MotionResult read = 0;
    *geometry = readGeometry(*neighbour, read);
    if (*geometry == nullptr) {
      traceErr(__func__, __LINE__, "readWhenAvailable() for pathGeometryInterface failed with error code: 0x%lx",
               static_cast<unsigned long>(read));
      return ERR_NOK;
    }
  }
  return STS_OK;
}

// The axis counterpart of getNextKinCmd(), with the same results for a missing neighbour and for
// one of the other kind.
CmdResult InsertCmdHelper::getNextAxsCmd(const ICmd* cmd, axs::AxsCmdType& type, const axs::IAxsCmd*& next,
                                         const GeometryRWDatum** geometry) {
  next = nullptr;
  ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  ICmdFrame* older = frame != nullptr ? frame->getNext() : nullptr;
  if (older == nullptr) {
    return STS_OK;
  }
  ICmd* neighbour = older->getCommand();
  const axs::IAxsCmd* axs = neighbour != nullptr ? neighbour->toIAxsCmd() : nullptr;
  if (axs == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, "%s",
                        "cmdFrame->getCommand() delivers nullptr");
    return ERR_NOK;
  }
  type = static_cast<axs::AxsCmdType>(axs->getCmdType());
  next = axs;
  if (geometry != nullptr) {
    MotionResult read = 0;
    *geometry = readGeometry(*neighbour, read);
    if (*geometry == nullptr) {
      traceErr(__func__, __LINE__, "readWhenAvailable() for pathGeometryInterface failed with error code: 0x%lx",
               static_cast<unsigned long>(read));
      return ERR_NOK;
    }
  }
  return STS_OK;
}

// The command keeps the part of its path up to splitParameter, and a copy linked in beside it
// takes the rest. It depends on the command's createCopyWithCmdData(); KinCmd's own version
// answers ERR_NOT_IMPLEMENTED, so such a command comes back unsplit with that error.
CmdResult SplitCmdHelper::splitKinCmd(kin::IKinCmd& kinCmd, double splitParameter, kin::IKinCmd** newCmd,
                                      const GeometryRWDatum** newGeometry, unsigned startSection, bool otherParent) {
  ICmd* cmd = kinCmd.toICmd();
  if (cmd == nullptr) {
    return ERR_INVALID_POINTER;
  }
  ICmdFrame* frame = cmd->getFrame();
  const dia::CmdSourceInfoInternal internal = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const dia::CmdSourceInfo source{internal.type, internal.number, internal.name};
  IObj* obj = getObjOfParentCmd(*cmd);
  if (obj == nullptr) {
    return ERR_NOK;
  }
  kin::IKinCmd* copy = nullptr;
  CmdResult r = kinCmd.createCopyWithCmdData(copy);
  if (isCmdFailure(r)) {
    if (copy != nullptr) deleteCommand(copy->toICmd());
    return r;
  }
  const GeometryRWDatum* geo = nullptr;
  const GeometryRWDatum* parentGeo = nullptr;
  r = commonKinCmdInsertSteps(*obj, *cmd, copy, source, startSection, otherParent, geo, parentGeo);
  if (isCmdFailure(r)) {
    return r;
  }
  // The order matters because both halves are derived from the parent's path. The old end must be
  // saved and the split pose computed before the parent's end is moved, or the parameter would be
  // evaluated on the shortened path. On a path from A to B with split pose S, the parent becomes A
  // to S and the new command S to B.
  KinPose end;
  KinPose at;
  (void)parentGeo->get()->getGeoKinPoseEnd(end);
  (void)geo->get()->setGeoKinPoseEnd(end);
  (void)parentGeo->get()->getGeoKinPoseFromIpoParam(splitParameter, at, static_cast<job::PathReference>(0));
  (void)parentGeo->get()->setGeoKinPoseEnd(at);
  (void)geo->get()->setGeoKinPoseStart(at);
  if (newCmd != nullptr) *newCmd = copy;
  if (newGeometry != nullptr) *newGeometry = geo;
  return r;
}

}  // namespace motion::core::cmd
