/*
 * Computes the size of one position increment in user units from a numerator, a denominator and a
 * resolution held on the control side, and uses it to convert positions between raw counts and
 * scaled values. The scaling type and these three numbers must be in place before the weights are
 * calculated; position and velocity share one formula. The position weight also sets the limits of
 * both range helpers, so a modulo has to be set after the weight and set again when the weight
 * changes.
 */
#include <cmath>

#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/scaling.h"

namespace comm::axisprofile::canopen {

namespace {
constexpr uint32_t DEFAULT_NUMERATOR = 8388608;  // 2^23
constexpr uint32_t DEFAULT_DENOMINATOR = 100000;
constexpr uint32_t DEFAULT_RESOLUTION = 8388608;
}  // namespace

ScalingStrategyCoEControl::ScalingStrategyCoEControl(ProfileBasicInfo& info) : ScalingStrategy(info) {
  m_strategy = STRATEGY_COE_CALC_CONTROL;
  m_numerator = DEFAULT_NUMERATOR;
  m_denominator = DEFAULT_DENOMINATOR;
  m_resolution = DEFAULT_RESOLUTION;
  loadLSBWeightsMethods();
  m_modHelper.init(m_modValue, 0.0, 0.0, 0, 0.0);
  m_absHelper.init(0.0, 0.0, 0.0);
}

AxisProfileResult ScalingStrategyCoEControl::loadLSBWeightsMethods() {
  loadDefaultSteps();
  return APR_OK;
}

// Returns APR_OK for any type; one that is neither rotary nor linear is refused later, when
// scalingLBSGeneralCalc runs.
AxisProfileResult ScalingStrategyCoEControl::setDeviceScalingType(AxisProfileDeviceScalingType type) {
  m_deviceScalingType = type;
  switch (type) {
    case SCALING_ROTARY: m_posType = m_velType = m_accType = SCALING_ROTARY; break;
    case SCALING_LINEAR: m_posType = m_velType = m_accType = SCALING_LINEAR; break;
    default:
      m_posType = SCALING_UNDEFINED;
      m_velType = m_accType = SCALING_ROTARY;
      break;
  }
  return APR_OK;
}

// Writes weight only on success, so callers can pass in their present value and keep it on
// failure. With the defaults r is 8388608 * 100000 / 8388608 = 100000, which gives 360 / 100000 =
// 0.0036 per increment for rotary and 0.00000001 for linear.
AxisProfileResult ScalingStrategyCoEControl::scalingLBSGeneralCalc(double& weight) {
  if (m_numerator == 0) {
    APR_DIAGNOSIS(0x090F0000, 0x0C580403, nullptr, " numerator is 0 ");
    return APR_INVALID_ARGUMENT;
  }
  // Either zero would make r zero and the weight infinite.
  if (m_denominator == 0 || m_resolution == 0) {
    APR_DIAGNOSIS(0x090F0000, 0x0C580403, nullptr, "%s", "");
    return APR_INVALID_ARGUMENT;
  }
  const double q = static_cast<double>(m_denominator) / static_cast<double>(m_numerator);
  const double r = static_cast<double>(m_resolution) * q;
  if (m_deviceScalingType == SCALING_ROTARY) {
    weight = 360.0 / r;
    return APR_OK;
  }
  if (m_deviceScalingType == SCALING_LINEAR) {
    weight = (1.0 / r) * 0.001;
    return APR_OK;
  }
  APR_DIAGNOSIS(0x090F0000, 0x0C580402, nullptr, "Check configure scaling type, actual scaling type is %s",
                m_deviceScalingType == SCALING_PERCENTAGE ? "PERCENTAGE" : "UNDEFINED");
  return APR_INVALID_ARGUMENT;
}

AxisProfileResult ScalingStrategyCoEControl::calcPosScalingLSBWeight() {
  double weight = m_posWeight;
  const AxisProfileResult result = scalingLBSGeneralCalc(weight);
  if (result < 0) return result;
  m_posWeight = weight;
  // Format 2 sends the conversions through m_absHelper, so a recalculation leaves modulo mode.
  m_posDataFormat = 2;
  m_posMetric = true;
  m_posWeightInv = 1.0 / weight;
  // The range spans 2^32 increments, so that one wrap of the raw counter
  // moves the position by exactly one range.
  m_absHelper.init(weight * 2147483648.0, weight * -2147483648.0, 0.0);
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEControl::calcVelScalingLSBWeight() {
  double weight = m_velWeight;
  const AxisProfileResult result = scalingLBSGeneralCalc(weight);
  if (result < 0) return result;
  m_velWeight = weight;
  m_velMetric = true;
  m_velWeightInv = 1.0 / weight;
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEControl::calcScalingLSBWeights() {
  const AxisProfileResult result = executeCalcScalingLSBWeights();
  if (result != APR_OK) APR_TRACE_ERR("%s; calculate the LSB value failed", m_info.trace.createTraceMsg(result));
  return result;
}

double ScalingStrategyCoEControl::convertPositionRawToScaled(int32_t raw) {
  const double x = Scaling::convertPositionRawToScaled(raw);
  if (m_posDataFormat == 1) return m_modHelper.convertLinToMod(x);
  return m_absHelper.restoreLinValue(x);
}

int32_t ScalingStrategyCoEControl::convertPositionScaledToRaw(double x) {
  double d = 0.0;
  if (m_posDataFormat == 1) {
    format::PosFormatHelperMod::ModValuePair pair;
    m_modHelper.convertModToLin(x, pair);
    // Equals (turns * m_modValue + value) / weight. With modulo 360, weight 0.0036, 2 turns and
    // value 90 that is 810 / 0.0036 = 225000 increments.
    d = std::fma(static_cast<double>(pair.turns) * m_posWeightInv, m_modValue, pair.value * m_posWeightInv);
  } else {
    d = m_absHelper.adjustForOverflow(x) * m_posWeightInv;
  }
  return toPositionRaw(d);
}

AxisProfileResult ScalingStrategyCoEControl::checkAndSetModulo(double modulo, std::string& text) {
  // The limits are half the counter range times the position weight, so calcPosScalingLSBWeight
  // has to run first.
  m_modHelper.init(modulo, m_posWeight * 2147483648.0, m_posWeight * -2147483648.0, 0, 0.0);
  APR_TRACE_MSG("Re-Init MDT modulo linear tool with modulo = %f.", modulo);
  return Scaling::checkAndSetModulo(modulo, text);
}

void ScalingStrategyCoEControl::initModuloPosCmp(int32_t raw) {
  // The base class conversion is needed here: this class's own version would run the value through
  // the same helper that is being reset.
  if (m_posDataFormat == 1) m_modHelper.resetModToLin(Scaling::convertPositionRawToScaled(raw));
}

}  // namespace comm::axisprofile::canopen
