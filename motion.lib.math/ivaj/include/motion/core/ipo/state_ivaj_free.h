#pragma once
// Free state of the zone-based interpolator: follows a free ramp of up to
// five phases towards the commanded target velocity below the limit
// trajectory, and decides each cycle whether to stay, follow the limit
// trajectory, brake, or hand an intermediate deceleration ramp over.
// Member of IpoIVAJ; allocates nothing; every search is bounded (secant
// at most 3 steps, bisection at most 10 rounds, in-cycle search at most
// 10 steps).

#include <cstdint>

#include "motion/core/ipo/brake_ramp.h"
#include "motion/core/ipo/ivaj_common.h"

namespace motion::core::ipo {

// Results of the intermediate models and checkIntermediate.
enum ImdModelResult : std::int32_t {
  IMD_OUTSIDE = 1,        // end state outside (non-classifying check)
  IMD_KEEP = 2,           // the free ramp may continue
  IMD_BRAKE = 3,          // brake / approach needed
  IMD_INTERMEDIATE = 4,   // switch to intermediate (m_imdRamp valid)
  IMD_BRAKE_5 = 5,        // brake
  IMD_ERROR = 6,          // internal error
  IMD_START_FOUND = 7,    // an intermediate start was found
  IMD_NEXT_MODEL = 8,     // this model does not decide
  IMD_NEG_VEL = 9,        // velocity would become negative; accZero ramp ready
  IMD_DEGENERATE = 10,    // limit trajectory ends at acceleration 0 reached with 0
};

class StateIVAJFree final : public IStateIVAJ {
public:
  struct ScndData {
    bool valid = false;
    double rampTime = 0.0;  // s
    std::uint32_t phaseIdx = 0;
  };
  struct IterationData {
    double m_time = 0.0;  // s within the cycle
    double m_way = 0.0;   // way left after braking
    double times[4] = {0.0, 0.0, 0.0, 0.0};
    bool valid = false;
  };
  struct VASample {
    bool valid = false;
    double vel = 0.0;
    double acc = 0.0;
  };

  StateIVAJFree(IVAJCommon* common, BrakingLimit* brakingLimit) noexcept;

  SwitchResult init(double dt, const TrajectoryParam& start) override;
  MotionResult interpolate(double& time, TrajectoryParam& out) override;
  SwitchResult checkPreInterpolation(double& time, double velTarget, double accTarget) override;

  // ---- frame, free ramp and switch rules ----
  MotionResult initializeTrajectory(const TrajectoryParam& start, const ZoneEffLimits& limits, double targetVel,
                                    double targetAcc, double velLimStart) noexcept;
  MotionResult interpolationStep(double& time, TrajectoryParam& out) noexcept;
  SwitchResult checkSwitchToLimit() const noexcept;
  bool checkTargetDynamic(double targetVel, double targetAcc) const noexcept;
  bool getCheckMode() const noexcept;
  static MotionResult checkOvershoot(double vel, double acc, double velLim, double jrkAcc, double jrkBraking,
                                     double& jrkFactor) noexcept;
  MotionResult calcJrkAdaptedLowerLimitFreeRamp(double pos, double vel, double acc, double jrkAcc, double jrkBraking,
                                                double accMax, double targetVel, double jrkFactor) noexcept;
  MotionResult calcJrkAdaptedUpperLimitFreeRamp(double pos, double vel, double acc, double velLim, double jrkAcc,
                                                double jrkBraking, double accMax, double targetVel,
                                                double jrkFactor) noexcept;
  std::int32_t checkIntermediate(double pos, double vel, double acc) noexcept;
  std::int32_t calcIntermediateAcc(double pos, double wayEnd, double jrkAcc, double jrkDec, double acc, double vel,
                                   double& accOut, double& velOut, double* times) noexcept;
  std::int32_t calcIntermediateZero(double pos, double wayEnd, double jrk, double acc, double vel, double& accOut,
                                    double& velOut, double* times) noexcept;
  std::int32_t accZeroApproach(double pos, double vel, double acc) noexcept;
  MotionResult optimizeAccPhaseToAccZero(double pos, double vel, double acc, double& tAcc, double& tJrk,
                                         double& tVel) noexcept;
  MotionResult checkAccZeroApproachLowerBound() const noexcept;
  static bool newtonStep(const double* f, const double* x, double& xNew) noexcept;
  void initScndData() noexcept;
  void actualizeScndData() noexcept;
  void scndInterpolationStep(double dt, TrajectoryParam& out) const noexcept;
  void setImdRamp(const TrajectoryData* ramp) noexcept;
  void traceFreeRamp() const noexcept;

  // ---- deceleration model ----
  std::int32_t calcIntermediateDec(double pos, double acc, double vel) noexcept;
  std::uint32_t imdDecFindWorkingState() const noexcept;
  std::int32_t imdDecModelVAEnd() noexcept;
  MotionResult doApproachModelVAEnd() noexcept;
  void doIterationModelVAEnd(unsigned int maxSteps, double tol) noexcept;
  void iterationStepVAEnd() noexcept;
  MotionResult scndIdmRamp(TrajectoryParam state, double& way, double* times) const noexcept;
  MotionResult calculateIntermediateRamp() noexcept;
  std::int32_t calcSafeImdTrajectory() noexcept;
  MotionResult initDecApproach() noexcept;

  // ---- incremental model ----
  std::int32_t imdDecModelInc(double pos, double acc, double vel) noexcept;
  std::int32_t imdDecModelIncCheck(double pos, bool classifyOnly, double acc, double vel, double& accOut,
                                   double& velOut, double* times, bool& jerkUp) noexcept;
  std::int32_t imdDecGetResult(double acc, double vel, bool classifyOnly, bool relaxed) noexcept;
  std::int32_t imdDecHandleLowerLimitViolation() const noexcept;
  std::int32_t imdDecHandleUpperLimitViolation() const noexcept;
  bool imdDecHandleNegVel(double acc, double vel, double rest, double& accOut, double& velOut,
                          double& t) const noexcept;
  bool imdDecCalcT6PreventingNegVel(double acc, double vel, double rest, double& accOut, double& velOut,
                                    double& t) const noexcept;
  std::int32_t imdDecModelIncApproach() noexcept;
  std::int32_t imdDecGenerateVALo() noexcept;
  std::int32_t imdDecApproachLowerLimit() noexcept;
  std::int32_t imdDecApproachUpperLimit() noexcept;
  std::int32_t imdDecIncApproach(double dt, double* times, bool& jerkUp) noexcept;
  bool initDecIncAppproach(double& frac) const noexcept;
  static bool findPhaseEndIsec(VATuple p, VATuple q, VATuple r, VATuple u, VATuple& isec) noexcept;
  std::int32_t imdDecCheckFreeStep(double t, double* times, bool& jerkUp, TrajectoryParam& state,
                                   bool& atEnd) noexcept;
  std::int32_t imdDecFullDecApproach(double pos, double acc, double vel, double accEnd, double velEnd,
                                     const double* times, bool jerkUp) noexcept;
  std::int32_t imdDecAccZeroIncModel(double pos, double wayEnd, double vel) noexcept;
  void imdDecRamp(const double* times, bool jerkUp) noexcept;

private:
  friend struct StateIVAJTestAccess;
  TrajectoryParam last() const noexcept { return m_common->getLastIpoValues(); }
  LowerPhaseEndCondID lowerId() const noexcept { return m_brakingLimit->getLowerPhaseEndCondID(); }
  [[gnu::visibility("hidden")]] std::int32_t boundaries(double vel, double acc, double factor, LowerPhaseEndCondID id) const noexcept;
  // The boundary of a free ramp's end at the zone end, which decides whether the ramp is checked.
  [[gnu::visibility("hidden")]] std::int32_t rampEndBoundary(double vel, double acc) noexcept;
  std::uint32_t stateTick() const noexcept { return m_common->getTick(IVAJ_TICK_STATE); }
  std::uint32_t cmdTick() const noexcept { return m_common->getTick(IVAJ_TICK_CMD); }

  TrajectoryData m_rampData[5]{};
  IVAJCommon* m_common;
  double m_rampTime = 0.0;  // s in the current phase
  std::uint32_t m_phaseIdx = 0;
  std::uint32_t m_phaseCnt = 5;
  ScndData m_scndData{};
  TrajectoryParam m_imdStart{};
  IterationData m_iterationData[2]{};
  double m_cycleTime = 0.0;   // s
  double m_timeUsed = 0.0;    // s
  double m_timeRemain = 0.0;  // s
  MotionResult m_ipoResult = 0;
  double m_targetVel;
  double m_targetAcc;
  TrajectoryParam m_actual{};
  TrajectoryParam m_startCond{};
  bool m_noCheck = false;
  bool m_targetReduced = false;
  double m_reducedTargetVel = 0.0;
  double m_imdAccLimit = 0.0;
  TrajectoryData m_imdRamp[7]{};
  std::uint32_t m_imdModel = 0;
  std::uint32_t m_imdRampModel = 0;
  bool m_zeroModelFits = false;
  std::int32_t m_rampEndBoundary = 0;
  std::uint32_t m_imdDecState = 0;
  bool m_vaEndStarted = false;
  VASample m_vaLo{};
  VASample m_vaViolation{};
  BrakingLimit* m_brakingLimit;
};

}  // namespace motion::core::ipo
