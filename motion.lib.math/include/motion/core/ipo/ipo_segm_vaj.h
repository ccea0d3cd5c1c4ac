#pragma once
// One jerk-limited motion segment: over the target distance from a start
// velocity and acceleration to an end velocity and acceleration, with the
// commanded cruise velocity, the acceleration and deceleration limits and
// the two jerk limits.
//
// The profile has seven sections of constant jerk: 1 jerk up, 2 constant
// acceleration, 3 jerk down, 4 constant velocity, 5 jerk into
// deceleration, 6 constant deceleration, 7 jerk out of deceleration.
// Sections may last 0, may run in a rotated order (from the first to the
// last section, wrapping from 7 to 1) and are shortened when the distance
// is too short; the segment then ends moving (its end fields hold the end
// state reached).

#include <cstdint>
#include <new>

#include "motion/core/ipo/ipo.h"

namespace motion::core::ipo {

class IpoSegmVAJ : public Ipo {
public:
  // How a transition is built: acceleration ramp (sections 1 to 3),
  // deceleration ramp (5 to 7), direct transition (all seven), adapted
  // transition (all seven from durations set by the adaptation).
  enum TransitionType : std::uint32_t { ACC_RAMP = 0, DEC_RAMP = 1, DIRECT = 2, ADAPTED = 3 };

  IIpo* createNew() const override { return new (std::nothrow) IpoSegmVAJ(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_secEndTime[6]; }

  // Planning steps, in the order of use.
  void resetIpo();
  void initPreparation(double vCruise);
  double buildAccAndDecRamps(double vCruise, double& wayAcc, double& wayDec);
  void buildTransition(double vStart, double aStart, double vEnd, double aEnd, double& way, TransitionType type);
  void buildAccTransition(double aStart, double aEnd, double jerk1, double jerk2);
  std::uint32_t determineAccShape(double aStart, double aEnd) const;
  void initializeAllJerkSections();
  void calculateJerkSection(std::uint16_t section, double a1, double a2, double jerk1, double jerk2);
  void buildVelTransition(double vStart, double aStart, double vEnd, double aEnd, double jerk1, double jerk2, double dv,
                          std::uint32_t shape, TransitionType type);
  void buildAllSections(double vStart, double aStart, double& way, TransitionType type);
  void buildSingleSection(std::uint16_t section, double pos, double vel, double acc);
  void buildSection1(double pos, double vel, double acc) { buildSingleSection(1, pos, vel, acc); }
  void buildSection2(double pos, double vel, double acc) { buildSingleSection(2, pos, vel, acc); }
  void buildSection3(double pos, double vel, double acc) { buildSingleSection(3, pos, vel, acc); }
  void buildSection4(double pos, double vel, double acc) { buildSingleSection(4, pos, vel, acc); }
  void buildSection5(double pos, double vel, double acc) { buildSingleSection(5, pos, vel, acc); }
  void buildSection6(double pos, double vel, double acc) { buildSingleSection(6, pos, vel, acc); }
  void buildSection7(double pos, double vel, double acc) { buildSingleSection(7, pos, vel, acc); }
  void clearJrkDeltaVariables();
  void buildConstVelSection(double way4, double wayAcc, double wayDec, double vel);
  void finishPreparation();
  MotionResult preCalculateIpo(double vCruise);
  void iterateToMaxVel(double vHigh, double vLow);
  MotionResult shortenTransition(double excess, TransitionType type);
  MotionResult cutSection(std::uint16_t section, double excess);
  static bool solveCubicEquation(double c3, double c2, double c1, double c0, double lo, double hi, double& root);
  MotionResult zeroTransition(double vStart, double s, double acc, double& jerkAcc, double dec, double& jerkDec,
                              double vMax, double& T1, double& T2, double& T3, double& T4, double& T5, double& T6,
                              double& T7, bool& cruise, bool& shortened, double& way);
  MotionResult adaptTransition(double vStart, double aStart, double vEnd, double aEnd, double& jerkAcc,
                               double& jerkDec, double s, double vMax, double& way);
  MotionResult adaptNegTransition(double vStart, double aStart, double s, double vMax, double& way);
  MotionResult adaptAccTransition(double s, double& remaining);
  MotionResult adaptDecTransition(double s, double& remaining);
  MotionResult calcAccSegment(double vMeet, double& way);
  MotionResult calcDecSegment(double vMeet, double& way);
  MotionResult buildVAJTrajectoryByIterativeApproach(double& way);
  void finishBuildVAJTrajectoryByIterativeApproach(double vMeet);
  MotionResult treatHoldInterpolation();
  void invertProfile();
  void invertDecProfile();

  // Way of the direct transition between the two states with this
  // object's limits: distance = |way|, sign -1.0 for a negative way.
  MotionResult getMinDistance(double vStart, double vEnd, double aStart, double aEnd, double& distance, double& sign);

  // Classes of a transition code.
  static bool accTransition(std::uint16_t code);
  static bool decTransition(std::uint16_t code);
  static bool crossTransition(std::uint16_t code);
  static bool section8(std::uint16_t code);
  static bool invertAcc(std::uint16_t code);
  static bool invertDec(std::uint16_t code) { return !invertAcc(code); }

private:
  [[gnu::visibility("hidden")]] MotionResult adaptRampTransition(double s, bool acc, double& remaining);
  // The tests read the planned sections.
  friend struct IpoSegmVAJTestAccess;

  // Jerk of section 1, 3, 5 or 7; 0 for the others.
  double getSectionJerk(std::uint16_t k) const { return k % 2 == 1 && k <= 7 ? m_jerk[(k - 1) / 2] : 0.0; }

  [[gnu::visibility("hidden")]]
  MotionResult zeroTransitionTimes(double vStart, double s, double acc, double& jerkAcc, double dec, double& jerkDec,
                                   double vMax, double (&T)[7], bool& cruise, bool& shortened, double& way);
  // The profile without cruise works on this object's fields and writes
  // its sections.
  friend class IpoVAJSpecialMath;

  [[gnu::visibility("hidden")]]
  void writeSectionValues(std::uint16_t k, double v0, double a0, double ve, double ae, double way, double pos,
                          double duration);
  void setFirstLastSection(std::uint16_t first, std::uint16_t last) {
    m_firstSection = first;
    m_lastSection = last;
  }
  void setVirtualStart(double vel, double way, double time, double targetDist) {
    m_virtualStartVel = vel;
    m_virtualStartWay = way;
    m_virtualStartTime = time;
    m_virtualTargetIpoDist = targetDist;
  }
  static std::uint16_t next(std::uint16_t k) { return k == 7 ? 1 : static_cast<std::uint16_t>(k + 1); }
  static std::uint16_t prev(std::uint16_t k) { return k == 1 ? 7 : static_cast<std::uint16_t>(k - 1); }
  // Jerk a section takes from the transition jerks and directions.
  double sectionJerk(std::uint16_t k) const {
    switch (k) {
      case 1: return m_transJerkAcc * m_dirAcc;
      case 3: return -m_transJerkAcc * m_dirAcc;
      case 5: return -m_transJerkDec * m_dirDec;
      case 7: return m_transJerkDec * m_dirDec;
      default: return 0.0;
    }
  }
  [[gnu::visibility("hidden")]] bool sectionsSound() const;
  [[gnu::visibility("hidden")]] bool rampsTurnBack() const;
  void buildSectionImpl(std::uint16_t k, double pos, double vel, double acc);
  void jerkSectionImpl(std::uint16_t k, double a1, double a2, double jerk1, double jerk2);
  void setJerkSection(std::uint16_t k, double t, double dv) {
    m_jrkTime[(k - 1) / 2] = t;
    m_jrkDv[(k - 1) / 2] = dv;
  }

  double m_secDuration[7] = {};
  double m_secEndTime[7] = {};
  double m_secWay[7] = {};
  double m_secStartPos[7] = {};
  double m_secStartVel[7] = {};
  double m_secStartAcc[7] = {};
  double m_secEndAcc[7] = {};
  double m_secEndVel[7] = {};
  double m_cruiseVelocity = 0.0;
  double m_constAcc[2] = {};  // sections 2 and 6
  double m_jerk[4] = {};      // sections 1, 3, 5, 7
  double m_transJerkAcc = 0.0;
  double m_transJerkDec = 0.0;
  double m_dirAcc = 0.0;  // +1.0 or -1.0 once a transition is built
  double m_dirDec = 0.0;
  std::uint16_t m_firstSection = 1;
  std::uint16_t m_lastSection = 7;
  std::uint32_t m_accShape = 0;
  std::uint16_t m_transitionCode = 0;
  double m_timeOffset = 0.0;
  double m_cycleTime = 0.0;
  double m_jrkTime[4] = {};  // jerk sections 1, 3, 5, 7
  double m_jrkDv[4] = {};
  double m_transAccLimit = 0.0;
  double m_transDecLimit = 0.0;
  double m_lastOutput[4] = {};  // velocity, acceleration, position, jerk
  std::uint32_t m_sectionCount = 7;
  // Values of the profile without cruise, from its virtual start.
  double m_virtualStartVel = 0.0;
  double m_virtualStartWay = 0.0;
  double m_virtualStartTime = 0.0;
  double m_virtualTargetIpoDist = 0.0;
  MotionResult m_transitionResult = IPO_OK;
};

}  // namespace motion::core::ipo
