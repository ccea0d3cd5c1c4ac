#pragma once
// The values of one jerk-limited segment and their setting on an
// interpolator.

#include "motion/core/ipo/ipo.h"

struct Params {
  double s, v0, a0, vc, ve, ae, acc, dec, jAcc, jDec;
};

inline void apply(motion::core::ipo::Ipo& ipo, const Params& p) {
  ipo.setTargetIpoDistance(p.s);
  ipo.setStartVelocity(p.v0);
  ipo.setStartAcceleration(p.a0);
  ipo.setActCmdVelocity(p.vc);
  ipo.setCmdMaxVelocity(p.vc);
  ipo.setEndVelocity(p.ve);
  ipo.setEndAcceleration(p.ae);
  ipo.setCmdMaxAcceleration(p.acc);
  ipo.setCmdMaxDeceleration(p.dec);
  ipo.setCmdMaxJerkAcc(p.jAcc);
  ipo.setCmdMaxJerkDec(p.jDec);
  ipo.activateRecalculation();
}
