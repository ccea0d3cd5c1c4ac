#pragma once
// One jerk-limited motion segment: over the target distance from a start
// velocity and acceleration to an end velocity and acceleration, with the
// commanded cruise velocity, the acceleration and deceleration limits and
// the two jerk limits.
//
// The profile is a chain of constant-jerk sections (at most
// vaj::kMaxSpans): a ramp from the start state to the cruise velocity,
// the cruise, a ramp to the end state. When the cruise velocity cannot be
// reached the ramps meet at the highest peak velocity that fits the
// distance; when even the direct transition is longer than the distance
// the segment is shortened and ends moving (its end fields then hold the
// end state reached).

#include "motion/core/ipo/ipo.h"
#include "motion/core/ipo/vaj_sections.h"

namespace motion::core::ipo {

class IpoSegmVAJ : public Ipo {
public:
  IIpo* createNew() const override { return new IpoSegmVAJ(); }
  MotionResult prepare() override;
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;
  double getTotalTime() const override { return m_sections.totalTime; }

  // Way of the direct transition between the two states with this
  // object's limits: distance = |way|, sign -1.0 for a negative way.
  MotionResult getMinDistance(double vStart, double vEnd, double aStart, double aEnd, double& distance,
                              double& sign) const;

  void resetIpo();
  // How the last prepare ended: IPO_OK, IPO_SHORTENED, IPO_HOLD.
  MotionResult getTransitionResult() const { return m_transitionResult; }
  double getCruiseVelocity() const { return m_cruiseVelocity; }
  // Highest velocity of the prepared profile.
  double getPeakVelocity() const { return m_sections.maxVelocity(); }
  const vaj::Chain& getSections() const { return m_sections; }

private:
  MotionResult treatHoldInterpolation();
  MotionResult preCalculateIpo(double vCruise, bool equalJerks);
  void finishPreparation();

  vaj::Chain m_sections;
  double m_cruiseVelocity = 0.0;
  MotionResult m_transitionResult = IPO_OK;
  double m_lastOutput[4] = {0.0, 0.0, 0.0, 0.0};  // velocity, acceleration, position, jerk
};

}  // namespace motion::core::ipo
