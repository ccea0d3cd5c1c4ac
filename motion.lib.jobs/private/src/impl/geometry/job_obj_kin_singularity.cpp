/*
 * Finds the first stretch of a path where the joints move too far for the path travelled, and
 * replaces it with a direct joint move. The two preparation jobs share m_first: detection fills it
 * and handling reads it, so detection has to run before handling. Detection walks the path from
 * start to end, cutting it into thirds until a piece is nearly straight in joint space, and
 * measures the joint change on that piece. Handling refuses a stretch wider than the configured
 * epsilon or a direct move that strays too far from the path; otherwise it splits the command,
 * inserts the move and joins the poses.
 */
#include "motion/core/job/geometry/job_obj_kin_singularity.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cfg/flat_items.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/debug_trace.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/geometry/job_obj_kin_singularity";
constexpr const char* DETECT = "JobObjKinSingularity::detectSingularityJob()";
constexpr double SINGULAR_SPEED = 180000.0;

// Euclidean length over the whole array, without weights, so a large change on one axis is enough
// to raise it.
double norm(const JobObjKinSingularity::Axes& a) {
  double s = 0.0;
  for (double v : a) s += v * v;
  return std::sqrt(s);
}
}  // namespace

JobObjKinSingularity* JobObjKinSingularity::createNew() const { return new (std::nothrow) JobObjKinSingularity(); }

// The jobs capture this, so the object has to outlive the list that holds them.
MotionResult JobObjKinSingularity::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return detectSingularityJob(); }, DETECT, SectionNameList::g_singularityDetect.id);
      list->addJob([this]() { return handleSingularityJob(); }, "JobObjKinSingularity::handleSingularityJob()",
                   SectionNameList::g_singularityHandle.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      // Other list types up to 9 are known but get no jobs from this object; a larger number is no
      // list type at all. The unsigned cast lets one comparison reject negative values too.
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjKinSingularity::registerOutputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  return handler->registerPublishMutable(m_first.getMyID(), &SectionNameList::g_singularityDetect, DETECT, m_first);
}

// Fails if one of the reads reports a failure, and then leaves the pointers taken from the found
// containers as they were. A read that succeeds without giving a usable container sets its field
// to null instead, so the jobs have to test these fields before use.
MotionResult JobObjKinSingularity::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  using CmdJD = NamedType<cmd::ICmd*, ICmdPtr___t>;
  using ObjJD = NamedType<IObj*, IObjPtr___t>;
  using KinCfgJD = NamedType<const cfg::IKinCfg*, ObjKinCfg___t>;
  using InsertJD = NamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t>;
  using SplitJD = NamedType<cmd::ISplitCmdHelper*, ISplitCmdHelperPtr___t>;
  const IContainer* found[5] = {};
  // The initialisers run from left to right and none is skipped after a failure; the loop below
  // then returns the first failure in this order.
  const MotionResult rs[] = {
      handler->readWhenAvailable(CmdJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found[0]),
      handler->readWhenAvailable(ObjJD::getMyID(), &SectionNameList::g_objData, SECTION_MATCH_EXACT, found[1]),
      handler->readWhenAvailable(KinCfgJD::getMyID(), &SectionNameList::g_objData, SECTION_MATCH_EXACT, found[2]),
      handler->readWhenAvailable(InsertJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found[3]),
      handler->readWhenAvailable(SplitJD::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found[4]),
      readJobData(*handler, SectionNameList::g_cmdData, SECTION_MATCH_EXACT, DETECT, m_geometry),
      readJobData(*handler, SectionNameList::g_geometryOutput, SECTION_MATCH_EARLIER, DETECT, m_kinPos),
      readJobData(*handler, SectionNameList::g_singularityDetect, SECTION_MATCH_EARLIER, DETECT, m_axsCfg),
  };
  for (MotionResult x : rs) {
    if (isMotionFailure(x)) return x;
  }
  const auto* c = containerCast<CmdJD>(found[0]);
  const auto* o = containerCast<ObjJD>(found[1]);
  const auto* k = containerCast<KinCfgJD>(found[2]);
  const auto* ins = containerCast<InsertJD>(found[3]);
  const auto* spl = containerCast<SplitJD>(found[4]);
  cmd::ICmd* command = c != nullptr ? c->get() : nullptr;
  IObj* obj = o != nullptr ? o->get() : nullptr;
  m_kinCmd = command != nullptr ? command->toIKinCmd() : nullptr;
  m_dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  m_kinCfg = k != nullptr ? k->get() : nullptr;
  m_insert = ins != nullptr ? ins->get() : nullptr;
  m_split = spl != nullptr ? spl->get() : nullptr;
  return JOB_OK;
}

// Half the width that may be bridged by a direct move, and also the base of the allowed deviation.
// Without a kinematics configuration it is 0.01; a configured 0 switches the detection off.
double JobObjKinSingularity::epsilon() const {
  const cfg::IKinCfg* kc = m_kinCfg;
  return kc != nullptr ? kc->getFlatItems().getItem<double>(cfg::KinCfgFlatItemsEnum::SINGULARITY_EPSILON) : 0.01;
}

// Does nothing without a diagnosis object, and uses an empty source info when the command or its
// frame is not there. The text goes through "%s", so a percent sign in it is not read as a format.
void JobObjKinSingularity::diag(std::uint32_t main, std::uint32_t detail, const char* func, int line, const char* text) {
  if (m_dia == nullptr) return;
  const cmd::ICmdFrame* f = m_kinCmd != nullptr ? m_kinCmd->toICmd()->getFrame() : nullptr;
  m_dia->setNewDiag(main, detail, f != nullptr ? f->getSourceInfo() : dia::CmdSourceInfoInternal{}, FILE_NAME, func,
                static_cast<std::uint32_t>(line), "%s", text);
}

// Runs the command's geometry jobs at path parameter s and then copies the joint values out of
// m_kinPos. The run has to come first, because the container is read for the result of that run; q
// is left alone on failure.
JobResult JobObjKinSingularity::axesAt(double s, Axes& q) {
  cmd::kin::IKinCmd* geo = m_kinCmd;
  if (geo == nullptr || m_kinPos == nullptr) return JOB_E_NULL;
  const std::uint32_t r = geo->runGeometryJobList(s);
  if (isMotionFailure(r)) return r;
  q = m_kinPos->get().addAxes;
  return JOB_OK;
}

// Rates one piece that counts as straight in joint space and keeps track of the open singular
// stretch. It relies on being called in path order: the first fast piece opens the stretch,
// further fast ones extend it, and the next slow one closes it.
JobResult JobObjKinSingularity::directSegment(double a, double c, const Axes& qa, const Axes& qc) {
  Axes d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = qc[i] - qa[i];
  // An empty or reversed piece gets rate 0, which avoids the division and counts as slow.
  const double r = c > a ? norm(d) / (c - a) : 0.0;
  FirstKinSingularityT& f = m_first.getRef();
  if (r > SINGULAR_SPEED) {
    if (!f.found) {
      f.found = true;
      // Set just once per stretch, so neighbouring fast pieces keep the earliest start.
      m_openStart = a;
    }
    return JOB_OK;
  }
  if (f.found) {
    // The stretch ends where this slow piece begins. Opened at 49.995 and closed at a = 50.005, it
    // gives centre 50.0 and half width 0.005.
    f.centre = (a + m_openStart) / 2.0;
    f.halfWidth = (a - m_openStart) / 2.0;
    // 1 is neither 0 nor treated as a failure: it tells checkSegment to stop, so that a later
    // stretch cannot overwrite the first one.
    return 1;
  }
  return JOB_OK;
}

// Compares the joints at one third and two thirds of the piece with a straight line between its
// ends. If both are close the piece is rated as a whole, otherwise each third is checked in turn,
// from left to right as directSegment needs.
JobResult JobObjKinSingularity::checkSegment(double a, double c, const Axes& qa, const Axes& qc) {
  const double f = a + (c - a) / 3.0;
  const double e = a + 2.0 * (c - a) / 3.0;
  Axes qf{}, qe{};
  JobResult r = axesAt(f, qf);
  if (isMotionFailure(r)) return r;
  r = axesAt(e, qe);
  if (isMotionFailure(r)) return r;
  auto direct = [&](double b, const Axes& qb) {
    // Ends the recursion where the joints jump and no piece ever looks straight. A length of 1000
    // falls below this limit after 19 cuts, since 1000 / 3^19 is about 8.6e-7.
    if (c - a < 1e-6) return true;
    Axes dev{}, span{};
    for (std::size_t i = 0; i < dev.size(); ++i) {
      span[i] = qc[i] - qa[i];
      dev[i] = qa[i] + (b - a) / (c - a) * span[i] - qb[i];
    }
    // The inner point may be off the line by less than 2 percent of the joint distance between the
    // ends: for a distance of 10, less than 0.2.
    return 0.02 * norm(span) > norm(dev);
  };
  if (direct(f, qf) && direct(e, qe)) return directSegment(a, c, qa, qc);
  r = checkSegment(a, f, qa, qf);
  // Leaves on a failure as well as on the 1 that reports a closed stretch.
  if (r != 0) return r;
  r = checkSegment(f, e, qf, qe);
  if (r != 0) return r;
  return checkSegment(e, c, qe, qc);
}

JobResult JobObjKinSingularity::detectSingularityJob() {
  // Cleared before the early returns below, so a result from a former run never reaches
  // handleSingularityJob.
  m_first.getRef().found = false;
  const double eps = epsilon();
  if (eps == 0.0) return JOB_OK;
  double L = 0.0;
  // Only a finite length ends the search in thirds: one that is infinite or
  // no number never gives a segment shorter than 1e-6.
  if (m_geometry == nullptr || m_geometry->get() == nullptr || isMotionFailure(m_geometry->get()->getGeoIpoLength(L)) ||
      !std::isfinite(L)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Could not get Ipo length");
    return JOB_E_STEP_FAILED;
  }
  // A path this short has no stretch worth searching.
  if (std::fabs(L) < 1e-6) return JOB_OK;
  Axes q0{}, q1{};
  JobResult r = axesAt(0.0, q0);
  if (!isMotionFailure(r)) r = axesAt(L, q1);
  if (!isMotionFailure(r)) r = checkSegment(0.0, L, q0, q1);
  // A stretch that is still open at the end of the path has had no slow piece to close it. This
  // made-up piece has no joint change, so its rate is 0 and it closes the stretch at L: with L =
  // 100 and a start at 99.99, centre is 99.995 and half width 0.005.
  if (r == 0) r = directSegment(L, L + 1.0, Axes{}, Axes{});
  if (isMotionFailure(r)) {
    // A pose that the transformation cannot reach gets its own detail code, apart from other
    // failures.
    diag(0x090F201Du, r == JOB_E_POSE_NOT_TRANSFORMABLE ? 0x0C5604A2u : 0x0C57010Eu, __func__, __LINE__, "");
  }
  return r;
}

// Everything that is measured or may be refused on the path comes before the split, because the
// split and the insertion change the commands themselves.
JobResult JobObjKinSingularity::handleSingularityJob() {
  const FirstKinSingularityT& f = m_first.get();
  if (!f.found) return JOB_OK;
  const double eps = epsilon();
  // The direct move covers at most epsilon on both sides of the centre, so a wider stretch would
  // stick out of it. With epsilon 0.01, a stretch from 49.98 to 50.02 has half width 0.02 and is
  // refused.
  if (f.halfWidth > eps) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "the singularity's rage was bigger than the allowed epsilon; range: %f epsilon: %f",
                        f.halfWidth, eps);
    char text[64];
    std::snprintf(text, sizeof text, "%f > %f", f.halfWidth, eps);
    diag(0x090F2019u, 0x0C550340u, __func__, __LINE__, text);
    return 0xF000001Bu;
  }
  constexpr JobResult FAILED = 0xF0000004u;
  // The move spans centre ± epsilon, not just the stretch found, and is cut off at the path start.
  // Centre 0.004 with epsilon 0.01 gives b = 0 and e = 0.014.
  const double b = std::fmax(f.centre - eps, 0.0);
  double e = f.centre + eps;
  IGeometryReadWrite* geo = m_geometry != nullptr ? m_geometry->get() : nullptr;
  double len = 0.0;
  // Missing geometry is turned into a failure code here, which is what allows geo to be
  // dereferenced further down.
  const JobResult lr = geo != nullptr ? geo->getGeoIpoLength(len) : JOB_E_NULL;
  if (isMotionFailure(lr)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "error requesting geo ipo length");
    return lr;
  }
  bool split = true;
  // When the path ends before e, the direct move runs to the path end. Nothing is left behind it,
  // so no split is made and m_split may be null.
  if (len < e) {
    e = len;
    split = false;
  }
  double deviation = 0.0;
  JobResult r = maxDeviation(*geo, b, e, deviation);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "Error calculating the max deviation from the moveLin command");
    return r;
  }
  // Ten percent is granted on top of epsilon: with 0.01, a deviation of 0.0105 passes and 0.012 is
  // refused.
  if (1.1 * eps < deviation) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "The deviation from the moveLin command was greater than the maximum allowed deviation. "
                        "Found deviation: %f max allowed deviation: %f",
                        deviation, eps);
    char text[64];
    std::snprintf(text, sizeof text, "%f > %f", deviation, eps);
    diag(0x090F2019u, 0x0C550341u, __func__, __LINE__, text);
    return 0xF000001Bu;
  }
  // The pose at b is where the path hands over to the direct move. It later becomes the end of
  // this command and the start of the inserted one, so both use the same values.
  cmd::KinPose pb;
  r = geo->getGeoKinPoseFromIpoParam(b, pb, PATH_REF_START);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "Error calculating KinPose at moveDirect start ipo length. Ipo value was: %f", b);
    return r;
  }
  Axes ab{};
  Axes ae{};
  // The joints at e become the target of the direct move; those at b are needed for the trace at
  // the end.
  r = axesAt(b, ab);
  if (!isMotionFailure(r)) r = axesAt(e, ae);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "Error calculating end ACS position for the moveDirect command");
    return r;
  }
  cmd::kin::IKinCmd* own = m_kinCmd;
  // Without both helpers the stretch cannot be passed: refused before
  // anything is split.
  if (own == nullptr || m_insert == nullptr || (split && m_split == nullptr)) return FAILED;
  if (split && isMotionFailure(m_split->splitKinCmd(*own, e, nullptr, nullptr,
                                                    SectionNameList::g_singularityDetect.id, false))) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error splitting moveLin command at ipo %f",
                        e);
    return FAILED;
  }
  bundle_if::KinCmdMoveDirectDatum values;
  {
    cmd::kin::KinCmdMoveDirectDataT rec;
    for (std::size_t i = 0; i < ae.size(); ++i) rec.targetPos[i] = ae[i];
    // The target holds joint values, so it has to be marked as ACS.
    rec.cos = cmd::kin::CmdTargetCOS::ACS;
    values.set(rec);
  }
  const cmd::kin::IKinCmd* inserted = nullptr;
  const cmd::GeometryRWDatum* insGeo = nullptr;
  if (isMotionFailure(m_insert->insertNewKinCmd(own->toICmd(), cmd::kin::KinCmdType::MOVE_DIRECT_ABS, values, &inserted,
                                                &insGeo, cmd::INSERT_START_FROM_PARENT, false))) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error inserting the moveDirect command");
    return FAILED;
  }
  // The new command is ours to set up until this run ends.
  const cmd::ICmd* insCmd = inserted != nullptr ? const_cast<cmd::kin::IKinCmd*>(inserted)->toICmd() : nullptr;
  IJobDataHandler* insHandler = insCmd != nullptr ? insCmd->getJobDataHandler() : nullptr;
  if (insHandler != nullptr) {
    IContainer* sup = nullptr;
    // Asks the new command not to blend. This is optional: if the flag is not published or has
    // another type, the insertion goes on without it.
    if (insHandler->registerReadMutable(JobNamedType<bool, SuppressBlending___t>::getMyID(),
                                        &SectionNameList::g_singularityHandle, SECTION_MATCH_EARLIER, "", sup) == 0) {
      if (auto* flag = dynamic_cast<JobNamedType<bool, SuppressBlending___t>*>(sup)) flag->set(true);
    }
  }
  // Pulls the end of this command back to b, the same pose from which the inserted command starts.
  r = geo->setGeoKinPoseEnd(pb);
  if (!isMotionFailure(r)) {
    IGeometryReadWrite* ig = insGeo != nullptr ? insGeo->get() : nullptr;
    r = ig != nullptr ? ig->setGeoKinPoseStart(pb) : JOB_E_NULL;
  }
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__,
                        "Error setting geo kin pose end of the first moveLin command");
    return r;
  }
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, __func__, __LINE__,
                      "Singularity detected in %s (ID: %i) at IPO value %f. Inserting moveDirect command.",
                      own->toICmd()->getCmdName(),
                      own->toICmd()->getFrame() != nullptr ? static_cast<int>(own->toICmd()->getFrame()->getId()) : -1,
                      f.centre);
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, __func__, __LINE__,
                      "Inserted commad starts at [%f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f]",
                      ab[0], ab[1], ab[2], ab[3], ab[4], ab[5], ab[6], ab[7], ab[8], ab[9], ab[10], ab[11], ab[12],
                      ab[13], ab[14], ab[15]);
  DebugTrace::doTrace(TraceType::TRACE_MESSAGE, FILE_NAME, __func__, __LINE__,
                      "Inserted commad ends at [%f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %f]",
                      ae[0], ae[1], ae[2], ae[3], ae[4], ae[5], ae[6], ae[7], ae[8], ae[9], ae[10], ae[11], ae[12],
                      ae[13], ae[14], ae[15]);
  // Differs from JOB_OK, so the caller can tell that a command was inserted.
  return JOB_INSERT_CMD;
}

// Measures how far a straight joint move from b to e leaves the path, as the largest pose distance
// at seven inner points. The ends are left out because the joint line starts and stops at the
// path's own joints.
JobResult JobObjKinSingularity::maxDeviation(IGeometryReadWrite& geo, double b, double e, double& deviation) {
  Axes ab{};
  Axes ae{};
  JobResult r = axesAt(b, ab);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error running geometry joblist at ipo: %f", b);
    return r;
  }
  r = axesAt(e, ae);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error running geometry joblist at ipo: %f", e);
    return r;
  }
  cmd::kin::IKinCmd* kin = m_kinCmd;
  if (kin == nullptr) return JOB_E_NULL;
  const cmd::KinPoseInfo info = geo.getKinPoseInfo();
  deviation = 2.2250738585072014e-308;
  for (int i = 1; i <= 7; ++i) {
    // With b = 49.99 and e = 50.01, the first sample is at 49.9925 and the fourth at the middle,
    // 50.0.
    const double fr = i / 8.0;
    const double s = b + fr * (e - b);
    cmd::KinPose path;
    r = geo.getGeoKinPoseFromIpoParam(s, path, PATH_REF_START);
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error calculating MCS Position at ipo: %f", s);
      return r;
    }
    cmd::KinPose joints;
    // The same fraction is used for joints and path, so each comparison pairs points at equal
    // progress.
    for (std::size_t k = 0; k < ab.size(); ++k) joints.addAxes[k] = ab[k] + fr * (ae[k] - ab[k]);
    cmd::KinPose direct;
    // Converted to PCS so that it can be compared with the path pose.
    r = kin->runFwdTrafoJobList(joints, direct, cmd::CoordSys::ACS, cmd::CoordSys::PCS);
    if (isMotionFailure(r)) {
      diag(0x090F201Eu, r == 0xF000001Du ? 0x0C5604A1u : 0x0C57010Eu, __func__, __LINE__, "");
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, __func__, __LINE__, "Error running FwdTrafoJobList");
      return r;
    }
    deviation = std::fmax(deviation, geo::kinPoseDistance(path, direct, info, 0.0));
  }
  return JOB_OK;
}

}  // namespace motion::core::job
