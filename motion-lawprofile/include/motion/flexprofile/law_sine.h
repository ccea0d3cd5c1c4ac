#pragma once
// Sine laws with numerically found extremes: the inclined sine laws (a
// cycloid on a sine-bent abscissa) and the velocity-to-velocity modified sine.
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

class LawIncSin : public Law, public LawMarker {
public:
  LawIncSin();
  FML_Result precalcCharacteristic() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  // Value-first adapters for the root searches.
  double calculateNF(double x, unsigned d) const { return calculateNF(static_cast<FML_Derivation>(d), x); }
  double calculateDyn(double x, unsigned d) const { return calculateDyn(static_cast<FML_Derivation>(d), x); }
  FML_Result evaluateSinoideG(FML_Derivation d, double x, double* u) const;

protected:
  static constexpr unsigned kGridCapacity = 32;

  // The unbent inclined curve and its finite differences (no lambda).
  [[gnu::visibility("hidden")]] double incline(FML_Derivation d, double x) const;

  double m_sinoideG = 0.0;
  double m_halfSineCoeff = 0.0;
  double m_fullSineCoeff = 0.0;
  double m_searchGrid[kGridCapacity] = {};
  double m_characteristic[7] = {};

private:
  double position(double x) const;
};

class LawRRsinAcc : public LawIncSin {
public:
  LawRRsinAcc();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

class LawRRsinTor : public LawIncSin {
public:
  LawRRsinTor();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
};

// Two modified-sine acceleration pulses over [0, lambda] and [lambda, 1]
// between two constant velocities. Cannot be prepared for lambda 0 or 1.
class LawGGmodSin : public Law {
public:
  LawGGmodSin();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  double calculateDyn(double x, unsigned d) const { return calculateDyn(static_cast<FML_Derivation>(d), x); }

protected:
  double m_accAmp1 = 0.0;
  double m_accAmp2 = 0.0;
  // The lambda the amplitudes were made for: a new lambda alone does not
  // prepare the law again, and pulses of another lambda would not meet.
  double m_L = 0.5;
};

}  // namespace motion::flexprofile
