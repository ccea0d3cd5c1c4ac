#pragma once
// Motion-law interface and base class. A law computes a normalised function
// y(x) on x in [0, 1] (and its first three derivatives by x); Law maps the
// step's master range (gain X) and slave stroke (gain Y) onto it and back,
// keeps boundaries and limits normalised, caches the boundary values and
// prepares the law lazily (initNF runs once after every dirty-marking change).
//
// Ownership: a law belongs to the step (or factory caller) that made it and is
// used by one thread at a time; it holds no lock.

#include <cstdint>

#include "motion/flexprofile/fml_types.h"
#include "motion/flexprofile/motion_object.h"

namespace motion::flexprofile {

// Virtual operations in the slot order the library's callers rely on.
class ILaw : public IMotionObject {
public:
  ~ILaw() override = default;
  virtual FML_Result init() = 0;
  virtual FML_Result calculate(FML_Derivation d, double x, double* out) = 0;
  virtual FML_Result calculateLeft(FML_Derivation d, double* out) = 0;
  virtual FML_Result calculateRight(FML_Derivation d, double* out) = 0;
  virtual FML_Result precalcCharacteristic() = 0;
  virtual FML_Result checkValid(FML_SegmentValidStatus* status) const = 0;
  virtual bool supportsDistanceChecks() const = 0;
  virtual FML_Result setGainX(double gainX) = 0;
  virtual FML_Result getGainX(double* gainX) = 0;
  virtual FML_Result setGainY(double gainY) = 0;
  virtual FML_Result getGainY(double* gainY) = 0;
  virtual FML_Result setOffsetX(double offsetX) = 0;
  virtual FML_Result getOffsetX(double* offsetX) = 0;
  virtual FML_Result setOffsetY(double offsetY) = 0;
  virtual FML_Result getOffsetY(double* offsetY) = 0;
  virtual FML_Result setBoundaryLeft(double vel, double acc, double jrk) = 0;
  virtual FML_Result getBoundaryLeft(double* vel, double* acc, double* jrk) = 0;
  virtual FML_Result setBoundaryRight(double vel, double acc, double jrk) = 0;
  virtual FML_Result getBoundaryRight(double* vel, double* acc, double* jrk) = 0;
  virtual FML_Result setLimits(double vel, double accStart, double accEnd, double jrkStart, double jrkEnd) = 0;
  virtual FML_Result getLimits(double* vel, double* accStart, double* accEnd, double* jrkStart, double* jrkEnd) = 0;
  virtual FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) = 0;
  virtual FML_Result getCharacteristic(FML_CharacteristicType type, double* value) const = 0;
  virtual FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) = 0;
  virtual uint32_t getBoundingTypeLeft() = 0;
  virtual uint32_t getBoundingTypeRight() = 0;
  virtual FML_Result setLambda(double lambda) = 0;
  virtual FML_Result getLambda(double* lambda) = 0;
  virtual FML_Result setPointTable(const double* points, unsigned n) = 0;
  virtual FML_Result getCamType(FML_CamType* camType) const = 0;
  virtual FML_Result setCamID(unsigned camId) = 0;
  virtual FML_Result getCamID(unsigned* camId) = 0;
  virtual FML_Result loadFromFile(char* path) = 0;
  virtual FML_Result lock() = 0;
  virtual FML_Result unlock() = 0;
  virtual FML_Result recalcNormValues() = 0;
  virtual FML_Result setBoundaryLeft(double* values) = 0;
  virtual FML_Result getBoundaryLeft(double* values) = 0;
  virtual FML_Result setBoundaryRight(double* values) = 0;
  virtual FML_Result getBoundaryRight(double* values) = 0;
  virtual double GetCvValue() = 0;
  virtual double GetCaValue() = 0;
};

// Bounding types of a step end.
inline constexpr uint32_t kBoundNone = 0;
inline constexpr uint32_t kBoundRest = 1;
inline constexpr uint32_t kBoundConstVel = 2;
inline constexpr uint32_t kBoundGeneral = 3;
inline constexpr uint32_t kBoundReversal = 4;
inline constexpr uint32_t kBoundFree = 5;

class Law : public ILaw {
public:
  Law() = default;
  ~Law() override;
  // A law owns its point table and is referred to by its step: no copies.
  Law(const Law&) = delete;
  Law& operator=(const Law&) = delete;

  FML_Result init() override;
  FML_Result calculate(FML_Derivation d, double x, double* out) override;
  FML_Result calculateLeft(FML_Derivation d, double* out) override;
  FML_Result calculateRight(FML_Derivation d, double* out) override;
  FML_Result precalcCharacteristic() override;
  FML_Result checkValid(FML_SegmentValidStatus* status) const override = 0;
  bool supportsDistanceChecks() const override;
  FML_Result setGainX(double gainX) override;
  FML_Result getGainX(double* gainX) override;
  FML_Result setGainY(double gainY) override;
  FML_Result getGainY(double* gainY) override;
  FML_Result setOffsetX(double offsetX) override;
  FML_Result getOffsetX(double* offsetX) override;
  FML_Result setOffsetY(double offsetY) override;
  FML_Result getOffsetY(double* offsetY) override;
  FML_Result setBoundaryLeft(double vel, double acc, double jrk) override;
  FML_Result getBoundaryLeft(double* vel, double* acc, double* jrk) override;
  FML_Result setBoundaryRight(double vel, double acc, double jrk) override;
  FML_Result getBoundaryRight(double* vel, double* acc, double* jrk) override;
  FML_Result setLimits(double vel, double accStart, double accEnd, double jrkStart, double jrkEnd) override;
  FML_Result getLimits(double* vel, double* accStart, double* accEnd, double* jrkStart, double* jrkEnd) override;
  FML_Result calculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase) override;
  FML_Result getCharacteristic(FML_CharacteristicType type, double* value) const override;
  FML_Result getCoefficients(double* coefficients, unsigned size, unsigned* count, unsigned piece) override;
  uint32_t getBoundingTypeLeft() override;
  uint32_t getBoundingTypeRight() override;
  FML_Result setLambda(double lambda) override;
  FML_Result getLambda(double* lambda) override;
  FML_Result setPointTable(const double* points, unsigned n) override;
  FML_Result getCamType(FML_CamType* camType) const override;
  FML_Result setCamID(unsigned camId) override;
  FML_Result getCamID(unsigned* camId) override;
  FML_Result loadFromFile(char* path) override;
  FML_Result lock() override;
  FML_Result unlock() override;
  FML_Result recalcNormValues() override;
  FML_Result setBoundaryLeft(double* values) override;
  FML_Result getBoundaryLeft(double* values) override;
  FML_Result setBoundaryRight(double* values) override;
  FML_Result getBoundaryRight(double* values) override;
  double GetCvValue() override;
  double GetCaValue() override;

  // The law's own operations (normalised space).
  virtual FML_Result initNF();
  virtual double calculateNF(FML_Derivation d, double xn) const = 0;
  virtual FML_Result getCharacteristicNF(FML_CharacteristicType type, double* value) const;

  FML_Result setDirty();

  // Rounds to four decimals, halves away from zero; 0 for 0 and NaN.
  static double adjustSignificant(double v);

  // Turning-point distortion: a symmetric law (inflection at 0.5) is bent so
  // that its inflection lies at lambda.
  static double adjustLambdaInPos(double x, double lambda);
  static double adjustLambdaInVel(double x, double lambda);
  static double adjustLambdaInAcc(double x, double lambda);
  static double adjustLambdaInJrk(double x, double lambda);
  static double adjustLambdaOutPos(double x, double y, double lambda);
  static double adjustLambdaOutVel(double x, double y, double lambda);
  static double adjustLambdaOutAcc(double x, double y, double lambda);
  static double adjustLambdaOutJrk(double x, double y, double lambda);
  static double adjustLambdaCharacteristics(FML_CharacteristicType type, double value, double lambda);

protected:
  // Runs initNF when dirty and clears the flag on success.
  FML_Result prepare();
  // Scales a normalised value of derivation d (1..3) to real units; false when
  // the factor is 0 (master range 0).
  [[gnu::visibility("hidden")]] bool denormalise(FML_Derivation d, double y, double* out) const;
  // Multiplies every stored normalised velocity, acceleration and jerk by
  // t, t^2, t^3 (used by the laws that compute their own range).
  [[gnu::visibility("hidden")]] void rescaleStored(double t);

  // What a sizing law rewrites; a failed sizing puts it back, so the law
  // stays as configured (and dirty) instead of half rescaled.
  struct SizingState {
    double gainX;
    double gainY;
    double normFactor[3];
    double boundaryLeft[3];
    double boundaryRight[3];
    double limitsStart[3];
    double limitsEnd[3];
  };
  [[gnu::visibility("hidden")]] SizingState saveSizing() const;
  [[gnu::visibility("hidden")]] void restoreSizing(const SizingState& state);

  double m_boundaryLeft[3] = {0.0, 0.0, 0.0};
  double m_boundaryRight[3] = {0.0, 0.0, 0.0};
  double m_lambda = 0.5;
  double m_limitsStart[3] = {0.0, 0.0, 0.0};
  double m_limitsEnd[3] = {0.0, 0.0, 0.0};
  double* m_pointTable = nullptr;
  uint32_t m_pointCount = 0;
  bool m_pointTableFlat = false;
  double m_gainY = 1.0;
  double m_gainX = 1.0;
  double m_offsetX = 0.0;
  double m_offsetY = 0.0;
  double m_normFactor[3] = {1.0, 1.0, 1.0};
  bool m_leftValid[4] = {false, false, false, false};
  bool m_rightValid[4] = {false, false, false, false};
  double m_leftValue[4] = {0.0, 0.0, 0.0, 0.0};
  double m_rightValue[4] = {0.0, 0.0, 0.0, 0.0};
  bool m_dirty = true;
  uint32_t m_camId = 0;
  uint32_t m_boundingTypeLeft = kBoundNone;
  uint32_t m_boundingTypeRight = kBoundNone;

private:
  [[gnu::visibility("hidden")]] FML_Result calculateEnd(FML_Derivation d, double xn, bool* valid, double* cache, double* out);
  [[gnu::visibility("hidden")]] FML_Result scaleStore(const double in[3], double out[3]) const;
};

// Empty polymorphic second base of the laws that carry one.
class LawMarker {
public:
  virtual ~LawMarker() = default;
};

// Exactly 0.0 (a NaN counts as non-zero).
inline bool isZero(double v) { return v == 0.0; }

}  // namespace motion::flexprofile
