// The highest velocity of a jerk-limited segment's sections.
#include "motion/core/ipo/ipo_segm_vaj.h"

#include <cmath>

namespace motion::core::ipo {

double IpoSegmVAJ::getPeakVelocity() const {
  double peak = m_secStartVel[m_firstSection - 1];
  for (int i = 0; i < 7; ++i) {
    if (m_secDuration[i] > 0.0) {
      peak = std::fmax(peak, std::fmax(m_secStartVel[i], m_secEndVel[i]));
    }
  }
  return peak;
}

}  // namespace motion::core::ipo
