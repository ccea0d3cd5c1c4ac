#pragma once
// Modulo arithmetic of endless rotary axes (positions in [0, m)), and the
// stateful unwrapper that turns modulo positions into a continuous position
// with a turn counter. All Modulo functions are pure and thread-safe; m > 0.

#include <cstdint>

#include "motion/core/obj_factory.h"

namespace motion::core::modulo {

class Modulo {
public:
  // fmod(x, m) moved into [0, m); a tiny negative remainder can round to m.
  static double calcModulo(double x, double m);
  // calcModulo, snapped to 0 within eps of either end of the range.
  static double calcModuloEps(double x, double m, double eps);
  // Position next to start (at most half a turn away) that equals target modulo m.
  static double calcShortestWay(double start, double target, double m);
  // a - b folded into [-m/2, m/2]; +m/2 becomes -m/2 and -m/2 becomes +m/2.
  static double calcShortestDiff(double a, double b, double m, bool reduced);
  // Way from p0 to p1 in one period T given the end velocities u0, u1;
  // may exceed half a turn when the velocities predict it.
  static double getPosDif(double p0, double p1, double u0, double u1, double m, double T);
};

// Function table of Modulo (order fixed).
class ModuloT : public IAmCreatable {
public:
  ModuloT();
  ~ModuloT() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;

  double (*calcModulo)(double, double);
  double (*calcModuloEps)(double, double, double);
  double (*calcShortestWay)(double, double, double);
  double (*getPosDif)(double, double, double, double, double, double);
  double (*calcShortestDiff)(double, double, double, bool);
};

class ILinearize : public IAmCreatable {
public:
  // m modulo value, T cycle time in s
  virtual void init(double m, double T, double startPos, std::int64_t turns) = 0;
  virtual void reset(double moduloPos, std::int64_t turns) = 0;
  // false for an implausible full-speed reversal within one cycle
  virtual bool toLin(double moduloPos, double& linPos) = 0;
  virtual void modifyTurns(std::int64_t delta) = 0;
};

// Unwrapper; one user, no locks.
class Linearize : public ILinearize {
public:
  Linearize() = default;
  Linearize(double m, double T, double startPos, std::int64_t turns);
  ~Linearize() override = default;
  IAmCreatable* createNew() const override;
  const char* getID() const override;
  void init(double m, double T, double startPos, std::int64_t turns) override;
  void reset(double moduloPos, std::int64_t turns) override;
  bool toLin(double moduloPos, double& linPos) override;
  void modifyTurns(std::int64_t delta) override;

private:
  double m_modulo = 360.0;
  double m_lastModuloPos = 0.0;
  std::int64_t m_turns = 0;
  double m_cycleTime = 0.002;    // s
  double m_lastLinPos = 0.0;
  double m_lastVel = 0.0;        // per s
  double m_velLimit = 0.0;       // m / (4 T), set by init
};

}  // namespace motion::core::modulo
