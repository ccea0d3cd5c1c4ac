/*
 * Holds the feed group of a kinematics command, which says whether orientation and additional axes
 * count beside the position, and answers other jobs that ask about it. The option enters through
 * setJobData and, while it is marked as default, registerInputs replaces its value with the one
 * from the kinematics configuration. A second value, m_override, can be laid over the option;
 * getEffectiveFeedGroup joins the two, and stripping, membership tests and merging go by its
 * result. No job is added to a list: other jobs reach the object through the pointer published in
 * registerOutputs.
 */
#include "motion/core/job/misc/job_obj_feedgroup.h"

#include <new>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/misc/job_obj_feedgroup";

// The unsigned parameter turns a negative value into a large one, so one comparison guards both
// ends of the table.
const char* fgName(std::uint32_t fg) {
  static const char* const names[4] = {"XYZ", "XYZ_O", "XYZ_A", "XYZ_O_A"};
  return fg < 4 ? names[fg] : "undef";
}

// The id is already checked; every container of the option's record is read,
// another class that only claims its id is not.
bool readOption(const IContainer* data, cmd::OptionFeedGroupT& out) {
  if (const auto* own = dynamic_cast<const NamedType<cmd::OptionFeedGroupT, cmd::OptFeedGroup___t>*>(data)) {
    out = own->get();
    return true;
  }
  return false;
}
}  // namespace

JobObjFeedGroup* JobObjFeedGroup::createNew() const { return new (std::nothrow) JobObjFeedGroup(); }

MotionResult JobObjFeedGroup::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) {
    return JOB_E_NULL;
  }
  // Values 0 to 9 are list types for which there is nothing to add here; anything else, negative
  // values included, is an unknown list type.
  return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
}

MotionResult JobObjFeedGroup::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  // The published datum is a plain pointer to this object, so the object must outlive the jobs
  // that read it.
  m_feedGroupPtr.set(this);
  const MotionResult r =
      publishJobData(*handler, SectionNameList::g_cmdData, "JobObjFeedGroup::registerOutputs()", m_feedGroupPtr);
  return isMotionFailure(r) ? r : JOB_OK;
}

MotionResult JobObjFeedGroup::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) {
    return JOB_E_NULL;
  }
  const NamedType<IObj*, IObjPtr___t>* obj = nullptr;
  const MotionResult r =
      readJobData(*handler, SectionNameList::g_objData, SECTION_MATCH_EXACT, "JobObjFeedGroup::registerInputs()", obj);
  if (isMotionFailure(r)) {
    return r;
  }
  // A value given explicitly by the command wins over the configured one. A missing object,
  // kinematics or configuration is no error and leaves the option as it was. setJobData has to
  // come first, since it replaces the whole option.
  if (m_option.get().isDefault && obj != nullptr && obj->get() != nullptr) {
    IObjKin* kin = obj->get()->toIObjKin();
    cfg::IKinCfg* kcfg = kin != nullptr ? kin->getKinCfg() : nullptr;
    if (kcfg != nullptr) {
      m_option.getRef().feedGroup = kcfg->getFeedGroup();
    }
  }
  return JOB_OK;
}

JobResult JobObjFeedGroup::checkType(const IContainer* data, const char* function) const {
  if (data == nullptr || data->getID() != OptFeedGroupJD::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, function, __LINE__,
                        "Invalid parameter type! Found %u, expected %u.",
                        data == nullptr ? 0u : static_cast<std::uint32_t>(data->getID()),
                        static_cast<std::uint32_t>(OptFeedGroupJD::getMyID()));
    return JOB_E_WRONG_TYPE;
  }
  return JOB_OK;
}

MotionResult JobObjFeedGroup::setJobData(const IContainer* data) {
  const JobResult r = checkType(data, "setJobData");
  if (isMotionFailure(r)) {
    return r;
  }
  cmd::OptionFeedGroupT opt;
  if (!readOption(data, opt)) {
    return JOB_E_WRONG_TYPE;
  }
  // Written after both checks have passed, so a refused container leaves the previous option in
  // place.
  m_option.set(opt);
  return JOB_OK;
}

MotionResult JobObjFeedGroup::checkParameter(const IContainer* data, dia::IDia* dia) const {
  const JobResult r = checkType(data, "checkParameter");
  if (isMotionFailure(r)) {
    return r;
  }
  cmd::OptionFeedGroupT opt;
  if (!readOption(data, opt)) {
    return JOB_E_WRONG_TYPE;
  }
  // The feed group is a signed enumeration: only values above 3 are refused.
  if (static_cast<std::int32_t>(opt.feedGroup) > 3) {
    // The diagnosis is optional: without one the refusal is reported by the result alone.
    if (dia != nullptr) {
      dia->clear();
      dia->setDiagCode(0x090F2030u, 0x0C5701B1u, TRACE_FILE, "checkParameter", __LINE__);
      dia->setDescriptionFmt("Invalid feedGroup! Found: %s.", "FeedGroup undef");
    }
    return JOB_E_WRONG_TYPE;
  }
  return JOB_OK;
}

std::string JobObjFeedGroup::getJobString() const {
  // An option of XYZ with an override of XYZ_O gives "feedGroup(XYZ[XYZ_O])".
  std::string text = std::string("feedGroup(") + fgName(m_option.get().feedGroup);
  if (m_override) {
    text += std::string("[") + fgName(*m_override) + "]";
  }
  return text + ")";
}

std::uint32_t JobObjFeedGroup::getEffectiveFeedGroup() const {
  return m_override ? *m_override : m_option.get().feedGroup;
}

// Resets the parts of the pose that lie outside the effective feed group. For FG_XYZ_A the
// orientation is replaced while the additional axes stay. The position is never touched, and an
// unknown group fails with the pose unchanged.
JobResult JobObjFeedGroup::stripKinPose(cmd::KinPose& pose) {
  const std::uint32_t fg = getEffectiveFeedGroup();
  // (x, y, z, w) = (1, 0, 0, 0): the orientation of a pose that leaves it out.
  const Eigen::Quaterniond gone(0.0, 1.0, 0.0, 0.0);
  switch (fg) {
    case FG_XYZ:
      pose.ori = gone;
      pose.addAxes.fill(0.0);
      return JOB_OK;
    case FG_XYZ_O:
      pose.addAxes.fill(0.0);
      return JOB_OK;
    case FG_XYZ_A:
      pose.ori = gone;
      return JOB_OK;
    case FG_XYZ_O_A:
      return JOB_OK;
    default:
      DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "stripKinPose", __LINE__, "Not allowed feedGroup");
      return JOB_E_STEP_FAILED;
  }
}

JobResult JobObjFeedGroup::checkPartOfFeedGroup(bool& part, KinPoseSubset subset) const {
  // Cleared first so that an unknown subset leaves the caller with false;
  // mergeFeedGroupToKinPoseInfo ignores the result code and relies on this flag.
  part = false;
  const std::uint32_t fg = getEffectiveFeedGroup();
  switch (subset) {
    case SUBSET_POS:
      part = true;
      return JOB_OK;
    case SUBSET_ORI:
      part = fg == FG_XYZ_O || fg == FG_XYZ_O_A;
      return JOB_OK;
    case SUBSET_ADD_AXES:
      part = fg == FG_XYZ_A || fg == FG_XYZ_O_A;
      return JOB_OK;
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, TRACE_FILE, "checkPartOfFeedGroup", __LINE__, "Unknown subset type");
  return JOB_E_WRONG_TYPE;
}

JobResult JobObjFeedGroup::overwriteFeedGroup(FeedGroup fg) {
  if (fg != m_option.get().feedGroup) {
    m_override = fg;
  }
  return JOB_OK;
}

JobResult JobObjFeedGroup::addToFeedGroup(KinPoseSubset subset) {
  // Rows are the present group, columns the subset to add, and no entry takes a part away. From
  // FG_XYZ_O, adding the additional axes gives FG_XYZ_O_A, while adding the orientation again
  // gives FG_XYZ_O.
  static const FeedGroup table[4][3] = {
      {FG_XYZ, FG_XYZ_O, FG_XYZ_A},
      {FG_XYZ_O, FG_XYZ_O, FG_XYZ_O_A},
      {FG_XYZ_A, FG_XYZ_O_A, FG_XYZ_A},
      {FG_XYZ_O_A, FG_XYZ_O_A, FG_XYZ_O_A},
  };
  const std::uint32_t fg = getEffectiveFeedGroup();
  if (fg > 3u) {
    return JOB_E_STEP_FAILED;
  }
  // The enumerators serve directly as column numbers, so their values must match the column order.
  // The position and unknown subsets use column 0, which maps each group to itself.
  const std::uint32_t col = (subset == SUBSET_ORI || subset == SUBSET_ADD_AXES) ? subset : 0u;
  return overwriteFeedGroup(table[fg][col]);
}

// Takes capabilities away and adds none: parts inside the feed group keep what info already says
// about them.
JobResult JobObjFeedGroup::mergeFeedGroupToKinPoseInfo(cmd::KinPoseInfo& info) const {
  bool part = false;
  checkPartOfFeedGroup(part, SUBSET_POS);
  if (!part) info.posCap = cmd::PosCap::NO_POS;
  checkPartOfFeedGroup(part, SUBSET_ORI);
  if (!part) info.oriCap = cmd::OriCap::NO_ORI;
  checkPartOfFeedGroup(part, SUBSET_ADD_AXES);
  if (!part) info.axisInfo.fill(cmd::AxisInfo::NOT_ASSIGNED);
  return JOB_OK;
}

}  // namespace motion::core::job
