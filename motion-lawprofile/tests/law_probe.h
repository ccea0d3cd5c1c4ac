#pragma once
// Read access to a law's stored state for the tests (the laws themselves
// offer no getters beyond their interface).
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_reversal.h"
#include "motion/flexprofile/poly_solve.h"

namespace motion::flexprofile::testing_probe {

template <typename L>
class Probe : public L {
public:
  using L::L;
  unsigned pointCount() const { return this->m_pointCount; }
  double point(unsigned i) const { return this->m_pointTable[i]; }
  bool isDirty() const { return this->m_dirty; }
  // Forwarders to the state getters some laws keep for their own use, and
  // their stored state read directly.
  decltype(auto) profile() const { return L::profile(); }
  double phaseDuration(int k) const { return this->m_T[k - 1]; }
  double phaseEnd(int k) const { return this->m_t[k - 1]; }
  double cruiseVelocity() const { return this->m_Vc; }
  bool isInverse() const { return this->m_inverse; }
  double pieceEnd1() const { return this->m_x1; }
  double pieceEnd2() const { return this->m_x2; }
  // Coefficient ck (k = 1..degree) as last computed; c0 is 0.
  double coefficient(unsigned k) const { return k >= 1 && k <= L::kDegree ? this->m_coeff[k - 1] : 0.0; }
  unsigned degree() const { return L::kDegree; }
  double secondDerivative(unsigned i) const { return this->m_splineCoeff[i]; }
  bool isThreePhase() const { return this->m_threePhase; }
  // Stored set-up values of the sine, reversal and cam laws.
  double accAmp1() const { return this->m_accAmp1; }
  double accAmp2() const { return this->m_accAmp2; }
  double amplitude1() const { return this->m_A1; }
  double amplitude2() const { return this->m_A2; }
  double switchPoint() const { return this->m_xs; }
  const double* piece(int i) const { return this->m_piece[i]; }
  double uuA() const { return this->m_A; }
  double uuLambda() const { return this->m_lambdaU; }
  double uuStretch() const { return this->m_s; }
  // The set a law inherits from the linear-middle reversal law.
  double inheritedUuA() const { return this->LawUUsinLin::m_A; }
  double cubic(int k) const { return this->m_cubicCoeff[k - 1]; }
  double storedLeft(int k) const { return this->m_boundaryLeft[k]; }
  // A turning point stored as given, past the setter's clamp.
  void storeLambda(double lambda) { this->m_lambda = lambda; }
};

class SolverProbe : public PolySolve {
public:
  unsigned degree() const { return m_degree; }
  using PolySolve::newton;
};

// The same state read from a law held through one of its bases (a member
// pointer named through the derived class reaches the protected getter).
template <typename T>
class Peek : public T {
public:
  static decltype(auto) profileOf(const T& law) { return (law.*(&Peek::profile))(); }
  static double pieceEnd1Of(const T& law) { return law.*(&Peek::m_x1); }
  static double pieceEnd2Of(const T& law) { return law.*(&Peek::m_x2); }
  static double phaseEndOf(const T& law, int k) { return (law.*(&Peek::m_t))[k - 1]; }
  static double switchPointOf(const T& law) { return law.*(&Peek::m_xs); }
  static double uuLambdaOf(const T& law) { return law.*(&Peek::m_lambdaU); }
  static double uuStretchOf(const T& law) { return law.*(&Peek::m_s); }
  static double pieceStartOf(const T& law, int i) { return (law.*(&Peek::m_piece))[i][0]; }
};

}  // namespace motion::flexprofile::testing_probe
