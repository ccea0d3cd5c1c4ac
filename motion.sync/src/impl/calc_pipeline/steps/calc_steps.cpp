/*
 * Implements the calculation steps of a synchronized motion pipeline: scaling, constants, offsets,
 * derivative, extrapolation, sum and type change. A step finds its operands in the Context through
 * index lists and writes its result to the entry named by out[0]. The absolute calculation yields
 * a complete result, while the delta calculation of the offset steps contributes only the change
 * since the previous cycle; both share a member holding the offset already applied, which a dry
 * run leaves alone. In the value, gear and offset steps, setParameter validates before it changes
 * a member, and getParameterHandler turns the members back into a parameter set. Values bound to a
 * real-time input are refreshed before use, and a failed read ends the calculation with false
 * before the output is written.
 */
#include "motion/sync/steps/calc_steps.h"
#include "motion/sync/steps/calc_step_flex.h"

#include <cmath>
#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/data/rt_inputs.h"
#include "motion/core/i_system.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/cfg_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/unit_helper.h"
#include "rt_read.h"

namespace motion::sync {

namespace {
// Relaxed order makes each single load or store indivisible but orders nothing between different
// atomics. Code here must not conclude from one value that another one has been updated as well.
constexpr auto RLX = std::memory_order_relaxed;
// Returns a reference, so callers assign straight into the context. The index list must hold at
// least one element, and only its first output is used.
double& outVal(Context& ctx, const IndexList& out) { return ctx.m_entries[out[0]].m_value; }
// The elements of the list are positions in m_entries, not values: with in = {4, 7}, i = 1 reads
// entry 7. The default i = 0 serves the steps with a single input.
double inVal(const Context& ctx, const IndexList& in, std::size_t i = 0) { return ctx.m_entries[in[i]].m_value; }
Unit inUnit(const Context& ctx, const IndexList& in) { return ctx.m_entries[in[0]].m_unit; }

}  // namespace

// --- factor, fine adjust, constant ---

namespace {
// Returns false in every case, so that a caller can log and fail in one return statement. The
// function name comes from the caller, whereas file and line are those of this helper.
bool rtValueReadFailed(const char* function) {
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, function, __LINE__, "Error in calcStep!");
  return false;
}

// Reads the real-time input into the value when an index is set.
[[gnu::always_inline]] inline bool readRTValue(const CommonInterfaces* commonIf, std::atomic<double>& value,
                                               std::int64_t idx, bool system, const char* function) {
  // A negative index means the value is a constant parameter. Nothing is read then, and the stored
  // value stays as setParameter left it.
  if (idx < 0) return true;
  double v = 0.0;
  if (!CalcPipelineHelper::getRTInput(v, commonIf, static_cast<std::uint64_t>(idx), system)) {
    return rtValueReadFailed(function);
  }
  // Stored only after a successful read, so a failed read keeps the last good value. The store
  // also makes the current input visible to getParameterHandler and other readers of the atomic.
  value.store(v, RLX);
  return true;
}

// Builds the parameter set from the current state. The constant and the index exclude each other:
// a negative idx reports the value, any other idx reports the index instead.
std::unique_ptr<CalcStepParam> rtValueHandler(const AllCalcStepParam& schema, const char* valueName,
                                              const char* idxName, double value, std::int64_t idx, bool system,
                                              const CommonInterfaces* commonIf) {
  auto p = std::make_unique<CalcStepParam>(schema);
  if (idx < 0) {
    p->setParameter(valueName, ParamVariant(value));
  } else {
    double v = 0.0;
    // Carries the momentary input value next to the index. If the read fails it stays empty, and
    // the index is still reported, so a missing input does not hide the configuration.
    std::optional<ParamVariant> second;
    if (CalcPipelineHelper::getRTInput(v, commonIf, static_cast<std::uint64_t>(idx), system)) {
      second = ParamVariant(v);
    }
    p->setParameter(idxName, ParamVariant(idx), second);
  }
  return p;
}

// Counterpart of rtValueHandler: moves validated parameters into the members of a step. The index
// takes precedence, so a value given together with an index is ignored.
void takeRTValue(const CalcStepParam& param, const char* valueName, const char* idxName, std::atomic<double>& value,
                 std::int64_t& idx, bool& system) {
  if (const std::int64_t* v = getSetInt(param, idxName)) {
    // Drops the former constant. The value is 0.0 until the first successful readRTValue replaces
    // it.
    value.store(0.0, RLX);
    // Indices from 1000 upwards select the system inputs and are stored without that base: 1005
    // becomes system input 5, while 999 stays ordinary input 999.
    system = *v > 999;
    idx = system ? *v - 1000 : *v;
  } else {
    // Without an index the step goes back to constant mode. If the value is not set either, the
    // atomic keeps its content, so a step that was following an input stays at the last value
    // read.
    idx = -1;
    system = false;
    if (const double* d = getSetDouble(param, valueName)) value.store(*d, RLX);
  }
}
}  // namespace

// The three steps share their parameter handling through the helpers above.
#define RT_VALUE_STEP_COMMON(Step, VALUE_NAME, IDX_NAME)                                                          \
  std::unique_ptr<CalcStepParam> Step::getParameterHandler() const {                                              \
    return rtValueHandler(PARAMETER_SCHEMA, VALUE_NAME, IDX_NAME, m_value.load(RLX), m_rtIdx, m_systemInputs,      \
                          m_commonIf);                                                                            \
  }                                                                                                               \
  MotionResult Step::validate(const CalcStepParam& param, IDiagCollector* collector, const std::string& nodeName) \
      const {                                                                                                     \
    const MotionResult r = param.validate(collector, nodeName);                                                   \
    if (r != result::OK) return r;                                                                                \
    return validateDlIndex(param, IDX_NAME, collector, nodeName);                                                 \
  }                                                                                                               \
  MotionResult Step::setParameter(const CalcStepParam& param, IDiagCollector* collector) {                        \
    const MotionResult r = validate(param, collector);                                                            \
    if (isMotionFailure(r)) return r;                                                                             \
    takeRTValue(param, VALUE_NAME, IDX_NAME, m_value, m_rtIdx, m_systemInputs);                                   \
    return result::OK;                                                                                            \
  }

// The initial 1.0 lets an unconfigured step pass its input through unchanged. The id appends the
// data kind to STEP_ID, so steps of one type but different kinds get different ids.
CalcStepFactor::CalcStepFactor(DataID kind)
    : m_value(1.0), m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}
// Expands to getParameterHandler, validate and setParameter for this step. The macro relies on the
// members m_value, m_rtIdx, m_systemInputs and m_commonIf, so a step using it has to keep these
// names.
RT_VALUE_STEP_COMMON(CalcStepFactor, COUPLE_FACTOR, COUPLE_FACTOR_DLIDX)
bool CalcStepFactor::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  // Must come before the multiplication, because it refreshes m_value when the factor is bound to
  // an input. On failure the output entry keeps its previous content.
  if (!readRTValue(m_commonIf, m_value, m_rtIdx, m_systemInputs, __func__)) return false;
  outVal(ctx, out) = inVal(ctx, in) * m_value.load(RLX);
  return true;
}
const char* CalcStepFactor::getDescription() const {
  return "Multiplies the input by a factor. Factor can be constant or real-time input.";
}
const char* CalcStepFactor::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/Factor"; }

// 0.0 percent is the neutral start value, as it leads to a factor of exactly 1.0.
CalcStepFineAdjust::CalcStepFineAdjust(DataID kind)
    : m_value(0.0), m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}
RT_VALUE_STEP_COMMON(CalcStepFineAdjust, FINE_ADJUST, FINE_ADJUST_DLIDX)
bool CalcStepFineAdjust::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRTValue(m_commonIf, m_value, m_rtIdx, m_systemInputs, __func__)) return false;
  // The value is a deviation in percent, not a factor: 5.0 multiplies the input by 1.05, -5.0 by
  // 0.95, and -100.0 gives zero.
  outVal(ctx, out) = inVal(ctx, in) * (1.0 + m_value.load(RLX) * 0.01);
  return true;
}
const char* CalcStepFineAdjust::getDescription() const {
  return "Adjusts the input by a given percentage value (relative to 100%). FineAdjust can be constant or real-time "
         "input.";
}
const char* CalcStepFineAdjust::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/FineAdjust";
}

// Unlike a factor, a constant has no neutral value. Until it is configured, the step outputs 0.0.
CalcStepConst::CalcStepConst(DataID kind)
    : m_value(0.0), m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}
RT_VALUE_STEP_COMMON(CalcStepConst, COUPLE_CONST, COUPLE_CONST_DLIDX)
#undef RT_VALUE_STEP_COMMON
bool CalcStepConst::calculateAbs(Context& ctx, const IndexList&, const IndexList& out) {
  if (!readRTValue(m_commonIf, m_value, m_rtIdx, m_systemInputs, __func__)) return false;
  outVal(ctx, out) = m_value.load(RLX);
  return true;
}
// There is no input from which a unit could be derived, so the unit has to come from the
// configuration. The step reports failure if none is available or no output array is passed.
bool CalcStepConst::determineOutputUnits(const Unit*, Unit* outUnits, IDiagCollector*) {
  if (outUnits == nullptr) return false;
  return getConfiguredOutputUnit(0, outUnits[0]);
}
const char* CalcStepConst::getDescription() const {
  return "Generate an output without intput. Constant can be a parameter or real-time input.";
}
const char* CalcStepConst::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/Const"; }

// --- gear in ---

CalcStepGearIn::CalcStepGearIn(DataID kind) : m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

// The ratio is kept as two integers, so a ratio such as 1:3 needs no rounded decimal parameter.
// Unlike the steps above, no real-time input is involved and the calculation always returns true.
bool CalcStepGearIn::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  const double num = static_cast<double>(m_numerator.load(RLX));
  const double den = static_cast<double>(m_denominator.load(RLX));
  // Both integers were converted to double first, since an integer division would turn 1/2 into 0.
  // With numerator 3, denominator 2, input 10 and fine adjust 1.0 the result is 30 / 2 * 1.01 =
  // 15.15.
  outVal(ctx, out) = ((num * inVal(ctx, in)) / den) * (1.0 + m_fineAdjust.load(RLX) * 0.01);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepGearIn::getParameterHandler() const {
  auto p = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  p->setParameter(RATIO_NUMERATOR, ParamVariant(m_numerator.load(RLX)));
  p->setParameter(RATIO_DENOMINATOR, ParamVariant(m_denominator.load(RLX)));
  p->setParameter(FINE_ADJUST, ParamVariant(m_fineAdjust.load(RLX)));
  return p;
}

// Adds to the schema check the rule that neither side of the ratio may be zero. The denominator is
// a divisor in calculateAbs, and a zero numerator would make the output independent of the input.
MotionResult CalcStepGearIn::validate(const CalcStepParam& param, IDiagCollector* collector,
                                      const std::string& nodeName) const {
  const MotionResult r = param.validate(collector, nodeName);
  if (r != result::OK) return r;
  const std::int64_t* num = getSetInt(param, RATIO_NUMERATOR);
  const std::int64_t* den = getSetInt(param, RATIO_DENOMINATOR);
  if (num == nullptr || den == nullptr) return result::OK;
  // Picks the name of the offending parameter, which also serves as the flag for an error. The
  // numerator is tested first, so if both are zero only the numerator is reported.
  const char* zero = *num == 0 ? RATIO_NUMERATOR : (*den == 0 ? RATIO_DENOMINATOR : nullptr);
  if (zero == nullptr) return result::OK;
  // The collector is optional. Without one the result code alone tells the caller about the
  // rejection.
  if (collector != nullptr) {
    collector->addDiagnosis(diag::MAIN_VALIDATION, diag::PARAM_VALUE, nodeName + "/" + zero, "%s may not be zero!",
                            zero);
  }
  return result::E_PARAM_VALUE;
}

MotionResult CalcStepGearIn::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  const MotionResult r = validate(param, collector);
  if (isMotionFailure(r)) return r;
  // Parameters that are not set leave their member untouched, so a partial parameter set changes
  // only what it contains.
  if (const std::int64_t* v = getSetInt(param, RATIO_NUMERATOR)) m_numerator.store(*v, RLX);
  if (const std::int64_t* v = getSetInt(param, RATIO_DENOMINATOR)) m_denominator.store(*v, RLX);
  if (const double* v = getSetDouble(param, FINE_ADJUST)) m_fineAdjust.store(*v, RLX);
  return result::OK;
}
const char* CalcStepGearIn::getDescription() const {
  return "Multiplies the input by a gear ratio given as two integer values and adjusts by a given percentage value.";
}
const char* CalcStepGearIn::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/GearIn"; }

// --- offsets ---

using offset_step::applyOperator;
using offset_step::putRT;
using offset_step::readRT;
using offset_step::takeOperator;
using offset_step::takeRT;
using offset_step::validateOffset;

CalcStepOffset::CalcStepOffset(DataID kind)
    : m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

// Applies the whole offset at once, converted from its own unit into that of the input, because
// the operator needs both operands in one unit.
bool CalcStepOffset::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_offset, m_offsetIdx, m_systemInputs, __func__)) return false;
  const double target = m_offset.load(RLX);
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(target, m_offsetUnit, inUnit(ctx, in)));
  // Remembers the offset now contained in the output, which is the starting point for the next
  // calculateDelta. A dry run must not move it, or the next real cycle would miss part of the
  // offset.
  if (!ctx.m_dryRun) m_applied.store(target, RLX);
  return true;
}

// Works on increments, so only the part of the offset not yet applied may be added. Applying the
// full offset in each cycle would accumulate it.
bool CalcStepOffset::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_offset, m_offsetIdx, m_systemInputs, __func__)) return false;
  const double target = m_offset.load(RLX);
  // With 2 applied and a target of 5 the increment is 3; the next cycle with the same target
  // yields 0. A new constant from setParameter therefore takes effect as one step in the following
  // delta cycle.
  const double inc = target - m_applied.load(RLX);
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(inc, m_offsetUnit, inUnit(ctx, in)));
  if (!ctx.m_dryRun) m_applied.store(target, RLX);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepOffset::getParameterHandler() const {
  auto p = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  p->setParameter(COUPLE_ARITHMETIC_OPERATOR, ParamVariant(std::int64_t{m_operator}));
  putRT(*p, m_commonIf, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_offset.load(RLX), m_offsetIdx, m_systemInputs,
        m_offsetUnit);
  return p;
}

MotionResult CalcStepOffset::validate(const CalcStepParam& param, IDiagCollector* collector,
                                      const std::string& nodeName) const {
  // The braces list the index parameters that validateOffset has to check. A further real-time
  // parameter of this step needs its index name added here.
  return validateOffset(*this, param, collector, nodeName, COUPLE_ARITHMETIC_OPERATOR, {COUPLE_OFFSET_DLIDX});
}

MotionResult CalcStepOffset::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  const MotionResult r = validate(param, collector);
  if (isMotionFailure(r)) return r;
  m_operator = takeOperator(param, COUPLE_ARITHMETIC_OPERATOR);
  takeRT(param, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_offset, m_offsetIdx, m_systemInputs, &m_offsetUnit);
  return result::OK;
}
const char* CalcStepOffset::getDescription() const {
  return "Adds/subtracts an offset to the input. Offset can be constant or real-time input.";
}
const char* CalcStepOffset::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/Offset"; }

CalcStepFOFilteredOffset::CalcStepFOFilteredOffset(DataID kind)
    : m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

// Takes over the target without filtering and sets the filter state to it, so that following delta
// cycles start settled. The time constant is not needed here and is not read.
bool CalcStepFOFilteredOffset::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_target, m_offsetIdx, m_offsetSystemInputs, __func__)) return false;
  const double target = m_target.load(RLX);
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(target, m_offsetUnit, inUnit(ctx, in)));
  if (!ctx.m_dryRun) m_filtered.store(target, RLX);
  return true;
}

// Moves the filtered offset towards the target by a fixed fraction of the remaining distance per
// cycle and outputs only that movement. Both inputs are read first, so a failure of either leaves
// filter state and output unchanged.
bool CalcStepFOFilteredOffset::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_target, m_offsetIdx, m_offsetSystemInputs, __func__) ||
      !readRT(m_commonIf, m_timeConstant, m_timeConstantIdx, m_timeConstantSystemInputs, __func__)) {
    return false;
  }
  const double tau = m_timeConstant.load(RLX);
  // Exact discrete form of a first order lag, which stays stable for any positive tau. If tau
  // equals the cycle time, k is about 0.632: from 0 towards 10 the first increment is 6.32 and the
  // next about 2.33. A tau of zero or less gives k = 1, so the target is reached in one cycle. The
  // cycle time must be in seconds like tau.
  const double k = tau > 0.0 ? 1.0 - std::exp(-axisCycleTime(ctx) / tau) : 1.0;
  const double filtered = m_filtered.load(RLX);
  const double e = m_target.load(RLX) - filtered;
  // The exponential approach never quite ends, so remainders below 1e-6 are dropped and the output
  // comes to rest. The filter state may thus stay up to that amount away from the target.
  const double inc = std::fabs(e) >= 1e-6 ? k * e : 0.0;
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(inc, m_offsetUnit, inUnit(ctx, in)));
  // Stores the same increment that went to the output, so the state stays equal to the sum of what
  // has been applied.
  if (!ctx.m_dryRun) m_filtered.store(filtered + inc, RLX);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepFOFilteredOffset::getParameterHandler() const {
  auto p = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  p->setParameter(COUPLE_ARITHMETIC_OPERATOR, ParamVariant(std::int64_t{m_operator}));
  putRT(*p, m_commonIf, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target.load(RLX), m_offsetIdx, m_offsetSystemInputs,
        m_offsetUnit);
  // The time constant has no unit member of its own, so seconds are stated explicitly to match
  // what setParameter assumes.
  putRT(*p, m_commonIf, COUPLE_TIME_CONSTANT, COUPLE_TIME_CONSTANT_DLIDX, m_timeConstant.load(RLX), m_timeConstantIdx,
        m_timeConstantSystemInputs, motion::core::UNIT_S);
  return p;
}

MotionResult CalcStepFOFilteredOffset::validate(const CalcStepParam& param, IDiagCollector* collector,
                                                const std::string& nodeName) const {
  return validateOffset(*this, param, collector, nodeName, COUPLE_ARITHMETIC_OPERATOR,
                        {COUPLE_OFFSET_DLIDX, COUPLE_TIME_CONSTANT_DLIDX});
}

MotionResult CalcStepFOFilteredOffset::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  const MotionResult r = validate(param, collector);
  if (isMotionFailure(r)) return r;
  m_operator = takeOperator(param, COUPLE_ARITHMETIC_OPERATOR);
  takeRT(param, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target, m_offsetIdx, m_offsetSystemInputs, &m_offsetUnit);
  // Always seconds: no unit kept.
  takeRT(param, COUPLE_TIME_CONSTANT, COUPLE_TIME_CONSTANT_DLIDX, m_timeConstant, m_timeConstantIdx,
         m_timeConstantSystemInputs, nullptr);
  return result::OK;
}

// Publishes the filtered offset, not the target, so an observer sees the part currently in effect.
void CalcStepFOFilteredOffset::registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr,
                                                     const std::string& base, RegisteredProviders& registered) const {
  // The provider keeps a raw pointer to the member and reads it on every call, so this step has to
  // outlive the registration. The unit, in contrast, is copied once at this moment.
  const std::atomic<double>* filtered = &m_filtered;
  const Unit unit = m_offsetUnit;
  CfgHelper::registerDataProvider(mgr, base + "/offset",
                                  std::function<MotionResult(double&, Unit&)>([filtered, unit](double& v, Unit& u) {
                                    v = filtered->load(RLX);
                                    u = unit;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered, false);
}
const char* CalcStepFOFilteredOffset::getDescription() const {
  return "Adds/subtracts a first order filtered offset to the input. Offset can be constant or real-time input.";
}
const char* CalcStepFOFilteredOffset::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/FirstOrderFilteredOffset";
}

CalcStepFOIpoOffset::CalcStepFOIpoOffset(DataID kind)
    : m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

// Jumps to the target without a ramp, so the rate is not read. Setting the ramp state to the
// target lets the next delta cycle continue without movement.
bool CalcStepFOIpoOffset::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_target, m_offsetIdx, m_offsetSystemInputs, __func__)) return false;
  const double target = m_target.load(RLX);
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(target, m_offsetUnit, inUnit(ctx, in)));
  if (!ctx.m_dryRun) m_ramped.store(target, RLX);
  return true;
}

// Approaches the target along a straight line with a limited change per cycle, and outputs the
// change made in this cycle.
bool CalcStepFOIpoOffset::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  if (!readRT(m_commonIf, m_target, m_offsetIdx, m_offsetSystemInputs, __func__) ||
      !readRT(m_commonIf, m_rate, m_rateIdx, m_rateSystemInputs, __func__)) {
    return false;
  }
  // The ramp is calculated in the unit of the offset. If that has none, the unit of the input is
  // used, so the final conversion into the input unit has nothing to change.
  Unit work = m_offsetUnit;
  if (work == NO_UNIT) {
    work = inUnit(ctx, in);
    // A rate with a unit cannot be scaled to an offset for which neither the offset nor the input
    // supplies a unit. If the rate has no unit either, all numbers are used as plain values.
    if (work == NO_UNIT && m_rateUnit != NO_UNIT) {
      SYNC_TRACE_ERR("Cannot interpolate offset: offset has no unit, but %s has a unit %s", COUPLE_OFFSET_ACCELERATION,
                     UnitHelper::unitText(m_rateUnit));
      return false;
    }
  }
  double r = m_rate.load(RLX);
  // Rescales the rate to the working unit. With a factor of 1 for the rate and 0.001 for the
  // working unit, a rate of 2 becomes 2000. A rate without a unit is taken to be in the working
  // unit already.
  if (m_rateUnit != NO_UNIT) r = r * UnitHelper::findFactor(m_rateUnit) / UnitHelper::findFactor(work);
  const double target = m_target.load(RLX);
  const double ramped = m_ramped.load(RLX);
  // With a rate of zero or less the ramp stands still and the increment is 0. This differs from
  // the filtered offset, where a time constant of zero means an immediate jump.
  double next = ramped;
  if (r > 0.0) {
    const double tc = axisCycleTime(ctx);
    if (target - ramped >= 0.0) {
      // Despite its parameter name the rate acts as a slope: rate times cycle time is the largest
      // change per cycle. With rate 200, cycle time 0.01 and target 5 the ramp runs 0, 2, 4, 5.
      next = ramped + r * tc;
      // Clamping avoids overshoot and makes the ramp end exactly on the target, instead of
      // oscillating around it by one step width.
      if (target < next) next = target;
    } else {
      next = ramped - r * tc;
      if (target > next) next = target;
    }
  }
  outVal(ctx, out) =
      applyOperator(m_operator, inVal(ctx, in), UnitHelper::convertFromToUnit(next - ramped, work, inUnit(ctx, in)));
  if (!ctx.m_dryRun) m_ramped.store(next, RLX);
  return true;
}

std::unique_ptr<CalcStepParam> CalcStepFOIpoOffset::getParameterHandler() const {
  auto p = std::make_unique<CalcStepParam>(PARAMETER_SCHEMA);
  p->setParameter(COUPLE_ARITHMETIC_OPERATOR, ParamVariant(std::int64_t{m_operator}));
  putRT(*p, m_commonIf, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target.load(RLX), m_offsetIdx, m_offsetSystemInputs,
        m_offsetUnit);
  putRT(*p, m_commonIf, COUPLE_OFFSET_ACCELERATION, COUPLE_OFFSET_ACCELERATION_DLIDX, m_rate.load(RLX), m_rateIdx,
        m_rateSystemInputs, m_rateUnit);
  return p;
}

MotionResult CalcStepFOIpoOffset::validate(const CalcStepParam& param, IDiagCollector* collector,
                                           const std::string& nodeName) const {
  return validateOffset(*this, param, collector, nodeName, COUPLE_ARITHMETIC_OPERATOR,
                        {COUPLE_OFFSET_DLIDX, COUPLE_OFFSET_ACCELERATION_DLIDX});
}

MotionResult CalcStepFOIpoOffset::setParameter(const CalcStepParam& param, IDiagCollector* collector) {
  const MotionResult r = validate(param, collector);
  if (isMotionFailure(r)) return r;
  m_operator = takeOperator(param, COUPLE_ARITHMETIC_OPERATOR);
  takeRT(param, COUPLE_OFFSET, COUPLE_OFFSET_DLIDX, m_target, m_offsetIdx, m_offsetSystemInputs, &m_offsetUnit);
  takeRT(param, COUPLE_OFFSET_ACCELERATION, COUPLE_OFFSET_ACCELERATION_DLIDX, m_rate, m_rateIdx, m_rateSystemInputs,
         &m_rateUnit);
  return result::OK;
}

void CalcStepFOIpoOffset::registerDataProviders(motion::core::data_mgr::IDataProviderMgr* mgr, const std::string& base,
                                                RegisteredProviders& registered) const {
  const std::atomic<double>* ramped = &m_ramped;
  const std::atomic<double>* target = &m_target;
  const Unit unit = m_offsetUnit;
  CfgHelper::registerDataProvider(mgr, base + "/offset",
                                  std::function<MotionResult(double&, Unit&)>([ramped, unit](double& v, Unit& u) {
                                    v = ramped->load(RLX);
                                    u = unit;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered, false);
  CfgHelper::registerDataProvider(mgr, base + "/ipo-done",
                                  std::function<MotionResult(unsigned long&)>([ramped, target](unsigned long& v) {
                                    // Reports 1 while the ramp stands on its target. Because of
                                    // the clamping the two values become identical, so a very
                                    // small tolerance is enough; a new target resets the result to
                                    // 0 until the ramp has caught up.
                                    v = std::fabs(target->load(RLX) - ramped->load(RLX)) < 1e-12 ? 1 : 0;
                                    return MotionResult{0x00100000u};
                                  }),
                                  registered);
}
const char* CalcStepFOIpoOffset::getDescription() const {
  return "Adds/subtracts a first order interpolation offset to the input. Offset can be constant or real-time input.";
}
const char* CalcStepFOIpoOffset::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/FirstOrderIpoOffset";
}

// --- derivative, extrapolation ---

CalcStepDerivative::CalcStepDerivative(DataID in, DataID out)
    : m_inKind(in),
      m_outKind(out),
      m_id(std::string(STEP_ID) + dataIdToString(in) + "_" + dataIdToString(out)),
      m_inKinds{in},
      m_outKinds{out} {}

bool CalcStepDerivative::calculateAbs(Context& ctx, const IndexList&, const IndexList& out) {
  outVal(ctx, out) = 0.0;
  if (!ctx.m_dryRun) m_lastInput.store(0.0, RLX);
  return true;
}

bool CalcStepDerivative::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  const double t = axisCycleTime(ctx);
  // Written as a negated comparison so that a NaN is rejected along with zero and negative times,
  // before the value is used as a divisor.
  if (!(t > 0.0)) {
    SYNC_TRACE_ERR("Invalid cycle time in derivative calcStep!");
    return false;
  }
  const double x = inVal(ctx, in);
  const Unit u = inUnit(ctx, in);
  // The difference to the previous input is brought to SI before dividing by the time. A change of
  // 2 mm in 0.01 s gives 0.002 / 0.01 = 0.2 m/s.
  double d = UnitHelper::convertToSI(x - m_lastInput.load(RLX), u) / t;
  // Only a result derived from a known unit is converted to the output unit. For an input without
  // a unit the plain quotient is passed on.
  if (u != NO_UNIT) d = UnitHelper::convertFromSI(d, ctx.m_entries[out[0]].m_unit);
  outVal(ctx, out) = d;
  // The current input becomes the reference for the next cycle. A dry run must not replace it, or
  // the next real difference would come out too small.
  if (!ctx.m_dryRun) m_lastInput.store(x, RLX);
  return true;
}

// The output unit is the configured one and is never derived from the input. The input unit serves
// only to check that the two fit together.
bool CalcStepDerivative::determineOutputUnits(const Unit* inUnits, Unit* outUnits, IDiagCollector*) {
  Unit configured = NO_UNIT;
  if (inUnits == nullptr || outUnits == nullptr || !getConfiguredOutputUnit(0, configured)) return false;
  if (inUnits[0] != NO_UNIT && configured != NO_UNIT) {
    const motion::core::UnitHelperT* helper = UnitHelper::getCoreUnitHelper();
    if (helper == nullptr) return false;
    motion::core::UnitObjType o1{}, o2{};
    motion::core::UnitValueType v1{}, v2{};
    // Only the object types have to agree. The value types are fetched along with them but not
    // compared, since a derivative measures a different quantity than its input. If either unit
    // has no data, the combination is rejected.
    if (!helper->getUnitData(inUnits[0], o1, v1) || !helper->getUnitData(configured, o2, v2) || o1 != o2) return false;
  }
  outUnits[0] = configured;
  return true;
}
const char* CalcStepDerivative::getDescription() const { return "Derivation of the master's position."; }
const char* CalcStepDerivative::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/Derivative";
}

CalcStepExtrapolation::CalcStepExtrapolation(DataID kind)
    : m_kind(kind), m_id(std::string(STEP_ID) + dataIdToString(kind)), m_kinds{kind} {}

// While bit 0 of the state flags is set, the input is ignored and the position continues from the
// interpolated position, velocity and acceleration of the axis. One of three cases applies:
// standstill, speeding up, or constant speed and slowing down. New velocity and acceleration
// values go back to the axis data for the next cycle.
bool CalcStepExtrapolation::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  motion::core::data::IAxsData* data = m_commonIf != nullptr ? m_commonIf->m_axsData : nullptr;
  // Without the flag, or without axis data or configuration to extrapolate from, the step is a
  // plain copy and still counts as successful.
  if ((ctx.m_stateFlags & 1u) == 0 || data == nullptr || m_commonIf->m_axsCfg == nullptr) {
    outVal(ctx, out) = inVal(ctx, in);
    return true;
  }
  const motion::core::cfg::IAxsCfg* cfg = m_commonIf->m_axsCfg;
  // Microseconds become seconds, matching the SI values used below.
  const double T = ctx.m_cycleTimeUs * 0.000001;
  const double p = data->getIpoPos();
  const double v = data->getIpoVel();
  const double a = data->getIpoAcc();
  // Sign of the jerk. It stays 0 unless a branch applies jerk, so the cubic term and the jerk part
  // of the velocity vanish even though j holds a limit.
  double s = 0.0;
  double j = 0.0;
  double p2 = p;
  double v2 = v;
  // A speed this small counts as standstill: velocity and acceleration are cleared and the
  // position is held.
  if (std::fabs(v) < 0.000000001) {
    data->setIpoAcc(0.0);
    v2 = 0.0;
    // Equal signs of acceleration and velocity mean the axis is speeding up. The acceleration is
    // reduced to zero first, so the extrapolated axis does not keep getting faster.
    data->setIpoVel(v2);
  } else if (a != 0.0 && std::signbit(a) == std::signbit(v)) {
    j = cfg->getLimJerkAcc();
    double mag = std::fabs(a);
    if (j > 0.001) {
      if (mag - T * j < 0.0) {
        // Less than one full cycle of jerk is needed, so the jerk is lowered to end exactly at
        // zero acceleration. With acceleration 1, T = 0.01 and a limit of 200, j becomes 1 / 0.01
        // = 100.
        j = std::min(j, mag / T);
        mag = 0.0;
      } else {
        mag -= T * j;
      }
    } else {
      // A limit this close to zero is treated as no usable jerk. The acceleration still counts for
      // this cycle and is zero from the next one on.
      j = 0.0;
      mag = 0.0;
    }
    // The jerk acts against the acceleration. For v = 1, a = 1, T = 0.01 and j = 100 the new
    // velocity is 1 + 0.01 - 0.005 = 1.005.
    s = a > 0.0 ? -1.0 : 1.0;
    p2 = p + v * T + a * T * T / 2.0 + s * j * T * T * T / 6.0;
    v2 = v + a * T + s * j * T * T / 2.0;
    data->setIpoAcc(std::copysign(mag, a));
    data->setIpoVel(v2);
    data->setIpoJrk(s * j);
  } else {
    j = cfg->getLimJerkDec();
    if (std::fabs(a) > 0.0 && j > 0.001) {
      // Time in which a constant jerk brings velocity and acceleration to zero together, from v =
      // j * t * t / 2. For a speed of 0.5 and a jerk of 100 this is 0.1 s.
      const double t = std::sqrt(2.0 * std::fabs(v) / j);
      if (T < t && std::fabs(a) > (t - T) * j) {
        s = a < 0.0 ? 1.0 : -1.0;
        data->setIpoJrk(s * j);
      }
    }
    v2 = v + a * T + s * j * T * T / 2.0;
    p2 = p + v * T + a * T * T / 2.0 + s * j * T * T * T / 6.0;
    // A change of sign means the axis would pass through standstill and reverse within this cycle.
    // Slowing down must end at rest, so velocity and acceleration are set to zero.
    if (std::signbit(v2) != std::signbit(v)) {
      data->setIpoAcc(0.0);
      v2 = 0.0;
    }
    data->setIpoVel(v2);
  }
  outVal(ctx, out) = UnitHelper::convertFromSI(p2, ctx.m_entries[out[0]].m_unit);
  return true;
}

bool CalcStepExtrapolation::calculateDelta(Context& ctx, const IndexList& in, const IndexList& out) {
  motion::core::data::IAxsData* data = m_commonIf != nullptr ? m_commonIf->m_axsData : nullptr;
  // In addition to the conditions of calculateAbs, a negative time offset also leads to a plain
  // copy of the input.
  if ((ctx.m_stateFlags & 1u) == 0 || ctx.m_timeOffsetUs < 0 || data == nullptr || m_commonIf->m_axsCfg == nullptr) {
    outVal(ctx, out) = inVal(ctx, in);
    return true;
  }
  const double T = ctx.m_cycleTimeUs * 0.000001;
  const double v = data->getIpoVel();
  double a = data->getIpoAcc();
  if (a > 0.0) {
    a = std::max(0.0, a - m_commonIf->m_axsCfg->getLimJerkAcc());
    data->setIpoAcc(a);
  }
  data->setIpoVel(v + a * T);
  // The result is the distance covered in this cycle, not a position: at velocity 1 without
  // acceleration and T = 0.01 it is 0.01, converted from SI to the output unit.
  outVal(ctx, out) = UnitHelper::convertFromSI(v * T + a * T * T / 2.0, ctx.m_entries[out[0]].m_unit);
  return true;
}
const char* CalcStepExtrapolation::getDescription() const {
  return "Extrapolate slave position while context condition is true else copy input to output.";
}
const char* CalcStepExtrapolation::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/Extrapolation";
}

// --- sum, type change, placeholder ---

CalcStepSum::CalcStepSum(DataID kind, std::uint32_t count)
    : m_count(count == 0 ? 1 : count),
      m_kind(kind),
      m_id(std::string(STEP_ID) + std::to_string(m_count) + "_" + dataIdToString(kind)),
      m_inKinds(m_count, kind),
      m_outKinds{kind} {}

// Values are added as they stand, without unit conversion, so all inputs have to share one unit.
// Starting with input 0 requires at least one input, which the constructor ensures by raising a
// count of 0 to 1.
bool CalcStepSum::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  double sum = inVal(ctx, in, 0);
  for (std::size_t i = 1; i < in.size(); ++i) sum += inVal(ctx, in, i);
  outVal(ctx, out) = sum;
  return true;
}
const char* CalcStepSum::getDescription() const { return "Sums up several input values."; }
const char* CalcStepSum::getDocuRef() const { return "Ordix MOTION/Synchronized motion/Calculation steps/Sum"; }

CalcStepTypeChange::CalcStepTypeChange(DataID from, DataID to)
    : m_from(from),
      m_to(to),
      m_id(std::string(STEP_ID) + dataIdToString(from) + "_" + dataIdToString(to)),
      m_inKinds{from},
      m_outKinds{to} {}

bool CalcStepTypeChange::calculateAbs(Context& ctx, const IndexList& in, const IndexList& out) {
  // Copies the whole entry, so the unit travels with the value, whereas the other steps write only
  // the value of their output.
  ctx.m_entries[out[0]] = ctx.m_entries[in[0]];
  return true;
}
const char* CalcStepTypeChange::getDescription() const {
  return "Change the data type of the input. The value itself is not affected.";
}
const char* CalcStepTypeChange::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/TypeChange";
}

// Rejects any parameter set, because the meaning of parameters of an unknown step cannot be
// checked. The diagnosis is added only if a collector is present, but the error code is returned
// either way.
MotionResult CalcStepPlaceholder::setParameter(const CalcStepParam&, IDiagCollector* collector) {
  if (collector != nullptr) collector->addDiagnosis(diag::TYPE_UNKNOWN, std::string(), "Unknown placeholder calcStep");
  return result::E_PARAM_NOT_SET;
}
const char* CalcStepPlaceholder::getDescription() const {
  return "Placeholder for calculation steps, that are unknown in this version. Probably, the pipeline was saved with "
         "a newer version of Ordix MOTION.";
}
const char* CalcStepPlaceholder::getDocuRef() const {
  return "Ordix MOTION/Synchronized motion/Calculation steps/Placeholder";
}

}  // namespace motion::sync
