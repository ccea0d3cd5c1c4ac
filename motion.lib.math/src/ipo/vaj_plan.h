#pragma once
// The jerk-limited segment's profile without cruise
// (ipo_vaj_no_cruise.cpp) and its search helper.

#include <cstdint>

#include "motion/core/ipo/ipo_result.h"
#include "motion/core/ipo/ipo_segm_vaj.h"

namespace motion::core::ipo::vaj {

struct Limits {
  double accMax;   // > 0
  double decMax;   // > 0, magnitude
  double jerkAcc;  // > 0
  double jerkDec;  // > 0
};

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

}  // namespace motion::core::ipo::vaj

namespace motion::core::ipo {

// The peak velocity below the commanded one, the end acceleration 0. Three
// shapes: both limits reached (maximum case), one of them (middle cases 2A
// and 2B), neither (minimum case). The middle and the minimum case are
// planned from the virtual start, the moment the start acceleration is (or
// was) 0, so that both ramps start and end with acceleration 0.
class IpoVAJSpecialMath {
public:
  // Works on the segment's start and end state, distance and limits and
  // writes its sections; the virtual start values are kept on the segment.
  explicit IpoVAJSpecialMath(IpoSegmVAJ& segm);

  MotionResult calculateForMaxVelNotReached();
  MotionResult calculateMaximumCase();
  MotionResult calculateMiddleCase();
  MotionResult calculateMiddleCase2A();
  MotionResult calculateMiddleCase2B();
  MotionResult calculateMinimumCase();

  // Section k (1 to 7) with its characteristic value from the segment's
  // transition jerks and directions.
  void writeSection(std::uint32_t k, double v0, double a0, double ve, double ae, double way, double pos,
                    double duration);
  // All seven sections from the virtual start; section 1 runs from the real
  // start and includes the virtual start time.
  void writeMiddleCaseSections(double t1, double t2, double t3, double t4, double t5, double t6, double t7);

private:
  // The seven sections one after the other from the state (pos, v, a).
  [[gnu::visibility("hidden")]] void writeSections(const double (&durations)[7], double pos, double v, double a);
  // Writes the sections from the virtual start; false for a negative duration.
  [[gnu::visibility("hidden")]]
  bool writeFromVirtualStart(double t1, double t2, double t3, double t4, double t5, double t6, double t7);
  // Middle case with the deceleration (2A) or the acceleration limit (2B) held.
  [[gnu::visibility("hidden")]] MotionResult calculateOneLimitCase(bool decReached);

  IpoSegmVAJ& m_segm;
  vaj::Problem m_p;
  bool m_fromVirtualStart = false;
};

}  // namespace motion::core::ipo
