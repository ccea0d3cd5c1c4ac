/*
 * Supplies normalised curves on x in [0, 1] to the base class Law, which does the scaling to
 * master range and slave stroke, the caching of end values and the lazy preparation. No class here
 * adds a data member, so the state a curve can depend on, such as lambda, sits in Law. Each
 * constructor fixes how the two step ends behave, and the overrides supply the validity verdict,
 * the curve with its derivatives and the extremes. checkValid and calculateNF are pure in Law, so
 * a further law must define both before it can be created.
 */
#pragma once
// Closed-form laws with fixed characteristic tables: the dwell-to-dwell sine
// laws, the symmetric dwell laws bent at the turning point, and the linear
// and dwell laws.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

// Each fixed-shape dwell law evaluates its symmetric curve through the
// lambda distortion; its characteristic values come from a constant table
// scaled to lambda.
class LawRRsinBestehorn : public Law {
public:
  LawRRsinBestehorn() {
    // Assigned in the body because these are members of Law, which a derived initialiser list
    // cannot name; without it both ends would keep the default kBoundNone.
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  // Being const, this cannot store intermediate results in the law; anything a curve needs
  // computed beforehand belongs in initNF.
  double calculateNF(FML_Derivation d, double x) const override;
  // The values are in normalised space, for a master range and stroke of 1, so they must be scaled
  // before they are compared with real limits.
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRsin : public Law {
public:
  LawRRsin() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRsinGutman : public Law {
public:
  LawRRsinGutman() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRmodSin : public Law {
public:
  LawRRmodSin() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRpoly5 : public Law {
public:
  LawRRpoly5() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRpoly7 : public Law {
public:
  LawRRpoly7() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRmodTrapez : public Law {
public:
  LawRRmodTrapez() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

// Unlike the neighbouring RR laws, which declare rest at both ends, this one reports kBoundFree,
// so code that reads the bounding types must not treat its ends as rest.
class LawRRParabola : public Law {
public:
  LawRRParabola() {
    m_boundingTypeLeft = kBoundFree;
    m_boundingTypeRight = kBoundFree;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  // Law's prepare clears the dirty flag only when initNF succeeds, so the constant success code
  // lets preparation finish at the first attempt.
  FML_Result initNF() override { return PrecalcCoefficients(); }
  FML_Result PrecalcCoefficients() { return K_FML_S_OK; }
};

class LawRRpoly8 : public Law {
public:
  LawRRpoly8() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

// y = x at constant velocity.
class LawGGLinear : public Law {
public:
  // With y = x the normalised velocity is 1 from end to end, so the ends move unless the stroke is
  // 0: a stroke of 90 over a master range of 180 gives 90 / 180 = 0.5 slave units per master unit.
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
  // Shares the rest type with the dwell-to-dwell laws, since a slave that stands still has zero
  // velocity at both ends.
  LawRRLinear() {
    m_boundingTypeLeft = kBoundRest;
    m_boundingTypeRight = kBoundRest;
  }
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

}  // namespace motion::flexprofile
