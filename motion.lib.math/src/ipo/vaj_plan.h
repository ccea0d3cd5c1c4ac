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

// Largest x in [lo, hi] with way(x) <= target, for a way that grows with x;
// way(lo) <= target. Regula falsi with the Illinois weighting; lo keeps a
// way not above the target. At most 100 steps, usually < 15.
template <typename Way>
double largestFit(const Way& way, double lo, double hi, double target, double tol) {
  double fLo = way(lo) - target;
  double fHi = way(hi) - target;
  int side = 0;
  for (int i = 0; i < 100 && fLo < -tol; ++i) {
    double x = (fHi - fLo) > 0.0 ? lo - fLo * (hi - lo) / (fHi - fLo) : 0.5 * (lo + hi);
    if (!(x > lo && x < hi)) {
      x = 0.5 * (lo + hi);
      if (!(x > lo && x < hi)) break;
    }
    const double fx = way(x) - target;
    if (fx <= 0.0) {
      lo = x;
      fLo = fx;
      if (side == -1) fHi /= 2.0;
      side = -1;
    } else {
      hi = x;
      fHi = fx;
      if (side == 1) fLo /= 2.0;
      side = 1;
    }
  }
  return lo;
}

// Way of the two ramps that meet at velocity vp with acceleration 0.
double twoRampWay(const Problem& p, double vp, Pulse& r1, Pulse& r2);
// Chain of the two ramps with a cruise of the given way at vp between them.
void buildTwoRamps(Chain& c, const Problem& p, const Pulse& r1, const Pulse& r2, double vp, double cruiseWay);

// Highest peak velocity in [lo, hi] at which the two ramps fit the
// distance, found by a search on the peak; requires twoRampWay(lo) <= s.
// Takes the transitions that the closed cases without cruise refuse.
bool fitPeakVelocity(const Problem& p, double lo, double hi, Chain& out, double& peak);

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

// The peak velocity below the commanded one, the end acceleration 0. Three
// shapes: both limits reached (maximum case), one of them (middle cases 2A
// and 2B), neither (minimum case). The middle and the minimum case are
// planned from the virtual start, the moment the start acceleration is (or
// was) 0, so that both ramps start and end with acceleration 0.
class IpoVAJSpecialMath {
public:
  // One of the seven sections (1 jerk up, 2 constant acceleration, 3 jerk
  // down, 4 constant velocity, 5 to 7 the mirror image).
  struct Section {
    double duration;
    double way;
    double startPos;
    double startVel;
    double startAcc;
    double endAcc;
    double endVel;
    double value;  // jerk of 1, 3, 5, 7; acceleration of 2, 6; velocity of 4
  };

  explicit IpoVAJSpecialMath(const vaj::Problem& p);

  MotionResult calculateForMaxVelNotReached();
  MotionResult calculateMaximumCase();
  MotionResult calculateMiddleCase();
  MotionResult calculateMiddleCase2A();
  MotionResult calculateMiddleCase2B();
  MotionResult calculateMinimumCase();

  // The sections written, as a chain from the real start state.
  void toChain(vaj::Chain& out) const;
  double getPeakVelocity() const { return m_peak; }
  const Section& getSection(std::uint32_t k) const { return m_section[k - 1]; }
  double getVirtualStartVelocity() const { return m_virtualStartVel; }
  double getVirtualStartWay() const { return m_virtualStartWay; }
  double getVirtualStartTime() const { return m_virtualStartTime; }
  double getVirtualTargetIpoDist() const { return m_virtualTargetIpoDist; }

private:
  void writeSection(std::uint32_t k, double v0, double a0, double ve, double ae, double way, double pos,
                    double duration);
  void writeMiddleCaseSections(double t1, double t2, double t3, double t4, double t5, double t6, double t7);
  // The seven sections one after the other from the state (pos, v, a).
  void writeSections(const double (&durations)[7], double pos, double v, double a);
  // Writes the sections from the virtual start; false for a negative duration.
  bool writeFromVirtualStart(double t1, double t2, double t3, double t4, double t5, double t6, double t7);
  // Middle case with the deceleration (2A) or the acceleration limit (2B) held.
  MotionResult calculateOneLimitCase(bool decReached);

  vaj::Problem m_p;
  Section m_section[7] = {};
  bool m_fromVirtualStart = false;
  double m_peak = 0.0;
  double m_virtualStartVel = 0.0;
  double m_virtualStartWay = 0.0;
  double m_virtualStartTime = 0.0;
  double m_virtualTargetIpoDist = 0.0;
};

}  // namespace motion::core::ipo
