#pragma once
// Brake ramps through the zones that follow a zone, and the braking level
// in force from the external braking requests.

#include <cstdint>
#include <map>
#include <vector>

#include "motion/core/ipo/ivaj_common.h"
#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/math_vaj_trajectory.h"

namespace motion::core::ipo {

// Searches, for the zones after a start zone, the state (velocity,
// acceleration) at their start from which a jerk-limited brake ramp with
// the chosen braking limits reaches standstill within every zone's limits.
class BrakeRamp {
public:
  struct Boundary {
    bool valid = false;
    std::uint32_t zoneIdx = 0;
    double totalWay = 0.0;  // from the start of the first listed zone
    double wayPart = 0.0;   // within the indexed zone
    void set(std::uint32_t idx, double total, double part) noexcept {
      valid = true;
      zoneIdx = idx;
      totalWay = total;
      wayPart = part;
    }
    void set(double total, const std::vector<const Zone*>& zones) noexcept;
  };

  // Outcomes of one backward test of a ramp end point.
  enum TestResult : std::int32_t {
    RAMP_FWD_ACC_ZERO = 0,
    RAMP_FWD_STANDSTILL = 1,
    RAMP_TOO_HIGH = 2,  // forward: no more zones
    RAMP_FITS = 3,
    RAMP_ERROR = 4,
  };

  BrakeRamp();

  MotionResult init(IZoneManager* zoneManager, const Zone* zone, LowerPhaseEndCondType type);
  // In: upper velocity and acceleration; out: the start state found.
  MotionResult calcVelAccStart(double& vel, double& acc);
  const std::vector<TrajectoryData>& getAllPhases() const noexcept { return m_phases; }
  // Whether the velocity stays non-negative until the deceleration is
  // taken back to zero with each zone's own jerk.
  static MotionResult checkVelNegUntilAccZero(VATuple state, const Zone* zone, IZoneManager* zoneManager);

private:
  // The zone's limits with the braking values of the selected type; taken
  // once per init and cached.
  ZoneEffLimits getZoneLimits(const Zone* zone);
  bool addZoneToList(const Zone* zone);
  [[gnu::visibility("hidden")]] bool fetchNextZone();
  bool calcJrkPhaseBackwards(double vel, double acc, const Zone* zone, double& velOut);
  std::int32_t calcRampForward(double vel, double acc, Boundary& out);
  std::int32_t calcRampBackwards(const Boundary& test, bool store);
  bool findUpperBound();
  bool findLowerBound();
  bool checkBetterBounds(double lower, double upper);
  [[gnu::visibility("hidden")]] bool walkCut() const;

  double m_tolerance = 1e-6;
  std::uint32_t m_scanSteps = 10;
  IZoneManager* m_zoneManager = nullptr;
  std::vector<const Zone*> m_zones;
  std::map<const Zone*, ZoneEffLimits> m_limitsCache;
  std::vector<TrajectoryData> m_phases;
  LowerPhaseEndCondType m_type = LOWER_PH_END_COMMANDED;
  bool m_walkCut = false;         // a walk over the zones stopped at its bound, not at the list's end
  double m_velStart = 0.0;
  double m_accStart = 0.0;
  Boundary m_upperBound;
  Boundary m_lowerBound;
};

// Braking level in force: rises at once while braking, falls back to no
// braking only once the deceleration has ended.
class BrakingLimit {
public:
  explicit BrakingLimit(const IVAJCommon* common = nullptr) noexcept : m_common(common) {}

  void setBrakingDynamicData(double acc, IVAJBrakeLimit request) noexcept;
  bool newBrakingSignal() noexcept;
  bool downslopeActive() const noexcept { return m_brakingSignal != DONT_BRAKE; }
  double getDecBraking() const noexcept;
  double getJrkBraking() const noexcept;
  LowerPhaseEndCondID getLowerPhaseEndCondID() const noexcept;

private:
  void brakingStateUpdate() noexcept;
  void stateTransFromAxesReducedLimits() noexcept;
  void stateTransFromAxesConfigLimits() noexcept;
  void stateTransToNewSignal() noexcept;

  const IVAJCommon* m_common = nullptr;
  IVAJBrakeLimit m_active = DONT_BRAKE;
  IVAJBrakeLimit m_requested = DONT_BRAKE;
  IVAJBrakeLimit m_brakingSignal = DONT_BRAKE;
  IVAJBrakeLimit m_lastSeen = DONT_BRAKE;
  double m_actualAcc = 0.0;
  bool m_changed = false;
};

}  // namespace motion::core::ipo
