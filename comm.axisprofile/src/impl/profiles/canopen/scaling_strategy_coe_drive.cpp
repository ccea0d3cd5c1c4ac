/*
 * Derives the weights for position, velocity, acceleration and torque from objects read out of the
 * drive. A calculation reads its objects into m_objects, decodes a unit or type code to choose
 * between linear and rotary, and stores a weight with its inverse. Position has to be calculated
 * before torque, because the torque step compares with m_posType and uses the prefix of the
 * position unit. Position and torque are skipped with APR_OK when neither direction is mapped,
 * while velocity and acceleration are read regardless of the mapping.
 */
#include <cmath>

#include "comm/axisprofile/canopen_status_control.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/scaling.h"
#include "comm/axisprofile/units.h"

namespace comm::axisprofile::canopen {

namespace {
struct SiUnit {
  int prefix;
  uint8_t numerator;
  uint8_t denominator;
};
// Splits the word from the top byte down into a signed power of ten, a numerator code and a
// denominator code; the lowest byte is dropped. 0xFD010000 gives prefix -3, numerator 0x01 and
// denominator 0. The int8_t cast is what makes 0xFD negative.
SiUnit decode(uint32_t value) {
  return SiUnit{static_cast<int8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8)};
}
double pow10i(int e) { return std::pow(10.0, static_cast<double>(e)); }
}  // namespace

ScalingStrategyCoEDrive::ScalingStrategyCoEDrive(ProfileBasicInfo& info) : ScalingStrategy(info) {
  m_strategy = STRATEGY_COE_CALC_DRIVE;
  loadLSBWeightsMethods();
}

AxisProfileResult ScalingStrategyCoEDrive::loadLSBWeightsMethods() {
  loadDefaultSteps();
  return APR_OK;
}

// Shifts the index by AXIS_OFFSET times the low five bits of the drive number, so drive 0 uses the
// index as given. Positive results from readSync are turned into APR_OK; negative ones pass
// through.
AxisProfileResult ScalingStrategyCoEDrive::readObject(uint16_t index, uint8_t sub, void* data, size_t size) {
  ReadParameterRequestDataCanopen request(static_cast<uint16_t>(m_deviceAddress),
                                          static_cast<uint16_t>(index + AXIS_OFFSET * (m_info.driveNumber & 0x1F)), sub);
  const AxisProfileResult result = readSync(request, data, size);
  return result > 0 ? APR_OK : result;
}

AxisProfileResult ScalingStrategyCoEDrive::readPosScalingParamsSync() {
  return readObject(0x60A8, 0, &m_objects.siPosition, 4);
}
AxisProfileResult ScalingStrategyCoEDrive::readVelScalingParamsSync() {
  return readObject(0x60A9, 0, &m_objects.siVelocity, 4);
}
AxisProfileResult ScalingStrategyCoEDrive::readAccScalingParamsSync() {
  return readObject(0x60AA, 0, &m_objects.siAcceleration, 4);
}

// Reads in table order and stops at the first failure, so earlier fields of m_objects may already
// be new while later ones are old. The last column is the byte count for the destination and has
// to fit that field.
AxisProfileResult ScalingStrategyCoEDrive::readTorqueScalingParamsSync() {
  Objects& o = m_objects;
  const CanReadStruct items[] = {{&o.torqueType, 0x2906, 1, 2}, {&o.torqueFactor, 0x2906, 2, 2},
                                 {&o.torqueExponent, 0x2906, 3, 2}, {&o.gearMotor, 0x6091, 1, 4},
                                 {&o.gearShaft, 0x6091, 2, 4},      {&o.feed, 0x6092, 1, 4},
                                 {&o.ratedTorque, 0x6076, 0, 4}};
  for (const CanReadStruct& item : items) {
    const AxisProfileResult result = readObject(item.index, item.subIndex, item.destination, item.size);
    if (result < 0) {
      APR_TRACE_ERR("%s; read torque scaling related parameters 0x%x:%d failed", m_info.trace.createTraceMsg(result),
                    static_cast<unsigned>(item.index), static_cast<int>(item.subIndex));
      return result;
    }
  }
  // gearShaft is a divisor in calcTorqueScalingLSBWeight, so a zero must not get that far. The
  // test applies whatever the torque type is, even when no conversion follows.
  if (o.gearShaft == 0 || o.feed == 0 || o.ratedTorque == 0) {
    APR_DIAGNOSIS(0x090F0007, 0x0C580400, nullptr,
                  "Torque related parameters may invalid(must lager than 0): 0x6091:02 is: %d, 0x6092:01 is: %d, "
                  "0x6076:00 is: %d.",
                  static_cast<int>(o.gearShaft), static_cast<int>(o.feed), static_cast<int>(o.ratedTorque));
    return APR_INVALID_ARGUMENT;
  }
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEDrive::calcPosScalingLSBWeight() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  // One mapped direction is enough to go on. With neither, type and weights keep their former
  // values.
  if (!assigned->input(IN_POSITION) && !assigned->output(OUT_POSITION)) {
    APR_TRACE_MSG("%s; NOTE: Due to the position cyclic data not mapped in profile, position mode function are limited",
                  prefix());
    return APR_OK;
  }
  const AxisProfileResult read = readPosScalingParamsSync();
  if (read < 0) {
    m_posWeight = m_posWeightInv = 1.0;
    return read;
  }
  const SiUnit u = decode(m_objects.siPosition);
  if (u.numerator == 0x01 && u.prefix >= -9 && u.prefix <= 0) {
    m_posType = SCALING_LINEAR;
  } else if (u.numerator == 0x41 && u.prefix >= -6 && u.prefix <= 0) {
    m_posType = SCALING_ROTARY;
  } else {
    m_posType = SCALING_UNDEFINED;
    APR_TRACE_ERR("%s, position data type is neither linear nor rotary!!!", prefix());
    return APR_SCALING_FAILED;
  }
  // Prefix -3 gives a weight of 0.001 and an inverse of 1000.
  m_posWeight = pow10i(u.prefix);
  m_posWeightInv = 1.0 / m_posWeight;
  m_posDataFormat = 2;
  m_posMetric = true;
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEDrive::calcVelScalingLSBWeight() {
  const ProfileAssignedInfo* assigned = assignedInfo();
  if (assigned == nullptr) return APR_NULL_POINTER;
  const AxisProfileResult read = readVelScalingParamsSync();
  if (read < 0) {
    m_velWeight = m_velWeightInv = 1.0;
    return read;
  }
  // A missing mapping just leaves a message here; the weight is still calculated. Unlike for
  // position, both directions must be mapped to avoid the message.
  if (!(assigned->input(IN_VELOCITY) && assigned->output(OUT_VELOCITY))) {
    APR_TRACE_MSG("%s; NOTE: Due to the velocity cyclic data not mapped in profile, velocity mode function are limited",
                  prefix());
  }
  const SiUnit u = decode(m_objects.siVelocity);
  double factor = 0.0;
  if (u.numerator == 0x01 && u.prefix >= -9 && u.prefix <= 0) {
    m_velType = SCALING_LINEAR;
    factor = 1.0;
  } else if (u.numerator == 0xB4 && u.prefix >= -6 && u.prefix <= 0) {
    m_velType = SCALING_ROTARY;
    factor = 360.0;
  } else {
    m_velType = SCALING_UNDEFINED;
    APR_TRACE_ERR("%s, velocity data type is neither linear nor rotary!!!", prefix());
    return APR_SCALING_FAILED;
  }
  double weight = factor * pow10i(u.prefix);
  // Rotary with prefix -3 and this denominator gives 360 * 0.001 / 60 = 0.006 per count.
  if (u.denominator == 0x47) weight /= 60.0;
  m_velWeight = weight;
  m_velWeightInv = 1.0 / weight;
  m_velMetric = true;
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEDrive::calcAccScalingLSBWeight() {
  const AxisProfileResult read = readAccScalingParamsSync();
  // A failed read leaves the former weights in place here, whereas position and velocity fall back
  // to 1.0.
  if (read < 0) {
    APR_TRACE_ERR("%s; read canopen scaling parameters failed ", m_info.trace.createTraceMsg(read));
    return read;
  }
  const SiUnit u = decode(m_objects.siAcceleration);
  double factor = 0.0;
  if (u.numerator == 0x01 && u.prefix >= -9 && u.prefix <= 0) {
    m_accType = SCALING_LINEAR;
    factor = 1.0;
  } else if (u.numerator == 0x10 && u.prefix >= -6 && u.prefix <= 0) {
    m_accType = SCALING_ROTARY;
    factor = 57.29577951471995;
  } else {
    m_accType = SCALING_UNDEFINED;
    APR_TRACE_ERR("%s, acceleration data type is neither linear nor rotary!!!", prefix());
    return APR_SCALING_FAILED;
  }
  m_accWeight = factor * pow10i(u.prefix);
  m_accWeightInv = 1.0 / m_accWeight;
  m_accMetric = true;
  return APR_OK;
}

AxisProfileResult ScalingStrategyCoEDrive::calcTorqueScalingLSBWeight() {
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
  const Objects& o = m_objects;
  const bool inch = (o.torqueType & 0x10) != 0;
  double weight = 1.0;
  switch (o.torqueType & 0x7) {
    case 1:
      m_torqueType = SCALING_LINEAR;
      break;
    case 2:
      m_torqueType = SCALING_ROTARY;
      break;
    // A raw 1000 becomes 100.0 percent. The weight is complete at this point, so the unit block
    // below is skipped.
    case 0:
      m_torqueType = SCALING_PERCENTAGE;
      m_torqueWeight = 0.1;
      m_torqueWeightInv = 10.0;
      break;
    default:
      m_torqueType = SCALING_UNDEFINED;
      m_torqueWeight = m_torqueWeightInv = 1.0;
      APR_TRACE_ERR(
          "%s; Unknown torque scaling method detected in 0x2906:01 (Bits 2-0), neither linear nor rotary nor "
          "percentage!",
          prefix());
      return APR_INVALID_ARGUMENT;
  }
  if ((o.torqueType & 0x7) != 0) {
    double unitFactor = 1.0;
    if ((o.torqueType & 0x7) == 1) {
      UnitHelper::findFactor(inch ? 157 : 147, unitFactor);
    } else {
      UnitHelper::findFactor(inch ? 171 : 164, unitFactor);
    }
    // A factor of 5 with exponent -2 and a unit factor of 1 gives 0.05 per count.
    weight = o.torqueFactor * pow10i(o.torqueExponent) * unitFactor;
    const AxisProfileResult r = finishWeight(weight, m_torqueWeightInv, 1e-7, "torque", read, __func__);
    // Stored before the result is tested, so a failure still replaces the old weight.
    m_torqueWeight = weight;
    if (r < 0) return r;
  }
  const AxisProfileDeviceScalingType torque = getDeviceScalingType(2);
  // The conversion below is for a torque whose type differs from that of the position, such as a
  // rotary torque with a linear position.
  if (torque == SCALING_UNDEFINED || torque == m_posType) return read;
  // Rated torque is taken in thousandths and carried over the gear: 2500 with gearMotor 10 and
  // gearShaft 1 gives 2.5 * 10 = 25.
  const double rated = o.ratedTorque * 0.001 * static_cast<double>(o.gearMotor) / static_cast<double>(o.gearShaft);
  // The feed counts in position units, so it takes the prefix last read by
  // readPosScalingParamsSync.
  const double feed = static_cast<double>(o.feed) * pow10i(decode(o.siPosition).prefix);
  return convertTorqueToSI(m_posType, torque, rated, feed);
}

}  // namespace comm::axisprofile::canopen
