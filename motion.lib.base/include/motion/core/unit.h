#pragma once
// Units of axis and kinematics values. Inside, the motion libraries compute
// in base units: m, m/s, m/s^2, m/s^3 for linear values; deg, deg/s,
// deg/s^2, deg/s^3 for rotational values (degree, not radian); N, Nm, s,
// Hz and Nm/s for the others.

#include <array>
#include <cstdint>

namespace motion::core {

// Unit value 0 to 192; gaps are undefined. UNIT_NONE (193) is "no unit"
// and refused by every unit function.
enum Unit : std::uint32_t {
  // linear position
  UNIT_KM = 0, UNIT_M = 1, UNIT_CM = 2, UNIT_MM = 3, UNIT_UM = 4,
  UNIT_MI = 10, UNIT_YD = 11, UNIT_FT = 12, UNIT_IN = 13, UNIT_THOU = 14, UNIT_MIL = 15,
  // rotational position
  UNIT_RAD = 21, UNIT_MRAD = 22, UNIT_DEG = 23, UNIT_MDEG = 24, UNIT_GRAD = 25, UNIT_MGRAD = 26,
  UNIT_ARCMIN = 27, UNIT_ARCSEC = 28, UNIT_TR = 34, UNIT_REV = 35,
  // linear velocity
  UNIT_M_PER_S = 41, UNIT_M_PER_MIN = 42, UNIT_MM_PER_S = 43, UNIT_MM_PER_MIN = 44, UNIT_KM_PER_H = 45,
  UNIT_IN_PER_S = 51, UNIT_IN_PER_MIN = 52, UNIT_FT_PER_S = 53, UNIT_FT_PER_MIN = 54, UNIT_MPH = 55,
  // rotational velocity
  UNIT_RAD_PER_S = 61, UNIT_RAD_PER_MIN = 62, UNIT_DEG_PER_S = 63, UNIT_DEG_PER_MIN = 64,
  UNIT_GRAD_PER_S = 65, UNIT_GRAD_PER_MIN = 66, UNIT_ARCMIN_PER_S = 67, UNIT_ARCMIN_PER_MIN = 68,
  UNIT_ARCSEC_PER_S = 69, UNIT_ARCSEC_PER_MIN = 70, UNIT_REV_PER_S = 71, UNIT_RPM = 72,
  // linear acceleration
  UNIT_M_PER_S2 = 78, UNIT_M_PER_MIN2 = 79, UNIT_CM_PER_S2 = 80, UNIT_MM_PER_S2 = 81, UNIT_MM_PER_MIN2 = 82,
  UNIT_G = 83, UNIT_IN_PER_S2 = 89, UNIT_FT_PER_S2 = 90, UNIT_IN_PER_MIN2 = 91,
  // rotational acceleration
  UNIT_RAD_PER_S2 = 96, UNIT_RAD_PER_MIN2 = 97, UNIT_DEG_PER_S2 = 98, UNIT_DEG_PER_MIN2 = 99,
  UNIT_GRAD_PER_S2 = 100, UNIT_GRAD_PER_MIN2 = 101, UNIT_ARCMIN_PER_S2 = 102, UNIT_ARCMIN_PER_MIN2 = 103,
  UNIT_ARCSEC_PER_S2 = 104, UNIT_ARCSEC_PER_MIN2 = 105, UNIT_REV_PER_S2 = 106, UNIT_REV_PER_MIN2 = 107,
  // linear jerk
  UNIT_M_PER_S3 = 113, UNIT_M_PER_MIN3 = 114, UNIT_MM_PER_S3 = 115, UNIT_MM_PER_MIN3 = 116,
  UNIT_G_PER_S = 117, UNIT_IN_PER_S3 = 123, UNIT_FT_PER_S3 = 124, UNIT_IN_PER_MIN3 = 125,
  // rotational jerk
  UNIT_RAD_PER_S3 = 130, UNIT_RAD_PER_MIN3 = 131, UNIT_DEG_PER_S3 = 132, UNIT_DEG_PER_MIN3 = 133,
  UNIT_GRAD_PER_S3 = 134, UNIT_GRAD_PER_MIN3 = 135, UNIT_ARCMIN_PER_S3 = 136, UNIT_ARCMIN_PER_MIN3 = 137,
  UNIT_ARCSEC_PER_S3 = 138, UNIT_ARCSEC_PER_MIN3 = 139, UNIT_REV_PER_S3 = 140, UNIT_REV_PER_MIN3 = 141,
  // force
  UNIT_N = 147, UNIT_MILLI_N = 148, UNIT_KN = 149, UNIT_MEGA_N = 150, UNIT_DYN = 156, UNIT_LBF = 157, UNIT_PDL = 158,
  // torque
  UNIT_NM = 164, UNIT_KNM = 165, UNIT_LBF_FT = 170, UNIT_LBF_IN = 171,
  // torque ramp
  UNIT_NM_PER_S = 166, UNIT_NM_PER_MIN = 167, UNIT_NM_PER_H = 168,
  // time
  UNIT_H = 177, UNIT_MIN = 178, UNIT_S = 179, UNIT_MS = 180, UNIT_US = 181,
  // frequency
  UNIT_HZ = 187,

  UNIT_LAST = 192,  // highest unit value of the table
  UNIT_NONE = 193,  // "no unit"
};

inline constexpr std::uint32_t UNIT_TABLE_SIZE = 193;

// Kind of object a unit or configuration belongs to.
enum UnitObjType : std::uint32_t {
  UNIT_OBJ_LINEAR = 0,
  UNIT_OBJ_ROTATIONAL = 1,
  UNIT_OBJ_ANY = 2,  // force, torque, time, frequency, torque ramp; as a request: every kind
};

enum class UnitValueType : std::uint32_t {
  POSITION = 0,
  VELOCITY = 1,
  ACCELERATION = 2,
  JERK = 3,
  FORCE = 4,
  TORQUE = 5,
  TIME = 6,
  FREQUENCY = 7,
  TORQUE_RAMP = 8,
};

inline constexpr std::uint32_t UNIT_VALUE_TYPE_COUNT = 9;

inline constexpr std::array<const char*, UNIT_VALUE_TYPE_COUNT> UNIT_VALUE_TYPE_STR = {
    "position+length", "velocity", "acceleration", "jerk", "force",
    "torque",          "time",     "frequency",    "torque_ramp"};

// Units of one motion object, indexed by UnitValueType.
using ObjUnitConfig = std::array<Unit, UNIT_VALUE_TYPE_COUNT>;

// Position units of a kinematics, one per position coordinate (0 to 15).
inline constexpr std::uint32_t KIN_UNIT_CONFIG_SIZE = 16;
using KinUnitConfig = std::array<Unit, KIN_UNIT_CONFIG_SIZE>;

}  // namespace motion::core
