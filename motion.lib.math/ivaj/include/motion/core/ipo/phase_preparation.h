#pragma once
// Preparation of a command's zones for the zone-based interpolator: limit
// trajectory written into the zones (splitting them where a phase ends
// inside one), zone bookkeeping, and the phase end conditions with their
// curves. Runs in the caller's thread; the zones must not change meanwhile.

#include <cstdint>
#include <vector>

#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/limit_trajectory.h"
#include "motion/core/ipo/phase_calc.h"
#include "motion/core/ipo/phase_end_condition.h"

namespace motion::core::ipo {

inline constexpr MotionResult PREP_CMD_DONE = 0x00120001u;
inline constexpr MotionResult PREP_PRELIM_USED = 0x00120013u;
inline constexpr MotionResult PREP_PRELIM_USED_LAST = 0x00120014u;

class PhasePreparation {
public:
  virtual ~PhasePreparation() = default;
  virtual void init(IZoneManager* zoneManager, Zone* startZone);
  virtual MotionResult calcPhases();
  virtual MotionResult calcAllPhaseEndCond();
  virtual double getTotalTimeMinOfCmd() const;
private:
  friend struct PhasePreparationTestAccess;
  // After its envelope kinds the upper curve is raised where the zone
  // before hands on states above it and lowered where its chords lie above
  // the admissible states (on by default); off, the sampled curve stays.
  void setFitUpperCurve(bool on) noexcept { m_fitUpperCurve = on; }
  // The limit trajectory's guards (LimitTrajectory::Guard, all by default).
  void setLimitGuards(std::uint32_t guards) noexcept { m_limitTrajectory.setGuards(guards); }

  Zone* next(const Zone* z) const { return (m_zoneManager && z) ? m_zoneManager->getNextZone(z) : nullptr; }
  Zone* prev(const Zone* z) const { return (m_zoneManager && z) ? m_zoneManager->getPrevZone(z) : nullptr; }
  [[gnu::visibility("hidden")]] bool isLastOfCmd(const Zone* z) const;
  [[gnu::visibility("hidden")]] static bool endsAtStandstill(const Zone* z) noexcept;

  MotionResult calcLimitTrajectory();
  [[gnu::visibility("hidden")]]
  MotionResult writePhases(std::vector<TrajectoryData>& phases, double gapVel, bool fromPrelim);
  MotionResult checkInvalidTrajectory(const TrajectoryData& phase);
  static void checkAndResetZeroPhases(std::vector<TrajectoryData>& phases);
  static void determineLimitTrajectoryConnectionType(Zone* prevZone, const Zone* zone) noexcept;
  static void resetZonePreliminaryLimTraj(Zone* zone) noexcept;
  void resetAllPreliminaryLimTraj(Zone* zone);
  bool writePreliminaryData(Zone* zone, const std::vector<TrajectoryData>& phases, std::size_t p);
  void calcNextlocVelMinimum(Zone* zone);
  void calcDistCurrentCmd(Zone* zone);
  void calcWayTillLimChange(Zone* zone);
  void traceZoneData();
  void traceOneZoneData(const Zone* zone, std::size_t n) const;
  static void tracePhaseData(const std::vector<TrajectoryData>& phases, std::size_t p);

  MotionResult calcPhaseEndCond(Zone* zone);
  MotionResult calcPhEndCnd1MaxVelMaxAcc(Zone* zone, const Zone* nextZone);
  MotionResult calcPhEndCnd2MaxVelZeroAcc(Zone* zone);
  void calcPhEndCnd3MAxVelMaxDec(Zone* zone) noexcept;
  MotionResult calcPhEndCnd456MinVelMaxDec(Zone* zone, LowerPhaseEndCondType type);
  static double getDecMinBetwZones(const Zone* zone, const Zone* nextZone, LowerPhaseEndCondType type) noexcept;
  MotionResult calcPhaseEndIpo(Zone* zone);
  MotionResult calcPhaseEndIpoData(Zone* zone, PhaseEndIpoData& curve, PhaseEnd first, PhaseEnd second);
  static bool addPhaseEndConditionToList(PhaseEndIpoData& curve, const PhaseEnd& point, const PhaseEnd* nextPoint);
  bool refinePhaseEndConditionListByOne(Zone* zone, PhaseEndIpoData& curve, const PhaseEnd& a, const PhaseEnd& b);
  bool treatConvexConcaveIpoData(Zone* zone, PhaseEndIpoData& curve, double tol, double wideTol);
  static void determinePhaseEndCondListEnvelopeType(PhaseEndIpoData& curve) noexcept;
  // How far the curve, as the cycle reads it, lies above the admissible
  // states in the middle of segment i (0 when within the allowance), and
  // the admissible boundary point there; allQuarters tests the quarters of
  // short segments too, eighths the eighths of long ones next to one of the
  // three upper conditions.
  [[gnu::visibility("hidden")]]
  double upperCurveExcess(Zone* zone, const PhaseEndIpoData& curve, std::size_t i, PhaseEnd& exact,
                          bool allQuarters = false, bool eighths = false);
  // False where the passes or the size bound left a segment above.
  [[gnu::visibility("hidden")]] bool keepPhaseEndIpoBelowBoundary(Zone* zone, PhaseEndIpoData& curve);
  // Where no point may be added any more, the points of the segments above
  // are moved to lower velocities (the last point, the limit trajectory's
  // end state, stays); true when no tested segment is left above.
  [[gnu::visibility("hidden")]] bool lowerSegmentsAboveBoundary(Zone* zone, PhaseEndIpoData& curve);
  // The zone before hands on states on its own curve, which was found
  // against the admissible states at this zone's end, not against this
  // zone's curve: where the profile of one of its points through this zone
  // ends further above this zone's curve than the approaches' allowance,
  // the segment there is halved with a boundary point (a few rounds), so
  // that the zone can take back what the zone before admits.
  [[gnu::visibility("hidden")]] void raiseCurveWhereZoneBeforeEnds(Zone* zone, PhaseEndIpoData& curve);

  IZoneManager* m_zoneManager = nullptr;
  Zone* m_current = nullptr;
  LimitTrajectory m_limitTrajectory;
  PhaseCalc m_phaseCalc;
  PhaseEndCondition m_pec;
  std::uint64_t m_samplesPerSegment = 8;
  std::uint64_t m_curveSizeTarget = 30;
  std::uint64_t m_zonesToTrace = 100;
  std::uint64_t m_zonesStepBack = 15;
  bool m_fitUpperCurve = true;
};

}  // namespace motion::core::ipo
