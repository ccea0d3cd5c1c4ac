/*
 * Wraps positions into the range from 0 to the modulo, finds shortest distances on that circle,
 * and turns successive modulo positions back into a continuous position by counting turns. The
 * static functions build on calcModulo. Linearize holds the turn state between calls, so toLin
 * needs init first and then the positions in the order they occur, one per cycle.
 */
#include "motion/core/modulo/modulo.h"

#include <cmath>
#include <new>

namespace motion::core::modulo {

double Modulo::calcModulo(double x, double m) {
  double r = std::fmod(x, m);
  // fmod keeps the sign of x: -30 with modulo 360 gives -30 and then 330.
  if (r < 0.0) {
    r += m;
  }
  return r;
}

double Modulo::calcModuloEps(double x, double m, double eps) {
  const double r = calcModulo(x, m);
  if (r < eps || m - r < eps) {
    return 0.0;
  }
  return r;
}

double Modulo::calcShortestWay(double start, double target, double m) {
  const double s = calcModulo(start, m);
  const double e = calcModulo(target, m);
  double d = e - s;
  if (std::fabs(d) > m / 2.0) {
    d = (s < e) ? d - m : d + m;
  }
  // Continues from the unreduced start: 350 to 10 with modulo 360 gives -340, corrected to 20, so
  // 370.
  return start + d;
}

double Modulo::calcShortestDiff(double a, double b, double m, bool reduced) {
  if (!reduced) {
    a = calcModulo(a, m);
    b = calcModulo(b, m);
  }
  const double d = a - b;
  if (d >= m / 2.0) {
    return d - m;
  }
  if (d <= -m / 2.0) {
    return d + m;
  }
  return d;
}

double Modulo::getPosDif(double p0, double p1, double u0, double u1, double m, double T) {
  // Trapezoidal prediction of the way, then the shortest deviation from it.
  const double w = (u0 + u1) * T / 2.0;
  // p1 must already be reduced, since true skips the reduction.
  return w + calcShortestDiff(p1, calcModulo(p0 + w, m), m, true);
}

ModuloT::ModuloT()
    : calcModulo(&Modulo::calcModulo),
      calcModuloEps(&Modulo::calcModuloEps),
      calcShortestWay(&Modulo::calcShortestWay),
      getPosDif(&Modulo::getPosDif),
      calcShortestDiff(&Modulo::calcShortestDiff) {}

IAmCreatable* ModuloT::createNew() const { return new (std::nothrow) ModuloT(); }

const char* ModuloT::getID() const { return "motion::core::modulo::ModuloT"; }

Linearize::Linearize(double m, double T, double startPos, std::int64_t turns) { init(m, T, startPos, turns); }

IAmCreatable* Linearize::createNew() const { return new (std::nothrow) Linearize(); }

const char* Linearize::getID() const { return "motion::core::modulo::Linearize"; }

void Linearize::init(double m, double T, double startPos, std::int64_t turns) {
  m_cycleTime = T;
  m_modulo = m;
  reset(startPos, turns);
  // A quarter of the modulo per cycle: 90000 for modulo 360 and 0.001 s.
  m_velLimit = m * 0.5 / T * 0.5;
}

void Linearize::reset(double moduloPos, std::int64_t turns) {
  m_lastVel = 0.0;
  m_lastModuloPos = moduloPos;
  m_turns = turns;
  m_lastLinPos = m_modulo * static_cast<double>(turns) + moduloPos;
}

bool Linearize::toLin(double moduloPos, double& linPos) {
  const double d = moduloPos - m_lastModuloPos;
  if (d > m_modulo / 2.0) {
    --m_turns;
  } else if (d < -m_modulo / 2.0) {
    ++m_turns;
  }
  linPos = m_modulo * static_cast<double>(m_turns) + moduloPos;
  m_lastModuloPos = moduloPos;
  const double v = (linPos - m_lastLinPos) / m_cycleTime;
  // On false, linPos and the turn count are already updated; m_lastLinPos and m_lastVel keep their
  // values.
  if ((v > m_velLimit && m_lastVel < -m_velLimit) || (v < -m_velLimit && m_lastVel > m_velLimit)) {
    return false;  // full-speed reversal within one cycle
  }
  m_lastLinPos = linPos;
  m_lastVel = v;
  return true;
}

void Linearize::modifyTurns(std::int64_t delta) {
  m_turns += delta;
  // Zero keeps the jump in linPos from counting as a reversal in the next toLin.
  m_lastVel = 0.0;
}

}  // namespace motion::core::modulo
