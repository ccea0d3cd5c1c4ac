/*
 * Prepares a joint transformation for a command and uses it to convert poses between Cartesian and
 * joint coordinates. setJobData stores the option and its point of work, registerInputs then
 * chooses between a transformation created by name, one held by the kinematics data, and the
 * Cartesian fallback, and addJobsToJoblist builds its lists from that choice, so this order
 * matters. Initialisation fills the transformation, the axis directions, the offsets and the
 * command's local data, which the backward and forward steps share. Those steps apply directions
 * and offsets in opposite order, so that one undoes the other.
 */
#include "motion/core/job/geometry/job_obj_mcs.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/data/kin_joint_trafo_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"
#include "motion/core/joint_trafo/capability_helper.h"
#include "motion/core/joint_trafo/parameter_helper.h"
#include "motion/jobs/ext_dep_mgr.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::core::job {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/geometry/job_obj_mcs";
constexpr const char* BWD = "JobObjMCS::bwdTrafo()";
using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
constexpr std::uint32_t MAIN_CFG = 0x090F2033u;
constexpr std::uint32_t MAIN_TRAFO = 0x090F201Eu;
// The sixteen hint meanings map onto joint slots by subtracting HINT_FIRST: 39 is slot 0, 41 is
// slot 2 and 54 is slot 15.
constexpr std::uint32_t HINT_FIRST = 39;  // JT_HINT1
constexpr std::uint32_t HINT_LAST = 54;   // JT_HINT16

// This and the two functions below choose a section by point of work: 1 and 2 have their own, and
// other values share the base section. The three have to agree, or the jobs of one transformation
// would land in different stages.
const IJobSection& geoSection(std::uint32_t pow) {
  switch (pow) {
    case 1: return SectionNameList::g_geometryACSTrafoOri;
    case 2: return SectionNameList::g_geometryACSTrafoAdd;
    default: return SectionNameList::g_geometryACSTrafo;
  }
}
const IJobSection& bwdSection(std::uint32_t pow) {
  switch (pow) {
    case 1: return BwdTrafoSectionNameList::g_MCStoACSOri;
    case 2: return BwdTrafoSectionNameList::g_MCStoACSAdd;
    default: return BwdTrafoSectionNameList::g_MCStoACS;
  }
}
const IJobSection& fwdSection(std::uint32_t pow) {
  switch (pow) {
    case 1: return FwdTrafoSectionNameList::g_ACStoMCSOri;
    case 2: return FwdTrafoSectionNameList::g_ACStoMCSAdd;
    default: return FwdTrafoSectionNameList::g_ACStoMCS;
  }
}

const IObjFactory* factory() { return jobs::ExtDepMgr::getInstance().getObjFactory(); }

// Tests the trace level first, so the arguments are not evaluated while error traces are off. The
// do/while makes it a single statement that can stand in an if without braces.
#define MCS_TRACE_ERR(line, ...)                                                                       \
  do {                                                                                                   \
    if (DebugTrace::isErrorEnabled()) {                                                                  \
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, "JobObjMCS", static_cast<std::uint32_t>(line), \
                          __VA_ARGS__);                                                                  \
    }                                                                                                    \
  } while (0)

const char* axisTypeText(std::uint32_t required) {
  switch (required) {
    case joint_trafo::AXIS_TYPE_LINEAR: return "LINEAR";
    case joint_trafo::AXIS_TYPE_ROTATIONAL: return "ROTATIONAL";
    default: return "Unknown";
  }
}
// These are the codes reported by the master for its slaves, a separate numbering from the
// required axis types above; checkAxisTypes maps one onto the other.
const char* foundTypeText(std::uint32_t found) {
  switch (found) {
    case 0: return "LINEAR";
    case 1: return "ROTATIONAL";
    case 2: return "UNDEFINED";
    default: return "";
  }
}

// An unreachable target keeps its own code, so that callers can tell it from a calculation that
// failed otherwise.
JobResult trafoFailure(std::uint32_t r) {
  return r == joint_trafo::JNT_TRAFO_TARGET_UNREACHABLE ? JOB_E_POSE_NOT_TRANSFORMABLE : JOB_E_IPO;
}
}  // namespace

// Gives the published pose a valid orientation before the first backward step has written it.
JobObjMCS::JobObjMCS() { m_kinematicsPosOut.getRef().ori.setIdentity(); }

JobObjMCS* JobObjMCS::createNew() const { return new (std::nothrow) JobObjMCS(); }

const IJobSection& JobObjMCS::geometrySection() const { return geoSection(m_pointOfWorkIndex); }

// Does nothing when there is no diagnosis object. A text longer than 255 characters is cut, a null
// fmt leaves it empty, and the source info stays at its default if the command or its frame is
// missing.
void JobObjMCS::setDiag(bool clearFirst, std::uint32_t mainCode, std::uint32_t detailCode, std::uint32_t line,
                        const char* fmt, ...) const {
  dia::IDia* dia = obj() != nullptr ? obj()->getDiagnosis() : nullptr;
  if (dia == nullptr) return;
  char text[256] = "";
  if (fmt != nullptr) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
  }
  dia::CmdSourceInfoInternal source{};
  const cmd::ICmd* c = m_cmdData != nullptr ? m_cmdData->get() : nullptr;
  if (c != nullptr && c->getFrame() != nullptr) source = c->getFrame()->getSourceInfo();
  if (clearFirst) dia->clear();
  dia->setNewDiag(mainCode, detailCode, source, FILE_NAME, "JobObjMCS", line, "%s", text);
}

// Gets the transformation type for a name and leaves type alone when it returns false. If the
// active option is a fallback, the type comes from that option and the name is not looked up.
bool JobObjMCS::getPOW(const std::string& name, std::uint32_t& type) const {
  if (m_activeOpt.isFallback) {
    type = m_activeOpt.jntTrafoType;
    return true;
  }
  const IObjFactory* f = factory();
  // The prototype is asked for its type without creating an object, so there is nothing to delete
  // here.
  const IAmCreatable* proto = nullptr;
  if (f == nullptr || f->getConstObj(name.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, proto) != 0x150000u ||
      proto == nullptr) {
    return false;
  }
  const auto* trafo = dynamic_cast<const joint_trafo::IJointTrafo*>(proto);
  if (trafo == nullptr) return false;
  type = trafo->getJointTrafoType();
  return true;
}

// Has to run before the sections are used, because m_pointOfWorkIndex decides where the jobs and
// the output go.
MotionResult JobObjMCS::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptMCSJD>(data);
  if (opt == nullptr) {
    MCS_TRACE_ERR(__LINE__, "Invalid parameter type! Found %u, expected %u.",
               data != nullptr ? static_cast<unsigned>(data->getID()) : 0u,
               static_cast<unsigned>(OptMCSJD::getMyID()));
    return JOB_E_WRONG_TYPE;
  }
  // Two copies with different roles: m_optMCS later caches the start joint position, while
  // m_activeOpt is the working copy that registerInputs may fill from a configured set. Both are
  // stored before getPOW, which reads the fallback flag from m_activeOpt.
  m_optMCS.set(opt->get());
  m_activeOpt = opt->get();
  std::uint32_t type = 0;
  if (!getPOW(m_activeOpt.jntTrafoName, type)) return JOB_E_WRONG_TYPE;
  m_trafoType = type;
  m_pointOfWorkIndex = type;
  return JOB_OK;
}

// Tests an option without storing it. The diagnosis is optional; without it the result code alone
// reports the refusal.
MotionResult JobObjMCS::checkParameter(const IContainer* data, dia::IDia* dia) const {
  const auto* opt = containerCast<OptMCSJD>(data);
  if (opt == nullptr) {
    MCS_TRACE_ERR(__LINE__, "Invalid parameter type! Found %u, expected %u.",
               data != nullptr ? static_cast<unsigned>(data->getID()) : 0u,
               static_cast<unsigned>(OptMCSJD::getMyID()));
    return JOB_E_WRONG_TYPE;
  }
  std::uint32_t type = 0;
  if (!getPOW(opt->get().jntTrafoName, type)) {
    if (dia != nullptr) {
      dia->clear();
      dia->setNewDiag(MAIN_CFG, 0x0C550311u, FILE_NAME, __func__, __LINE__, "chosen joint transformation: %s",
                      opt->get().jntTrafoName.c_str());
    }
    return JOB_E_WRONG_TYPE;
  }
  // There are three points of work, 0 to 2, and the arrays indexed by point of work have no slot
  // for a higher type.
  if (type > 2) {
    if (dia != nullptr) {
      dia->clear();
      dia->setNewDiag(MAIN_CFG, 0x0C550312u, FILE_NAME, __func__, __LINE__,
                      "Check the chosen transformation type. Actual type: %d", static_cast<int>(type));
    }
    return JOB_E_WRONG_TYPE;
  }
  return JOB_OK;
}

// A set called "A" gives "setMCS(A)", or "setMCS(A,fallback)" for a fallback option; without a set
// name the brackets stay empty.
std::string JobObjMCS::getJobString() const {
  if (m_activeOpt.jntTrafoType == 1 && m_activeOpt.isFallback && m_trafoMode == 2) return std::string();
  std::string s = "setMCS(" + m_activeOpt.mcsSetName;
  if (m_activeOpt.isFallback && !m_activeOpt.mcsSetName.empty()) s += ",fallback";
  return s + ")";
}

// Reads m_trafoMode while the list is being built, so registerInputs must have run before. The
// jobs capture this and need the object to outlive the list.
MotionResult JobObjMCS::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  if (m_trafoMode == 2) return JobObjMCSFallbackCartesian::addJobsToJoblist(*list, type);
  auto addInit = [this, list]() {
    // In mode 1 the transformation comes ready from the kinematics data and just needs the
    // command's part. In mode 0 initTrafo has to find or create it first.
    if (m_trafoMode == 1) {
      list->addJob([this]() { return cmdInitTrafo(); }, "JobObjMCS::cmdInitTrafo()",
                   SectionNameList::g_initJointTrafo.id);
    } else {
      list->addJob([this]() { return initTrafo(); }, "JobObjMCS::initTrafo()", SectionNameList::g_initJointTrafo.id);
    }
  };
  switch (type) {
    case JOBLIST_EXECUTION:
    case JOBLIST_GEOMETRY_REENTRANT:
    case JOBLIST_BWD_TRAFO2:
    case JOBLIST_FWD_TRAFO2:
      return JOB_E_NO_JOBS_FOR_LIST;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    case JOBLIST_PREPARATION:
      // Initialisation comes first, because the axis hints are worked out with a backward
      // transformation that needs it.
      addInit();
      list->addJob([this]() { return determineAxisHints(); }, "JobObjMCS::determineAxisHints()",
                   SectionNameList::g_setAxisHints.id);
      return JOB_OK;
    case JOBLIST_GEOMETRY:
      list->addJob(
          [this]() -> JobResult {
            if (m_kinematicsPosIn == nullptr) return JOB_E_NULL;
            // The earlier stage's pose carries the hint on from here.
            auto& in = const_cast<NamedType<cmd::KinPose, KinematicsPos___t>&>(*m_kinematicsPosIn);
            // Works on the containers directly; the backward step may write the hint into its
            // input, which is why that has to be mutable.
            return bwdTrafo(in.getRef(), m_kinematicsPosOut.getRef());
          },
          BWD, geometrySection().id);
      return JOB_OK;
    case JOBLIST_BWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return bwdTrafo(c); }, BWD, bwdSection(m_pointOfWorkIndex).id);
      return JOB_OK;
    case JOBLIST_FWD_TRAFO:
      list->addJob([this](const JobListContext& c) { return fwdTrafo(c); }, "JobObjMCS::fwdTrafo()",
                   fwdSection(m_pointOfWorkIndex).id);
      return JOB_OK;
    case JOBLIST_INIT_TRAFO:
      addInit();
      return JOB_OK;
    default:
      return JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjMCS::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult r = publishJobData(*handler, geometrySection(), BWD, m_kinematicsPosOut);
  return isMotionFailure(r) ? r : JOB_OK;
}

// Reads the inputs and settles m_trafoMode: 0 for a transformation by name, 1 for a configured
// set, 2 for the Cartesian fallback. Later calls depend on that choice.
MotionResult JobObjMCS::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  const MotionResult base = JobObjMCSFallbackCartesian::registerInputs(*handler);
  (void)readJobData(*handler, geometrySection(), SECTION_MATCH_EARLIER, BWD, m_kinematicsPosIn);
  (void)readJobData(*handler, SectionNameList::g_setCmdEndPosACS, SECTION_MATCH_EXACT, "JobObjMCS::initTrafo",
                    m_cmdTargetKinPose);
  const MotionResult cmdRead = readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT,
                                           "JobObjMCS::registerInputs()", m_cmdData);
  (void)readJobData(*handler, SectionNameList::g_initJointTrafo, SECTION_MATCH_EARLIER, "JobObjMCS::initTrafo()",
                    m_kinStartPos);
  (void)readJobData(*handler, SectionNameList::g_setCmdEndPosACS, SECTION_MATCH_EXACT, "JobObjMCS::cmdInit()",
                    m_cmdKinPosition);
  (void)readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, "JobObjMCS::initPathLinesJob()",
                    m_geometryRead);
  (void)readJobData(*handler, SectionNameList::g_getAbsEndPos, SECTION_MATCH_EXACT, "JobObjMCS::determineAbsEndPos()",
                    m_oriDir1D);
  // Only the fallback's inputs and the command data are required. The reads with a discarded
  // result are optional, and their users test for null or choose another source.
  const MotionResult counted = isMotionFailure(base) ? base : (isMotionFailure(cmdRead) ? cmdRead : JOB_OK);
  if (!m_activeOpt.isFallback) {
    // The option carries the transformation's parameter set (none: empty).
    m_paramValues = m_activeOpt.paramValues != nullptr ? *m_activeOpt.paramValues : joint_trafo::ParamValues{};
    m_trafoMode = 0;
    return counted;
  }
  // A named set takes the transformation the kinematics data already holds, base or orientation
  // according to the type.
  if (!m_activeOpt.mcsSetName.empty()) {
    data::IKinData* kd = kinData();
    data::KinJointTrafoData* jtd = kd != nullptr ? kd->getJointTrafoData() : nullptr;
    if (jtd == nullptr) {
      MCS_TRACE_ERR(__LINE__, "Invalid pointer to kinematics data!");
      return JOB_E_NULL;
    }
    const bool base0 = m_activeOpt.jntTrafoType == 0;
    m_jointTrafo = base0 ? jtd->getBaseTrafo() : jtd->getOriTrafo();
    const cfg::MCSSet set = base0 ? jtd->getBaseTrafoMCSsetRef() : jtd->getOriTrafoMCSsetRef();
    // The set's values replace those of the option, so checkAxisTypes later finds the assignment
    // and offsets that belong to this transformation.
    m_activeOpt.jntTrafoName = set.jntTrafo;
    m_paramValues.params = set.paramGroups;
    m_paramValues.axisAssignment = set.axisAssignment;
    m_activeOpt.axisOffsets = set.axisOffsets;
    m_trafoMode = 1;
    return counted;
  }
  if (m_activeOpt.jntTrafoType != 0) {
    MCS_TRACE_ERR(__LINE__, "The Cartesian fallback is only possible for the BASE trafo!");
    return JOB_E_LIST_TYPE;
  }
  m_trafoMode = 2;
  // The Cartesian fallback does without the command data, so a failed read of it does not count
  // here.
  return base;
}

// The order is fixed: the command part needs the transformation that the general part provides.
JobResult JobObjMCS::initTrafo() {
  const JobResult r = generalInitTrafo();
  return isMotionFailure(r) ? r : cmdInitTrafo();
}

// Takes over the active transformation of this point of work when it has the wanted name, or
// creates, initialises and stores a new one.
JobResult JobObjMCS::generalInitTrafo() {
  data::IKinData* kd = kinData();
  if (kd == nullptr) return JOB_E_NULL;
  const std::uint32_t pow = m_pointOfWorkIndex % 3;
  // With the values 0 and 2 the active transformation is not considered and a new one is always
  // made.
  if (m_optMetaInfo != 0 && m_optMetaInfo != 2) {
    const data::ActiveJointTrafoDataT active = kd->getActiveJointTrafoData();
    const auto& entry = active.trafo[pow];
    // A match on the name is enough. The transformation is then shared and not initialised again,
    // so it keeps the parameters it already has.
    if (entry && m_activeOpt.jntTrafoName == entry->getID()) {
      m_jointTrafo = entry;
      return JOB_OK;
    }
  }
  // The slot is given up before its replacement is made. Kinematics data without this interface
  // simply skips the step, as it does for storing below.
  if (auto* release = dynamic_cast<IJobKinActiveJointTrafos*>(kd)) release->releaseActiveJointTrafo(pow);
  const IObjFactory* f = factory();
  IAmCreatable* made = nullptr;
  if (f != nullptr) {
    (void)f->createObj(m_activeOpt.jntTrafoName.c_str(), ObjFactoryType::JOINT_TRANSFORMATION, made);
  }
  auto* trafo = dynamic_cast<joint_trafo::IJointTrafo*>(made);
  if (trafo == nullptr) {
    // The factory's object belongs to this method until it is handed over. One of the wrong type
    // has to be deleted here; deleting null does nothing.
    delete made;
    MCS_TRACE_ERR(__LINE__, "Invalid joint transformation name %s!", m_activeOpt.jntTrafoName.c_str());
    return JOB_E_NO_EXACT_PUBLICATION;
  }
  // From here m_jointTrafo owns the object, so the error return below needs no delete.
  m_jointTrafo.reset(trafo);
  const std::uint32_t r = m_jointTrafo->init(m_paramValues);
  if (joint_trafo::isFailure(r)) {
    MCS_TRACE_ERR(__LINE__, "Initialisation of joint trafo failed! Error 0x0%x", r);
    return JOB_E_WRONG_TYPE;
  }
  // Stored after a successful init, so that a later command cannot pick up one that failed to
  // initialise.
  if (auto* store = dynamic_cast<IJobKinActiveJointTrafoStore*>(kd)) store->storeActiveJointTrafo(pow, m_jointTrafo);
  return JOB_OK;
}

// Prepares the transformation for one command: finds the start joints, records the capabilities,
// checks the axes and passes the joints on in the transformation's own coordinates.
JobResult JobObjMCS::cmdInitTrafo() {
  if (!m_jointTrafo) return JOB_E_NULL;
  cmd::OptionMCST& cached = m_optMCS.getRef();
  // The start position is looked up once and then kept until reinitTrafoForUnbufferedCmd clears
  // the flag. The sources are tried in order: the published start position, the command's end
  // position, and last the interpolator position of the kinematics.
  if (!cached.startJointPosValid) {
    std::array<double, cmd::KIN_POSE_ADD_AXES> start{};
    if (m_kinStartPos != nullptr) {
      start = m_kinStartPos->get().addAxes;
    } else if (m_cmdKinPosition != nullptr) {
      start = m_cmdKinPosition->get().addAxes;
    } else if (kinData() != nullptr) {
      start = kinData()->getIpoPos();
    } else {
      MCS_TRACE_ERR(__LINE__, "neither ACS start nor end position is published -> error");
      return JOB_E_NO_EXACT_PUBLICATION;
    }
    cached.startJointPos = start;
    cached.startJointPosValid = true;
  }
  // Works on a copy, so the hints below do not alter the cached start position.
  std::array<double, cmd::KIN_POSE_ADD_AXES> q = cached.startJointPos;
  if (m_cmdTargetKinPose != nullptr) {
    const cmd::CmdKinPose& target = m_cmdTargetKinPose->get();
    // The count is limited to the size of the pairs array, so a larger number cannot lead the loop
    // past its end.
    const std::uint64_t n = target.count < cmd::CMD_KIN_POSE_MAX_PAIRS ? target.count : cmd::CMD_KIN_POSE_MAX_PAIRS;
    for (std::uint64_t i = 0; i < n; ++i) {
      const cmd::CmdKinPosePair& p = target.pairs[i];
      // A hint replaces the start value of its joint: meaning 41 with value 90 sets q[2] to 90.
      // Pairs with other meanings are passed over.
      if (p.meaning >= HINT_FIRST && p.meaning <= HINT_LAST) q[p.meaning - HINT_FIRST] = p.value;
    }
  }
  const joint_trafo::CapabilityMap caps = m_jointTrafo->getCapabilities();
  static const char* const KEY_TEXT[4] = {"PosCap (FWD)", "PosCap (BWD)", "OriCap (FWD)", "OriCap (BWD)"};
  // Each value goes into the record as it is found.
  TrafoCapabilityPair& pair = m_jointTrafoCaps->getRef().work[m_pointOfWorkIndex % 3];
  for (std::uint8_t key = 0; key < 4; ++key) {
    joint_trafo::CapabilityValue v;
    // Keys 0 and 1 must hold a position capability, 2 and 3 an orientation capability. A value of
    // another type is turned into an error code, so that it ends in the same trace and return as a
    // missing one.
    std::uint32_t r = joint_trafo::CapabilityHelper::findCapability(caps, static_cast<joint_trafo::Capability>(key), v);
    if (!joint_trafo::isFailure(r)) {
      if (key < 2 && std::holds_alternative<cmd::PosCap>(v)) {
        (key == 0 ? pair.fwdPos : pair.bwdPos) = std::get<cmd::PosCap>(v);
      } else if (key >= 2 && std::holds_alternative<cmd::OriCap>(v)) {
        (key == 2 ? pair.fwdOri : pair.bwdOri) = std::get<cmd::OriCap>(v);
      } else {
        r = joint_trafo::JNT_TRAFO_CAPABILITY_WRONG_TYPE;
      }
    }
    if (joint_trafo::isFailure(r)) {
      MCS_TRACE_ERR(__LINE__, "Can't get capability %s of joint transformation %s! Error code: 0x%x", KEY_TEXT[key],
                 m_jointTrafo->getID(), r);
      return JOB_E_WRONG_TYPE;
    }
  }
  // Must run before the conversion below, because it fills the directions and offsets used there.
  const JobResult axes = checkAxisTypes();
  if (isMotionFailure(axes)) return axes;
  for (std::size_t i = 0; i < q.size(); ++i) {
    // Converts axis values to the transformation's: with direction -1 and offset 5, an axis at 30
    // becomes -1 * 30 - 5 = -35. bwdTrafo reverses this, as -1 * (-35 + 5) is 30 again.
    q[i] = m_trafoType == 0 ? m_axisDirFactors[i] * q[i] - m_axisOffsets[i] : q[i] - m_axisOffsets[i];
  }
  // m_cmdLocalData is handed over here and again in each backward and forward step, so it must
  // stay with this command.
  const std::uint32_t r = m_jointTrafo->cmdInit(q.data(), {}, m_cmdLocalData);
  if (!joint_trafo::isFailure(r)) return JOB_OK;
  if (r == joint_trafo::JNT_TRAFO_TARGET_UNREACHABLE) {
    setDiag(false, MAIN_TRAFO, 0x0C5604A1u, __LINE__, nullptr);
    return JOB_E_POSE_NOT_TRANSFORMABLE;
  }
  setDiag(false, MAIN_TRAFO, 0x0C57010Eu, __LINE__, "Command initialisation of joint trafo failed! Error 0x0%x", r);
  return JOB_E_STEP_FAILED;
}

// Matches the axes the transformation asks for with the slaves of the kinematics, and sets the
// directions and offsets on the way.
JobResult JobObjMCS::checkAxisTypes() {
  IObj* kin = obj();
  IObjMaster* master = kin != nullptr ? kin->getMaster() : nullptr;
  if (master == nullptr || !m_jointTrafo) return JOB_E_NULL;
  // Starts from zero, so an axis without a configured offset, or one the transformation does not
  // use, is not shifted by a value from an earlier run.
  m_axisOffsets.fill(0.0);
  for (std::uint32_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // Reversed axes matter for the base transformation alone; for the other types the factor stays
    // 1 and multiplying by it changes nothing.
    m_axisDirFactors[i] = (m_trafoType == 0 && master->getSlaveDir2(i) == -1) ? -1.0 : 1.0;
  }
  const char* id = m_jointTrafo->getID();
  for (const joint_trafo::RequiredAxis& axis : m_jointTrafo->getParameterDescription().requiredAxes) {
    std::uint32_t index = 0;
    const std::uint32_t r = joint_trafo::parameter_helper::findAxisIndex(m_paramValues, axis.name, index);
    if (joint_trafo::isFailure(r)) {
      // An optional axis may be left unassigned, while a missing mandatory one ends the
      // initialisation.
      if (!axis.mandatory) continue;
      MCS_TRACE_ERR(__LINE__, "Can't get axis index of axis %s of joint transformation %s! Error code: 0x%x",
                 axis.name.c_str(), id, r);
      return JOB_E_WRONG_TYPE;
    }
    // The joint arrays have sixteen slots, so this test must come before the index is used.
    if (index > 15) {
      MCS_TRACE_ERR(__LINE__,
                 "Axis index of axis %s of joint transformation %s is set to %u (and therefore exceeding limit of "
                 "%u)! Error code: 0x%x",
                 axis.name.c_str(), id, index, 16u, JOB_E_WRONG_TYPE);
      return JOB_E_WRONG_TYPE;
    }
    if (!master->isSlaveAssigned(index) && !master->isFallbackSlaveAssigned(index)) {
      setDiag(true, MAIN_CFG, 0x0C550313u, __LINE__, "Joint transformation: %s; Joint axis: %s (index %u)", id,
              axis.name.c_str(), index);
      return JOB_E_WRONG_TYPE;
    }
    const std::uint32_t found = master->getSlaveAxsType(index);
    const std::uint32_t required = axis.axisType;
    // The two numberings meet here. ANY also accepts a slave whose type is undefined, which the
    // other two refuse.
    const bool ok = required == joint_trafo::AXIS_TYPE_ANY || (required == joint_trafo::AXIS_TYPE_LINEAR && found == 0) ||
                    (required == joint_trafo::AXIS_TYPE_ROTATIONAL && found == 1);
    if (!ok) {
      setDiag(true, MAIN_CFG, 0x0C550314u, __LINE__,
              "Joint transformation: %s; Joint axis: %s (index %u); Require axis type %s; Found axis type: %s", id,
              axis.name.c_str(), index, axisTypeText(required), foundTypeText(found));
      return JOB_E_STEP_FAILED;
    }
    // Offsets are configured by slave name, not by index, so the name of the assigned slave is
    // looked up.
    const auto offset = m_activeOpt.axisOffsets.find(master->getSlaveName(index));
    if (offset != m_activeOpt.axisOffsets.end()) m_axisOffsets[index] = offset->second;
    // Notes which transformation uses this axis: 0, 1 or 2, or kNoJointTrafo for a higher type.
    m_jointTrafoCaps->getRef().jntTrafo[index] = m_trafoType > 2 ? kNoJointTrafo : static_cast<std::int32_t>(m_trafoType);
  }
  return JOB_OK;
}

// A one-dimensional orientation leaves the transformation a free axis: its
// value at the middle of the path is the hint for every backward step.
JobResult JobObjMCS::determineAxisHints() {
  IGeometryRead* geo = m_geometryRead != nullptr ? m_geometryRead->get() : nullptr;
  // Not an error: without these inputs, or for a type other than 1, there is simply no hint to
  // work out.
  if (geo == nullptr || m_oriDir1D == nullptr || m_trafoType != 1) return JOB_OK;
  const std::uint16_t dir = m_oriDir1D->get().value;
  if (dir != 4 && dir != 5) return JOB_OK;
  double len = 0.0;
  (void)geo->getGeoIpoLength(len);
  cmd::KinPose mid;
  (void)geo->getGeoKinPoseFromIpoParam(0.5 * len, mid, PATH_REF_START);
  cmd::KinPose axes;
  cmd::ICmd* c = m_cmdData != nullptr ? m_cmdData->get() : nullptr;
  cmd::kin::IKinCmd* kc = c != nullptr ? c->toIKinCmd() : nullptr;
  if (kc != nullptr) (void)kc->runBwdTrafoJobList(mid, axes, cmd::CoordSys::PCS, cmd::CoordSys::ACS);
  // Set after the backward run above, so on the first pass that run is not steered by the hint it
  // is meant to find.
  m_axisHintActive = true;
  m_axisInfo = geo->getKinPoseInfo().axisInfo;
  // With exactly one assigned axis it is clear which one the hint belongs to. With none or
  // several, the axis info is still passed on, but no slot is marked by this step.
  if (m_paramValues.axisAssignment.size() == 1) {
    const std::uint32_t index = m_paramValues.axisAssignment.begin()->second;
    if (index < cmd::KIN_POSE_ADD_AXES) {
      m_axisHintIndex = static_cast<std::uint16_t>(index);
      // The mark and the index belong together: bwdTrafo writes the hint into this slot after
      // finding the mark there.
      m_axisInfo[index] = cmd::AxisInfo::TRAFO_META_HINT;
      m_axisHintValue = axes.addAxes[index];
    }
  }
  return JOB_OK;
}

// Converts one pose to joint values. The input can change: an active hint is written into its
// joint slot before the transformation reads it.
JobResult JobObjMCS::bwdTrafo(cmd::KinPose& in, cmd::KinPose& out) {
  if (!m_jointTrafo) return JOB_E_NULL;
  // Copied first, so whatever the transformation does not write keeps its input value.
  out = in;
  std::uint32_t r = 0;
  if (m_axisHintActive) {
    // Only a determined hint axis carries the hint: without one, slot 0
    // keeps its value rather than a hint of 0.
    if (m_axisInfo[m_axisHintIndex % cmd::KIN_POSE_ADD_AXES] == cmd::AxisInfo::TRAFO_META_HINT) {
      in.addAxes[m_axisHintIndex % cmd::KIN_POSE_ADD_AXES] = m_axisHintValue;
    }
    r = m_jointTrafo->bwdTrafo(in, out, m_cmdLocalData, m_axisInfo.data());
  } else {
    r = m_jointTrafo->bwdTrafo(in, out, m_cmdLocalData, nullptr);
  }
  if (joint_trafo::isFailure(r)) return trafoFailure(r);
  // One value at a time on purpose: the transformation has just stored the
  // joints one by one, and a wider read of them would wait for the stores.
  // Unrolled: the loop's own counting was as much as its arithmetic.
  if (m_trafoType == 0) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
      // Reverses the conversion made in cmdInitTrafo: the offset is added before the direction is
      // applied. With offset 5 and direction -1, -35 becomes 30; applying the direction first
      // would give 40.
      out.addAxes[i] = m_axisDirFactors[i] * (out.addAxes[i] + m_axisOffsets[i]);
    }
  } else {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) out.addAxes[i] = out.addAxes[i] + m_axisOffsets[i];
  }
  return JOB_OK;
}

// Job list form of the step above, with one container as input and output.
JobResult JobObjMCS::bwdTrafo(const JobListContext& context) {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) return JOB_E_WRONG_TYPE;
  cmd::KinPose result;
  // The result goes to a local pose first, so a failure leaves the caller's pose in place, apart
  // from a hint slot that may have been written.
  const JobResult r = bwdTrafo(pose->getRef(), result);
  if (isMotionFailure(r)) return r;
  pose->set(result);
  return JOB_OK;
}

// The counterpart of bwdTrafo: axis values are converted to the transformation's before the call,
// and the container is overwritten only on success.
JobResult JobObjMCS::fwdTrafo(const JobListContext& context) {
  auto* pose = containerCastMutable<PoseJD>(context.inOut);
  if (pose == nullptr) return JOB_E_WRONG_TYPE;
  if (!m_jointTrafo) return JOB_E_NULL;
  cmd::KinPose joints = pose->get();
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    joints.addAxes[i] = m_trafoType == 0 ? joints.addAxes[i] * m_axisDirFactors[i] - m_axisOffsets[i]
                                         : joints.addAxes[i] - m_axisOffsets[i];
  }
  // Starts as a copy of the joints, so fields the transformation leaves alone still hold defined
  // values.
  cmd::KinPose result = joints;
  const std::uint32_t r = m_jointTrafo->fwdTrafo(joints, result, m_cmdLocalData);
  if (joint_trafo::isFailure(r)) return trafoFailure(r);
  pose->set(result);
  return JOB_OK;
}

// Leaves caps unchanged and reports an error until there is a transformation.
MotionResult JobObjMCS::getAllJointTrafoCapabilities(joint_trafo::CapabilityMap& caps) const {
  if (!m_jointTrafo) return JOB_E_NO_EXACT_PUBLICATION;
  caps = m_jointTrafo->getCapabilities();
  return JOB_OK;
}

// Works out the poses of the single joints for given axis values. The caller owns the new array,
// which replaces the old one before the calculation, so poses no longer holds the previous result
// after a failure.
MotionResult JobObjMCS::getAdditionalJointPoses(const cmd::KinPose& acs, std::unique_ptr<cmd::PoseT[]>& poses) {
  if (!m_jointTrafo) {
    MCS_TRACE_ERR(__LINE__, "Trafo is not defined!");
    return 0xF0170001u;
  }
  const joint_trafo::CapabilityMap& caps = m_jointTrafo->getCapabilities();
  // A capability that is absent or not a number counts as 0.
  auto count = [&caps](joint_trafo::Capability key) -> std::uint64_t {
    const auto it = caps.find(key);
    return it != caps.end() && std::holds_alternative<std::uint64_t>(it->second) ? std::get<std::uint64_t>(it->second)
                                                                                 : 0u;
  };
  const std::uint64_t chains = count(joint_trafo::KIN_CHAINS);
  const std::uint64_t perChain = count(joint_trafo::JOINT_POSES_PER_CHAIN);
  cmd::KinPose joints = acs;
  for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
    // No test of the type is needed, because checkAxisTypes sets the factors to 1 for types other
    // than the base.
    joints.addAxes[i] = m_axisDirFactors[i] * acs.addAxes[i] - m_axisOffsets[i];
  }
  // Two chains with six poses each need 12 elements. If the product is 0, one element is still
  // allocated, so the transformation gets a valid pointer.
  poses.reset(new (std::nothrow) cmd::PoseT[chains * perChain > 0 ? chains * perChain : 1]);
  if (!poses) return JOB_E_NULL;
  const std::uint32_t r = m_jointTrafo->getJointsFwd(joints, poses.get(), chains, perChain);
  if (joint_trafo::isFailure(r)) {
    // Traces the first failure of a row and stays silent until a call succeeds, so repeated calls
    // do not flood the trace.
    if (!m_jointsFwdErrorTraced) {
      MCS_TRACE_ERR(__LINE__, "trafo->getJointsFwd failed! ! Error code: 0x%x", r);
      m_jointsFwdErrorTraced = true;
    }
    return r;
  }
  m_jointsFwdErrorTraced = false;
  return joint_trafo::JNT_TRAFO_OK;
}

// Prepares the transformation again from where the kinematics stands now. Both published positions
// and the cached one have to be dropped, since cmdInitTrafo would prefer any of them to the
// interpolator position.
MotionResult JobObjMCS::reinitTrafoForUnbufferedCmd() {
  m_kinStartPos = nullptr;
  m_cmdKinPosition = nullptr;
  if (m_trafoMode == 2) return initCartesianSimpleTrafo();
  m_optMCS.getRef().startJointPosValid = false;
  (void)cmdInitTrafo();
  // Comes after the initialisation, because the hint is calculated with the transformation as it
  // is set up now.
  return determineAxisHints();
}

}  // namespace motion::core::job
