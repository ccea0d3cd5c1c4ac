/*
 * Plain records and enums carry an axis configuration, and a default-constructed record already
 * holds the initial values beside its fields, such as a linear axis without modulo and a position
 * range of -1.0 to 1.0.
 */
#pragma once

#include <cstdint>
#include <string>

#include "motion/core/unit.h"

namespace motion::core::cfg {

enum AxsType : std::uint32_t {
  AXS_TYPE_LINEAR = 0,
  AXS_TYPE_ROTATIONAL = 1,
};

struct AxsLimT {
  double posMin = -1.0;
  double posMax = 1.0;
  double velPos = 0.1;
  // Limits for the negative direction are positive magnitudes: the default is 0.1, not -0.1,
  // whereas posMin carries its sign.
  double velNeg = 0.1;
  double acc = 2.0;
  double dec = 2.0;
  double jerkAcc = 0.0;     // effective
  double jerkDec = 0.0;     // effective
  double jerkAccCfg = 0.0;  // as configured
  double jerkDecCfg = 0.0;  // as configured
  double trqPos = 10.0;
  double trqNeg = 10.0;
  double reserved1 = 0.0;
  double reserved2 = 0.0;
};

struct AxsGantryT {
  bool member = false;
  bool indepMoveAllowed = false;
  bool multiBrakeDynEnabled = false;
};

struct AxsPropertiesT {
  AxsType type = AXS_TYPE_LINEAR;
  bool modulo = false;
  double moduloValue = 0.36;
};

struct WindowsCyclicStatusData {
  // The decimal points matter: 1 / 6000 in integers would make the threshold 0.
  double standStill = 1.0 / 6000.0;
  double inVel = 1.0 / 6000.0;
  double inPos = 0.00001;
  double inTorque = 10.0;
};

struct AxsEncoderCfgT {
  std::uint32_t inRevLoadGear = 1;
  std::uint32_t outRevLoadGear = 1;
  std::uint32_t resolution = 0x100000;
  double feedConst = 0.01;
};

struct AxsBeltCfgT {
  bool isBeltAxis = false;
  double beltValConversionFactor = 0.001;
  std::string coordSysNameBeltDefault;
  Unit linUnitPartOfBeltConversionFactor = UNIT_MM;
};

struct EStopLimT {
  double dec = 2.0;
  double jerk = 0.0;
};

enum DeviceErrType : std::int32_t {
  // The signed base type is needed for this -1, which keeps missing information apart from 0; a
  // value-initialised DeviceErrType is NO_ERR, not this one.
  NO_DEVICE_ERR_INFO = -1,
  NO_ERR = 0,
  DEVICE_LIGHT_ERR = 1,
  DEVICE_FIELDBUS_ERR = 2,
  DEVICE_CRITICAL_ERR = 3,
  DEVICE_FATAL_ERR = 4,
  DEVICE_NOT_DEFINED_ERR = 5,
};

[[gnu::visibility("hidden")]] const char* deviceErrTypeName(DeviceErrType type);

// 0, 2 and 3 stop with the axis limits, 1 with the user's e-stop limits.
using AxsEstopType = std::uint32_t;

// Valid 1 to 4.
using ReactionDeviceNotFollowing = std::uint32_t;

}  // namespace motion::core::cfg
