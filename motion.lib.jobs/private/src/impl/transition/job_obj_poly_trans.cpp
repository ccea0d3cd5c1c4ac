/*
 * Smooths the corner between a command and its successor by inserting a polynomial command there.
 * calcAndInsertPolyAtCorner fetches the successor by look-ahead, works out how much of each path
 * may be cut and asks checkTransition whether a transition makes sense. insertCommand then creates
 * the new command, shapes it with parameterizeInsertCommand and has pathFitsEpsParameter judge it,
 * repeating both until the curve fits. The cut lengths m_effL1 and m_effL2 are the link between
 * these steps: the judge changes them and the next shaping uses them. The two neighbours are
 * shortened last, when the curve is settled.
 */
#include "motion/core/transition/job_obj_poly_trans.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/geo/kin_basic_types_helper.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/job_env.h"
#include "motion/core/look_ahead.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/job_result.h"
#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"

namespace motion::core::transition {

namespace {
// The commands' coordinate-system change counters, all three equal.
bool sameCOSChangeCounter(cmd::ICmd* a, cmd::ICmd* b) {
  auto* ga = (a != nullptr ? a->toIKinCmd() : nullptr);
  auto* gb = (b != nullptr ? b->toIKinCmd() : nullptr);
  if (ga == nullptr || gb == nullptr) return true;  // nothing kept, nothing changed
  const cmd::kin::COSChangeCounter x = ga->getCOSChangeCounter();
  const cmd::kin::COSChangeCounter y = gb->getCOSChangeCounter();
  return x.all == y.all && x.pcs == y.pcs && x.mcs == y.mcs;
}
constexpr const char* FILE_NAME = "motion.lib.jobs/private/src/impl/transition/job_obj_poly_trans";
constexpr const char* CORNER = "JobObjPolyTrans::calcAndInsertPolyAtCorner()";
using namespace job;

constexpr MotionResult LA_NO_CMD = 0xF000000Cu;
using GeoRWJD = NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t>;
using FeedGroupJD = NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>;

template <typename C>
const C* readAtOnce(IJobDataHandler* h) {
  // Reads on the spot at run time, without prior registration, which is needed for the successor's
  // data. A missing handler, a failed read and data not yet there all give null.
  if (h == nullptr) return nullptr;
  const IContainer* found = nullptr;
  if (h->readWhenAvailable(C::getMyID(), &SectionNameList::g_cmdData, SECTION_MATCH_EXACT, found) != 0) return nullptr;
  return containerCast<C>(found);
}

cmd::KinPoseInfo defaultPoseInfo() {
  // A common starting point for both feed groups in checkTransition: merged into identical
  // defaults, the two results differ just where the groups do.
  cmd::KinPoseInfo info;
  for (std::size_t i = 0; i < info.axisInfo.size(); ++i) {
    info.axisInfo[i] = i < 6 ? cmd::AxisInfo::TRAFO_MEMBER : cmd::AxisInfo::LIN_AXIS;
  }
  info.posCap = cmd::PosCap::POS_3D;
  info.oriCap = cmd::OriCap::ORI_3D;
  info.coordSys = cmd::CoordSys::PCS;
  return info;
}

MotionResult readExact(IJobDataHandler& handler, unsigned long id, const IJobSection& section,
                       const IContainer*& out) {
  // Cleared first, so that a failed read does not leave the container of an earlier registration
  // behind.
  out = nullptr;
  return handler.registerRead(id, &section, SECTION_MATCH_EXACT, CORNER, out);
}
}  // namespace

JobObjPolyTrans* JobObjPolyTrans::createNew() const { return new (std::nothrow) JobObjPolyTrans(); }

MotionResult JobObjPolyTrans::addJobsToJoblist(IJobList* list, JobListTypes type) {
  if (list == nullptr) return JOB_E_NULL;
  switch (type) {
    case JOBLIST_PREPARATION:
      list->addJob([this]() { return calcAndInsertPolyAtCorner(); }, CORNER, SectionNameList::g_prepPolyTrans.id);
      return JOB_OK;
    case JOBLIST_PRE_EXECUTION:
      return JOB_E_LIST_TYPE;
    default:
      return static_cast<std::uint32_t>(type) <= 9u ? JOB_E_NO_JOBS_FOR_LIST : JOB_E_LIST_TYPE;
  }
}

MotionResult JobObjPolyTrans::registerInputs(IJobDataHandler* handler) {
  if (handler == nullptr) return JOB_E_NULL;
  // The containers are kept untyped and cast where they are used; their contents are therefore
  // read when the job runs, not now.
  const MotionResult rs[] = {
      readExact(*handler, NamedType<cmd::ICmd*, ICmdPtr___t>::getMyID(), SectionNameList::g_cmdData, m_cmd),
      readExact(*handler, NamedType<IObj*, IObjPtr___t>::getMyID(), SectionNameList::g_objData, m_obj),
      readExact(*handler, NamedType<cmd::KinPose, cmd::CmdKinPosition___t>::getMyID(),
                SectionNameList::g_setCmdEndPosACS, m_cmdKinPosition),
      readExact(*handler, NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>::getMyID(),
                SectionNameList::g_cmdData, m_dynLimits),
      readExact(*handler, NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>::getMyID(),
                SectionNameList::g_cmdData, m_targetCOS),
      readExact(*handler, NamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>::getMyID(),
                SectionNameList::g_cmdData, m_feedGroup),
  };
  for (MotionResult r : rs) {
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

MotionResult JobObjPolyTrans::setJobData(const IContainer* data) {
  const auto* opt = containerCast<OptPolyTransJD>(data);
  // Data of another type is refused, and the options set before stay in force.
  if (opt == nullptr) return JOB_E_WRONG_TYPE;
  m_opt.set(opt->get());
  return JOB_OK;
}

std::string JobObjPolyTrans::getJobString() const {
  // Wide enough for any double in "%f".
  char buf[800];
  const cmd::OptionPolyTransT& o = m_opt.get();
  if (o.mode == MODE_L1L2) {
    // The largest double prints 309 digits, a point and 6 decimals, 317 characters with a sign.
    // Two of them and the fixed text come to about 650 and fit the buffer.
    std::snprintf(buf, sizeof(buf), "polyTrans(D1=%f,D2=%f)", o.dist1, o.dist2);
  } else {
    std::snprintf(buf, sizeof(buf), "polyTrans(EPS=%f)", o.eps);
  }
  return buf;
}

// JOB_OK covers both "nothing to do" and "corner left as it is"; JOB_INSERT_CMD reports that a
// command was inserted. Faulty options are traced and also end in JOB_OK, so the motion goes on
// through the plain corner.
JobResult JobObjPolyTrans::calcAndInsertPolyAtCorner() {
  const cmd::OptionPolyTransT& o = m_opt.get();
  // A distance that is not a number passes this test; the std::fmin calls further down ignore it,
  // and the half path length then applies.
  const auto notPositive = [](double v) { return !std::isnan(v) && v <= 0.0; };
  if (o.mode == MODE_L1L2 && (notPositive(o.dist1) || notPositive(o.dist2))) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Faulty polynomial transition parameter! Mode_L1L2, l1:%f, l2:%f", o.dist1, o.dist2);
    return JOB_OK;
  }
  // A tolerance that is not a number is never met: the search would not end.
  if (o.mode == MODE_EPS && (std::isnan(o.eps) || o.eps <= 0.0)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Faulty polynomial transition parameter! Mode_EPS, eps:%f", o.eps);
    return JOB_OK;
  }
  auto* la = (
      m_obj != nullptr ? containerCast<NamedType<IObj*, IObjPtr___t>>(m_obj)->get() : nullptr);
  LookAhead* lookAhead = la != nullptr ? la->getLookAhead() : nullptr;
  const auto* ownCmdC = containerCast<NamedType<cmd::ICmd*, ICmdPtr___t>>(m_cmd);
  cmd::ICmd* own = ownCmdC != nullptr ? ownCmdC->get() : nullptr;
  if (lookAhead == nullptr || own == nullptr) return JOB_OK;
  // The look-ahead has to be started at the own command before the next data can be asked for.
  lookAhead->init(own);
  IJobDataHandler* next = nullptr;
  const std::uint32_t r = lookAhead->requireAndGetNextData(next, own);
  // These codes are sorted out ahead of the failure test. The first two mean that there is no
  // successor to join, so the corner stays; the next two go back to the caller unchanged.
  if (r == JOB_PRE_WAIT_ACTIVE || r == LA_NO_CMD) return JOB_OK;
  if (r == JOB_MORE_CMDS_REQUIRED || r == JOB_LOOKAHEAD_REQUIRED) return r;
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__, "Error 0x%x from LookAhead", r);
    return r;
  }
  cmd::ICmd* post = lookAhead->getNewestCmd();
  const auto* ownGeo = readAtOnce<GeoRWJD>(own->getJobDataHandler());
  const auto* postGeo = readAtOnce<GeoRWJD>(post != nullptr ? post->getJobDataHandler() : nullptr);
  const auto* postFg = readAtOnce<FeedGroupJD>(post != nullptr ? post->getJobDataHandler() : nullptr);
  auto* postJob = post != nullptr ? dynamic_cast<JobObjPolyTrans*>(post->getJobObject(ID)) : nullptr;
  // The successor needs a job object of this class too: it supplies the meta information below and
  // keeps the uncut length for its own corner.
  if (postJob == nullptr) return JOB_OK;
  const auto* ownFg = containerCast<FeedGroupJD>(m_feedGroup);
  if (ownGeo == nullptr || ownGeo->get() == nullptr || postGeo == nullptr || postGeo->get() == nullptr ||
      postFg == nullptr || postFg->get() == nullptr || ownFg == nullptr || ownFg->get() == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "path geometry interface or FeedGroup is not set correct");
    return LA_NO_CMD;
  }
  IGeometryReadWrite& pre = *ownGeo->get();
  IGeometryReadWrite& postG = *postGeo->get();
  double lPre = 0.0;
  double lPost = 0.0;
  JobResult g = pre.getGeoIpoLength(lPre);
  if (isMotionFailure(g)) return g;
  g = postG.getGeoIpoLength(lPost);
  if (isMotionFailure(g)) return g;
  // Negative means not yet set. If the corner before has already shortened this path, its job has
  // handed over the length from before that cut. A path of 10 cut by 3 now measures 7, but its
  // half stays 5, and the cuts at both ends cannot overlap.
  if (m_uncutLength < 0.0) m_uncutLength = lPre;
  const double origPre = m_uncutLength;
  const double origPost = lPost;
  const OptMetaInfo meta = postJob->getCmdOptMetaInfo();
  m_transition = meta != 0 && meta != 3 && meta != 9;
  // Has to happen before insertCommand moves the successor's start, after which the full length
  // could no longer be read.
  if (m_transition) postJob->setUncutLength(lPost);
  cmd::KinPose corner;
  // Read while the own path still ends in the corner; insertCommand later pulls that end back, and
  // the tolerance test needs the original point.
  g = pre.getGeoKinPoseEnd(corner);
  if (isMotionFailure(g)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__, "EndPos could not be determined! Result: 0x%x",
                        g);
    return g;
  }
  // A path may be cut at both ends, so each cut gets at most half, less a small margin that keeps
  // some path between them. A length of 10 gives 4.999999. In MODE_EPS this largest cut is where
  // the search begins.
  m_effL1 = origPre * 0.5 - 1e-6;
  m_effL2 = origPost * 0.5 - 1e-6;
  if (o.mode != MODE_EPS) {
    m_effL1 = std::fmin(m_effL1, o.dist1);
    m_effL2 = std::fmin(m_effL2, o.dist2);
  }
  // Stays false unless checkTransition finds a reason for a transition.
  bool wanted = false;
  // A coordinate system changed between the two commands: their paths do
  // not meet in one frame, so no transition.
  if (m_transition && !sameCOSChangeCounter(own, post)) return JOB_OK;
  g = checkTransition(pre, postG, *ownFg->get(), *postFg->get(), wanted);
  if (isMotionFailure(g)) return g;
  if (!wanted) return JOB_OK;
  // Kept for pathFitsEpsParameter, which measures the curve's distance to this point.
  m_corner = corner;
  g = insertCommand(pre, postG, *ownFg->get());
  if (isMotionFailure(g)) return g;
  return JOB_INSERT_CMD;
}

// Creates the command, gives it its shape and then shortens the neighbours. The own path's pose
// information is copied to the new geometry before the search, so that both treat the axes alike.
JobResult JobObjPolyTrans::insertCommand(IGeometryReadWrite& pre, IGeometryReadWrite& post,
                                         const IJobObjFeedGroup& ownFg) {
  constexpr MotionResult INSERT_FAILED = 0xF0000004u;
  bundle_if::KinCmdMoveDatum values;
  {
    bundle_if::KinCmdMoveDataT rec;
    // Inputs that are not available leave the record's fields at their defaults; none of them is
    // required for the insertion.
    const auto* target = containerCast<NamedType<cmd::KinPose, cmd::CmdKinPosition___t>>(m_cmdKinPosition);
    if (target != nullptr) {
      // The inserted command takes its poses from its geometry; the record
      // carries the own target position as it stands.
      rec.refPose = cmd::PoseT{target->get().pos, target->get().ori};
      rec.targetPos = target->get().addAxes;
    }
    const auto* cos = containerCast<NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>>(m_targetCOS);
    if (cos != nullptr) rec.cos = cos->get();
    const auto* lim = containerCast<NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>>(m_dynLimits);
    if (lim != nullptr) rec.lim = lim->get();
    values.set(rec);
  }
  const auto* ownCmdC = containerCast<NamedType<cmd::ICmd*, ICmdPtr___t>>(m_cmd);
  cmd::ICmd* own = ownCmdC != nullptr ? ownCmdC->get() : nullptr;
  if (own == nullptr) return LA_NO_CMD;
  using HelperJD = NamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t>;
  const IContainer* helperFound = nullptr;
  IJobDataHandler* ownHandler = own->getJobDataHandler();
  MotionResult hr = ownHandler == nullptr ? JOB_E_NULL
                                          : ownHandler->readWhenAvailable(HelperJD::getMyID(), &SectionNameList::g_cmdData,
                                                                          SECTION_MATCH_EXACT, helperFound);
  const auto* helperC = hr == 0 ? containerCast<HelperJD>(helperFound) : nullptr;
  if (helperC == nullptr || helperC->get() == nullptr) {
    // The read may succeed and the container still be empty. Without this the function would
    // return 0, and the caller would take the insertion as done.
    if (hr == 0) hr = LA_NO_CMD;
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Could not read the insert command helper: 0x%x", hr);
    return hr;
  }
  const cmd::GeometryRWDatum* insGeo = nullptr;
  const cmd::CmdResult ir = helperC->get()->insertNewKinCmd(own, cmd::kin::KinCmdType::INSERT_POLY, values, nullptr,
                                                            &insGeo, cmd::INSERT_START_FROM_PARENT, true);
  if (isMotionFailure(ir)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "insertNewKinCmd() failed with error code: 0x%x", ir);
    return INSERT_FAILED;
  }
  if (insGeo == nullptr || insGeo->get() == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Something is wrong with the pathGeometry interface!");
    return INSERT_FAILED;
  }
  IGeometryReadWrite& ins = *insGeo->get();
  // Checked once here, because the three part interfaces are used without further null tests just
  // below.
  if (ins.getGeoPosPathType() != PATH_TYPE_POLY || ins.getGeoOriPathType() != PATH_TYPE_POLY ||
      ins.getGeoAddAxesPathType() != 2u || ins.getGeoPosItf() == nullptr || ins.getGeoOriItf() == nullptr ||
      ins.getGeoAddAxesItf() == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__, "Wrong path type from inserted command!");
    return INSERT_FAILED;
  }
  const cmd::KinPoseInfo preInfo = pre.getKinPoseInfo();
  JobResult r = ins.getGeoPosItf()->setPosCapInfo(preInfo.posCap);
  if (!isMotionFailure(r)) r = ins.getGeoOriItf()->setOriCapInfo(preInfo.oriCap);
  if (!isMotionFailure(r)) r = ins.getGeoAddAxesItf()->setAddAxesTypeInfo(preInfo.axisInfo.data());
  if (isMotionFailure(r)) return r;
  // The search state is held in members across the passes and has to start afresh for each corner.
  m_epsState = 0;
  m_upper = m_lower = m_lastFit = 0.0;
  // The feed group only strips poses; the search does not change it.
  auto& fg = const_cast<IJobObjFeedGroup&>(ownFg);
  bool fits = false;
  // Each pass halves the search interval, so it ends after a few dozen.
  for (int pass = 0; pass < 200 && !fits; ++pass) {
    // Order matters: the shape is built from the present cut lengths, then judged, and the judge
    // sets the lengths for the next pass. Outside MODE_EPS the first pass is also the last.
    r = parameterizeInsertCommand(pre, post, ins, ownFg);
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                          "parameterizeInsertCommand() failed with error code: 0x%x", r);
      return r;
    }
    r = pathFitsEpsParameter(ins, fg, fits);
    if (isMotionFailure(r)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                          "pathFitsEpsParameter() failed with error code: 0x%x", r);
      return r;
    }
  }
  if (!fits) {
    // A search that never settles leaves the corner as it was.
    return INSERT_FAILED;
  }
  // The neighbours are cut only now. Each pass measures its cut back from the own path's end and
  // forward from the successor's start, and an earlier cut would have moved both reference points.
  // The poses are those of the last pass, so they meet the ends of the curve exactly.
  r = pre.setGeoKinPoseEnd(m_start.pose);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "setGeoPathEndPos of the pre corner command failed: 0x%x", r);
  }
  r = post.setGeoKinPoseStart(m_end.pose);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "setGeoPathStartPos of the post corner command failed: 0x%x", r);
  }
  return r;
}

JobResult JobObjPolyTrans::parameterizeInsertCommand(IGeometryReadWrite& pre, IGeometryReadWrite& post,
                                                     IGeometryReadWrite& ins, const IJobObjFeedGroup& ownFg) {
  m_info = pre.getKinPoseInfo();
  m_rotToLin = pre.getRotToLinFactor();
  // The first length counts back from the end of the own path, the second forward from the start
  // of the successor. Derivatives up to the second order are needed, so that the curve joins both
  // paths without a jump in direction or curvature.
  const JobResult a = pre.getGeoKinPoseDerivsAllFromIpoParam(m_effL1, m_start, math::DERIV_2, PATH_REF_END);
  const JobResult b = post.getGeoKinPoseDerivsAllFromIpoParam(m_effL2, m_end, math::DERIV_2, PATH_REF_START);
  if (isMotionFailure(a) || isMotionFailure(b) || !m_start.derivs.d1 || !m_start.derivs.d2 || !m_end.derivs.d1 ||
      !m_end.derivs.d2) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                        "Error while reading data from pre or post corner geometry interface.");
    return LA_NO_CMD;
  }
  cmd::KinPoseInfo merged = m_info;
  JobResult r = ownFg.mergeFeedGroupToKinPoseInfo(merged);
  if (isMotionFailure(r)) return r;
  const double d = geo::kinPoseDistance(m_start.pose, m_end.pose, merged, m_rotToLin);
  // Mean of the way through the corner and the straight line across it, an estimate of the curve's
  // length.
  const double h = (m_effL1 + m_effL2 + d) / 2.0;
  // Unequal cuts get a bound from the shorter one. With cuts of 1 and 4 and a distance of 4.123, h
  // is about 4.56, but 2.5 * 1 = 2.5 is smaller and becomes the parameter length.
  const double e = m_effL1 == m_effL2 ? h : 2.5 * std::fmin(m_effL1, m_effL2);
  // The bound from this side applies when the position moves there at all. For a pure turn or a
  // pure axis movement h takes its place and leaves the minimum unchanged.
  const double bb = m_start.derivs.d1->pos.norm() > 1e-10 ? 6.0 * m_effL1 : h;
  const double c = m_end.derivs.d1->pos.norm() > 1e-10 ? 6.0 * m_effL2 : h;
  const double m = std::fmin(std::fmin(h, e), std::fmin(bb, c));

  IGeoPosPoly* pos = dynamic_cast<IGeoPosPoly*>(ins.getGeoPosItf());
  IGeoOriPoly* ori = dynamic_cast<IGeoOriPoly*>(ins.getGeoOriItf());
  IGeoAddAxesPoly* add = dynamic_cast<IGeoAddAxesPoly*>(ins.getGeoAddAxesItf());
  if (pos == nullptr || ori == nullptr || add == nullptr) return LA_NO_CMD;
  const cmd::KinPose& s1 = *m_start.derivs.d1;
  const cmd::KinPose& s2 = *m_start.derivs.d2;
  const cmd::KinPose& e1 = *m_end.derivs.d1;
  const cmd::KinPose& e2 = *m_end.derivs.d2;
  // A braced list is evaluated in the written order: end poses, derivatives, then the parameter
  // length. All calls run even if one fails, and the first failure is returned. The three parts
  // get the same length m, so position, orientation and additional axes run in step.
  const JobResult rs[] = {
      ins.setGeoKinPoseStart(m_start.pose),
      ins.setGeoKinPoseEnd(m_end.pose),
      pos->setGeoStartDeriv(math::DERIV_1, s1.pos),
      pos->setGeoStartDeriv(math::DERIV_2, s2.pos),
      pos->setGeoEndDeriv(math::DERIV_1, e1.pos),
      pos->setGeoEndDeriv(math::DERIV_2, e2.pos),
      ori->setGeoStartDeriv(math::DERIV_1, s1.ori),
      ori->setGeoStartDeriv(math::DERIV_2, s2.ori),
      ori->setGeoEndDeriv(math::DERIV_1, e1.ori),
      ori->setGeoEndDeriv(math::DERIV_2, e2.ori),
      add->setGeoStartDeriv(math::DERIV_1, s1.addAxes),
      add->setGeoStartDeriv(math::DERIV_2, s2.addAxes),
      add->setGeoEndDeriv(math::DERIV_1, e1.addAxes),
      add->setGeoEndDeriv(math::DERIV_2, e2.addAxes),
      pos->setGeoParamMax(m),
      ori->setGeoParamMax(m),
      add->setGeoParamMax(m),
  };
  for (JobResult x : rs) {
    if (isMotionFailure(x)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                          "Error while writing data to inserted polynomial geometry interface. Error code: 0x%x", x);
      return x;
    }
  }
  return JOB_OK;
}

// Judges the curve just built. When it does not fit, fits stays false, the result is still JOB_OK,
// and the cut lengths are changed for the next pass.
JobResult JobObjPolyTrans::pathFitsEpsParameter(IGeometryReadWrite& ins, IJobObjFeedGroup& ownFg, bool& fits) {
  fits = true;
  const cmd::OptionPolyTransT& o = m_opt.get();
  // With given distances there is no tolerance to meet, so the curve is accepted as it is.
  if (o.mode != MODE_EPS) return JOB_OK;
  fits = false;
  // The length and the corner belong to the distance test: their errors
  // are the test's errors.
  double len = 0.0;
  JobResult r = ins.getGeoIpoLength(len);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__, "can't get length of spline path: 0x%x", r);
  }
  cmd::KinPose corner = m_corner;
  // The corner and the points on the curve are both stripped by the feed group, so that the
  // distance compares the same components.
  if (!isMotionFailure(r)) r = ownFg.stripKinPose(corner);
  auto distAt = [&](double t, double& v) -> JobResult {
    cmd::KinPose p;
    JobResult q = ins.getGeoKinPoseFromIpoParam(t, p, PATH_REF_START);
    if (isMotionFailure(q)) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__,
                          "can't get position for path length %f of spline path: 0x%x", t, q);
      return q;
    }
    q = ownFg.stripKinPose(p);
    if (isMotionFailure(q)) return q;
    v = geo::kinPoseDistance(p, corner, m_info, m_rotToLin);
    return JOB_OK;
  };
  bool pass = false;
  double lo = 0.0;
  double hi = len;
  // Looks for the curve point nearest the corner by halving the parameter range, and stops early
  // once a point lies within eps. This relies on the distance falling to one lowest point and
  // rising after it.
  while (!isMotionFailure(r)) {
    const double t = (lo + hi) / 2.0;
    double v = 0.0;
    r = distAt(t, v);
    if (isMotionFailure(r)) break;
    if (v <= o.eps) {
      pass = true;
      break;
    }
    double w = 0.0;
    // A second sample just ahead gives the slope. If the distance is 0.50 at t = 4 and 0.51 right
    // after it, the nearest point lies before 4, and the upper end moves there.
    r = distAt(t + 1e-6, w);
    if (isMotionFailure(r)) break;
    // On a long path the ends can lie further apart than 1e-6 and still be
    // neighbouring numbers, whose middle is one of them: the search stops
    // there too, or it would never end.
    if (w > v) {
      if (t - lo > 1e-6 && t < hi) {
        hi = t;
      } else {
        break;
      }
    } else if (hi - t > 1e-6 && t > lo) {
      lo = t;
    } else {
      break;
    }
  }
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, FILE_NAME, CORNER, __LINE__, "eps distance check failed: 0x%x", r);
    return r;
  }
  double width = 0.0;
  // State 0 judges the largest allowed cuts, state 1 equal cuts of the shorter length, and state 2
  // halves between a length that fits and one that does not.
  switch (m_epsState) {
    case 0:
      // The largest cuts already stay within the tolerance, so no search is needed.
      if (pass) {
        fits = true;
        return JOB_OK;
      }
      m_upper = std::fmin(m_effL1, m_effL2);
      m_lower = 0.0;
      // Unequal cuts are first levelled to the shorter one and tried again, as the halving works
      // with one common length.
      if (std::fabs(m_effL1 - m_effL2) >= 1e-6) {
        m_epsState = 1;
        m_effL1 = m_effL2 = m_upper;
        return JOB_OK;
      }
      m_epsState = 2;
      width = m_upper;
      break;
    case 1:
      if (pass) {
        fits = true;
        return JOB_OK;
      }
      m_epsState = 2;
      width = m_upper - m_lower;
      break;
    default: {
      const double c = m_effL1;
      if (pass) {
        // A fit raises the lower bound, a miss lowers the upper one. From 0 to 4, a miss at 2
        // gives 0 to 2, a fit at 1 gives 1 to 2, and 1.5 is tried next.
        m_lower = m_lastFit = c;
      } else {
        m_upper = c;
      }
      width = m_upper - m_lower;
      break;
    }
  }
  // The bounds have met; from a width of 4 this takes 22 halvings. If the last try fitted, the
  // present curve belongs to m_lastFit and is accepted. If not, one more pass builds the curve
  // again with m_lastFit before it can be accepted.
  if (width < 1e-6) {
    m_effL1 = m_effL2 = m_lastFit;
    fits = pass;
    return JOB_OK;
  }
  m_effL1 = m_effL2 = (m_upper + m_lower) / 2.0;
  return JOB_OK;
}

// Unsuitable pairs give JOB_OK with wanted still false; a failure is returned when data cannot be
// read or merged.
JobResult JobObjPolyTrans::checkTransition(IGeometryReadWrite& pre, IGeometryReadWrite& post,
                                           const IJobObjFeedGroup& preFg, const IJobObjFeedGroup& postFg,
                                           bool& wanted) const {
  wanted = false;
  if (!m_transition) return JOB_OK;
  cmd::KinPoseInfo a = defaultPoseInfo();
  cmd::KinPoseInfo b = defaultPoseInfo();
  JobResult r = preFg.mergeFeedGroupToKinPoseInfo(a);
  if (isMotionFailure(r)) return r;
  r = postFg.mergeFeedGroupToKinPoseInfo(b);
  if (isMotionFailure(r)) return r;
  double l1 = 0.0;
  double l2 = 0.0;
  r = pre.getGeoIpoLength(l1);
  if (isMotionFailure(r)) return r;
  r = post.getGeoIpoLength(l2);
  if (isMotionFailure(r)) return r;
  auto typesOk = [](const IGeometryRead& g) {
    const std::uint32_t p = g.getGeoPosPathType();
    const std::uint32_t q = g.getGeoOriPathType();
    return (p == 1 || p == 2) && (q == 1 || q == 2) && g.getGeoAddAxesPathType() == 1;
  };
  // Written as negated comparisons so that a length that is not a number is turned away as well.
  if (!(l1 >= 1e-4) || !(l2 >= 1e-4) || !typesOk(pre) || !typesOk(post)) return JOB_OK;
  if (!geo::compareKinPoseInfoEqual(a, b)) return JOB_OK;
  const cmd::KinPoseInfo info = pre.getKinPoseInfo();
  // The angle below is calculated with one set of pose information for both paths, which is valid
  // only if the two agree.
  if (!geo::compareKinPoseInfoEqual(info, post.getKinPoseInfo())) return JOB_OK;
  const double f = pre.getRotToLinFactor();
  cmd::KinPose t1;
  cmd::KinPose t2;
  // Parameter 0.0 from the end of the first path and from the start of the second is the corner
  // itself, so these are the directions of arrival and departure.
  r = pre.getGeoDerivFromIpoParam(0.0, t1, math::DERIV_1, PATH_REF_END);
  if (isMotionFailure(r)) return r;
  r = post.getGeoDerivFromIpoParam(0.0, t2, math::DERIV_1, PATH_REF_START);
  if (isMotionFailure(r)) return r;
  const double n = geo::kinPoseDerivNorm(t1, info, f) * geo::kinPoseDerivNorm(t2, info, f);
  // A path without a direction at the corner has no angle, and the division below must not see a
  // zero.
  if (!(n > 0.0)) return JOB_OK;
  const double x = geo::scalarProdKinPoseDerivs(t1, t2, info, f) / n;
  if (x < -1.0) return JOB_OK;
  // Rounding can push the cosine just above 1, where std::acos gives no number; such a corner
  // counts as straight. The factor turns radians into degrees.
  const double angle = x > 1.0 ? 0.0 : std::acos(x) * 57.29577951308232;
  // Almost straight on: the directions agree, so a transition is worthwhile only if the second
  // derivatives differ. If these match too, the paths already join smoothly.
  if (angle < 1.0) {
    cmd::KinPose c1;
    cmd::KinPose c2;
    r = pre.getGeoDerivFromIpoParam(0.0, c1, math::DERIV_2, PATH_REF_END);
    if (isMotionFailure(r)) return r;
    r = post.getGeoDerivFromIpoParam(0.0, c2, math::DERIV_2, PATH_REF_START);
    if (isMotionFailure(r)) return r;
    if (geo::cmpKinPoseEql(c1, c2, 1e-10, 1e-10, 1e-10, false)) return JOB_OK;
  }
  // A cosine of 0 gives 90 degrees and a transition. A cosine of -1 gives 180, a reversal on the
  // same line, and the corner is kept.
  wanted = angle <= 179.0;
  return JOB_OK;
}

}  // namespace motion::core::transition
