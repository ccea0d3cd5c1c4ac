#pragma once
// Read access to a jerk-limited segment's planned sections (numbered 1 to 7)
// and to the end state a shortened segment ends with.

#include <cmath>
#include <cstdint>

#include "motion/core/ipo/ipo_segm_vaj.h"

namespace motion::core::ipo {

struct IpoSegmVAJTestAccess {
  using S = IpoSegmVAJ;
  using K = std::uint16_t;
  static double getSectionDuration(const S& s, K k) { return s.m_secDuration[k - 1]; }
  static double getSectionWay(const S& s, K k) { return s.m_secWay[k - 1]; }
  static void setSectionDuration(S& s, K k, double t) { s.m_secDuration[k - 1] = t; }
  static double getSectionStartPos(const S& s, K k) { return s.m_secStartPos[k - 1]; }
  static double getSectionStartVel(const S& s, K k) { return s.m_secStartVel[k - 1]; }
  static double getSectionStartAcc(const S& s, K k) { return s.m_secStartAcc[k - 1]; }
  static double getSectionEndAcc(const S& s, K k) { return s.m_secEndAcc[k - 1]; }
  static double getSectionEndVel(const S& s, K k) { return s.m_secEndVel[k - 1]; }
  static double getSectionJerk(const S& s, K k) { return s.getSectionJerk(k); }
  // Constant acceleration of section 2 or 6.
  static double getConstAcc(const S& s, K k) { return s.m_constAcc[k == 2 ? 0 : 1]; }
  static double getJerkSectionTime(const S& s, K k) { return s.m_jrkTime[(k - 1) / 2]; }
  static K getFirstSection(const S& s) { return s.m_firstSection; }
  static K getLastSection(const S& s) { return s.m_lastSection; }
  static K getTransitionCode(const S& s) { return s.m_transitionCode; }
  static double getCruiseVelocity(const S& s) { return s.m_cruiseVelocity; }
  // Highest velocity of the sections that last.
  static double getPeakVelocity(const S& s) {
    double peak = s.m_secStartVel[s.m_firstSection - 1];
    for (int i = 0; i < 7; ++i) {
      if (s.m_secDuration[i] > 0.0) {
        peak = std::fmax(peak, std::fmax(s.m_secStartVel[i], s.m_secEndVel[i]));
      }
    }
    return peak;
  }
  static MotionResult getTransitionResult(const S& s) { return s.m_transitionResult; }
  static double getVirtualStartVelocity(const S& s) { return s.m_virtualStartVel; }
  static double getVirtualStartWay(const S& s) { return s.m_virtualStartWay; }
  static double getVirtualStartTime(const S& s) { return s.m_virtualStartTime; }
  static double getVirtualTargetIpoDist(const S& s) { return s.m_virtualTargetIpoDist; }
  // Limits the transitions were set up with (exchanged for a ramp that runs
  // the other way).
  static double getTransAccLimit(const S& s) { return s.m_transAccLimit; }
  static double getTransDecLimit(const S& s) { return s.m_transDecLimit; }
  static double getEndVelocity(const S& s) { return s.m_endVelocity; }
  static double getEndAcceleration(const S& s) { return s.m_endAcceleration; }
};

}  // namespace motion::core::ipo
