#pragma once
// Velocity-profile laws: the velocity trapezoids between two constant
// velocities (fixed master range) and the interpolator laws that size a
// limit-bounded move and report the master range it needs (gain X).
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_var.h"

namespace motion::flexprofile {

// Three phases: constant acceleration a1, cruise, constant acceleration -a3
// (the phase fields of the trapezoid and three-phase interpolator laws).
struct TrapezProfile {
  double T1 = 0.0, T2 = 0.0, T3 = 0.0;
  double S1 = 0.0, S2 = 0.0, S3 = 0.0;
  double a1 = 0.0, a3 = 0.0;
};

class LawGGVelTrapez : public Law {
public:
  LawGGVelTrapez();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  virtual FML_Result precalcInterpolator();

protected:
  // The eight phase fields as one value, and back.
  TrapezProfile profile() const { return {m_T1, m_T2, m_T3, m_S1, m_S2, m_S3, m_a1, m_a3}; }
  void store(const TrapezProfile& p);

  double m_T1 = 0.0, m_T2 = 0.0, m_T3 = 0.0;
  double m_S1 = 0.0, m_S2 = 0.0, m_S3 = 0.0;
  double m_a1 = 0.0, m_a3 = 0.0;
};

class LawGGVelTrapezAcc : public LawGGVelTrapez {
public:
  FML_Result precalcInterpolator() override;
};

class LawGGVelTrapezVel : public LawGGVelTrapez {
public:
  FML_Result precalcInterpolator() override;
};

class LawIntAcc : public LawVarX {
public:
  LawIntAcc();
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  FML_Result precalcInterpolator();

protected:
  // The eight phase fields as one value, and back.
  TrapezProfile profile() const { return {m_T1, m_T2, m_T3, m_S1, m_S2, m_S3, m_a1, m_a3}; }
  void store(const TrapezProfile& p);

  double m_T1 = 0.0, m_T2 = 0.0, m_T3 = 0.0;
  double m_S1 = 0.0, m_S2 = 0.0, m_S3 = 0.0;
  double m_a1 = 0.0, m_a3 = 0.0;
};

// Sine-shaped acceleration ramps (acceleration rises from 0 to its peak and
// back to 0 in each ramp).
class LawIntSin : public LawVarX {
public:
  LawIntSin();
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  // Value-first form for the root finder.
  double calculateDyn(double x, unsigned d) const { return calculateDyn(static_cast<FML_Derivation>(d), x); }
  FML_Result precalcInterpolator();

protected:
  // The eight phase fields as one value, and back.
  TrapezProfile profile() const { return {m_T1, m_T2, m_T3, m_S1, m_S2, m_S3, m_a1, m_a3}; }
  void store(const TrapezProfile& p);

  double m_T1 = 0.0, m_T2 = 0.0, m_T3 = 0.0;
  double m_S1 = 0.0, m_S2 = 0.0, m_S3 = 0.0;
  double m_a1 = 0.0, m_a3 = 0.0;
};

// Seven-phase jerk-limited move.
class LawIntJrk : public LawVarX {
public:
  LawIntJrk();
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  FML_Result precalcInterpolator();
  FML_Result accelerationTimeCalculation();
  FML_Result decelerationTimeCalculation();
  FML_Result middleTimeCalculation();

protected:
  [[gnu::visibility("hidden")]] FML_Result runThree();

  // Phase data (normalised to the sized range after a successful sizing).
  double m_c2 = 0.0, m_c1 = 0.0, m_c0 = 0.0;
  double m_T[7] = {};
  double m_t[7] = {};
  double m_S[7] = {};
  double m_v[7] = {};
  double m_Vc = 0.0;
  double m_amax = 0.0, m_dmax = 0.0;
  double m_a2 = 0.0, m_a6 = 0.0;
  double m_j1 = 0.0, m_j3 = 0.0, m_j5 = 0.0, m_j7 = 0.0;
};

}  // namespace motion::flexprofile
