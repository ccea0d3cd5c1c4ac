#pragma once
// Extremes of a polynomial law on [x0, x1]: largest and smallest first,
// second and third derivative, and the signed p'.p'' of largest magnitude.
// Roots are isolated by a cascade over the derivatives (the roots of
// p^(m+1) split the range into pieces on which p^(m) is monotonic).
#include "motion/flexprofile/fml_types.h"

namespace motion::flexprofile {

class PolySolve {
public:
  PolySolve() = default;
  virtual ~PolySolve();
  PolySolve(const PolySolve&) = delete;
  PolySolve& operator=(const PolySolve&) = delete;

  FML_Result setCoefficients(const double* c, unsigned count);
  FML_Result calculate(double x0, double x1);
  FML_Result getExtremeValues(double* out);
  double evaluatePolynom(double x, unsigned k) const;
  double evaluateMomentDyn(double x, unsigned k) const;
  FML_Result freeCoefficients();

protected:
  void update(unsigned order, double v);
  // Inserts x behind entry index of the point list of count entries.
  [[gnu::visibility("hidden")]] bool insertAfter(unsigned index, double x, unsigned* count) const;
  double newton(double a, double b, unsigned order, bool moment) const;
  // Entries the point list holds for the current degree.
  [[gnu::visibility("hidden")]] unsigned pointCapacity() const;

  unsigned m_degree = 0;
  double* m_coeff = nullptr;
  double* m_points = nullptr;
  double* m_momentCoeff = nullptr;
  double m_extremes[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

}  // namespace motion::flexprofile
