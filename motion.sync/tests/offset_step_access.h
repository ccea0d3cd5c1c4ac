/*
 * Reads the inner values of the offset steps through static functions that keep no state and
 * change nothing in a step. The overloads of applied give one name to the offset that each step
 * type stores in a member of its own, so a caller needs the concrete type. The planned path takes
 * two calls: interpolator hands out a reference into the step, and duration, pos, vel and s3 read
 * from it.
 */
#pragma once
// What the offset tests look at inside the steps: the applied offset, the
// second-order step's state and its planned path.

#include <cstddef>

#include "motion/sync/steps/calc_steps.h"

namespace motion::sync {

struct OffsetStepTestAccess {
  using Ipo = CalcStepSOIpoOffset::Interpolator;
  static double duration(const Ipo& ipo) { return ipo.m_T; }
  static double duration(const Ipo& ipo, std::size_t k) { return ipo.m_d[k]; }
  static double pos(const Ipo& ipo, std::size_t k) { return ipo.m_P[k]; }
  static double vel(const Ipo& ipo, std::size_t k) { return ipo.m_V[k]; }
  static double s3(const Ipo& ipo) { return ipo.m_s3; }

  static double applied(const CalcStepOffset& s) { return s.m_applied.load(); }
  static double applied(const CalcStepFOFilteredOffset& s) { return s.m_filtered.load(); }
  static double applied(const CalcStepFOIpoOffset& s) { return s.m_ramped.load(); }
  static double applied(const CalcStepSOIpoOffset& s) { return s.m_offsetPos.load(); }
  static double offsetVelocity(const CalcStepSOIpoOffset& s) { return s.m_offsetVel; }
  static bool done(const CalcStepSOIpoOffset& s) { return s.m_done.load(); }
  // The reference is valid as long as the step lives and shows its current state, not a snapshot.
  static const Ipo& interpolator(const CalcStepSOIpoOffset& s) { return s.m_ipo; }
};

}  // namespace motion::sync
