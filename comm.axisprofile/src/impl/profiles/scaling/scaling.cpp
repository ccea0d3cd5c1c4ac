/*
 * Works out the LSB weights that relate raw device numbers to physical values, and checks that
 * position, velocity and acceleration fit together. A strategy object, chosen by the factory to
 * match the profile type, fills a list of steps, and executeCalcScalingLSBWeights runs them in
 * order. The steps store weight and inverse as a pair, with finishWeight replacing a weight that
 * is too small to divide by. Raw conversion clamps to the 32-bit range and does not wrap around.
 */
#include "comm/axisprofile/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile {

Scaling::Scaling(ProfileBasicInfo& info) : m_info(info) {}

int32_t Scaling::toRaw(double product) {
  // NaN fails both comparisons below, and casting it to an integer is undefined, so it is caught
  // first. Out-of-range products are clamped for the same reason; the rest is cut toward zero, so
  // 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(product)) return 0;
  if (product >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (product <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(product);
}

int32_t Scaling::toPositionRaw(double product) {
  if (std::isnan(product)) return 0;
  if (product >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (product <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  const double nearest = std::round(product);
  // Floating-point noise just below a whole number would otherwise cost one increment: 2.9999999
  // becomes 3, while 2.99999 is still cut to 2. The tolerance is 1e-6 and grows with the product
  // from about 7e7 on, where double rounding gets coarser.
  const double noise = std::max(1e-6, std::fabs(product) * 64.0 * std::numeric_limits<double>::epsilon());
  if (std::fabs(product - nearest) <= noise) return static_cast<int32_t>(nearest);
  return static_cast<int32_t>(product);
}

// The pointer refers to the thread's message buffer, so use it before another message is built. A
// negative result adds its error text.
const char* Scaling::prefix(AxisProfileResult result) const { return m_info.trace.createTraceMsg(result); }

const ProfileAssignedInfo* Scaling::assignedInfo() const {
  // Null means that no sharing object is set or that it has no mapping handler; callers must check
  // for it.
  if (m_sharing == nullptr) return nullptr;
  IAxisProfileMappingHandlerInternal* mapping = m_sharing->getMappingHandlerIF();
  return mapping != nullptr ? &mapping->getProfileAssignedInfo() : nullptr;
}

AxisProfileResult Scaling::executeCalcScalingLSBWeights() {
  AxisProfileResult result = APR_OK;
  for (CalcScalingLSBWeightsMethod& step : m_methods) {
    // A failed step does not stop the others, so one unreadable parameter still leaves the
    // remaining weights calculated. The last error wins: if position and torque both fail, the
    // torque code is returned. An empty function counts as an error, since calling it would throw.
    const AxisProfileResult stepResult = step.method ? step.method() : APR_NULL_POINTER;
    if (stepResult < 0) {
      result = stepResult;
      APR_TRACE_ERR("%s; Could not calculate %s data scaling factor", prefix(), step.name);
    }
    APR_TRACE_MSG("%s; New %s data scaling LSB weight = %f", prefix(), step.name,
                  step.weight != nullptr ? *step.weight : 0.0);
  }
  return result;
}

AxisProfileResult Scaling::checkScalingUniform() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  const bool position = assigned->input(IN_POSITION) || assigned->output(OUT_POSITION);
  const bool velocity = assigned->input(IN_VELOCITY) || assigned->output(OUT_VELOCITY);
  // Uniformity matters once both position and velocity are mapped, as input or output. With one of
  // them missing, the check passes whatever the types are.
  if (!position || !velocity) return APR_OK;
  if (m_posType == SCALING_ROTARY && m_velType == SCALING_ROTARY && m_accType == SCALING_ROTARY) return APR_OK;
  if (m_posType == SCALING_LINEAR && m_velType == SCALING_LINEAR && m_accType == SCALING_LINEAR) {
    // Linear types must also share one unit system. For rotary scaling the metric flags play no
    // part.
    if (m_posMetric == m_velMetric && m_velMetric == m_accMetric) return APR_OK;
    auto system = [](bool metric) { return metric ? "metric" : "imperial"; };
    APR_DIAGNOSIS(0x090F0007, 0x0C580401, nullptr,
                  "the unit system of velocity, position and acceleration do not match with each other, position: "
                  "%s, velocity: %s, acceleration: %s",
                  system(m_posMetric), system(m_velMetric), system(m_accMetric));
    return APR_FAILED;
  }
  // Also reached when the three types are equal but neither rotary nor linear, for example all
  // undefined.
  APR_DIAGNOSIS(0x090F0007, 0x0C580401, nullptr,
                "the scaling type of velocity, position and acceleration do not match with each other, position: %d, "
                "velocity: %d, acceleration: %d",
                static_cast<int>(m_posType), static_cast<int>(m_velType), static_cast<int>(m_accType));
  return APR_FAILED;
}

AxisProfileDeviceScalingType Scaling::getDeviceScalingType(AxisProfileDeviceValueType type) const {
  auto rotaryOrLinear = [](AxisProfileDeviceScalingType t) {
    return (t == SCALING_ROTARY || t == SCALING_LINEAR) ? t : SCALING_UNDEFINED;
  };
  switch (type) {
    case 0: return rotaryOrLinear(m_posType);
    case 1: return rotaryOrLinear(m_velType);
    case 3: return rotaryOrLinear(m_accType);
    case 2:
      // Torque is the one value that may be given as a percentage; for the others that type is
      // reported as undefined.
      return (m_torqueType == SCALING_ROTARY || m_torqueType == SCALING_PERCENTAGE || m_torqueType == SCALING_LINEAR)
                 ? m_torqueType
                 : SCALING_UNDEFINED;
    default: return SCALING_UNDEFINED;
  }
}

AxisProfileResult Scaling::checkAndSetModulo(double modulo, std::string& text) {
  m_posDataFormat = 1;
  m_modValue = modulo;
  char buffer[64];
  // A very large modulo is cut in this text, while m_modValue keeps the full number. For 360 the
  // caller gets "Modulo value set to 360.000000".
  std::snprintf(buffer, sizeof(buffer), "%f", modulo);
  text = std::string("Modulo value set to ") + buffer;
  APR_TRACE_MSG("%s; %s", prefix(), text.c_str());
  return APR_OK;
}

// ---------------------------------------------------------------------------

// Traced under the name of the weight calculation that called it.
AxisProfileResult ScalingStrategy::finishWeight(double& weight, double& inverse, double threshold, const char* name,
                                                AxisProfileResult readResult, const char* function) {
  // Written as a negated comparison so that NaN takes this branch too. Weight and inverse both
  // become 1, which keeps later multiplications and divisions finite, and the zero-weight code
  // replaces readResult.
  if (!(std::fabs(weight) >= threshold)) {
    weight = 1.0;
    inverse = 1.0;
    if (name == nullptr) {
      APR_TRACE_AS(function, TRACE_ERROR, "%s; LSB weight calculation has resulted in 0 (Set to 1 and continue)!",
                   prefix());
    } else {
      APR_TRACE_AS(function, TRACE_ERROR, "%s; LSB %s weight calculation has resulted in 0 (Set to 1 and continue)!",
                   prefix(), name);
    }
    return APR_WEIGHT_ZERO;
  }
  // A failed read does not prevent the inverse from being set; its code is passed on to the
  // caller. A weight of 0.001 gives the inverse 1000.
  inverse = 1.0 / weight;
  return readResult;
}

AxisProfileResult ScalingStrategy::readSync(ReadParameterRequestData& request, void* destination, size_t size) {
  // Without an adapter the destination is left untouched, so callers need a usable start value in
  // it.
  if (!m_info.fieldbusAdapter) return APR_NULL_POINTER;
  return m_info.fieldbusAdapter->readSingleParamSync(request, size, static_cast<uint8_t*>(destination));
}

void ScalingStrategy::loadDefaultSteps() {
  // Clearing first keeps a second call from doubling the steps. The entries hold this object's
  // address, both in the weight pointers and in the lambdas, so a copied list would still work on
  // this object.
  m_methods.clear();
  m_methods.push_back({&m_posWeight, POSITION, [this] { return calcPosScalingLSBWeight(); }});
  m_methods.push_back({&m_velWeight, VELOCITY, [this] { return calcVelScalingLSBWeight(); }});
  m_methods.push_back({&m_torqueWeight, TORQUE, [this] { return calcTorqueScalingLSBWeight(); }});
  m_methods.push_back({&m_accWeight, ACCELERATION, [this] { return calcAccScalingLSBWeight(); }});
}

AxisProfileResult ScalingStrategy::convertTorqueToSI(AxisProfileDeviceScalingType positionType,
                                                     AxisProfileDeviceScalingType torqueType, double ratedTorque,
                                                     double feed) {
  auto text = [](AxisProfileDeviceScalingType t) {
    const std::string* s = AprTypeDataScalingTypeStrings.find(t);
    return s != nullptr ? s->c_str() : "UNDEFINED";
  };
  // For a rotary axis the reference is the rated torque itself. For a linear axis it is turned
  // into a force by 2 * pi * torque / feed: torque 10 and feed 0.01 give about 6283.
  double a = ratedTorque;
  if (positionType == SCALING_LINEAR) {
    if (!(feed != 0.0)) {
      APR_TRACE_ERR("%s; torque scaling type: %s can't be converted to match with position scaling type: %s",
                    prefix(), text(torqueType), text(positionType));
      return APR_INVALID_ARGUMENT;
    }
    a = 2.0 * a * M_PI / feed;
  } else if (positionType != SCALING_ROTARY) {
    APR_TRACE_ERR("%s; torque scaling type: %s can't be converted to match with position scaling type: %s", prefix(),
                  text(torqueType), text(positionType));
    return APR_INVALID_ARGUMENT;
  }
  if (torqueType == SCALING_PERCENTAGE) {
    // The weight goes from percent to physical units in place, so a second call on the same weight
    // would scale it twice. With rated torque 50 on a rotary axis, weight 0.1 becomes 0.05 and the
    // inverse 10 becomes 20.
    m_torqueWeight = a * m_torqueWeight * 0.01;
    m_torqueWeightInv = m_torqueWeightInv / a / 0.01;
    APR_TRACE_MSG("%s; torque scaling to with type of %s from IS value of.", prefix(), "PERCENTAGE");
    return APR_OK;
  }
  APR_DIAGNOSIS(0x090F0007, 0x0C580400, nullptr,
                "Profile name:%s , torque scaling type: %s can't be converted to match with position scaling type: %s",
                m_info.profileName.c_str(), text(torqueType), text(positionType));
  return APR_INVALID_ARGUMENT;
}

// ---------------------------------------------------------------------------

ScalingStrategy* ScalingStrategyFactory::createScalingStrategy(ProfileBasicInfo& info,
                                                               AxisProfileScalingStrategy strategy) {
  // The caller owns the returned object and must handle null, which stands for a strategy that is
  // not listed.
  switch (strategy) {
    case STRATEGY_SOE_STANDARD: return new sercos::ScalingStrategySoE(info);
    case STRATEGY_COE_CALC_DRIVE: return new canopen::ScalingStrategyCoEDrive(info);
    case STRATEGY_COE_CALC_CONTROL: return new canopen::ScalingStrategyCoEControl(info);
    default: return nullptr;
  }
}

AxisProfileResult ScalingStrategyFactory::checkCompatiblityForStrategy(ProfileTrace& trace,
                                                                       AxisProfileScalingStrategy strategy,
                                                                       AxisProfileType type) {
  if (type == APR_TYPE_SOE || type == APR_TYPE_COE) {
    // CoE accepts every strategy numbered above STRATEGY_SOE_STANDARD, so the order of the enum
    // matters: a value added after it counts as a CoE strategy.
    if ((type == APR_TYPE_SOE && strategy == STRATEGY_SOE_STANDARD) ||
        (type == APR_TYPE_COE && strategy > STRATEGY_SOE_STANDARD)) {
      return APR_OK;
    }
    const std::string* text = AprScalingStrgyStrings.find(strategy);
    APR_TRACE_ERR("%s; current strategy mode: %s, which is not compatible to current profile type",
                  trace.createTraceMsg(APR_OK), text != nullptr ? text->c_str() : "Unknown");
    return APR_INVALID_ARGUMENT;
  }
  const std::string* text = AprTypeStrings.find(type);
  APR_TRACE_ERR("%s; current profile type is %s, it's invalid type", trace.createTraceMsg(APR_OK),
                text != nullptr ? text->c_str() : "Unknown");
  return APR_INVALID_ARGUMENT;
}

}  // namespace comm::axisprofile
