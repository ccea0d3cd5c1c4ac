/*
 * Supplies the phase records, result codes and static solvers on which the trajectory code of the
 * other headers builds. The profile functions turn a start state and limits into an array of phase
 * times; fillTrajectoryData combines such times with a kind and a parameter per phase into
 * TrajectoryData records; the overloads that take a record evaluate it at a time or a way.
 * PhaseEnd lists are a second kind of data, curves of velocity over acceleration, read by the
 * interpolate and check functions. The class holds no data, so state travels through the arguments
 * alone.
 */
#pragma once
// Closed-form kinematics of constant-jerk phases: evaluation of one phase
// by time, way, velocity or acceleration, phase records, phase end
// condition curves, intersection of two phases, adaptation of deceleration
// ramps, and the standard multi-phase profiles built on them.
//
// Stateless and reentrant; nothing allocates. Output arrays belong to the
// caller and must hold as many elements as the function writes.

#include <cstdint>
#include <vector>

#include "motion/core/ipo/ipo_result.h"
#include "motion/core/ipo/trajectory_param.h"

namespace motion::core::ipo {

// Kind of a phase; a stored kind may carry bit 4 (jerk phase with positive
// jerk is stored as 18). Readers compare kind & 15.
enum GeneralPhaseType : std::uint32_t {
  PHASE_VEL_CONST = 0,
  PHASE_ACC_CONST = 1,
  PHASE_JRK_CONST = 2,
  PHASE_JRK_POS_FLAG = 16,
  PHASE_JRK_POS = 18,
};

// Without the mask a stored 18 matches none of the kinds 0, 1 and 2; with it 18 & 15 = 2, which is
// PHASE_JRK_CONST.
inline constexpr std::uint32_t PHASE_KIND_MASK = 15u;

// A default record has type 0 and so reads as a constant-velocity phase of zero length. The type
// therefore cannot tell an empty slot from a used one; in the limit trajectory calcState does
// that.
struct TrajectoryData {
  std::uint32_t type = 0;
  double velStart = 0.0;
  double velEnd = 0.0;
  double accStart = 0.0;
  double accEnd = 0.0;
  double wayStart = 0.0;
  double wayEnd = 0.0;
  double dWay = 0.0;
  double dT = 0.0;
  double param = 0.0;
  std::uint32_t calcState = 0;  // limit trajectory: 0 none, 1 preliminary, 2 final
};

// Envelope kinds of a phase end point.
enum PhaseEndKind : std::uint32_t {
  PHASE_END_NONE = 0,
  PHASE_END_CONVEX = 1,
  PHASE_END_BEFORE_CONCAVE = 2,
  PHASE_END_IN_CONCAVE = 3,
  PHASE_END_AFTER_CONCAVE = 4,
  PHASE_END_UPPER_ONLY = 5,
};

// One point of an end condition curve, with a PhaseEndKind in type. In PhaseEndCond::phaseEnds the
// default values (0, 0) mean that the point is not set.
struct PhaseEnd {
  double vel = 0.0;
  double acc = 0.0;
  std::uint32_t type = 0;
};

// Ordered by falling acceleration.
using PhaseEndIpoData = std::vector<PhaseEnd>;

// Result codes of the phase mathematics.
inline constexpr MotionResult VAJ_OK = 0x00120000u;
// Codes that begin with 0x0012 report an outcome, those with 0xF012 an error. Testing only for
// VAJ_OK would take a regular answer such as VAJ_INTERSECT for a failure.
inline constexpr MotionResult VAJ_VEL_BELOW_ZERO = 0x00120009u;
inline constexpr MotionResult VAJ_VEL_BEYOND_TARGET = 0x0012000Au;
inline constexpr MotionResult VAJ_NOTHING_TO_BRAKE = 0x0012000Bu;
inline constexpr MotionResult VAJ_INTERSECT = 0x0012000Cu;
inline constexpr MotionResult VAJ_NO_INTERSECT = 0x0012000Du;
// Other headers use some of these numbers with another meaning: 0xF0120204 is VAJ_E_WAY_SHORT here
// and PHC_E_WAY_TOO_LONG in phase_calc.h. Read a bare number together with the function that
// returned it.
inline constexpr MotionResult VAJ_E_NO_SOLUTION = 0xF0120001u;
inline constexpr MotionResult VAJ_E_NO_ROOT = 0xF0120005u;
inline constexpr MotionResult VAJ_E_NEG_TIME = 0xF0120006u;
inline constexpr MotionResult VAJ_E_PARAM = 0xF0120007u;
inline constexpr MotionResult VAJ_E_ACC_BACKWARDS = 0xF0120101u;
inline constexpr MotionResult VAJ_E_NO_PEAK = 0xF0120202u;
inline constexpr MotionResult VAJ_E_NO_REAL = 0xF0120203u;
inline constexpr MotionResult VAJ_E_WAY_SHORT = 0xF0120204u;
inline constexpr MotionResult VAJ_E_NO_JOIN = 0xF0120207u;
inline constexpr MotionResult VAJ_E_DEC_TOO_HIGH = 0xF0120209u;
inline constexpr MotionResult VAJ_E_REVERSE = 0xF0120210u;

class MathVAJTrajectory {
public:
  // --- one phase ---
  static void calcPhaseByTime(double t, double j, double v0, double a0, double& s, double& v, double& a) noexcept;
  // Takes a0 before v0 and returns a, v, s, the reverse of the overload above. All of these are
  // doubles, so a call with swapped arguments still compiles.
  static void calcPhaseByTime(GeneralPhaseType kind, double t, double param, double a0, double v0, double& a,
                              double& v, double& s) noexcept;
  static void calcPhaseByTime(const TrajectoryData& phase, double t, double* s, double* v, double* a,
                              double* j) noexcept;

  // The end velocity follows from vE * vE = v0 * v0 + 2 * a * s. With a = 2, v0 = 1 and s = 2 that
  // gives vE = 3 and t = (3 - 1) / 2 = 1.
  static MotionResult calcAccPhaseByWay(double s, double a, double v0, double& vE, double& t) noexcept;
  // Way is cubic in time under constant jerk: s = v0 * t + a0 * t^2 / 2 + j * t^3 / 6. With j = 6,
  // a0 = 0, v0 = 1 and s = 2 the time is 1, which gives aE = 6 and vE = 4.
  static MotionResult calcJrkPhaseByWay(double s, double j, double a0, double v0, double& aE, double& vE,
                                        double& t) noexcept;
  static MotionResult calcPhaseByWay(GeneralPhaseType kind, double s, double param, double a0, double v0, double& aE,
                                     double& vE, double& t) noexcept;
  // Jerk phase again, but with v0 before a0 and the time as the first output; the two functions
  // above use the opposite order.
  static MotionResult calcPhaseByWay(double s, double j, double v0, double a0, double& t, double& vE,
                                     double& aE) noexcept;
  static MotionResult calcPhaseByWay(const TrajectoryData& phase, double s, double* v, double* a, double* j,
                                     double* t) noexcept;
  // Under constant jerk the velocity is quadratic in time, so a target can be met twice, once or
  // not at all. With v0 = 1, a0 = -2 and j = 2 the velocity falls to 0 at t = 1 and rises again,
  // so no negative vE is reachable.
  static MotionResult calcPhaseByVel(GeneralPhaseType kind, double param, double a0, double v0, double vE, double& t,
                                     double& aE, double& s) noexcept;
  static MotionResult calcPhaseByAcc(GeneralPhaseType kind, double j, double a0, double v0, double aE, double& t,
                                     double& vE, double& s) noexcept;

  // --- records, end conditions, intersection, adaptation ---
  static void fillTrajectoryData(unsigned int n, const GeneralPhaseType* kinds, const double* times,
                                 const double* params, const TrajectoryParam& start, TrajectoryData* phases) noexcept;

  static bool interpolatePhaseEndCondition(const PhaseEndIpoData& list, double acc, double& vel) noexcept;
  // Acceleration falls along the list, but the list type demands no order of the velocities, so
  // one velocity may fit more than one place on the curve.
  static bool interpolatePhaseEndConditionFixVel(const PhaseEndIpoData& list, double vel, double& acc) noexcept;
  // The velocity goes in by reference and may come back changed; keep a copy if the tested value
  // is still needed.
  static bool checkPhaseEndCondUpperBound(const PhaseEndIpoData& list, double acc, double& vel) noexcept;
  static bool checkPhaseEndCondLowerBound(const PhaseEndIpoData& list, double acc, double& vel) noexcept;

  static MotionResult checkIntersection(const TrajectoryData* a, const TrajectoryData* b, double* way) noexcept;

  // Way, both end states and the jerk are fixed, so the deceleration is left as the unknown.
  // adaptJrkToDecConst instead solves for the jerk, with jMax as its bound.
  static MotionResult adaptDecToDecConst(double s, double v0, double a0, double vE, double aE, double j, double& dec,
                                         double* t) noexcept;
  static MotionResult adaptJrkToDecConst(double s, double v0, double a0, double vE, double aE, double jMax,
                                         double& jrk, double* t) noexcept;
  // There is no a0 because a ramp that leaves constant velocity starts with acceleration 0.
  static MotionResult adaptDecFromVelConstToJrkPos(double s, double v0, double vE, double aE, double j, double& dec,
                                                   double* t) noexcept;
  static MotionResult adaptDecToJrkPos(double s, double v0, double a0, double vE, double aE, double j, double& dec,
                                       double* t) noexcept;

  // --- phase times of standard profiles ---
  static MotionResult calcPhaseTimesToStandstill(double v0, double a0, double dMax, double jAcc, double jDec,
                                                 double* t) noexcept;
  // Phase times carry no sign, so the caller needs the accelerating flag to choose the signs and
  // limits that go with them.
  static MotionResult calcPhaseTimesToTargetVelocity(double v0, double a0, double vT, double aMax, double dMax,
                                                     double jAcc, double jDec, double* t, bool& accelerating) noexcept;
  static MotionResult calcPhaseTimesToEndCondition(double v0, double a0, double vE, double aE, double aMax,
                                                   double dMax, double jAcc, double jDec, double* t) noexcept;
  static MotionResult calcPhaseTimesFromStandstillToAccZero(double s, double aMax, double j, double vEndMax,
                                                            double& vEndEff, double* t) noexcept;
  // Both accelerations and both jerks are passed by reference and may come back adapted. A caller
  // that reuses its limits must pass copies.
  static MotionResult calcPhaseTimesFromStandstillToStandstill(double s, double vMax, double& aMax, double& jAcc,
                                                               double& dMax, double& jDec, double* t) noexcept;

  // --- profiles by end condition (way out) ---
  static MotionResult calc3PhJrkAccJrkByEndCond(double v0, double a0, double vE, double aE, double aMax, double j,
                                                double& s, double* t, bool negative, double aPeak) noexcept;
  // Two jerk phases can follow each other here because each may have its own jerk, jAcc or jDec;
  // the three-phase form above has a single j.
  static MotionResult calc4PhJrkJrkAccJrkByEndCond(double v0, double a0, double vE, double aE, double aMax,
                                                   double jAcc, double jDec, double& s, double* t, bool negative,
                                                   double aPeak) noexcept;
  static MotionResult calc5PhJrkJrkAccJrkJrkByEndCond(double v0, double a0, double vE, double aE, double aMax,
                                                      double jAcc, double jDec, double& s, double* t, bool negative,
                                                      double aPeak) noexcept;

  // --- profiles by way (end state out) ---
  static MotionResult calc2PhJrkAccByWay(double v0, double a0, double s, double aMax, double j, double& vE,
                                         double& aE, double* t, bool negative) noexcept;
  static MotionResult calc3PhJrkJrkAccByWay(double v0, double a0, double s, double aMax, double jA, double jB,
                                            double& vE, double& aE, double* t, bool negative) noexcept;
  // Way and end acceleration are both prescribed, so only the end velocity results; the two
  // functions above leave both end values open.
  static MotionResult calc3PhJrkAccJrkByWayAndAccEndCond(double v0, double a0, double aE, double s, double aMax,
                                                         double j, double& vE, double* t, bool negative) noexcept;
  static MotionResult calc4PhJrkJrkAccJrkByWayAndAccEndCond(double v0, double a0, double aE, double s, double aMax,
                                                            double jA, double jB, double& vE, double* t,
                                                            bool negative) noexcept;
};

}  // namespace motion::core::ipo
