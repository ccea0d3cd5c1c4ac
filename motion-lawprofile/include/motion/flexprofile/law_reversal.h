#pragma once
// Laws that begin or end at a reversal (velocity 0, acceleration not 0):
// rest to reversal (RU), reversal to rest (UR, the mirror images) and
// reversal to reversal (UU).
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

// Shared parameters of the RU shapes: first-part amplitude A1, reversal
// acceleration A2 and switch point xs.
class LawRUBase : public Law {
public:
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  virtual FML_Result initNFWithLambda(double lambda, bool mirrored) = 0;
  virtual FML_Result initNFWithCaStar(double acceleration) = 0;
  // Switch point the given-acceleration path would choose (0.0 when none).
  virtual double switchPointFor(double acceleration) const = 0;

  double amplitude1() const { return m_A1; }
  double amplitude2() const { return m_A2; }
  double switchPoint() const { return m_xs; }

protected:
  LawRUBase();
  // Status of the mirrored (UR) or plain (RU) boundary rules.
  FML_SegmentValidStatus status(bool mirrored) const;
  FML_Result initFor(bool mirrored);

  double m_A1 = 0.0;
  double m_A2 = 0.0;
  double m_xs = 0.0;
};

class LawRUharmonic : public LawRUBase {
public:
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result initNFWithLambda(double lambda, bool mirrored) override;
  FML_Result initNFWithCaStar(double acceleration) override;
  double switchPointFor(double acceleration) const override;
};

class LawRUmodTrapez : public LawRUBase {
public:
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result initNFWithLambda(double lambda, bool mirrored) override;
  FML_Result initNFWithCaStar(double acceleration) override;
  double switchPointFor(double acceleration) const override;
};

class LawURharmonic : public LawRUharmonic {
public:
  LawURharmonic();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
};

class LawURmodTrapez : public LawRUmodTrapez {
public:
  LawURmodTrapez();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
};

// Reversal to reversal with sine-shaped acceleration and a cruise middle.
class LawUUsinLin : public Law {
public:
  LawUUsinLin();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;

  struct Parameters {
    double A = 0.0;
    double a1 = 0.0;
    double lambdaU = 0.5;
    double s = 0.5;
  };
  const Parameters& parameters() const { return *active(); }

protected:
  // The stretch for given accelerations; false when none exists.
  virtual bool stretchFor(double A, double lambdaU, double* s) const;
  virtual const Parameters* active() const { return &m_base; }
  virtual Parameters* active() { return &m_base; }

private:
  Parameters m_base;
};

class LawUUsin : public LawUUsinLin {
public:
protected:
  bool stretchFor(double A, double lambdaU, double* s) const override;
  const Parameters* active() const override { return &m_own; }
  Parameters* active() override { return &m_own; }

private:
  Parameters m_own;
};

}  // namespace motion::flexprofile
