#pragma once
// Closed-form laws with fixed characteristic tables: the dwell-to-dwell sine
// laws, the symmetric dwell laws bent at the turning point, and the linear
// and dwell laws.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

// Shared behaviour of the fixed-shape dwell laws: the symmetric curve is
// evaluated through the lambda distortion and the characteristic values come
// from a constant table scaled to lambda.
class LawFixedShape : public Law {
public:
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;

protected:
  LawFixedShape(uint32_t left, uint32_t right) {
    m_boundingTypeLeft = left;
    m_boundingTypeRight = right;
  }
  // The symmetric curve (inflection at 0.5), derivative d at u.
  virtual double symmetric(FML_Derivation d, double u) const = 0;
  virtual const double* table() const = 0;
  // Laws whose curve exists only on [0, 1] answer 0.0 outside.
  virtual bool limitedToUnit() const { return false; }
  // Status 1 for the first non-zero listed boundary value, then 4 for lambda
  // outside [0, 1], else 0. mask bits: 1 vL, 2 vR, 4 aL, 8 aR.
  FML_Result checkZeroAndLambda(FML_SegmentValidStatus* status, unsigned mask, bool testLambda) const;
};

class LawRRsinBestehorn : public LawFixedShape {
public:
  LawRRsinBestehorn() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
};

class LawRRsin : public LawFixedShape {
public:
  LawRRsin() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
};

class LawRRsinGutman : public LawFixedShape {
public:
  LawRRsinGutman() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
};

class LawRRmodSin : public LawFixedShape {
public:
  LawRRmodSin() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
  bool limitedToUnit() const override { return true; }
};

class LawRRpoly5 : public LawFixedShape {
public:
  LawRRpoly5() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
};

class LawRRpoly7 : public LawFixedShape {
public:
  LawRRpoly7() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
};

class LawRRmodTrapez : public LawFixedShape {
public:
  LawRRmodTrapez() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
  bool limitedToUnit() const override { return true; }
};

class LawRRParabola : public LawFixedShape {
public:
  LawRRParabola() : LawFixedShape(kBoundFree, kBoundFree) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override { return PrecalcCoefficients(); }
  FML_Result PrecalcCoefficients() { return K_FML_S_OK; }

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
  bool limitedToUnit() const override { return true; }
};

class LawRRpoly8 : public LawFixedShape {
public:
  LawRRpoly8() : LawFixedShape(kBoundRest, kBoundRest) {}
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;

protected:
  double symmetric(FML_Derivation d, double u) const override;
  const double* table() const override;
  bool limitedToUnit() const override { return true; }
};

// y = x at constant velocity.
class LawGGLinear : public Law {
public:
  LawGGLinear() {
    m_boundingTypeLeft = kBoundConstVel;
    m_boundingTypeRight = kBoundConstVel;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

// The dwell: the slave stands still (its stroke must be 0).
class LawRRLinear : public Law {
public:
  LawRRLinear() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

}  // namespace motion::flexprofile
