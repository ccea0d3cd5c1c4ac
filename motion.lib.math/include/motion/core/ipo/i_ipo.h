#pragma once
// Interface of every interpolator of the mathematics library.
//
// Calling convention: create (getIpo or createNew of a prototype), set the
// limits and the motion parameters, activateRecalculation after changes,
// prepare, then execute with the time since the start of the motion as
// often as needed. One object belongs to one command or job and is used
// by one thread at a time; it holds no lock. execute allocates nothing.
//
// The order of the virtual operations is part of the interface: later
// interpolators (the zone-based one, the chasing family) append theirs
// after toIVAJ.

#include "motion/core/ipo/ipo_result.h"

namespace motion::core::ipo {

class IIpoIVAJ;  // zone-based interpolator, see toIVAJ

class IIpo {
public:
  virtual ~IIpo() = default;
  // New object of the same class in its initial state; owned by the caller.
  virtual IIpo* createNew() const = 0;
  virtual MotionResult prepare() = 0;
  // time in s since the start; outputs position (relative to the start),
  // velocity, acceleration and jerk.
  virtual MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) = 0;
  virtual void setCmdMaxVelocity(double v) = 0;
  virtual double getCmdMaxVelocity() const = 0;
  virtual void setCmdMaxAcceleration(double a) = 0;
  virtual double getCmdMaxAcceleration() const = 0;
  virtual void setCmdMaxDeceleration(double d) = 0;
  virtual double getCmdMaxDeceleration() const = 0;
  virtual void setCmdMaxJerkAcc(double j) = 0;
  virtual double getCmdMaxJerkAcc() const = 0;
  virtual void setCmdMaxJerkDec(double j) = 0;
  virtual double getCmdMaxJerkDec() const = 0;
  virtual void setTargetIpoDistance(double s) = 0;
  virtual void setStartVelocity(double v) = 0;
  virtual void setEndVelocity(double v) = 0;
  virtual void setStartAcceleration(double a) = 0;
  virtual void setEndAcceleration(double a) = 0;
  virtual void setActCmdVelocity(double v) = 0;
  virtual double getActCmdVelocity() const = 0;
  virtual void activateRecalculation() = 0;
  // Duration of the prepared profile in s.
  virtual double getTotalTime() const = 0;
  virtual double getTotalWay() const = 0;
  virtual double getTotalWaySigned() const = 0;
  // The zone-based interface of the object, or null.
  virtual IIpoIVAJ* toIVAJ() { return nullptr; }
};

}  // namespace motion::core::ipo
