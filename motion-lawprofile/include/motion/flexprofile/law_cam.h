#pragma once
// Cam laws: cubic laws whose stroke follows from the boundary values (the
// acceleration and velocity cams) and the scaled cam with a constant middle.
#include "motion/flexprofile/law.h"
#include "motion/flexprofile/law_var.h"

namespace motion::flexprofile {

// Cubic law from the start velocity and the two end accelerations; its
// stroke is what that cubic covers. Sizing again without new values gives
// the same stroke.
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
  // What the next sizing starts from (the stored boundaries are left
  // rescaled): the boundaries given, in the normalisation of this stroke.
  double m_gainYIn = 1.0;
  double m_leftIn[3] = {0.0, 0.0, 0.0};
  double m_rightIn[3] = {0.0, 0.0, 0.0};
};

// Velocity cams: cubics from the start and end velocity whose stroke is what
// that cubic covers (linear velocity change; quadratic with zero acceleration
// at the start, 2a, or at the end, 2b). They size as the acceleration cam
// does.
class LawVCam : public LawVarY {
public:
  LawVCam();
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
  // What the next sizing starts from (the stored boundaries are left
  // rescaled): the boundaries given, in the normalisation of this stroke.
  double m_gainYIn = 1.0;
  double m_leftIn[3] = {0.0, 0.0, 0.0};
  double m_rightIn[3] = {0.0, 0.0, 0.0};
};

class LawVCam2a : public LawVarY {
public:
  LawVCam2a();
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
  // What the next sizing starts from (the stored boundaries are left
  // rescaled): the boundaries given, in the normalisation of this stroke.
  double m_gainYIn = 1.0;
  double m_leftIn[3] = {0.0, 0.0, 0.0};
  double m_rightIn[3] = {0.0, 0.0, 0.0};
};

class LawVCam2b : public LawVarY {
public:
  LawVCam2b();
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
  // What the next sizing starts from (the stored boundaries are left
  // rescaled): the boundaries given, in the normalisation of this stroke.
  double m_gainYIn = 1.0;
  double m_leftIn[3] = {0.0, 0.0, 0.0};
  double m_rightIn[3] = {0.0, 0.0, 0.0};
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
