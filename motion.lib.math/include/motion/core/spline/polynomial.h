#pragma once
// Polynomial splines: a scalar quintic over a curve parameter, and a curve
// of up to 16 coordinates of degree 5 with a table relating the curve
// parameter to the path length ("way").

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "motion/core/math/math_basic.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::core::spline {

using motion::core::MotionResult;
inline constexpr int kCoords = 16;

class PolynomialD5 : public IAmCreatable {
public:
  IAmCreatable* createNew() const override { return new (std::nothrow) PolynomialD5(); }
  const char* getID() const override { return "motion::core::spline::PolynomialD5"; }
  // bc = {p0, d0, a0, p1, d1, a1} at u = 0 and u = T.
  virtual MotionResult init(double T, const double bc[6]);
  virtual double getCurveParMax() const { return m_curveParMax; }
  virtual double getPointAtCurvePar(double u, math::DerivOrder d) const;
  void getCoefficients(double out[6]) const;

private:
  double m_c[6] = {};
  double m_curveParMax = 0.0;
};

struct PolyBoundCond {
  double u = 0.0;                 // curve parameter where it holds
  std::uint64_t derivOrder = 0;   // 0 position, 1 first, 2 second derivative
  double values[kCoords] = {};
};

class WayCurveParamCorrelation {
public:
  virtual ~WayCurveParamCorrelation() = default;
  virtual MotionResult init(double uMax, const std::function<void(double, double*)>& curve) = 0;
  virtual double getWayByCurvePar(double u) const = 0;
  virtual double getCurveParByWay(double s) const = 0;
  virtual double getPathLengthMax() const { return m_pathLengthMax; }

  static MotionResult calcDerivWayDCurvePar(std::uint8_t order, double& value, const double* c1, const double* c2,
                                            const double* c3, std::uint8_t n);
  static MotionResult calcDerivCurveParDWay(std::uint8_t order, double& value, const double* c1, const double* c2,
                                            const double* c3, std::uint8_t n);

protected:
  double m_curveParMax = 0.0;
  double m_pathLengthMax = 0.0;
};

class WayCurveParamCorrelationLookup : public WayCurveParamCorrelation {
public:
  struct relationCAndW {
    double c;
    double w;
  };
  MotionResult init(double uMax, const std::function<void(double, double*)>& curve) override;
  double getWayByCurvePar(double u) const override;
  double getCurveParByWay(double s) const override;

private:
  std::vector<relationCAndW> m_table;
};

class Polynomial {
public:
  explicit Polynomial(std::uint64_t degree);
  virtual ~Polynomial() = default;
  virtual MotionResult prepare(const std::vector<PolyBoundCond>& conditions, double uMax);
  virtual MotionResult getPos(double s, std::uint64_t k, double out[kCoords]) const;
  virtual MotionResult getWay(const double point[kCoords], double& s) const;
  virtual MotionResult getWayMax(double& s) const {
    s = m_wayMax;
    return result::SPLINE_OK;
  }
  virtual MotionResult calcCoeff(const std::vector<PolyBoundCond>& conditions) = 0;

  void getPosByCurvePar(double u, std::uint64_t order, double out[kCoords]) const;

protected:
  std::uint64_t m_degree;
  std::vector<double> m_coeff[kCoords];
  double m_uMax = 0.0;
  double m_wayMax = 0.0;
  std::unique_ptr<WayCurveParamCorrelation> m_correlation;
};

class PolyD5 : public Polynomial {
public:
  PolyD5() : Polynomial(5) {}
  MotionResult calcCoeff(const std::vector<PolyBoundCond>& conditions) override;
  static void calcPolyD5Coeff(double p0, double d0, double a0, double p1, double d1, double a1, double T,
                              std::vector<double>& c);
};

}  // namespace motion::core::spline

extern "C" {
// kind 0: a new PolyD5 owned by the caller; any other kind: null.
motion::core::spline::Polynomial* getPolynomial(std::int32_t kind);
}
