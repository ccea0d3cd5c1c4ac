#pragma once
// Laws that begin or end at a reversal (velocity 0, acceleration not 0):
// rest to reversal (RU), reversal to rest (UR, the mirror images) and
// reversal to reversal (UU).
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

// Rest to reversal with sine and cosine arcs: first-part amplitude A1,
// reversal acceleration A2 and switch point xs.
class LawRUharmonic : public Law {
public:
  LawRUharmonic();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result initNFWithLambda(double lambda, bool mirrored);
  FML_Result initNFWithCaStar(double acceleration);

protected:
  // Switch point the given-acceleration path would choose (0.0 when none).
  [[gnu::visibility("hidden")]] static double switchPointFor(double acceleration);
  // Status and set-up of the mirrored (UR) or plain (RU) boundary rules.
  FML_SegmentValidStatus status(bool mirrored) const;
  [[gnu::visibility("hidden")]] FML_Result initFor(bool mirrored);

  double m_A1 = 0.0;
  double m_A2 = 0.0;
  double m_xs = 0.0;
};

// Rest to reversal as a modified trapezoid; the same parameters.
class LawRUmodTrapez : public Law {
public:
  LawRUmodTrapez();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result initNFWithLambda(double lambda, bool mirrored);
  FML_Result initNFWithCaStar(double acceleration);

protected:
  [[gnu::visibility("hidden")]] static double switchPointFor(double acceleration);
  FML_SegmentValidStatus status(bool mirrored) const;
  [[gnu::visibility("hidden")]] FML_Result initFor(bool mirrored);

  double m_A1 = 0.0;
  double m_A2 = 0.0;
  double m_xs = 0.0;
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

// Reversal to reversal with sine-shaped acceleration and a cruise middle:
// acceleration A at the start, right acceleration a1 (kept for reference),
// share lambdaU of the first sine phase and stretch s of both sine phases.
class LawUUsinLin : public Law {
public:
  LawUUsinLin();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;

protected:
  double m_A = 0.0;
  double m_a1 = 0.0;
  double m_lambdaU = 0.5;
  double m_s = 0.5;
};

// The same shape with the stretch 1; it keeps a set of parameters of its own.
class LawUUsin : public LawUUsinLin {
public:
  LawUUsin() = default;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;

protected:
  double m_A = 0.0;
  double m_a1 = 0.0;
  double m_lambdaU = 0.5;
  double m_s = 0.5;
};

}  // namespace motion::flexprofile
