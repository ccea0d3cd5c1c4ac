#include "job/history.h"

#include <cmath>

#include "motion/core/modulo/modulo.h"
#include "motion/sync/frame.h"

namespace motion::sync {

void PosHistory::init(double modulo, double cycleTime, long turns) {
  if (!(modulo > 0.0)) return;
  std::shared_ptr<motion::core::modulo::ILinearize> lin(Frame::getInstance().createLinearizeInstance());
  if (lin == nullptr) return;
  lin->init(modulo, cycleTime, 0.0, turns);
  m_linearizer = std::move(lin);
  m_halfModulo = 0.5 * modulo;
}

void PosHistory::eulerFrom(double x0, double x1, double x2, double x3, double& pos, double& vel, double& acc,
                           double& jerk, bool central) const {
  if (m_linearizer != nullptr &&
      (std::fabs(x1 - x0) > m_halfModulo || std::fabs(x2 - x1) > m_halfModulo || std::fabs(x3 - x2) > m_halfModulo)) {
    // Newest first: the four samples become continuous around x1.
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
  pos = x0;
  if (std::fabs(x0 - x1) <= 1e-12 && std::fabs(x0 - x2) <= 1e-12 && std::fabs(x0 - x3) <= 1e-12) {
    vel = acc = jerk = 0.0;
    return;
  }
  vel = central ? x0 - x2 : x0 - x1;
  acc = x0 - 2.0 * x1 + x2;
  jerk = x0 - 3.0 * x1 + 3.0 * x2 - x3;
}

void PosHistory::getEulerDynamics(double& pos, double& vel, double& acc, double& jerk, bool central) {
  eulerFrom(sample(0), sample(-1), sample(-2), sample(-3), pos, vel, acc, jerk, central);
}

void PosHistory::getDynamics(double& pos, double& vel, double& acc, double& jerk, double T, bool central) {
  getEulerDynamics(pos, vel, acc, jerk, central);
  vel /= central ? 2.0 * T : T;
  acc /= T * T;
  jerk /= T * T * T;
}

void PosHistory::probeDynamics(double x, double& pos, double& vel, double& acc, double& jerk, double T,
                               bool central) const {
  eulerFrom(x, sample(0), sample(-1), sample(-2), pos, vel, acc, jerk, central);
  vel /= central ? 2.0 * T : T;
  acc /= T * T;
  jerk /= T * T * T;
}

}  // namespace motion::sync
