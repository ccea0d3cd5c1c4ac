#pragma once
// Point-table laws: a table of slave values equidistant in the master, from
// the step descriptor or a text file, as a step function, linearly
// interpolated or by a natural cubic spline; and the cam-table law that
// follows a cam table of the cam-table manager.
#include "motion/flexprofile/cam_data.h"
#include "motion/flexprofile/law.h"

namespace motion::flexprofile {

class LawTable : public Law {
public:
  LawTable();
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result getCamType(FML_CamType* camType) const override;
  // Reads "master,slave" lines (";" comments, blank lines skipped); the
  // table is replaced only when the whole file is readable.
  FML_Result loadFromFile(char* path) override;
  double calculateNF(FML_Derivation d, double x) const override;

};

class LawTableLin : public LawTable {
public:
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;

private:
  double linear(double u) const;
};

class LawTableSpline : public LawTable {
public:
  LawTableSpline() = default;
  ~LawTableSpline() override;
  FML_Result initNF() override;
  FML_Result precalcCoefficients();
  FML_Result precalcCharacteristic() override;
  double calculateNF(FML_Derivation d, double x) const override;
  FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const override;
  virtual double calculateDyn(FML_Derivation d, double x) const;
  double calculateDyn(double x, unsigned d) const { return calculateDyn(static_cast<FML_Derivation>(d), x); }

protected:
  double* m_splineCoeff = nullptr;  // y2, one per point of the table it was made from

private:
  double position(double x) const;

  unsigned m_splineCount = 0;
  double m_characteristic[7] = {};
};

class LawTableCam : public LawTable {
public:
  explicit LawTableCam(ICamData* camData);
  ~LawTableCam() override;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override;
  FML_Result getCamType(FML_CamType* camType) const override;
  bool supportsDistanceChecks() const override;
  FML_Result lock() override;
  FML_Result unlock() override;
  FML_Result initNF() override;
  double calculateNF(FML_Derivation d, double x) const override;

  FML_Result acquireCamTable(unsigned id);
  FML_Result freeCamTable(unsigned id);
  FML_Result precalcCoefficients();

private:
  [[gnu::visibility("hidden")]] double value(double u) const;
  // Manager index of the table, or false for cam id 0 (no table).
  [[gnu::visibility("hidden")]] bool index(unsigned* out) const;

  ICamData* m_camData;  // not owned
  bool m_camAcquired = false;
  double m_camScale = 1.0;
  double m_camOffset = 0.0;
};

// Result of lock for missing or too short raw data (no text of its own).
inline constexpr FML_Result kCamDataMissing = 0x80A1102Au;

}  // namespace motion::flexprofile
