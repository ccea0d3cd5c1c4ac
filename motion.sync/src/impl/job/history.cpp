/*
 * Installs the linearizer of a cyclic position history and uses it to unfold four samples that
 * straddle a modulo wrap, so that their differences are real distances.
 */
#include "job/history.h"

#include <cmath>

#include "motion/core/modulo/modulo.h"
#include "motion/sync/frame.h"

namespace motion::sync {

void PosHistory::init(double modulo, double cycleTime, long turns) {
  // Written as a negation so that a NaN modulo is refused along with zero and negative ones.
  if (!(modulo > 0.0)) return;
  std::shared_ptr<motion::core::modulo::ILinearize> lin(Frame::getInstance().createLinearizeInstance());
  if (lin == nullptr) return;
  lin->init(modulo, cycleTime, 0.0, turns);
  m_linearizer = std::move(lin);
  m_halfModulo = 0.5 * modulo;
}

void PosHistory::linearize(double& x0, double& x1, double& x2, double& x3) const {
  m_linearizer->reset(x1, 0);
  double l0 = x0, l1 = x1, l2 = x2, l3 = x3;
  (void)m_linearizer->toLin(x0, l0);
  (void)m_linearizer->toLin(x1, l1);
  (void)m_linearizer->toLin(x2, l2);
  (void)m_linearizer->toLin(x3, l3);
  x0 = l0;
  x1 = l1;
  x2 = l2;
  x3 = l3;
}

}  // namespace motion::sync
