/*
 * Turns the scaling parameters of a Sercos drive into weights, the scaled value of one raw unit,
 * and their inverses for position, velocity, acceleration and torque. Each calculation reads its
 * parameters into the shared m_params and lets the low three bits of a type word choose the
 * scaling kind. The weight is usually a factor times a power of ten times a unit factor, which
 * finishWeight then completes. Order matters: the torque step compares against m_posType and
 * reuses s77 and s78, so the position step has to run before it. The modulo check depends on the
 * position step in the same way, through m_modValue.
 */
#include <cmath>

#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/scaling.h"
#include "comm/axisprofile/units.h"

namespace comm::axisprofile::sercos {

namespace {
// Limit handed to finishWeight for position, velocity and acceleration; torque uses its own limit,
// which is a thousand times larger.
constexpr double WEIGHT_THRESHOLD = 1e-10;
constexpr double TORQUE_THRESHOLD = 1e-7;

// Starts from 1.0, so a unit for which findFactor writes nothing leaves the weight unscaled
// instead of zeroing it.
double factorOf(Unit unit) {
  double factor = 1.0;
  UnitHelper::findFactor(unit, factor);
  return factor;
}
double pow10i(int e) { return std::pow(10.0, static_cast<double>(e)); }
}  // namespace

// loadLSBWeightsMethods is called during construction, so this class's version runs even if a
// derived class overrides it.
ScalingStrategySoE::ScalingStrategySoE(ProfileBasicInfo& info) : ScalingStrategy(info) {
  m_strategy = STRATEGY_SOE_STANDARD;
  loadLSBWeightsMethods();
}

AxisProfileResult ScalingStrategySoE::loadLSBWeightsMethods() {
  loadDefaultSteps();
  return APR_OK;
}

// Clears m_params first, so a step that skips its reads sees zeros and not the values of an
// earlier run.
AxisProfileResult ScalingStrategySoE::calcScalingLSBWeights() {
  m_params = Params{};
  return executeCalcScalingLSBWeights();
}

// Reads the items in order and stops at the first failure; targets filled before that keep their
// new values. The first letter of `what` selects the operation name for the trace, and any letter
// other than p, v or a is traced as torque.
AxisProfileResult ScalingStrategySoE::readList(const std::vector<SercosParamStruct>& items, const char* what) {
  for (const SercosParamStruct& item : items) {
    // Drive 0 like every other Sercos request of the profile.
    ReadParameterRequestDataSercos request(static_cast<uint16_t>(m_deviceAddress), 0, item.idn, 0x40);
    const AxisProfileResult result = readSync(request, item.data, item.size);
    // Negative codes alone count as failure. A positive result lets the loop go on and is replaced
    // by APR_OK at the end.
    if (result < 0) {
      // Traced under the reading operation of that kind of value.
      const char* function = what[0] == 'p'   ? "readPosScalingParamsSync"
                             : what[0] == 'v' ? "readVelScalingParamsSync"
                             : what[0] == 'a' ? "readAccScalingParamsSync"
                                              : "readTorqueScalingParamsSync";
      APR_TRACE_AS(function, TRACE_ERROR, "%s; read %s scaling related parameters failed",
                   m_info.trace.createTraceMsg(result), what);
      return result;
    }
  }
  return APR_OK;
}

// Each size has to match the width of its field in Params, because the reply is written straight
// through the pointer.
AxisProfileResult ScalingStrategySoE::readPosScalingParamsSync() {
  Params& p = m_params;
  return readList({{false, 76, &p.s76, 2},
                   {false, 77, &p.s77, 2},
                   {false, 78, &p.s78, 2},
                   {false, 79, &p.s79, 4},
                   {false, 103, &p.s103, 4}},
                  "position");
}
// s44 carries the type and unit bits, s45 the factor and s46 the decimal exponent that
// calcVelScalingLSBWeight combines.
AxisProfileResult ScalingStrategySoE::readVelScalingParamsSync() {
  Params& p = m_params;
  return readList({{false, 44, &p.s44, 2}, {false, 45, &p.s45, 2}, {false, 46, &p.s46, 2}}, "velocity");
}
AxisProfileResult ScalingStrategySoE::readAccScalingParamsSync() {
  Params& p = m_params;
  return readList({{false, 160, &p.s160, 2}, {false, 161, &p.s161, 2}, {false, 162, &p.s162, 2}}, "acceleration");
}
AxisProfileResult ScalingStrategySoE::readTorqueScalingParamsSync() {
  Params& p = m_params;
  const AxisProfileResult result = readList({{false, 86, &p.s86, 2},
                                             {false, 93, &p.s93, 2},
                                             {false, 94, &p.s94, 2},
                                             {false, 533, &p.s533, 4},
                                             {false, 121, &p.s121, 4},
                                             {false, 122, &p.s122, 4},
                                             {false, 123, &p.s123, 4}},
                                            "torque");
  if (result < 0) return result;
  // s122 is a divisor in calcTorqueScalingLSBWeight, while s123 and s533 are factors that would
  // make the feed or rated value zero. The check runs before the type in s86 is looked at, so it
  // applies to percentage scaling too.
  if (p.s122 == 0 || p.s123 == 0 || p.s533 == 0) {
    APR_DIAGNOSIS(0x090F0007, 0x0C580400, nullptr,
                  "Torque related parameters may invalid(must lager than 0): S-0-0122 is: %d, S-0-0123 is: %d, "
                  "S-0-0533 is: %d.",
                  static_cast<int>(p.s122), static_cast<int>(p.s123), static_cast<int>(p.s533));
    return APR_INVALID_ARGUMENT;
  }
  return result;
}

AxisProfileResult ScalingStrategySoE::calcPosScalingLSBWeight() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  // One mapped direction is enough. With neither mapped, the step succeeds without reading the
  // drive and leaves the weight as it was.
  if (!assigned->input(IN_POSITION) && !assigned->output(OUT_POSITION)) {
    APR_TRACE_MSG("%s; NOTE: Due to the position cyclic data not mapped in profile, position mode function are limited",
                  prefix());
    return APR_OK;
  }
  const AxisProfileResult read = readPosScalingParamsSync();
  if (read < 0) {
    // A weight of 1.0 makes scaled and raw values equal, so later conversions still have a usable,
    // non-zero divisor.
    m_posWeight = m_posWeightInv = 1.0;
    return read;
  }
  AxisProfileResult result = read;
  double weight = 1.0;
  bool weightUsable = true;
  switch (m_params.s76 & 0x7) {
    case 1:
      m_posType = SCALING_LINEAR;
      m_posMetric = (m_params.s76 & 0x10) == 0;
      // With s77 = 1 and s78 = -4 the weight is 0.0001 times the unit factor. Bit 4 of s76 selects
      // unit 13 instead of unit 1.
      weight = static_cast<double>(m_params.s77) * pow10i(m_params.s78) * factorOf(m_posMetric ? 1 : 13);
      result = finishWeight(weight, m_posWeightInv, WEIGHT_THRESHOLD, nullptr, read, __func__);
      weightUsable = result != APR_WEIGHT_ZERO;
      m_posWeight = weight;
      break;
    case 2:
      m_posType = SCALING_ROTARY;
      // Degrees per raw unit: s79 = 3600000 gives 360 / 3600000 = 0.0001. A zero resolution
      // becomes weight 0.0 instead of a division by zero, and finishWeight has to deal with it.
      weight = m_params.s79 != 0 ? 360.0 / static_cast<double>(m_params.s79) : 0.0;
      result = finishWeight(weight, m_posWeightInv, WEIGHT_THRESHOLD, nullptr, read, __func__);
      weightUsable = result != APR_WEIGHT_ZERO;
      m_posWeight = weight;
      break;
    // Type 0 also ends here with APR_INVALID_ARGUMENT, but without a trace, whereas velocity and
    // acceleration accept type 0.
    default:
      if ((m_params.s76 & 0x7) != 0) APR_TRACE_ERR("%s; Unknown scaling method detected in S-0-0076 (Bits 2-0)!", prefix());
      m_posType = SCALING_UNDEFINED;
      m_posWeight = m_posWeightInv = 1.0;
      result = APR_INVALID_ARGUMENT;
      break;
  }
  m_posDataFormat = (m_params.s76 >> 7) & 1;
  // Converts the raw modulo value with the new weight: s103 = 3600000 at 0.0001 gives 360. After
  // APR_WEIGHT_ZERO the previous m_modValue stays.
  if (weightUsable) m_modValue = static_cast<double>(m_params.s103) * m_posWeight;
  return result;
}

AxisProfileResult ScalingStrategySoE::calcVelScalingLSBWeight() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  const AxisProfileResult read = readVelScalingParamsSync();
  if (read < 0) {
    m_velWeight = m_velWeightInv = 1.0;
    return read;
  }
  // Velocity needs both directions mapped, but a missing one just causes a note; unlike position
  // and torque, the weight is still calculated.
  if (!(assigned->input(IN_VELOCITY) && assigned->output(OUT_VELOCITY))) {
    APR_TRACE_MSG("%s; NOTE: Due to the velocity cyclic data not mapped in profile, velocity mode function are limited",
                  prefix());
  }
  const uint16_t type = m_params.s44;
  const bool inch = (type & 0x10) != 0;
  const bool seconds = (type & 0x20) != 0;
  Unit unit = UNIT_NONE;
  switch (type & 0x7) {
    case 1:
      m_velType = SCALING_LINEAR;
      m_velMetric = !inch;
      // Bit 4 picks the length unit and bit 5 the time base: type 0x01 gives unit 42, 0x21 gives
      // 41 and 0x31 gives 51.
      unit = inch ? (seconds ? 51 : 52) : (seconds ? 41 : 42);
      break;
    case 2:
      m_velType = SCALING_ROTARY;
      m_velMetric = inch;  // bit 4 selects degrees, else revolutions
      unit = inch ? (seconds ? 63 : 64) : (seconds ? 71 : 72);
      break;
    // Type 0 is a valid setting without scaling: the weight is 1.0 and the read result is
    // returned, not an error.
    case 0:
      m_velType = SCALING_UNDEFINED;
      m_velWeight = m_velWeightInv = 1.0;
      return read;
    default:
      m_velType = SCALING_UNDEFINED;
      APR_TRACE_ERR("%s; Unknown scaling method detected in S-0-0044 (Bits 2-0)!", prefix());
      m_velWeight = m_velWeightInv = 1.0;
      return APR_NOT_SUPPORTED;
  }
  double weight = static_cast<double>(m_params.s45) * pow10i(m_params.s46) * factorOf(unit);
  const AxisProfileResult result = finishWeight(weight, m_velWeightInv, WEIGHT_THRESHOLD, "velocity", read, __func__);
  m_velWeight = weight;
  return result;
}

// Does not look at the cyclic mapping, so the acceleration parameters are read on every run.
AxisProfileResult ScalingStrategySoE::calcAccScalingLSBWeight() {
  const AxisProfileResult read = readAccScalingParamsSync();
  if (read < 0) {
    m_accWeight = m_accWeightInv = 1.0;
    return read;
  }
  const uint16_t type = m_params.s160;
  Unit unit = UNIT_NONE;
  switch (type & 0x7) {
    case 1:
      m_accType = SCALING_LINEAR;
      m_accMetric = (type & 0x10) == 0;
      unit = m_accMetric ? 78 : 89;
      break;
    case 2:
      m_accType = SCALING_ROTARY;
      // Rotary acceleration has a single unit; bit 4 is evaluated for linear scaling alone.
      unit = 96;
      break;
    case 0:
      m_accType = SCALING_UNDEFINED;
      m_accWeight = m_accWeightInv = 1.0;
      return read;
    default:
      m_accType = SCALING_UNDEFINED;
      APR_TRACE_ERR("%s; Unknown scaling method detected in S-0-0160 (Bits 2-0)!", prefix());
      m_accWeight = m_accWeightInv = 1.0;
      return APR_NOT_SUPPORTED;
  }
  double weight = static_cast<double>(m_params.s161) * pow10i(m_params.s162) * factorOf(unit);
  const AxisProfileResult result = finishWeight(weight, m_accWeightInv, WEIGHT_THRESHOLD, nullptr, read, __func__);
  m_accWeight = weight;
  return result;
}

AxisProfileResult ScalingStrategySoE::calcTorqueScalingLSBWeight() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  if (!assigned->input(IN_TORQUE_FORCE) && !assigned->output(OUT_TORQUE_FORCE)) {
    APR_TRACE_MSG("%s; NOTE: Due to the torque cyclic data not mapped in profile, torque mode function are limited",
                  prefix());
    return APR_OK;
  }
  const AxisProfileResult read = readTorqueScalingParamsSync();
  if (read < 0) {
    m_torqueWeight = m_torqueWeightInv = 1.0;
    return read;
  }
  const uint16_t type = m_params.s86;
  const bool inch = (type & 0x10) != 0;
  double weight = 0.0;
  switch (type & 0x7) {
    case 1:
      m_torqueType = SCALING_LINEAR;
      weight = static_cast<double>(m_params.s93) * pow10i(m_params.s94) * factorOf(inch ? 157 : 147);
      break;
    case 2:
      m_torqueType = SCALING_ROTARY;
      weight = static_cast<double>(m_params.s93) * pow10i(m_params.s94) * factorOf(inch ? 171 : 164);
      break;
    // The percentage weight is fixed, so s93 and s94 are ignored: one raw unit is 0.1, and a raw
    // 1000 is 100 percent.
    case 0:
      m_torqueType = SCALING_PERCENTAGE;
      m_torqueWeight = 0.1;
      m_torqueWeightInv = 10.0;
      break;
    default:
      m_torqueType = SCALING_UNDEFINED;
      m_torqueWeight = m_torqueWeightInv = 1.0;
      APR_TRACE_ERR("%s; Unknown scaling method detected in %s S-0-0086 (Bits 2-0)!", prefix(), "torque");
      return APR_INVALID_ARGUMENT;
  }
  // Percentage scaling has already set both the weight and its inverse, so just the computed
  // weights pass through finishWeight.
  if ((type & 0x7) != 0) {
    const AxisProfileResult r = finishWeight(weight, m_torqueWeightInv, TORQUE_THRESHOLD, "torque", read, __func__);
    m_torqueWeight = weight;
    if (r < 0) return r;
  }
  const AxisProfileDeviceScalingType torque = getDeviceScalingType(2);
  // A conversion is needed only when the device asks for a defined type that differs from the
  // position type; otherwise the torque weight stays as calculated.
  if (torque == SCALING_UNDEFINED || torque == m_posType) return read;
  // s533 is scaled by 0.001 and then by the ratio s121 / s122: 2000, 10 and 1 give 2 * 10 = 20.
  // The read step has already ruled out s122 = 0.
  const double rated = static_cast<double>(m_params.s533) * 0.001 * static_cast<double>(m_params.s121) /
                       static_cast<double>(m_params.s122);
  // Uses s77 and s78 from the position step: s123 = 100000, s77 = 1 and s78 = -4 give 10 times the
  // factor of unit 1.
  const double feed = static_cast<double>(m_params.s123) * static_cast<double>(m_params.s77) * pow10i(m_params.s78) *
                      factorOf(1);
  return convertTorqueToSI(m_posType, torque, rated, feed);
}

// Compares and reports but changes no modulo value; `text` is filled in both outcomes.
AxisProfileResult ScalingStrategySoE::checkAndSetModulo(double modulo, std::string& text) {
  char buffer[128];
  // The negated comparison makes a NaN on either side count as inconsistent, which a plain
  // greater-than test would let through.
  if (!(std::fabs(modulo - m_modValue) <= 1e-6)) {
    std::snprintf(buffer, sizeof(buffer), "Modulo value inconsistency, motion: %f, device: %f", modulo, m_modValue);
    text = buffer;
    return APR_MODULO_INCONSISTENT;
  }
  text = "Modulo value consistency";
  return APR_OK;
}

}  // namespace comm::axisprofile::sercos
