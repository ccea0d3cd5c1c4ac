#pragma once
// Building blocks of the jerk-limited segment: chains of constant-jerk
// spans and the single acceleration pulse between two states.
//
// A pulse takes the acceleration from a start value to a plateau and on to
// an end value with one jerk magnitude: jerk acc and the acceleration limit
// when the plateau lies above both ends (speeding up), jerk dec and the
// deceleration limit when it lies below (slowing down). A ramp to or from
// acceleration 0 is a pulse with that end value.

#include <cstdint>

#include "motion/core/ipo/vaj_sections.h"

namespace motion::core::ipo::vaj {

struct Pulse {
  double duration[3];
  double jerk[3];
  double time;
  bool valid;
};

// Fastest single pulse from (vs, as) to (ve, ae); always valid for finite
// input and positive limits.
Pulse planPulse(double vs, double as, double ve, double ae, const Limits& l);
// Way of a pulse started at (vs, as).
double pulseWay(const Pulse& p, double vs, double as);
void appendPulse(Chain& c, const Pulse& p);

// Velocity reached when the acceleration a is taken to 0 with jerk j.
inline double velAtZeroAcc(double v, double a, double j) { return v + a * (a < 0 ? -a : a) / (2.0 * j); }

}  // namespace motion::core::ipo::vaj
