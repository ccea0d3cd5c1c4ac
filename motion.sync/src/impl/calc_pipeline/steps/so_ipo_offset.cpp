/*
 * Combines a step's input with an offset that, for position increments, travels to its target
 * under a velocity and an acceleration limit instead of jumping there. calculateDelta plans a path
 * in Interpolator when the target or a limit changes, samples it cycle by cycle and outputs the
 * difference between two samples; calculateAbs applies the whole target at once and marks the
 * motion as finished. Both commit their state only outside a dry run, and the data providers read
 * the committed atomics.
 */
#include <cmath>
#include <optional>

#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/cfg_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/unit_helper.h"
#include "rt_read.h"

namespace motion::sync {

namespace {
// Relaxed order suits single values but ties none of them together: a reader of offset, remaining
// time and done flag may see them from different cycles.
constexpr auto RLX = std::memory_order_relaxed;
using offset_step::applyOperator;
using offset_step::putRT;
using offset_step::readRT;
using offset_step::takeOperator;
using offset_step::takeRT;
using offset_step::validateOffset;
}  // namespace

const char* const CalcStepSOIpoOffset::STEP_ID = "SecondOrderIpoOffset_";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET_VELOCITY = "OffsetVel";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET_VELOCITY_DLIDX = "OffsetVelDLIdx";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET_ACCELERATION = "OffsetAcc";
const char* const CalcStepSOIpoOffset::COUPLE_OFFSET_ACCELERATION_DLIDX = "OffsetAccDLIdx";

// Segments 0, 1 and 2 are speed change, cruise and braking; m_P and m_V hold the state at the
// start of each, and index 3 is the end at rest. The signs come first because the durations use
// them, and the boundaries need both. vmax and amax must be above 0, since they are divisors.
void CalcStepSOIpoOffset::Interpolator::initializeInterpolator(double target, double vmax, double amax, double start,
                                                               double vs) {
  m_s1 = m_s2 = m_s3 = 1.0;
  for (std::size_t k = 0; k < 4; ++k) {
    m_d[k] = 0.0;
    m_P[k] = 0.0;
    m_V[k] = 0.0;
    m_A[k] = 0.0;
  }
  m_P[0] = start;
  m_P[3] = target;
  m_V[0] = vs;
  calculateConstraintSigns(target, vmax, amax);
  calculateSegmentDuration(target, vmax, amax);
  calculateSegmentBoundaries(target, vmax, amax);
  m_T = m_d[0] + m_d[1] + m_d[2] + m_d[3];
}

void CalcStepSOIpoOffset::Interpolator::calculateConstraintSigns(double target, double vmax, double amax) {
  // The direction follows from where braking right now would end, not from the start position:
  // from 0 at velocity 3 with amax 1 that is 4.5, so a target of 4 means turning back.
  const double pStop = m_P[0] + 0.5 * m_V[0] * std::fabs(m_V[0]) / amax;
  double vlim = vmax;
  if (std::signbit(target - pStop)) {
    vlim = -vmax;
    m_s2 = 1.0;
    m_s3 = -1.0;
  } else {
    m_s2 = -1.0;
    m_s3 = 1.0;
  }
  // A start above the limit slows down first: velocity 3 with a limit of 2 gives m_s1 = -1.
  m_s1 = std::signbit(vlim - m_V[0]) ? -1.0 : 1.0;
  m_A[0] = m_s1 * amax;
  m_A[1] = 0.0;
  m_A[2] = m_s2 * amax;
  m_A[3] = 0.0;
}

void CalcStepSOIpoOffset::Interpolator::calculateSegmentDuration(double target, double vmax, double amax) {
  const double v0 = m_V[0];
  const double delta = target - m_P[0] + 0.5 * m_s1 * v0 * v0 / amax;
  // Cruise time is the distance time less the share of the ramps. From rest at 0 to 10 with vmax 2
  // and amax 1 it is 5 - 2 = 3, between two ramps of 2 each, 7 in total.
  double d1 = m_s3 * (delta / vmax - 0.5 * (m_s1 - m_s2) * vmax / amax);
  if (d1 >= 0.0) {
    m_d[1] = d1;
    m_d[2] = vmax / amax;
    m_d[0] = m_s1 * (m_s3 * vmax - v0) / amax;
  } else {
    // The velocity limit is not reached, so the ramps meet directly. With the same limits and a
    // target of 1, d1 is -1.5 and q is 1: both ramps last 1 and the peak velocity is 1. Clamping q
    // keeps a negative value out of the square root.
    m_d[1] = 0.0;
    const double q = m_s1 * delta / amax;
    m_d[2] = q < 0.0 ? 0.0 : std::sqrt(q);
    m_d[0] = m_d[2] - m_s1 * v0 / amax;
  }
  if (m_d[0] < 0.0) m_d[0] = 0.0;
  m_d[3] = 0.0;
}

void CalcStepSOIpoOffset::Interpolator::calculateSegmentBoundaries(double target, double vmax, double amax) {
  if (m_d[1] > 0.0) {
    m_V[1] = m_V[2] = m_s3 * vmax;
  } else {
    m_V[1] = m_V[0] + m_s1 * amax * m_d[0];
    m_V[2] = -m_s2 * amax * m_d[2];
  }
  // m_P[1] is computed forward from the start and m_P[2] backward from the target, so the braking
  // segment ends on the target itself.
  m_P[1] = m_P[0] + m_V[0] * m_d[0] + 0.5 * m_s1 * amax * m_d[0] * m_d[0];
  m_P[2] = target + 0.5 * m_s2 * amax * m_d[2] * m_d[2];
}

// Returns true once t reaches the end, with the exact target and zero velocity. The >= tests step
// over segments of zero length, so for t >= 0 the division by m_d[k] only meets a positive
// duration.
bool CalcStepSOIpoOffset::Interpolator::interpolate(double t, SetpointData& out) const {
  std::size_t k = 0;
  double tau = t;
  if (tau >= m_d[0]) {
    tau -= m_d[0];
    k = 1;
    if (tau >= m_d[1]) {
      tau -= m_d[1];
      k = 2;
      if (tau >= m_d[2]) {
        out = SetpointData{m_P[3], 0.0, 0.0};
        return true;
      }
    }
  }
  const double x = tau / m_d[k];
  out.acc = m_A[k];
  out.vel = m_V[k] * (1.0 - x) + m_V[k + 1] * x;
  // A straight line between the boundary positions, less a parabola that is 0 at both ends. For a
  // ramp from 0 to 2 with acceleration 1 and duration 2, x = 0.5 gives 1 - 0.5 = 0.5.
  out.pos = m_P[k] * (1.0 - x) + m_P[k + 1] * x - 0.5 * m_A[k] * m_d[k] * m_d[k] * x * (1.0 - x);
  return false;
}

// The kind is part of the id, for example SecondOrderIpoOffset_REF_POS.
CalcStepSOIpoOffset::CalcStepSOIpoOffset(DataID kind)
    : m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

bool CalcStepSOIpoOffset::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  // The limits do not affect this result, but they are remembered below so that a following
  // calculateDelta sees no change and starts no new path.
  if (!readRT(m_commonIf, m_target, m_targetIdx, m_targetSystemInputs, "calculateAbs") ||
      !readRT(m_commonIf, m_velLimit, m_velIdx, m_velSystemInputs, "calculateAbs") ||
      !readRT(m_commonIf, m_accLimit, m_accIdx, m_accSystemInputs, "calculateAbs")) {
    return false;
  }
  const Context::Entry& input = ctx.m_entries[in[0]];
  const double target = m_target.load(RLX);
  ctx.m_entries[out[0]].m_value =
      applyOperator(m_operator, input.m_value, UnitHelper::convertFromToUnit(target, m_targetUnit, input.m_unit));
  if (ctx.m_dryRun) return true;
  m_lastTarget = target;
  m_lastVelLimit = m_velLimit.load(RLX);
  m_lastAccLimit = m_accLimit.load(RLX);
  m_offsetPos.store(target, RLX);
  m_offsetVel = 0.0;
  m_done.store(true, RLX);
  m_remainIpoTime.store(0.0, RLX);
  return true;
}

bool CalcStepSOIpoOffset::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  // Only position increments get the gradual path; other kinds take the full target in each call.
  if (m_kinds[0] != REF_POS) return calculateAbs(ctx, in, out);
  if (!readRT(m_commonIf, m_target, m_targetIdx, m_targetSystemInputs, "calculateDelta") ||
      !readRT(m_commonIf, m_velLimit, m_velIdx, m_velSystemInputs, "calculateDelta") ||
      !readRT(m_commonIf, m_accLimit, m_accIdx, m_accSystemInputs, "calculateDelta")) {
    return false;
  }
  const Context::Entry& input = ctx.m_entries[in[0]];
  Unit work = m_targetUnit;
  if (work == NO_UNIT) work = input.m_unit;
  // Limits with a unit cannot be converted when neither the offset nor the input has one.
  if (work == NO_UNIT && (m_velUnit != NO_UNIT || m_accUnit != NO_UNIT)) {
    const bool vel = m_velUnit != NO_UNIT;
    SYNC_TRACE_ERR("Cannot interpolate offset: offset has no unit, but %s has a unit %s",
                   vel ? COUPLE_OFFSET_VELOCITY : COUPLE_OFFSET_ACCELERATION,
                   UnitHelper::unitText(vel ? m_velUnit : m_accUnit));
    return false;
  }
  const double target = m_target.load(RLX);
  const double vlim = m_velLimit.load(RLX);
  const double alim = m_accLimit.load(RLX);
  const double pos = m_offsetPos.load(RLX);
  SetpointData sample{pos, m_offsetVel, 0.0};
  double t = m_elapsed;
  bool done = m_done.load(RLX);
  // A dry run plans on a copy: the kept path stays the committed one.
  const Interpolator* path = &m_ipo;
  Interpolator planned;
  // The last values are those of the last committed cycle, so a change seen in a dry run is still
  // a change in the real run that follows.
  const bool changed = target != m_lastTarget || vlim != m_lastVelLimit || alim != m_lastAccLimit;
  if (!changed) {
    if (!done) {
      t += axisCycleTime(ctx);
      done = m_ipo.interpolate(t, sample);
    }
  } else if (alim <= 0.0) {
    // No path can be computed without acceleration, so the offset freezes where it is, even from
    // motion. It stays there until the target or a limit changes.
    sample.vel = 0.0;
    done = true;
  } else if (vlim <= 0.0 && (done || sample.vel == 0.0)) {
    // Nothing moves; an offset at rest has nothing to brake (a stop path
    // with a velocity limit of 0 would divide by it).
    done = true;
  } else {
    planned = m_ipo;
    const double amaxU = UnitHelper::convertFromToUnit(alim, m_accUnit, work);
    if (vlim > 0.0) {
      planned.initializeInterpolator(target, UnitHelper::convertFromToUnit(vlim, m_velUnit, work), amaxU, pos,
                                     sample.vel);
    } else {
      const double v = sample.vel;
      // With a velocity limit of 0 a moving offset brakes to its natural rest point: position 5,
      // velocity 2 and amaxU 1 give 7. Using the current speed as vmax keeps the divisor above 0
      // and adds no acceleration phase.
      planned.initializeInterpolator(pos + 0.5 * v * std::fabs(v) / amaxU, std::fabs(v), amaxU, pos, v);
    }
    // The new path starts at the last committed position, so its first sample already lies one
    // cycle in.
    t = axisCycleTime(ctx);
    done = planned.interpolate(t, sample);
    path = &planned;
  }
  // Only the progress since the last commit is output. With target 10, limits 2 and 1 and a cycle
  // of 0.5, the first positions are 0.125 and 0.5, so the increments are 0.125 and 0.375.
  const double inc = UnitHelper::convertFromToUnit(sample.pos - pos, work, input.m_unit);
  ctx.m_entries[out[0]].m_value = applyOperator(m_operator, input.m_value, inc);
  if (ctx.m_dryRun) return true;
  if (path == &planned) m_ipo = planned;
  m_lastTarget = target;
  m_lastVelLimit = vlim;
  m_lastAccLimit = alim;
  m_elapsed = t;
  m_offsetPos.store(sample.pos, RLX);
  m_offsetVel = sample.vel;
  m_done.store(done, RLX);
  m_remainIpoTime.store(done ? 0.0 : m_ipo.m_T - t, RLX);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepSOIpoOffset::getParameterHandler() const {
  auto p = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  p->setParameter(COUPLE_ARITHMETIC_OPERATOR, ParamVariant(std::int64_t{m_operator}));
  putRT(*p, m_commonIf, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target.load(RLX), m_targetIdx, m_targetSystemInputs,
        m_targetUnit);
  putRT(*p, m_commonIf, COUPLE_OFFSET_VELOCITY, COUPLE_OFFSET_VELOCITY_DLIDX, m_velLimit.load(RLX), m_velIdx,
        m_velSystemInputs, m_velUnit);
  putRT(*p, m_commonIf, COUPLE_OFFSET_ACCELERATION, COUPLE_OFFSET_ACCELERATION_DLIDX, m_accLimit.load(RLX), m_accIdx,
        m_accSystemInputs, m_accUnit);
  return p;
}

MotionResult CalcStepSOIpoOffset::validate(const CalcStepParam& param, IDiagCollector* collector,
                                           const std::string& nodeName) const {
  return validateOffset(*this, param, collector, nodeName, COUPLE_ARITHMETIC_OPERATOR,
                        {COUPLE_OFFSET_DLIDX, COUPLE_OFFSET_VELOCITY_DLIDX, COUPLE_OFFSET_ACCELERATION_DLIDX});
}

// Validation runs before the first member is written, so a rejected parameter set leaves the
// step's configuration as it was.
MotionResult CalcStepSOIpoOffset::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  const MotionResult r = validate(param, collector);
  if (isMotionFailure(r)) return r;
  m_operator = takeOperator(param, COUPLE_ARITHMETIC_OPERATOR);
  takeRT(param, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target, m_targetIdx, m_targetSystemInputs, &m_targetUnit);
  takeRT(param, COUPLE_OFFSET_VELOCITY, COUPLE_OFFSET_VELOCITY_DLIDX, m_velLimit, m_velIdx, m_velSystemInputs,
         &m_velUnit);
  takeRT(param, COUPLE_OFFSET_ACCELERATION, COUPLE_OFFSET_ACCELERATION_DLIDX, m_accLimit, m_accIdx,
         m_accSystemInputs, &m_accUnit);
  return result::OK;
}

// The callbacks keep addresses of this step's atomics, so the step must outlive their
// registration. The unit is copied instead: they report the one held when registering.
void CalcStepSOIpoOffset::registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                                                RegisteredProviders& registered) const {
  const std::atomic<double>* offset = &m_offsetPos;
  const std::atomic<double>* remain = &m_remainIpoTime;
  const std::atomic<bool>* done = &m_done;
  const Unit unit = m_targetUnit;
  CfgHelper::registerDataProvider(mgr, base + "/offset",
                                  std::function<MotionResult(double&, Unit&)>([offset, unit](double& v, Unit& u) {
                                    v = offset->load(RLX);
                                    u = unit;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered, false);
  CfgHelper::registerDataProvider(mgr, base + "/remain-ipo-time",
                                  std::function<MotionResult(double&, Unit&)>([remain](double& v, Unit& u) {
                                    v = remain->load(RLX);
                                    u = motion::core::UNIT_S;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered, false);
  CfgHelper::registerDataProvider(mgr, base + "/ipo-done",
                                  std::function<MotionResult(unsigned long&)>([done](unsigned long& v) {
                                    v = done->load(RLX) ? 1 : 0;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered);
}

const char* CalcStepSOIpoOffset::getDescription() const {
  return "Adds/subtracts a second order interpolation offset to the input. Offset can be constant or real-time input.";
}
const char* CalcStepSOIpoOffset::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/SecondOrderIpoOffset";
}

}  // namespace motion::sync
