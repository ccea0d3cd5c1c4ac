/*
 * Joins up to three geometry elements, for position, orientation and additional axes, into one
 * path. Three parameters are in play: the interpolation parameter of the callers, the path
 * parameter, and the own parameter of an element. m_reparametrization leads from the first to the
 * second, and the three factors describe the share of an element in the second.
 * checkAndRecalcGeoData renews factors, lengths and reparametrization when an element has changed,
 * so queries by interpolation parameter run it first. An absent element is no error: its part is
 * skipped or answered with zero.
 */
#include "motion/core/job/geometry/geometry_handler.h"

#include <cmath>

#include "motion/core/job/job_result.h"

namespace motion::core::job {

namespace {
constexpr double kMinPathLength = 1e-9;
// Ten times the path threshold: a combined length of 5e-9 still counts as a path, while an
// interpolation length of 5e-9 makes the feed group grow.
constexpr double kMinIpoLength = 1e-8;

// Start value for a derivative. All parts are set because an absent element writes nothing, and a
// default-constructed Eigen quaternion holds undefined numbers.
cmd::KinPose derivScratch() {
  cmd::KinPose p;
  p.pos.setZero();
  p.ori = Eigen::Quaterniond::Identity();
  p.addAxes.fill(0.0);
  return p;
}

// Scales x, y and z of the orientation but leaves w as it is, so the result is not a scaled
// quaternion.
void scaleDeriv(cmd::KinPose& d, double fp, double fo, double fa) {
  d.pos *= fp;
  d.ori.x() *= fo;
  d.ori.y() *= fo;
  d.ori.z() *= fo;
  for (double& a : d.addAxes) {
    a *= fa;
  }
}
}  // namespace

// Information for an absent element is dropped, so getKinPoseInfo may return less than was set
// here. The coordinate system is kept in the handler itself.
void GeometryHandler::setKinPoseInfo(const cmd::KinPoseInfo& info) {
  if (m_geoPosItf != nullptr) {
    m_geoPosItf->setPosCapInfo(info.posCap);
  }
  if (m_geoOriItf != nullptr) {
    m_geoOriItf->setOriCapInfo(info.oriCap);
  }
  if (m_geoAddAxesItf != nullptr) {
    m_geoAddAxesItf->setAddAxesTypeInfo(info.axisInfo.data());
  }
  m_kinPoseCOS = info.coordSys;
}

cmd::KinPoseInfo GeometryHandler::getKinPoseInfo() const {
  cmd::KinPoseInfo info;
  if (m_geoAddAxesItf != nullptr) {
    // The element must provide KIN_POSE_ADD_AXES entries behind this pointer; with null the
    // default entries stay.
    const cmd::AxisInfo* ai = m_geoAddAxesItf->getAddAxesTypeInfo();
    if (ai != nullptr) {
      for (std::size_t i = 0; i < cmd::KIN_POSE_ADD_AXES; ++i) {
        info.axisInfo[i] = ai[i];
      }
    }
  }
  info.posCap = m_geoPosItf != nullptr ? m_geoPosItf->getPosCapInfo() : cmd::PosCap::NO_POS;
  info.oriCap = m_geoOriItf != nullptr ? m_geoOriItf->getOriCapInfo() : cmd::OriCap::NO_ORI;
  info.coordSys = m_kinPoseCOS;
  return info;
}

// Has a side effect: the new counters are stored at once, so a change is reported a single time
// and the caller that gets true must do the recalculation. An absent element is compared with its
// own stored counter and thus never counts as changed.
bool GeometryHandler::isRecalcNecessary() {
  const std::uint32_t cp = m_geoPosItf != nullptr ? m_geoPosItf->getConsistencyCounter() : m_counterPos;
  const std::uint32_t co = m_geoOriItf != nullptr ? m_geoOriItf->getConsistencyCounter() : m_counterOri;
  const std::uint32_t ca = m_geoAddAxesItf != nullptr ? m_geoAddAxesItf->getConsistencyCounter() : m_counterAddAxes;
  const bool changed = cp != m_counterPos || co != m_counterOri || ca != m_counterAddAxes;
  if (changed) {
    m_counterPos = cp;
    m_counterOri = co;
    m_counterAddAxes = ca;
  }
  return changed;
}

JobResult GeometryHandler::checkAndRecalcGeoData() {
  if (!isRecalcNecessary()) {
    return JOB_OK;
  }
  JobResult firstErr = JOB_OK;
  double pathLength = 0.0;
  if (m_groupParGeometry == GROUP_PAR_COMBINED) {
    double lp = 0.0;
    double lo = 0.0;
    double la = 0.0;
    // Remembers the first failure but lets the other elements go on, so the path length is still
    // formed from what they deliver.
    auto keep = [&firstErr](JobResult r) {
      if (isMotionFailure(r) && !isMotionFailure(firstErr)) {
        firstErr = r;
      }
    };
    if (m_geoPosItf != nullptr) {
      keep(m_geoPosItf->getGeoParamMax(lp));
    }
    if (m_geoOriItf != nullptr) {
      keep(m_geoOriItf->getGeoParamMax(lo));
    }
    if (m_geoAddAxesItf != nullptr) {
      keep(m_geoAddAxesItf->getGeoParamMax(la));
    }
    // The elements run together, so their lengths add like perpendicular sides. With lp = 3, lo =
    // 4 and la = 0 the path is 5 long and the factors become 0.6, 0.8 and 0.
    pathLength = std::sqrt(lp * lp + lo * lo + la * la);
    m_pathLength = pathLength;
    // Written as a negation so that NaN also ends here; the check also keeps the divisions below
    // away from zero.
    if (!(pathLength >= kMinPathLength)) {
      m_ipoLength = 0.0;
      m_pathLength = 0.0;
      m_factorPos = m_factorOri = m_factorAddAxes = 1.0;
      // An element that could not compute its length is no standstill.
      return firstErr;
    }
    m_factorPos = lp / pathLength;
    m_factorOri = lo / pathLength;
    m_factorAddAxes = la / pathLength;
  } else if (m_groupParGeometry == GROUP_PAR_POS_LEADS) {
    // Factors of 1 leave derivatives unscaled: the position element's own parameter is the path
    // parameter here. Without a position element the length stays 0.
    m_factorPos = m_factorOri = m_factorAddAxes = 1.0;
    if (m_geoPosItf != nullptr) {
      firstErr = m_geoPosItf->getGeoParamMax(pathLength);
      if (isMotionFailure(firstErr)) {
        pathLength = 0.0;
      }
    }
  }
  if (m_feedgroupItf == nullptr) {
    // Position leads: the path length is the position element's parameter
    // range, which the length field of the combined grouping does not hold.
    const double len = m_groupParGeometry == GROUP_PAR_COMBINED ? m_pathLength : pathLength;
    m_ipoLength = len;
    // Without a feed group both ranges have the same length, so the mapping is one to one.
    m_reparametrization.initLinearRepametrizationManually(len, len, getKinPoseInfo(), m_rotToLinFactor);
    return firstErr;
  }
  PoseFunction fn(*this);
  bool extended = false;
  double previous = 0.0;
  // Repeats while the feed group yields no usable length and can still be extended. If a
  // successful add makes the subset a member, three subsets allow at most three repeats.
  for (;;) {
    cmd::KinPoseInfo info = getKinPoseInfo();
    bool part = false;
    // A subset is masked out only when the feed group clearly says that it is no member; if the
    // query fails, the subset keeps counting.
    if (isMotionSuccess(m_feedgroupItf->checkPartOfFeedGroup(part, SUBSET_POS)) && !part) {
      info.posCap = cmd::PosCap::NO_POS;
    }
    if (isMotionSuccess(m_feedgroupItf->checkPartOfFeedGroup(part, SUBSET_ORI)) && !part) {
      info.oriCap = cmd::OriCap::NO_ORI;
    }
    if (isMotionSuccess(m_feedgroupItf->checkPartOfFeedGroup(part, SUBSET_ADD_AXES)) && !part) {
      info.axisInfo.fill(cmd::AxisInfo::NOT_ASSIGNED);
    }
    const JobResult r = m_reparametrization.init(pathLength, info, m_rotToLinFactor, fn);
    const double ipo = m_reparametrization.getPar2Max();
    // Typical case: the feed group covers position alone, but the path merely turns. The speed
    // then has nothing to refer to, so the missing subsets are added and the calculation is
    // repeated.
    if (r == JOB_E_PATH_WITHOUT_SPEED || !(ipo >= kMinIpoLength)) {
      bool added = false;
      for (KinPoseSubset s : {SUBSET_POS, SUBSET_ORI, SUBSET_ADD_AXES}) {
        bool in = false;
        if (isMotionSuccess(m_feedgroupItf->checkPartOfFeedGroup(in, s)) && !in) {
          if (isMotionSuccess(m_feedgroupItf->addToFeedGroup(s))) {
            added = true;
          }
        }
      }
      if (added) {
        extended = true;
        previous = ipo;
        continue;
      }
      if (isMotionFailure(r)) {
        m_ipoLength = 0.0;
        return r;
      }
      // Nothing was left to add and there was no failure: the tiny length is accepted as it is.
      m_ipoLength = ipo;
      break;
    }
    if (isMotionFailure(r)) {
      m_ipoLength = 0.0;
      return r;
    }
    m_ipoLength = ipo;
    if (extended) {
      m_feedgroupItf->setFlagExtendedFG(true);
      // Ratio of the last length before extension to the final one. With 0 before and 10 now the
      // factor is 0. The division is defined because ipo is at least kMinIpoLength here.
      m_feedgroupItf->setFactorExtendedFG(previous / ipo);
    }
    break;
  }
  // Still carries a failed element's code, even though the reparametrization itself succeeded.
  return firstErr;
}

// Pose or derivative by the path parameter. It does not check for changed geometry, so it can
// serve while a recalculation is running, provided the factors are already set. For derivatives
// the caller's pose stays untouched on failure.
JobResult GeometryHandler::calcKinPose(double par, DerivOrder order, cmd::KinPose& pose) {
  if (order == math::DERIV_0) {
    return getKinPoseOrDerivAccordSubParam(par, pose, order, PATH_REF_START);
  }
  cmd::KinPose d = derivScratch();
  const JobResult r = getKinPoseOrDerivAccordSubParam(par, d, order, PATH_REF_START);
  if (isMotionFailure(r)) {
    return r;
  }
  double fp = m_factorPos;
  double fo = m_factorOri;
  double fa = m_factorAddAxes;
  // Chain rule: the n-th derivative takes the factor to the n-th power. The loop adds the missing
  // n - 1 multiplications, so a factor of 0.6 becomes 0.216 for the third derivative.
  for (int k = 1; k < static_cast<int>(order); ++k) {
    fp *= m_factorPos;
    fo *= m_factorOri;
    fa *= m_factorAddAxes;
  }
  scaleDeriv(d, fp, fo, fa);
  pose = d;
  return JOB_OK;
}

// Asks the elements at their own parameters, and derivatives come back with respect to these, not
// yet to the path parameter. Parts without an element keep what the caller put in, and a failure
// leaves the parts before it already written.
JobResult GeometryHandler::getKinPoseOrDerivAccordSubParam(double par, cmd::KinPose& pose, DerivOrder order,
                                                           PathReference ref) {
  if (m_geoPosItf != nullptr) {
    const JobResult r = m_geoPosItf->getGeoPosDeriv(getParSubPosByPar(par), pose.pos, order, ref);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  if (m_geoOriItf != nullptr) {
    const JobResult r = m_geoOriItf->getGeoOriDeriv(getParSubOriByPar(par), pose.ori, order, ref);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  if (m_geoAddAxesItf != nullptr) {
    const JobResult r = m_geoAddAxesItf->getGeoAddAxesDeriv(getParSubAddAxesByPar(par), pose.addAxes, order, ref);
    if (isMotionFailure(r)) {
      return r;
    }
  }
  return JOB_OK;
}

JobResult GeometryHandler::getKinPoseDerivsAllAccordSubParam(double par, KinPoseDerivs& derivs, DerivOrder order,
                                                             PathReference ref) {
  for (std::int16_t k = 1; k <= static_cast<std::int16_t>(order); ++k) {
    // Order 4 is refused only here, after the first three derivatives have been filled in. Order 0
    // skips the loop and succeeds without writing.
    if (k > 3) {
      return JOB_E_WRONG_TYPE;
    }
    cmd::KinPose d = derivScratch();
    const JobResult r = getKinPoseOrDerivAccordSubParam(par, d, static_cast<DerivOrder>(k), ref);
    if (isMotionFailure(r)) {
      return r;
    }
    (k == 1 ? derivs.d1 : k == 2 ? derivs.d2 : derivs.d3) = d;
  }
  return JOB_OK;
}

void GeometryHandler::convDerivsParSubToDerivsPar(const KinPoseDerivs& in, KinPoseDerivs& out) const {
  out = in;
  double fp = 1.0;
  double fo = 1.0;
  double fa = 1.0;
  std::optional<cmd::KinPose>* ds[3] = {&out.d1, &out.d2, &out.d3};
  for (auto* d : ds) {
    // Multiplied before the check for a value, so the power stays right even if a lower derivative
    // is missing. A factor of 0.6 gives 0.6, 0.36 and 0.216.
    fp *= m_factorPos;
    fo *= m_factorOri;
    fa *= m_factorAddAxes;
    if (d->has_value()) {
      scaleDeriv(**d, fp, fo, fa);
    }
  }
}

JobResult GeometryHandler::getKinPoseDerivsAllAccordParam(double par, KinPoseDerivs& derivs, DerivOrder order,
                                                          PathReference ref) {
  // A local record keeps the caller's derivatives unchanged if a step fails.
  KinPoseDerivs sub;
  const JobResult r = getKinPoseDerivsAllAccordSubParam(par, sub, order, ref);
  if (isMotionFailure(r)) {
    return r;
  }
  convDerivsParSubToDerivsPar(sub, derivs);
  return JOB_OK;
}

// Goes down to the element parameters and back up: first scaled to the path parameter, then
// converted to the interpolation parameter. Callers must have run checkAndRecalcGeoData, because
// the mapping used here is not renewed.
JobResult GeometryHandler::getKinPoseDerivsAllAccordIpoParam(double ipoPar, KinPoseDerivs& derivs, DerivOrder order,
                                                             PathReference ref) {
  const double par = m_reparametrization.getPar1ByPar2(ipoPar);
  KinPoseDerivs byPar;
  JobResult r = getKinPoseDerivsAllAccordParam(par, byPar, order, ref);
  if (isMotionFailure(r)) {
    return r;
  }
  // There is nothing to convert for order 0, so the output is emptied and old derivatives cannot
  // be mistaken for new ones.
  if (order == math::DERIV_0) {
    derivs = KinPoseDerivs{};
    return JOB_OK;
  }
  r = m_reparametrization.convDerivsPar1ToDerivsPar2(byPar, derivs);
  if (isMotionFailure(r)) {
    return r;
  }
  return checkOptionalDerivsConsistency(order, derivs);
}

// Requires all derivatives up to the order, not just the highest; additional higher ones do no
// harm. For order 2 both d1 and d2 must be present.
JobResult GeometryHandler::checkOptionalDerivsConsistency(DerivOrder order, const KinPoseDerivs& derivs) {
  switch (order) {
    case math::DERIV_0:
      return JOB_OK;
    case math::DERIV_1:
      return derivs.d1 ? JOB_OK : JOB_E_STEP_FAILED;
    case math::DERIV_2:
      return derivs.d1 && derivs.d2 ? JOB_OK : JOB_E_STEP_FAILED;
    case math::DERIV_3:
      return derivs.d1 && derivs.d2 && derivs.d3 ? JOB_OK : JOB_E_STEP_FAILED;
    default:
      return JOB_E_WRONG_TYPE;
  }
}

JobResult GeometryHandler::getGeoKinPoseFromIpoParam(double ipoPar, cmd::KinPose& pose, PathReference ref) {
  // Must come before the mapping: after a change the old reparametrization would turn ipoPar into
  // a position on the former path.
  JobResult r = checkAndRecalcGeoData();
  if (isMotionFailure(r)) {
    return r;
  }
  const double par = m_reparametrization.getPar1ByPar2(ipoPar);
  r = getKinPoseOrDerivAccordSubParam(par, pose, math::DERIV_0, ref);
  return isMotionFailure(r) ? r : JOB_OK;
}

// Reads the stored start straight from the elements, with no parameter and no recalculation. Parts
// without an element keep the caller's values, so pass in an initialised pose.
JobResult GeometryHandler::getGeoKinPoseStart(cmd::KinPose& pose) const {
  if (m_geoPosItf != nullptr) {
    const JobResult r = m_geoPosItf->getGeoPosStart(pose.pos);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoOriItf != nullptr) {
    const JobResult r = m_geoOriItf->getGeoOriStart(pose.ori);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoAddAxesItf != nullptr) {
    const JobResult r = m_geoAddAxesItf->getGeoAddAxesStart(pose.addAxes);
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

JobResult GeometryHandler::getGeoKinPoseEnd(cmd::KinPose& pose) const {
  if (m_geoPosItf != nullptr) {
    const JobResult r = m_geoPosItf->getGeoPosEnd(pose.pos);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoOriItf != nullptr) {
    const JobResult r = m_geoOriItf->getGeoOriEnd(pose.ori);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoAddAxesItf != nullptr) {
    const JobResult r = m_geoAddAxesItf->getGeoAddAxesEnd(pose.addAxes);
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

// Not all or nothing: if the orientation is refused, the new position start is already in place.
// The handler learns of the change through the elements' consistency counters at the next length
// or pose query.
JobResult GeometryHandler::setGeoKinPoseStart(const cmd::KinPose& pose) {
  if (m_geoPosItf != nullptr) {
    const JobResult r = m_geoPosItf->setGeoPosStart(pose.pos);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoOriItf != nullptr) {
    const JobResult r = m_geoOriItf->setGeoOriStart(pose.ori);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoAddAxesItf != nullptr) {
    const JobResult r = m_geoAddAxesItf->setGeoAddAxesStart(pose.addAxes);
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

JobResult GeometryHandler::setGeoKinPoseEnd(const cmd::KinPose& pose) {
  if (m_geoPosItf != nullptr) {
    const JobResult r = m_geoPosItf->setGeoPosEnd(pose.pos);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoOriItf != nullptr) {
    const JobResult r = m_geoOriItf->setGeoOriEnd(pose.ori);
    if (isMotionFailure(r)) return r;
  }
  if (m_geoAddAxesItf != nullptr) {
    const JobResult r = m_geoAddAxesItf->setGeoAddAxesEnd(pose.addAxes);
    if (isMotionFailure(r)) return r;
  }
  return JOB_OK;
}

JobResult GeometryHandler::getGeoDerivFromIpoParam(double ipoPar, cmd::KinPose& pose, DerivOrder order,
                                                   PathReference ref) {
  if (order == math::DERIV_0) {
    return getGeoKinPoseFromIpoParam(ipoPar, pose, ref);
  }
  JobResult r = checkAndRecalcGeoData();
  if (isMotionFailure(r)) {
    return r;
  }
  // Keeps other orders away from the selection below, which would treat anything but 1 and 2 as
  // the third derivative.
  if (order < math::DERIV_0 || order > math::DERIV_3) {
    return JOB_E_WRONG_TYPE;
  }
  KinPoseDerivs d;
  r = getKinPoseDerivsAllAccordIpoParam(ipoPar, d, order, ref);
  if (isMotionFailure(r)) {
    return r;
  }
  const std::optional<cmd::KinPose>& want = order == math::DERIV_1 ? d.d1 : order == math::DERIV_2 ? d.d2 : d.d3;
  if (!want) {
    return JOB_E_WRONG_TYPE;
  }
  pose = *want;
  return JOB_OK;
}

// The pose comes first because that call also brings the geometry up to date for the derivatives.
// An order above 3 is refused only in the second step, when out.pose has already been written.
JobResult GeometryHandler::getGeoKinPoseDerivsAllFromIpoParam(double ipoPar, KinPoseAndDerivs& out,
                                                              DerivOrder order, PathReference ref) {
  if (order < math::DERIV_0) {
    return JOB_E_WRONG_TYPE;
  }
  JobResult r = getGeoKinPoseFromIpoParam(ipoPar, out.pose, ref);
  if (isMotionFailure(r)) {
    return r;
  }
  r = getKinPoseDerivsAllAccordIpoParam(ipoPar, out.derivs, order, ref);
  return isMotionFailure(r) ? r : JOB_OK;
}

JobResult GeometryHandler::getGeoPathLength(double& length) {
  // m_pathLength is maintained for the combined grouping alone; with position leading it would not
  // describe the current path.
  if (m_groupParGeometry != GROUP_PAR_COMBINED) {
    return JOB_E_CAPABILITY;
  }
  const JobResult r = checkAndRecalcGeoData();
  if (isMotionFailure(r)) {
    return r;
  }
  length = m_pathLength;
  return JOB_OK;
}

// Length in the interpolation parameter, available for either grouping. It depends on the feed
// group, so it can differ from the path length. On failure the caller's value is left alone.
JobResult GeometryHandler::getGeoIpoLength(double& length) {
  const JobResult r = checkAndRecalcGeoData();
  if (isMotionFailure(r)) {
    return r;
  }
  length = m_ipoLength;
  return JOB_OK;
}

// The element's own length, unweighted by the factors and without a recalculation. Like the two
// methods after it, it reports an absent element as length 0 and success.
JobResult GeometryHandler::getGeoPosPathLength(double& length) {
  if (m_geoPosItf == nullptr) {
    length = 0.0;
    return JOB_OK;
  }
  return m_geoPosItf->getGeoPosPathLength(length);
}

JobResult GeometryHandler::getGeoOriPathLength(double& length) {
  if (m_geoOriItf == nullptr) {
    length = 0.0;
    return JOB_OK;
  }
  return m_geoOriItf->getGeoOriPathLength(length);
}

JobResult GeometryHandler::getGeoAddAxesPathLength(double& length) {
  if (m_geoAddAxesItf == nullptr) {
    length = 0.0;
    return JOB_OK;
  }
  return m_geoAddAxesItf->getGeoAddAxesPathLength(length);
}

// An absent element yields 0, as in the two queries below.
std::uint32_t GeometryHandler::getGeoPosPathType() const {
  return m_geoPosItf != nullptr ? m_geoPosItf->getGeoPosPathType() : 0;
}
std::uint32_t GeometryHandler::getGeoOriPathType() const {
  return m_geoOriItf != nullptr ? m_geoOriItf->getGeoOriPathType() : 0;
}
std::uint32_t GeometryHandler::getGeoAddAxesPathType() const {
  return m_geoAddAxesItf != nullptr ? m_geoAddAxesItf->getGeoAddAxesPathType() : 0;
}

// Absent elements do not move, so false comes with success and callers need not check first which
// elements exist.
JobResult GeometryHandler::getFlagPosMove(bool& moves) {
  if (m_geoPosItf != nullptr) {
    return m_geoPosItf->getFlagPosMove(moves);
  }
  moves = false;
  return JOB_OK;
}
JobResult GeometryHandler::getFlagOriMove(bool& moves) {
  if (m_geoOriItf != nullptr) {
    return m_geoOriItf->getFlagOriMove(moves);
  }
  moves = false;
  return JOB_OK;
}
JobResult GeometryHandler::getFlagAddAxesMove(bool& moves) {
  if (m_geoAddAxesItf != nullptr) {
    return m_geoAddAxesItf->getFlagAddAxesMove(moves);
  }
  moves = false;
  return JOB_OK;
}

}  // namespace motion::core::job
