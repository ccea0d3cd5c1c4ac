/*
 * Limits and boundary states go into protected fields, which a derived interpolator reads directly
 * when it plans its profile. Setters store without planning, so a changed parameter has no effect
 * on the total way by itself. Both way getters read m_totalWay, so a derived class that keeps its
 * way in another field has to override the two together.
 */
#pragma once
// Common base of the interpolators: the parameters every one of them shares.

#include <cmath>

#include "motion/core/ipo/i_ipo.h"

namespace motion::core::ipo {

class Ipo : public IIpo {
public:
  void setCmdMaxVelocity(double v) override { m_cmdMaxVelocity = v; }
  double getCmdMaxVelocity() const override { return m_cmdMaxVelocity; }
  void setCmdMaxAcceleration(double a) override { m_cmdMaxAcceleration = a; }
  double getCmdMaxAcceleration() const override { return m_cmdMaxAcceleration; }
  void setCmdMaxDeceleration(double d) override { m_cmdMaxDeceleration = d; }
  double getCmdMaxDeceleration() const override { return m_cmdMaxDeceleration; }
  void setCmdMaxJerkAcc(double j) override { m_cmdMaxJerkAcc = j; }
  double getCmdMaxJerkAcc() const override { return m_cmdMaxJerkAcc; }
  void setCmdMaxJerkDec(double j) override { m_cmdMaxJerkDec = j; }
  double getCmdMaxJerkDec() const override { return m_cmdMaxJerkDec; }
  void setTargetIpoDistance(double s) override { m_targetIpoDistance = s; }
  // Values below 1e-10 in magnitude count as rest.
  void setStartVelocity(double v) override { m_startVelocity = std::fabs(v) < 1e-10 ? 0.0 : v; }
  void setEndVelocity(double v) override { m_endVelocity = v; }
  // A start acceleration of 5e-11 is stored as 0.0, while -2e-10 keeps its value and sign; the end
  // acceleration is stored exactly as given.
  void setStartAcceleration(double a) override { m_startAcceleration = std::fabs(a) < 1e-10 ? 0.0 : a; }
  void setEndAcceleration(double a) override { m_endAcceleration = a; }
  void setActCmdVelocity(double v) override { m_actCmdVelocity = v; }
  double getActCmdVelocity() const override { return m_actCmdVelocity; }
  // Raises the flag and does nothing else. It is already true in a new object, and no method of
  // this class lowers it.
  void activateRecalculation() override { m_recalculation = true; }
  // With m_totalWay at -3.5 this gives 3.5, and getTotalWaySigned gives -3.5.
  double getTotalWay() const override { return std::fabs(m_totalWay); }
  double getTotalWaySigned() const override { return m_totalWay; }

protected:
  double m_targetIpoDistance = 0.0;  // distance to travel, >= 0
  double m_totalWay = 0.0;           // signed distance of the prepared profile
  double m_actCmdVelocity = 0.0;     // commanded (cruise) velocity
  double m_startVelocity = 0.0;
  double m_endVelocity = 0.0;
  double m_startAcceleration = 0.0;
  double m_endAcceleration = 0.0;
  double m_cmdMaxVelocity = 0.0;
  double m_cmdMaxAcceleration = 0.0;
  double m_cmdMaxDeceleration = 0.0;  // positive number
  double m_cmdMaxJerkAcc = 0.0;
  double m_cmdMaxJerkDec = 0.0;
  bool m_recalculation = true;
};

}  // namespace motion::core::ipo
