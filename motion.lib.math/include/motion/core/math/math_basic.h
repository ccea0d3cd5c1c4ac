#pragma once
// Basic numeric functions under the interpolators and the geometric checks:
// tolerant comparison, polynomials, small vectors, root solvers and the
// finite-difference derivation of sampled positions.
//
// All functions are stateless and work on the stack; only distancePointLine
// takes its work arrays from the heap, for lines of more than 16 dimensions.

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "motion/core/ipo/trajectory_param.h"
#include "motion/core/obj_factory.h"

namespace motion::core::math {

enum CmpType : std::uint32_t {
  CMP_EQUAL = 0,
  CMP_NOT_EQUAL = 1,
  CMP_LESS = 2,
  CMP_GREATER = 3,
  CMP_LESS_EQUAL = 4,
  CMP_GREATER_EQUAL = 5,
  CMP_LESS_NOT_EQUAL = 6,
  CMP_GREATER_NOT_EQUAL = 7,
};

// Order of derivative asked of a curve or segment; -1 is the integral.
enum DerivOrder : std::int32_t {
  DERIV_INTEGRAL = -1,
  DERIV_0 = 0,
  DERIV_1 = 1,
  DERIV_2 = 2,
  DERIV_3 = 3,
};

enum LineType : std::uint32_t { LINE_TWO_POINTS = 0, LINE_POINT_DIRECTION = 1 };
enum PerpendicularType : std::uint32_t { PERPENDICULAR_TO_LINE = 0, PERPENDICULAR_TO_VECTOR = 1 };
enum IntegralSumType : std::uint32_t { SUM_ALL_INNER = 0, SUM_ODD = 1, SUM_EVEN_INNER = 2 };

// Zero or subnormal.
[[gnu::visibility("hidden")]] bool isMachineZero(double x) noexcept;
[[gnu::visibility("hidden")]] bool isMachineEqual(double a, double b) noexcept;

// Equal when |a - b| <= tol, or machine equal when tol is exactly -1.0.
bool cmp(double a, double b, CmpType type, double tol) noexcept;

using ScalarFct = std::function<double(double)>;
// f(x, value, slope)
using EquationFct = std::function<void(double, double&, double&)>;

class MathBasic {
public:
  static double prodNN(std::int64_t from, std::int64_t to) noexcept;
  static double calcPoly(double x, std::int64_t k, const double* c, std::uint64_t n) noexcept;
  static double calcPoly(double x, std::uint64_t k, const double* c, std::uint64_t n) noexcept {
    return calcPoly(x, static_cast<std::int64_t>(k), c, n);
  }
  static double calcPoly(double x, std::int64_t k, const std::vector<double>& c, std::uint64_t n) noexcept {
    return calcPoly(x, k, c.data(), n);
  }
  static double vectorAbs(const double* v, std::uint64_t n) noexcept;
  static double scalarProduct(const double* a, const double* b, std::uint64_t n) noexcept;
  static double vectorDistance(const double* a, const double* b, std::uint64_t n) noexcept;
  static void vectorDiff(const double* a, const double* b, double* out, std::uint64_t n) noexcept;
  static void vectorSum(const double* a, const double* b, double* out, std::uint64_t n) noexcept;
  static void vectorScalarProduct(const double* v, const double& s, double* out, std::uint64_t n) noexcept;
  // Distance of point from the line; +infinity for an unsupported type
  // combination or a measuring vector perpendicular to the direction; a
  // line without direction gives the distance from its point.
  static double distancePointLine(const double* point, const double* p1, const double* p2, std::uint64_t n,
                                  LineType lineType, PerpendicularType perpType, const double* normal) noexcept;
  static double sumFctVal(const double range[2], const ScalarFct& f, double h, IntegralSumType type);
  // Simpson's rule with halving; 1 success, -2 invalid range or tolerance.
  static std::int32_t integral(const double range[2], const ScalarFct& f, double& result, double tol,
                               std::uint32_t* intervals = nullptr);
};

class MathBasicRoots {
public:
  static std::int32_t solve2DegreePolyAnalytical(const double* c, const double range[2], double* roots, double eps) noexcept;
  static std::int32_t solveRegulaFalsi(const EquationFct& f, double tol, double a, double b, std::uint16_t maxIter,
                                       double& root);
  static std::int32_t solveGeneralEquation(const EquationFct& f, double tol, double lo, double hi, double maxStep,
                                           double& x);
  static void cubicEquation(const double* c, double x, double& value, double& slope) noexcept;
  static bool checkRootOfCubicEq(double x, const double* c, double tol) noexcept;
  static double findNewtonStartValueCubicEquation(const double range[2], const double* c) noexcept;
  static std::int32_t solve3DegreePolyNumerical(const double* c, const double range[2], double* roots, double unused1,
                                                std::int32_t unused2);
  static std::int32_t solve3DegreePolyAnalytical(const double* c, const double range[2], double* roots);
};

}  // namespace motion::core::math

namespace motion::core {

class NormalizeVector {
public:
  // False (out unchanged) when the length is below minLength or zero.
  static bool normalizeVector(const double* in, double* out, std::uint32_t n, double minLength) noexcept;
};

class Position {
public:
  static void calcVelAcc(double newPos, double oldPos, double& vel, double oldVel, double& acc, bool modulo,
                         double modValue, double dt) noexcept;
  static void calcVelAccJrk(double newPos, ipo::TrajectoryParam& state, bool modulo, double modValue, double dt) noexcept;
  static void calcVelAccJrkFromPosList(const double positions[4], ipo::TrajectoryParam& state, bool modulo,
                                       double modValue, double dt) noexcept;
};

// Function table of the position derivation for libraries that do not
// link the mathematics library.
class PositionT : public IAmCreatable {
public:
  using CalcVelAccFct = void (*)(double, double, double&, double, double&, bool, double, double) noexcept;
  using CalcVelAccJrkFct = void (*)(double, ipo::TrajectoryParam&, bool, double, double) noexcept;
  PositionT() = default;
  IAmCreatable* createNew() const override { return new (std::nothrow) PositionT(); }
  const char* getID() const override { return "motion::core::PositionT"; }
  CalcVelAccFct m_calcVelAcc = &Position::calcVelAcc;
  CalcVelAccJrkFct m_calcVelAccJrk = &Position::calcVelAccJrk;
};

}  // namespace motion::core
