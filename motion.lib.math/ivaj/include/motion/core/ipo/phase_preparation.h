/*
 * Fills the zones of a command in place before the interpolator uses them, so the results lie in
 * the zones and not in this object. init has to come first, because next and prev find no zone
 * without a manager. The embedded LimitTrajectory delivers its phases as a list, which writePhases
 * carries into the zones; the end condition methods then describe in which states each zone may be
 * left.
 */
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

// Has the same value as IVAJ_END_OF_CMD and LT_FULL_STOP, so the number alone does not tell which
// step ended.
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

  // Yields null for a null zone or before a manager is set, so a walk over the zones can simply
  // run until null.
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
  // This and the next two methods supply distances in AdditionalZoneData that start at -1, which
  // readers must take as not yet known.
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
  // The digits in these names count from 1, while phaseEnds counts from 0. The type picks the
  // slot: LOWER_PH_END_REDUCED is 2 and belongs to phaseEnds[4], the value of
  // LOWER_PH_END_ID_REDUCED.
  MotionResult calcPhEndCnd456MinVelMaxDec(Zone* zone, LowerPhaseEndCondType type);
  static double getDecMinBetwZones(const Zone* zone, const Zone* nextZone, LowerPhaseEndCondType type) noexcept;
  MotionResult calcPhaseEndIpo(Zone* zone);
  MotionResult calcPhaseEndIpoData(Zone* zone, PhaseEndIpoData& curve, PhaseEnd first, PhaseEnd second);
  // Points must go in by falling acceleration, the order in which the curve is read.
  static bool addPhaseEndConditionToList(PhaseEndIpoData& curve, const PhaseEnd& point, const PhaseEnd* nextPoint);
  bool refinePhaseEndConditionListByOne(Zone* zone, PhaseEndIpoData& curve, const PhaseEnd& a, const PhaseEnd& b);
  bool treatConvexConcaveIpoData(Zone* zone, PhaseEndIpoData& curve, double tol, double wideTol);
  static void determinePhaseEndCondListEnvelopeType(PhaseEndIpoData& curve) noexcept;

  // Borrowed, like m_current: the defaulted destructor deletes neither, so both must outlive their
  // use here.
  IZoneManager* m_zoneManager = nullptr;
  Zone* m_current = nullptr;
  LimitTrajectory m_limitTrajectory;
  PhaseCalc m_phaseCalc;
  PhaseEndCondition m_pec;
  std::uint64_t m_samplesPerSegment = 8;
  std::uint64_t m_curveSizeTarget = 30;
  std::uint64_t m_zonesToTrace = 100;
  std::uint64_t m_zonesStepBack = 15;
};

}  // namespace motion::core::ipo
