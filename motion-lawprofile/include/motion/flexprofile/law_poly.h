#pragma once
// Polynomial motion laws y(x) = c1 x + ... + cn x^n whose coefficients follow
// in closed form from the normalised boundary values.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

// Base of the polynomial laws: each member keeps its own coefficients and
// characteristic values; the base adds only the conversion to real units.
class LawPoly : public Law {
public:
  double calculateNF(FML_Derivation d, double x) const override = 0;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override = 0;
  // Converts normalised coefficients (c0 = offset Y / gain Y) into real units.
  virtual FML_Result DenormalizeCoefficients(double* coefficients, unsigned count);

protected:
  LawPoly();
  // Derivative d (0..3) of c[0] x + ... + c[n-1] x^n at x, by Horner's scheme
  // over the coefficients weighted by their falling factorials.
  [[gnu::visibility("hidden")]] static double evaluatePoly(const double* c, unsigned n, FML_Derivation d, double x);
  // Runs the extreme-value solver on coefficients c[0..n] (c[0] the constant)
  // into out[7].
  [[gnu::visibility("hidden")]] static void solveExtremes(const double* c, unsigned n, double* out);
  // The same for c1..cn.
  [[gnu::visibility("hidden")]] static void solveOwnExtremes(const double* c, unsigned n, double* out);
  [[gnu::visibility("hidden")]] static FML_Result storedCharacteristic(const double* table, FML_CharacteristicType type, double* value);
  // Hands out the real-unit coefficients of c1..cn (the members that offer them).
  [[gnu::visibility("hidden")]] FML_Result coefficientsOut(const double* c, unsigned n, double* coefficients, unsigned size, unsigned* count,
                             unsigned piece);
};

class LawPoly2 : public LawPoly {
public:
  LawPoly2();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  double GetCvValue() override { return 2.0; }
  double GetCaValue() override { return 4.0; }
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 2;

  double m_coeff[2] = {};  // c1..c2
};

class LawPoly3 : public LawPoly {
public:
  LawPoly3();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  double GetCvValue() override { return 1.5; }
  double GetCaValue() override { return 6.0; }
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 3;

  double m_characteristic[7] = {};
  double m_coeff[3] = {};  // c1..c3
};

// Quartic with its inflection at lambda. Refuses the two lambdas at which
// its denominator 6 lambda^2 - 6 lambda + 1 vanishes.
class LawPoly4 : public LawPoly {
public:
  LawPoly4();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result precalcCoefficients();

protected:
  [[gnu::visibility("hidden")]] bool lambdaSingular() const;
  static constexpr unsigned kDegree = 4;

  double m_characteristic[7] = {};
  double m_coeff[4] = {};  // c1..c4
};

class LawPoly5 : public LawPoly {
public:
  LawPoly5();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  double GetCvValue() override { return 1.875; }
  double GetCaValue() override { return 5.773502691896257; }
  bool hasInflection();
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 5;

  double m_characteristic[7] = {};
  double m_coeff[5] = {};  // c1..c5
};

class LawPoly7 : public LawPoly {
public:
  LawPoly7();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 7;

  double m_characteristic[7] = {};
  double m_coeff[7] = {};  // c1..c7
};

class LawPoly8 : public LawPoly {
public:
  LawPoly8();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 8;

  double m_characteristic[7] = {};
  double m_coeff[8] = {};  // c1..c8
};

// Half-wave polynomials (first half of a point-symmetric transition).
class LawPoly4Type2 : public LawPoly {
public:
  LawPoly4Type2();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  double GetCvValue() override { return 2.0; }
  double GetCaValue() override { return 6.0; }
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 4;
  // Coefficient ck (k = 1..degree) as last computed; c0 is 0.
  double coefficient(unsigned k) const { return k >= 1 && k <= kDegree ? m_coeff[k - 1] : 0.0; }
  unsigned degree() const { return kDegree; }

  double m_characteristic[7] = {};
  double m_switch = 0.0;
  double m_coeff[4] = {};  // c1..c4
};

class LawPoly8Type2 : public LawPoly {
public:
  LawPoly8Type2();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  double GetCvValue() override { return 2.0; }
  double GetCaValue() override { return 4.666666666666667; }
  FML_Result precalcCoefficients();

protected:
  static constexpr unsigned kDegree = 8;
  // Coefficient ck (k = 1..degree) as last computed; c0 is 0.
  double coefficient(unsigned k) const { return k >= 1 && k <= kDegree ? m_coeff[k - 1] : 0.0; }
  unsigned degree() const { return kDegree; }

  double m_characteristic[7] = {};
  double m_coeff[8] = {};  // c1..c8
};

// Boundary-typed quintic and septic laws: the base polynomial with the
// boundary values their kinds demand.
#define FML_BOUNDARY_TYPED_LAW(Name, Base, Left, Right)                         \
  class Name : public Base {                                                   \
  public:                                                                      \
    Name() {                                                                   \
      m_boundingTypeLeft = Left;                                               \
      m_boundingTypeRight = Right;                                             \
    }                                                                          \
    FML_Result checkValid(FML_SegmentValidStatus* status) const override;     \
  };

FML_BOUNDARY_TYPED_LAW(LawBBpoly5, LawPoly5, kBoundGeneral, kBoundGeneral)
FML_BOUNDARY_TYPED_LAW(LawBBpoly7, LawPoly7, kBoundGeneral, kBoundGeneral)
FML_BOUNDARY_TYPED_LAW(LawGGpoly5, LawPoly5, kBoundConstVel, kBoundConstVel)
FML_BOUNDARY_TYPED_LAW(LawGGpoly7, LawPoly7, kBoundConstVel, kBoundConstVel)
FML_BOUNDARY_TYPED_LAW(LawGRpoly5, LawPoly5, kBoundConstVel, kBoundRest)
FML_BOUNDARY_TYPED_LAW(LawGRpoly7, LawPoly7, kBoundConstVel, kBoundRest)
FML_BOUNDARY_TYPED_LAW(LawRGpoly5, LawPoly5, kBoundRest, kBoundConstVel)
FML_BOUNDARY_TYPED_LAW(LawRGpoly7, LawPoly7, kBoundRest, kBoundConstVel)
#undef FML_BOUNDARY_TYPED_LAW

// Overshoot-free quintic between general boundaries: a straight piece at the
// slow end, or the inverse of a quintic when both ends are fast.
class LawBBpoly5Osc : public LawPoly5, public LawMarker {
public:
  LawBBpoly5Osc();
  FML_Result precalcCharacteristic() override;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;

  FML_Result precalcCoefficients();
  // Coefficients c1..c5 of the quintic with y(0) = 0, y(1) = 1 and the given
  // end velocities and accelerations.
  FML_Result solvePoly5(double* c, double vs, double ve, double as, double ae);

private:
  // Three Newton steps towards Q(t) = s from t = start.
  double inverse(double s, double start) const;

protected:
  bool m_inverse = false;
  double m_k = 0.9;
  double m_piece[3][5] = {};
  double m_q[5] = {};
  double m_x1 = 0.0, m_x2 = 1.0, m_x3 = 1.0;
  double m_yo2 = 0.0, m_yo3 = 1.0;
  double m_h[3] = {0.0, 1.0, 0.0};
  double m_w[3] = {0.0, 1.0, 0.0};
  double m_characteristic[7] = {};
  double m_pieceCharacteristic[3][7] = {};
};

// Quintic that keeps the velocity within its limit: accelerate, cruise,
// decelerate; falls back to the plain quintic where that form does not fit.
class LawBBpoly5Vel : public LawPoly5 {
public:
  LawBBpoly5Vel();
  FML_Result precalcCharacteristic() override;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result precalcCoefficients();
  // Coefficients c1..c5 of the quintic with y(0) = 0, y(1) = 1 and the given
  // end velocities and accelerations.
  FML_Result solvePoly5(double* c, double vs, double ve, double as, double ae);

protected:
  double m_pieceA[5] = {};
  double m_vc = 0.0;
  double m_pieceC[5] = {};
  double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
  double m_vm1 = 0.0, m_vm2 = 0.0;
  double m_k = 0.5;
  bool m_threePhase = false;
  double m_characteristic[7] = {};
  double m_pieceCharacteristic[2][7] = {};
};

class LawRRpoly5Vel : public LawBBpoly5Vel {
public:
  LawRRpoly5Vel() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
};

}  // namespace motion::flexprofile
