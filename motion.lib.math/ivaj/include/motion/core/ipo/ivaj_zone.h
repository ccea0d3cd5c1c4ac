#pragma once
// Zones of a command's path and the zone-manager interface through which
// the zone-based interpolator and its preparation walk them.

#include <cstdint>

#include "motion/core/ipo/math_vaj_trajectory.h"
#include "motion/core/ipo/phase_end_cond.h"

namespace motion::core::ipo {

inline constexpr double STD_IPO_EPS = 1e-10;

// Result codes of the IVAJ code.
inline constexpr MotionResult IVAJ_OK = 0x00120000u;
inline constexpr MotionResult IVAJ_END_OF_CMD = 0x00120001u;
inline constexpr MotionResult IVAJ_SIMPLE_BRAKE_NO_FIT = 0x00120003u;
inline constexpr MotionResult IVAJ_TIME_USED = 0x00120007u;
inline constexpr MotionResult IVAJ_END_WITH_TIME_LEFT = 0x00120008u;
inline constexpr MotionResult IVAJ_E_GENERAL = 0xF0120001u;
inline constexpr MotionResult IVAJ_E_PRESELECT = 0xF0120002u;
inline constexpr MotionResult IVAJ_E_POINTER = 0xF0120003u;
inline constexpr MotionResult IVAJ_E_STEP = 0xF0120005u;
inline constexpr MotionResult IVAJ_E_PARAM = 0xF0120007u;
inline constexpr MotionResult IVAJ_E_VEL_ABOVE_LIMIT = 0xF0120101u;
inline constexpr MotionResult IVAJ_E_NO_NEXT_ZONE = 0xF0120103u;
inline constexpr MotionResult IVAJ_E_DEC_APPROACH = 0xF0120201u;
inline constexpr MotionResult IVAJ_E_NO_QUAD_ROOT = 0xF0120203u;
inline constexpr MotionResult IVAJ_E_MAX_ITER = 0xF012020Eu;
inline constexpr MotionResult IVAJ_E_VEL_NEGATIVE = 0xF0120210u;
inline constexpr MotionResult IVAJ_E_LT_KIND = 0xF0120303u;
inline constexpr MotionResult IVAJ_E_LT_START = 0xF0120304u;


// A command's own limits, in the order of the effective limits' first nine:
// velocity, acceleration, deceleration, both jerks, four additional limits.
struct ZoneLimits {
  double vel = 0.0;
  double acc = 0.0;
  double dec = 0.0;
  double jrkAcc = 0.0;
  double jrkDec = 0.0;
  double add[4] = {0.0, 0.0, 0.0, 0.0};
};

struct ZoneEffLimits {
  double velMax = 0.0;
  double accMax = 0.0;
  double decMax = 0.0;
  double jrkAccMax = 0.0;
  double jrkDecMax = 0.0;
  double decCfg = 0.0;
  double decRedu = 0.0;
  double jrkDecCfg = 0.0;
  double jrkDecRedu = 0.0;
  double wayStart = 0.0;
  double wayEnd = 0.0;
  double dWay = 0.0;
};

struct AdditionalZoneData {
  // -1: not yet known (the phase preparation writes them).
  double wayToLocVelMin = -1.0;
  double locVelMin = -1.0;  // -1 or less: not yet known
  double wayTillLimChange = -1.0;
  double wayToNextCmd = -1.0;
  // Preliminary limit trajectory of the preparation: slots 1 to 4, each
  // in use when its calcState is 1.
  TrajectoryData preliminaryLimTraj[4]{};
};

enum ConnectionTypeLT : std::uint32_t {
  CONN_LT_ABOVE_NEXT = 0,
  CONN_LT_BELOW_NEXT = 1,
  CONN_LT_CONT_VEL_CONST = 2,
  CONN_LT_CONT_OTHER = 3,
};

struct VATuple {
  double vel = 0.0;
  double acc = 0.0;
};

enum TrajtState : std::uint32_t {
  TRAJT_NONE = 0,
  TRAJT_FREE = 1,
  TRAJT_BRAKE = 2,
  TRAJT_LIMIT = 3,
  TRAJT_INTERMEDIATE = 4,
};

enum SwitchResult : std::uint32_t {
  SWITCH_STAY = 0,
  SWITCH_TO_FREE = 1,
  SWITCH_TO_LIMIT = 2,
  SWITCH_TO_BRAKE = 3,
  SWITCH_TO_INTERMEDIATE = 4,
  SWITCH_INVALID_5 = 5,
  SWITCH_ERROR = 6,
  SWITCH_STAY_7 = 7,
};

enum IVAJTick : std::uint32_t { IVAJ_TICK_CMD = 0, IVAJ_TICK_STATE = 1 };

enum IVAJBrakeLimit : std::uint32_t {
  DONT_BRAKE = 0,
  BRAKE_WITH_COMMANDED_LIMITS = 1,
  BRAKE_WITH_AXS_REDUCED_LIMITS = 2,
  BRAKE_WITH_AXS_CFG_LIMITS = 3,
  COUNT = 4,
};

enum LowerPhaseEndCondType : std::uint32_t {
  LOWER_PH_END_COMMANDED = 1,
  LOWER_PH_END_REDUCED = 2,
  LOWER_PH_END_CFG = 3,
};

enum LowerPhaseEndCondID : std::uint32_t {
  LOWER_PH_END_ID_COMMANDED = 3,
  LOWER_PH_END_ID_REDUCED = 4,
  LOWER_PH_END_ID_CFG = 5,
};

class IZoneManager;

struct Zone {
  IZoneManager* owner = nullptr;
  std::uint64_t index = 0;
  ZoneLimits cmdLimits;  // the job library's, not read here
  ZoneEffLimits limits;
  TrajectoryData limitTrajectory;
  ConnectionTypeLT connectionType = CONN_LT_ABOVE_NEXT;
  PhaseEndCond phaseEndCond;
  AdditionalZoneData additional;
};

class IZoneManager {
public:
  virtual ~IZoneManager() = default;
  virtual void clearZoneVector() = 0;
  virtual Zone* getFirstZoneOfCmd() = 0;
  virtual Zone* getLastZoneOfCmd() = 0;
  virtual Zone* getNextZone(const Zone* zone) = 0;
  virtual Zone* getPrevZone(const Zone* zone) = 0;
  virtual Zone* splitZone(double way, const Zone* zone) = 0;
  virtual Zone* mergeZones(const Zone* zone) = 0;
  virtual Zone* getZoneOfCmd(std::uint64_t number) = 0;
};

}  // namespace motion::core::ipo
