// Connects a belt-sync option to the kernel's job processing: it binds containers to job sections,
// adds callbacks to the job lists and leaves the arithmetic to BeltSyncCalc. setJobData has to
// supply the belt name before initData can look up the axis, and registerInputs stores the
// container pointers that the jobs later read. initData leaves the belt in m_belt, which
// checkForUnsupportedUsage then relies on. During execution, poses go from the input containers
// through m_calc into the published outputs, while the list-context transformations change the
// pose in place.
#define ROBOTICS_TRACE_FILE "job_obj_belt_sync"
#include "motion/robotics/belt_sync/job_obj_belt_sync.h"

#include <cstdio>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/frame.h"
#include "motion/core/coupling/obj_master_slave.h"

namespace motion::robotics {

namespace core = motion::core;
namespace job = motion::core::job;

namespace {
// These names identify this object to the data handler as reader or publisher. EXEC, BWD_PCS and
// INIT also serve as job names in addJobsToJoblist.
constexpr const char* READER = "JobObjBeltSync::registerInputs()";
constexpr const char* EXEC = "JobObjBeltSync::executeBeltSync()";
constexpr const char* BWD_PCS = "JobObjBeltSync::bwdTrafoPCS()";
constexpr const char* INIT = "JobObjBeltSync::initData()";

// The pointer comes from Frame on each call and is not cached here, so a section table that was
// cleared or looked up again takes effect at the next call.
const job::IJobSection* section(SectionID id) { return Frame::getInstance().getSection(id); }
// Job lists take the kernel's numeric section id, not our SectionID. A section that Frame does not
// hold maps to SECTION_ID_NONE, so no null pointer is dereferenced.
unsigned int sectionId(SectionID id) {
  const job::IJobSection* s = section(id);
  return s == nullptr ? job::SECTION_ID_NONE : s->id;
}
bool failed(core::MotionResult r) { return core::isMotionFailure(r); }

// Registers a read and points member at the typed container. T selects both the ID to register and
// the cast, so the two cannot drift apart. On failure member keeps its previous value, which is
// why the jobs test these pointers for null before use.
template <typename T>
void readInput(job::IJobDataHandler& h, SectionID sect, job::SectionMatchMode mode, const char* reader, const T*& member,
               core::MotionResult& first, bool optional = false) {
  const core::IContainer* c = nullptr;
  const core::MotionResult r = h.registerRead(T::getMyID(), section(sect), mode, reader, c);
  // Only a missing publisher is excused for an optional input; another failure code still counts
  // as an error below.
  if (optional && r == JobObjBeltSync::E_NO_PUBLISHER) return;
  if (failed(r)) {
    // Keeps the earliest failure while later inputs are still registered. If the second and fourth
    // reads fail, registerInputs returns the code of the second.
    if (!failed(first)) first = r;
    return;
  }
  member = core::containerCast<T>(c);
}

core::cmd::KinPose identityPose() { return core::cmd::KinPose{}; }
}  // namespace

// Both pose outputs start as the identity pose. The calculator is created here because the jobs
// call m_calc without a null check.
JobObjBeltSync::JobObjBeltSync() : m_poseOut(identityPose()), m_trafoPoseOut(identityPose()),
                                   m_calc(std::make_unique<BeltSyncCalc>()) {}

JobObjBeltSync::~JobObjBeltSync() { m_calc.reset(); }

// Assigns the option's content to m_data, so later jobs work on this object's own member. If the
// cast yields nothing, E_JOB_DATA is returned and the previous data stays in place.
core::MotionResult JobObjBeltSync::setJobData(const core::IContainer* data) {
  const OptBeltSync* in = core::containerCast<OptBeltSync>(data);
  if (in == nullptr) return E_JOB_DATA;
  m_data.getRef() = in->get();
  return 0;
}

std::string JobObjBeltSync::getJobString() const {
  // "%f" prints six decimals, so a belt value of 12.5 on a belt named B1 gives
  // "belt-sync(B1,12.500000)". snprintf cuts a number that would not fit in the 64 bytes,
  // terminator included.
  char value[64];
  std::snprintf(value, sizeof(value), "%f", m_data.get().beltValue);
  return "belt-sync(" + m_data.get().beltName + "," + value + ")";
}

// Hands the handler the addresses of this object's members, so the object must stay at its address
// for as long as the handler uses them.
core::MotionResult JobObjBeltSync::registerOutputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) return E_NULL;
  // The initialiser list makes all four registrations, in order, before a result is looked at. A
  // failure of the first therefore does not stop the other three; the loop then returns the first
  // failure in list order.
  const core::MotionResult r[4] = {
      handler->registerPublish(PoseJD::getMyID(), section(GEOMETRY_ADD_PCS_GEO), EXEC, &m_poseOut),
      handler->registerPublish(VelJD::getMyID(), section(EXEC_GEOMETRY), EXEC, &m_velOut),
      handler->registerPublish(PoseJD::getMyID(), section(GEOMETRY_PCS_TRAFO), BWD_PCS, &m_trafoPoseOut),
      handler->registerPublish(FactorJD::getMyID(), section(INIT_PREPARATION), INIT, &m_factorOut),
  };
  for (core::MotionResult x : r) {
    if (failed(x)) return x;
  }
  return 0;
}

core::MotionResult JobObjBeltSync::registerInputs(job::IJobDataHandler* handler) {
  if (handler == nullptr) return E_NULL;
  using job::SECTION_MATCH_EARLIER;
  using job::SECTION_MATCH_EXACT;
  core::MotionResult first = 0;
  // SECTION_MATCH_EARLIER is used for data this object also publishes, such as the pose in this
  // same section, so that the read refers to a preceding publisher. The object and command data
  // are read with an exact section match instead.
  readInput(*handler, GEOMETRY_ADD_PCS_GEO, SECTION_MATCH_EARLIER, READER, m_poseIn, first);
  readInput(*handler, EXEC_GEOMETRY, SECTION_MATCH_EARLIER, READER, m_velIn, first);
  readInput(*handler, OBJ_DATA, SECTION_MATCH_EXACT, READER, m_objIn, first);
  readInput(*handler, CMD_DATA, SECTION_MATCH_EXACT, READER, m_cmdIn, first);
  readInput(*handler, EXEC_GEOMETRY, SECTION_MATCH_EARLIER, READER, m_lengthIn, first);
  readInput(*handler, CMD_DATA, SECTION_MATCH_EXACT, READER, m_geoIn, first);
  readInput(*handler, CMD_DATA, SECTION_MATCH_EXACT, READER, m_limitsIn, first);
  // Read under the transformation's name, because the geometry-list bwdTrafoPCS job consumes this
  // pose, not executeBeltSync.
  readInput(*handler, GEOMETRY_PCS_TRAFO, SECTION_MATCH_EARLIER, BWD_PCS, m_trafoPoseIn, first);
  readInput(*handler, POS_ACS_READY, SECTION_MATCH_EARLIER, READER, m_capsIn, first);
  // Only some interpolators publish a minimum move time; without one the
  // move-out is planned by its limits alone.
  readInput(*handler, EXEC_PRE_PROCESS, SECTION_MATCH_EARLIER, "JobObjBeltSync::preProcessBeltSync()", m_timeMinIn,
            first, true);
  readInput(*handler, MODIFY_END_POS, SECTION_MATCH_EARLIER, "JobObjBeltSync::adaptEndPose()", m_attrIn, first);
  const core::IContainer* c = nullptr;
  // Unlike the reads above, the factor's value is copied into m_factorOut right here and no
  // pointer is kept. initData later starts from this copy.
  const core::MotionResult r =
      handler->readWhenAvailable(FactorIn::getMyID(), section(INIT_PREPARATION), SECTION_MATCH_EARLIER, c);
  // This job object publishes the factor itself, so without another
  // publisher the handler finds no earlier one.
  if (r == E_NO_PUBLISHER || r == E_NO_EARLIER_PUBLISHER) {
    // 1.0 is the neutral starting factor when nobody earlier supplies one. Both codes are ordinary
    // cases here and must not end up in first.
    m_factorOut.set(1.0);
  } else if (failed(r)) {
    if (!failed(first)) first = r;
  } else if (const auto* f = core::containerCast<FactorIn>(c)) {
    m_factorOut.set(f->get());
  }
  return first;
}

// The callbacks capture this, so the object has to outlive the lists it was added to. Members are
// read when a job runs, not when it is added.
core::MotionResult JobObjBeltSync::addJobsToJoblist(job::IJobList* list, job::JobListTypes type) {
  if (list == nullptr) return E_NULL;
  // A desync option adds no jobs to the forward and backward transformation lists below. Those
  // lists still return 0, since having nothing to add is not an error.
  const bool exitCmd = m_meta == OPT_META_DESYNC;
  switch (type) {
    case job::JOBLIST_EXECUTION:
      (void)list->addJob([this]() { return preProcessBeltSync(); }, "JobObjBeltSync::preProcessBeltSync()",
                         sectionId(EXEC_PRE_PROCESS));
      (void)list->addJob([this]() { return finalProcessBeltSync(); }, "JobObjBeltSync::finalProcessBeltSync()",
                         sectionId(EXEC_POST_PROCESS));
      return 0;
    // Preparation and the initial transformation share the same three jobs, so the belt is looked
    // up and the usage checked on both routes.
    case job::JOBLIST_PREPARATION:
    case job::JOBLIST_INIT_TRAFO:
      (void)list->addJob([this]() { return initData(); }, INIT, sectionId(INIT_PREPARATION));
      (void)list->addJob([this]() { return checkForUnsupportedUsage(); }, "JobObjBeltSync::checkForUnsupportedUsage()",
                         sectionId(POS_PCS_READY));
      (void)list->addJob([this]() { return adaptEndPose(); }, "JobObjBeltSync::adaptEndPose()",
                         sectionId(MODIFY_END_POS));
      return 0;
    // These jobs are added for desync as well, because the exitCmd test covers only the
    // transformation lists. The backward transformation here uses the registered containers,
    // whereas the reentrant list passes its pose through the context.
    case job::JOBLIST_GEOMETRY:
      (void)list->addJob([this]() { return executeBeltSync(); }, EXEC, sectionId(GEOMETRY_ADD_PCS_GEO));
      (void)list->addJob([this]() { return bwdTrafoPCS(m_trafoPoseIn, m_trafoPoseOut); },
                         "JobObjBeltSync::bwdTrafoPCSGeo()", sectionId(GEOMETRY_PCS_TRAFO));
      return 0;
    case job::JOBLIST_GEOMETRY_REENTRANT:
    case job::JOBLIST_BWD_TRAFO:
      if (!exitCmd) {
        (void)list->addJob([this](const job::JobListContext& c) { return bwdTrafoPCS(c); }, BWD_PCS,
                           sectionId(BWD_TRAFO_PCS_TO_TCP));
      }
      return 0;
    case job::JOBLIST_FWD_TRAFO:
      if (!exitCmd) {
        (void)list->addJob([this](const job::JobListContext& c) { return fwdTrafoPCS(c); },
                           "JobObjBeltSync::fwdTrafoPCS()", sectionId(FWD_TRAFO_TCP_TO_PCS));
      }
      return 0;
    case job::JOBLIST_BWD_TRAFO2:
      if (!exitCmd) {
        (void)list->addJob([this](const job::JobListContext& c) { return bwdTrafoCCS(c); },
                           "JobObjBeltSync::bwdTrafoCCS()", sectionId(BWD_TRAFO2_CCS_TO_WCS));
      }
      return 0;
    case job::JOBLIST_FWD_TRAFO2:
      if (!exitCmd) {
        (void)list->addJob([this](const job::JobListContext& c) { return fwdTrafoCCS(c); },
                           "JobObjBeltSync::fwdTrafoCCS()", sectionId(FWD_TRAFO2_WCS_TO_CCS));
      }
      return 0;
    default:
      return E_LIST_TYPE;
  }
}

// Resolves the belt axis by name and gives the calculator its starting data. Inputs that were not
// registered go in as null, except the limits, which fall back to a default-constructed value.
job::JobResult JobObjBeltSync::initData() {
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  const std::string& name = m_data.get().beltName;
  // The lookup result is stored at once, but it survives only if it also offers the axis
  // interface. Otherwise m_belt is set back to null, so checkForUnsupportedUsage refuses the job
  // too.
  m_belt = objs != nullptr ? objs->findObject(name.c_str(), core::ObjectType::Axis) : nullptr;
  core::IObjAxs* axs = m_belt != nullptr ? m_belt->toIObjAxs() : nullptr;
  if (axs == nullptr) {
    m_belt = nullptr;
    ROBOTICS_TRACE_ERR("Belt object not found: %s", name.c_str());
    return E_INVALID;
  }
  core::cfg::IAxsCfg* cfg = axs->getAxsCfg();
  const core::cfg::AxsBeltCfg* belt = cfg != nullptr ? cfg->getAxsBeltCfg() : nullptr;
  // Without a belt configuration the conversion factor is 1.0, which leaves belt values unscaled.
  const double conv = belt != nullptr ? belt->getBeltValConversionFactor() : 1.0;
  double factor = m_factorOut.get();
  const std::uint32_t r = m_calc->initData(
      &m_data.get(), axs->getData(), conv, m_objIn != nullptr ? m_objIn->get() : nullptr,
      m_geoIn != nullptr ? m_geoIn->get() : nullptr, m_cmdIn != nullptr ? m_cmdIn->get() : nullptr,
      m_limitsIn != nullptr ? m_limitsIn->get() : core::cmd::DynamicLimitsT{}, m_meta,
      m_timeMinIn != nullptr ? &m_timeMinIn->get() : nullptr, factor, m_attrIn != nullptr ? &m_attrIn->get() : nullptr);
  // Written back before the result is tested, so the published container receives the local factor
  // even when the calculator fails.
  m_factorOut.set(factor);
  // Only failures are passed on; a non-failure code from the calculator is reduced to 0.
  return failed(r) ? r : 0;
}

// Refuses two combinations: a belt axis whose first master is the commanded kinematics, and a
// target given in axis coordinates. It needs m_belt, so initData must have run before it.
job::JobResult JobObjBeltSync::checkForUnsupportedUsage() const {
  core::IObj* kin = m_objIn != nullptr ? m_objIn->get() : nullptr;
  if (m_belt == nullptr || kin == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Belt (axis) object not set");
    return E_INVALID;
  }
  core::cmd::ICmd* cmd = m_cmdIn != nullptr ? m_cmdIn->get() : nullptr;
  core::cmd::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
  // Without a command frame the diagnosis carries a default source info; the check itself goes on.
  const core::dia::CmdSourceInfoInternal src = frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
  core::dia::IDia* dia = kin->getDiagnosis();
  const core::IMotionExt* ext = Frame::getInstance().getMotionExtIF();
  core::obj_manager::IObjectManager* objs = ext != nullptr ? ext->getObjManager() : nullptr;
  const core::obj_manager::IObjectManager* registry = objs;
  const char* kinName = registry != nullptr ? registry->getObjectName(kin) : nullptr;
  const char* master = m_belt->getSlave() != nullptr ? m_belt->getSlave()->getMasterName(0) : nullptr;
  // The names are compared by content, not by pointer. If the belt's master 0 is "Robot" and the
  // kinematics is registered as "Robot", the job is refused; with a missing name on either side
  // this test is skipped.
  if (master != nullptr && kinName != nullptr && std::string(master) == kinName) {
    if (dia != nullptr) {
      dia->setNewDiag(BeltSyncCalc::DIAG_MAIN, DETAIL_BELT_IN_KIN, src, "job_obj_belt_sync", __func__, __LINE__,
                      "Belt axis '%s' is part of kinematics '%s'", m_data.get().beltName.c_str(), kinName);
    }
    return E_INVALID;
  }
  core::job::IGeometryReadWrite* geo = m_geoIn != nullptr ? m_geoIn->get() : nullptr;
  // An unavailable geometry skips this test. Where ACS is found, the refusal stands even if there
  // is no diagnosis object to report it to.
  if (geo != nullptr && geo->getKinPoseInfo().coordSys == core::cmd::CoordSys::ACS) {
    if (dia != nullptr) dia->setNewDiag(BeltSyncCalc::DIAG_MAIN, DETAIL_ACS, src, "job_obj_belt_sync", __func__, __LINE__, "%s", "");
    return E_INVALID;
  }
  return 0;
}

job::JobResult JobObjBeltSync::executeBeltSync() {
  if (m_poseIn == nullptr) return E_NULL;
  // The input may be the container this job publishes into.
  const KinPose in = m_poseIn->get();
  // A missing velocity or path length counts as 0.0; only the pose is mandatory.
  const double vel = m_velIn != nullptr ? m_velIn->get() : 0.0;
  const double s = m_lengthIn != nullptr ? m_lengthIn->get() : 0.0;
  return m_calc->executeBeltSync(in, m_poseOut.getRef(), vel, m_velOut.getRef(), s);
}

// The input is copied before out is written, as both may refer to the same container. Without
// registered capabilities a default-constructed set is passed on.
job::JobResult JobObjBeltSync::bwdTrafoPCS(const PoseIn* in, PoseJD& out) {
  if (in == nullptr) return E_NULL;
  const KinPose input = in->get();
  const core::cmd::KinCapabilitiesT caps = m_capsIn != nullptr ? m_capsIn->get() : core::cmd::KinCapabilitiesT{};
  return m_calc->bwdTrafoPCS(input, out.getRef(), caps);
}

// Common body of the four list-context transformations. The pose in c.inOut is both input and
// output, and which selects the calculator method.
job::JobResult JobObjBeltSync::runTrafo(const job::JobListContext& c, Trafo which) const {
  auto* pose = core::containerCastMutable<PoseJD>(c.inOut);
  if (pose == nullptr) return E_JOB_DATA;
  KinPose local = identityPose();
  // The PCS directions always use full 3D position and orientation, whatever the kinematics can
  // do. The CCS directions use the capabilities read from the kinematics, or defaults if there are
  // none.
  const core::cmd::KinCapabilitiesT pcsCaps{core::cmd::PosCap::POS_3D, core::cmd::OriCap::ORI_3D};
  const core::cmd::KinCapabilitiesT kinCaps = m_capsIn != nullptr ? m_capsIn->get() : core::cmd::KinCapabilitiesT{};
  std::uint32_t r = 0;
  switch (which) {
    case Trafo::BWD_PCS: r = m_calc->bwdTrafoPCS(pose->get(), local, pcsCaps); break;
    case Trafo::FWD_PCS: r = m_calc->fwdTrafoPCS(pose->get(), local, pcsCaps); break;
    case Trafo::BWD_CCS: r = m_calc->bwdTrafoCCS(pose->get(), local, kinCaps); break;
    case Trafo::FWD_CCS: r = m_calc->fwdTrafoCCS(pose->get(), local, kinCaps); break;
  }
  // The result is collected in local and stored only on success, so a failed transformation leaves
  // the caller's pose as it was.
  if (failed(r)) return r;
  pose->set(local);
  return 0;
}

job::JobResult JobObjBeltSync::bwdTrafoPCS(const job::JobListContext& c) const { return runTrafo(c, Trafo::BWD_PCS); }
job::JobResult JobObjBeltSync::fwdTrafoPCS(const job::JobListContext& c) const { return runTrafo(c, Trafo::FWD_PCS); }
job::JobResult JobObjBeltSync::bwdTrafoCCS(const job::JobListContext& c) const { return runTrafo(c, Trafo::BWD_CCS); }
job::JobResult JobObjBeltSync::fwdTrafoCCS(const job::JobListContext& c) const { return runTrafo(c, Trafo::FWD_CCS); }

}  // namespace motion::robotics
