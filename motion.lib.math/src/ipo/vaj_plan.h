#pragma once
// Planning steps of the jerk-limited segment, one file per step:
// ramps with cruise (ipo_segm_vaj.cpp), peak velocity below the cruise
// (ipo_vaj_special_math.cpp), bridging and shortening (vaj_adapt.cpp).

#include "motion/core/ipo/ipo_result.h"
#include "vaj_jerk_chain.h"

namespace motion::core::ipo::vaj {

struct Problem {
  double s;   // distance, >= 0
  double vs;  // start state
  double as;
  double ve;  // end state
  double ae;
  double vc;  // cruise velocity, > 0
  Limits lim;
};

// Way of the two ramps that meet at velocity vp with acceleration 0.
double twoRampWay(const Problem& p, double vp, Pulse& r1, Pulse& r2);
// Chain of the two ramps with a cruise of the given way at vp between them.
void buildTwoRamps(Chain& c, const Problem& p, const Pulse& r1, const Pulse& r2, double vp, double cruiseWay);

// Distance between the direct transition and the shortest profile through
// a zero acceleration: a partial ramp of the start (or, mirrored, of the
// end) acceleration towards 0 followed by the direct transition.
bool bridgeTransition(const Problem& p, Chain& out);
// Direct transition with a cruise where its acceleration is 0 at the
// highest velocity.
bool insertCruiseAtZeroAcc(const Chain& direct, double s, Chain& out);
// Direct transition cut where its way reaches the distance.
bool shortenTransition(const Chain& direct, double s, Chain& out);

}  // namespace motion::core::ipo::vaj

namespace motion::core::ipo {

// The peak velocity below the commanded one: the acceleration and the
// deceleration ramp meet where their joint way equals the distance. The
// way grows monotonically with the peak velocity between the lowest peak
// (lo) and the cruise velocity (hi), so the condition is solved for the
// peak velocity by bisection.
class IpoVAJSpecialMath {
public:
  // Requires twoRampWay(lo) <= s < twoRampWay(hi).
  static MotionResult calculateForMaxVelNotReached(const vaj::Problem& p, double lo, double hi, vaj::Chain& out,
                                                   double& peak);
};

}  // namespace motion::core::ipo
