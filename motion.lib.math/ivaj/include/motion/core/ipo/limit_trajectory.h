#pragma once
// Fastest admissible velocity profile over a command's zones: a forward
// pass that accelerates as hard as allowed until a gap, and a backward
// pass that brakes as late as allowed, with the reversal point searched by
// bisection where the two meet.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "motion/core/ipo/ivaj_zone.h"
#include "motion/core/ipo/phase_calc.h"
#include "motion/core/ipo/phase_end_condition.h"

namespace motion::core::ipo {

inline constexpr MotionResult LT_FULL_STOP = 0x00120001u;
inline constexpr MotionResult LT_REACHED_GAP = 0x00120010u;
inline constexpr MotionResult LT_NOT_HERE = 0x00120011u;
inline constexpr MotionResult LT_EXCEEDS_FWD = 0x00120012u;
inline constexpr MotionResult LT_FWD_NEG_VEL = 0x00120015u;
inline constexpr MotionResult LT_E_REVERSAL_NEEDED = 0xF012020Cu;
inline constexpr MotionResult LT_E_BACKWARD = 0xF012020Du;
inline constexpr MotionResult LT_E_MAX_ITER = 0xF012020Eu;

struct AdditionalTrajectoryData {
  TrajectoryData data;
  const Zone* zone = nullptr;
};

class LimitTrajectory {
public:
  enum GapReason : std::uint32_t {
    GAP_FWD_SHORT = 1,
    GAP_VEL_CUT = 4,
    GAP_END_OF_ZONES = 8,
  };

  virtual ~LimitTrajectory() = default;
  virtual void init(IZoneManager* zoneManager, Zone* startZone, PhaseEndCondition* pec);
  virtual MotionResult calcLimitTrajectory(double& velOut);
  virtual void getAllPhases(std::vector<TrajectoryData>& list) const;
private:
  // The preparation reads the gap.
  friend class PhasePreparation;
  friend struct LimitTrajectoryTestAccess;
  bool gapValid() const noexcept { return m_gapValid; }
  const Zone* gapZone() const noexcept { return m_gapZone; }
  VATuple gapState() const noexcept { return m_gapState; }

  Zone* next(const Zone* z) const { return (m_zoneManager && z) ? m_zoneManager->getNextZone(z) : nullptr; }
  Zone* prev(const Zone* z) const { return (m_zoneManager && z) ? m_zoneManager->getPrevZone(z) : nullptr; }
  [[gnu::visibility("hidden")]] VATuple bwdOfNext(const Zone* z);


  MotionResult calcForward(const Zone* lastZone, bool mayResetGap);
  MotionResult calcZoneForward(const Zone* n);
  MotionResult avoidNegVel(const Zone* n, bool checkEnd);
  // Velocity bound at the start of z: its limit, or the end limit of the zone before.
  [[gnu::visibility("hidden")]] double zoneVelBound(const Zone* z) const;
  // The end limit of z with the bounds above: negative for none.
  [[gnu::visibility("hidden")]] double endVelLimit(const Zone* z) const noexcept;
  bool checkPhasesForPossibleGaps(const Zone* z, const Zone* nextZone);
  void accAdjustStartMapMaxBwd();


  void addPhases(const Zone* zone, bool atFront);
  void addPhases(const TrajectoryData* phases, std::uint32_t n, const Zone* zone);
  bool getAllPhasesFromZone(const Zone* zone, std::vector<TrajectoryData>& list) const;
  void deleteAllPhasesBeforeZone(const Zone* zone);
  void deleteAllPhasesAfterZone(const Zone* zone);
  static void setToEqualIfAlmostEqual(double& value, double target, double tolerance) noexcept;


  MotionResult calcBackward(double& velOut);
  MotionResult calcBackwardPure(const Zone* z, const Zone*& stopZone);
  MotionResult calcBackwardFindReversalZone(const Zone* z, const Zone*& revZone);
  [[gnu::visibility("hidden")]] MotionResult calcBackwardReversal(const Zone* stopZone, const Zone*& revZone);
  MotionResult calcBackwardFindReversalPoint(const Zone* revZone, const Zone* gapZone);
  MotionResult calcBackwardReversalPointFirstZone(const Zone* z, double s);
  MotionResult calcBackwardReversalPointUntilGap(const Zone* z, const Zone* gapZone);
  MotionResult calcBackwardTryToReachMaxVel(const Zone* z);
  MotionResult calcFirstZoneOptimization(const Zone* z);

  IZoneManager* m_zoneManager = nullptr;
  Zone* m_startZone = nullptr;
  const Zone* m_current = nullptr;
  PhaseCalc m_phaseCalc;
  PhaseEndCondition* m_pec = nullptr;
  bool m_gapValid = false;
  bool m_gapResettable = false;
  const Zone* m_gapZone = nullptr;
  VATuple m_gapState{};
  std::uint32_t m_gapReasons = 0;
  VATuple m_cur{};
  VATuple m_last{};
  std::vector<AdditionalTrajectoryData> m_phases;
  std::map<const Zone*, VATuple> m_fwdStart;
  std::map<const Zone*, VATuple> m_bwdStart;
  double m_remainingWay = 0.0;
};

}  // namespace motion::core::ipo
