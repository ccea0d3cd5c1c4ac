#pragma once
// Cam laws: cubic laws whose stroke follows from the boundary values (the
// acceleration and velocity cams) and the scaled cam with a constant middle.
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_var.h"

namespace motion::flexprofile {

// Base of the velocity cams: cubic laws with a computed stroke. Sizing starts
// each time from the stroke and boundary values as they were set, so repeated
// sizing gives the same stroke.
class LawCubicCam : public LawVarY {
public:
  FML_Result setGainY(double gainY) override;
  FML_Result setBoundaryLeft(double vel, double acc, double jrk) override;
  FML_Result setBoundaryRight(double vel, double acc, double jrk) override;
  using Law::setBoundaryLeft;
  using Law::setBoundaryRight;

  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  FML_Result precalcInterpolator();

protected:
  LawCubicCam();
  // c1, c2, c3 of the normalised cubic from the boundary values as set.
  virtual void coefficientsFrom(const double* left, const double* right, double* c) const = 0;
  // The factor gain Y is multiplied by (VCam rounds it to four decimals).
  virtual double gainFactor(double p) const { return p; }

  double m_cubicCoeff[3] = {0.0, 0.0, 0.0};

private:
  double m_gainYAsSet = 1.0;
  double m_leftAsSet[3] = {0.0, 0.0, 0.0};   // real units
  double m_rightAsSet[3] = {0.0, 0.0, 0.0};  // real units
};

// Cubic law from the start velocity and the two end accelerations; its
// stroke is what that cubic covers. Sizing starts each time from the stroke
// and boundary values as they were set, so repeated sizing gives the same
// stroke.
class LawACam : public LawVarY {
public:
  LawACam();
  FML_Result setGainY(double gainY) override;
  FML_Result setBoundaryLeft(double vel, double acc, double jrk) override;
  FML_Result setBoundaryRight(double vel, double acc, double jrk) override;
  using Law::setBoundaryLeft;
  using Law::setBoundaryRight;

  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  FML_Result precalcInterpolator();

protected:
  double m_cubicCoeff[3] = {0.0, 0.0, 0.0};

private:
  double m_gainYAsSet = 1.0;
  double m_leftAsSet[3] = {0.0, 0.0, 0.0};   // real units
  double m_rightAsSet[3] = {0.0, 0.0, 0.0};  // real units
};

class LawVCam : public LawCubicCam {
protected:
  void coefficientsFrom(const double* left, const double* right, double* c) const override;
  double gainFactor(double p) const override { return adjustSignificant(p); }
};

class LawVCam2a : public LawCubicCam {
protected:
  void coefficientsFrom(const double* left, const double* right, double* c) const override;
};

class LawVCam2b : public LawCubicCam {
protected:
  void coefficientsFrom(const double* left, const double* right, double* c) const override;
};

class LawScaledCam : public Law {
public:
  LawScaledCam();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result precalcCharacteristic() override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  FML_Result precalcCoefficients();

protected:
  // Piece i: start x, start y, length, height.
  double m_piece[7][4] = {};
};

}  // namespace motion::flexprofile
