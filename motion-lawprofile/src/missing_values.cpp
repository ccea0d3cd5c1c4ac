/*
 * Works out the motion values a caller left open for one acceleration or deceleration phase and
 * writes the completed set back to the law. The method reads gains, boundary velocities and limits
 * from the law, solves for the unknowns of the chosen combination and tests the results before the
 * first setter runs. A refused combination therefore leaves the law as it was.
 */
#include "motion/flexprofile/missing_values.h"

#include <cmath>

namespace motion::flexprofile {

FML_Result xFML_LawCalcMissingValues::CalculateMissingValues(FML_UsedMotionValues used, FML_MotionTypePhase phase,
                                                             Law* law) {
  if (law == nullptr) {
    return K_FML_E_INVALIDARG;
  }
  const double cv = law->GetCvValue();
  const double ca = law->GetCaValue();
  double x = 0.0;
  double y = 0.0;
  law->getGainX(&x);
  law->getGainY(&y);
  double vL = 0.0;
  double vR = 0.0;
  double scratch1 = 0.0;
  double scratch2 = 0.0;
  law->getBoundaryLeft(&vL, &scratch1, &scratch2);
  law->getBoundaryRight(&vR, &scratch1, &scratch2);
  double limits[5] = {};
  law->getLimits(&limits[0], &limits[1], &limits[2], &limits[3], &limits[4]);
  const bool accelerating = phase == K_FML_PHASE_ACCELERATION;
  // a refers into limits, so assigning it below also changes the set handed to setLimits, and the
  // sign flip for a negative y reaches it too.
  double& a = accelerating ? limits[1] : limits[2];
  // Cv and Ca are refused as zero only in the cases that divide by them.
  switch (used) {
    case K_FML_USED_VL_VR_A: {
      if (a == 0.0 || (vL == 0.0 && vR == 0.0) || cv == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      const double d = accelerating ? vR - vL + cv * vL : vL - vR + cv * vR;
      if (d == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      y = accelerating ? ca * (vR - vL) * d / (2.0 * a * cv * cv) : -ca * (vL - vR) * d / (2.0 * a * cv * cv);
      x = cv * y / d;
      break;
    }
    case K_FML_USED_X_VL_VR:
      if (x == 0.0 || cv == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      // With x = 2, vL = 0, vR = 1, cv = 2 and ca = 4, y is 2 * (0 + 1 / 2) = 1 and a is 4 * 1 /
      // (2 * 4) = 0.5. The mirrored deceleration with vL = 1 and vR = 0 gives the same y and a =
      // -0.5.
      if (accelerating) {
        y = x * (vL + (vR - vL) / cv);
        a = ca * (y - x * vL) / (2.0 * x * x);
      } else {
        y = x * (vR + (vL - vR) / cv);
        a = -ca * (y - x * vR) / (2.0 * x * x);
      }
      break;
    case K_FML_USED_Y_VL_VR: {
      if (y == 0.0 || (vL == 0.0 && vR == 0.0)) {
        return K_FML_E_INVALIDARG;
      }
      const double d = accelerating ? vR - vL + cv * vL : vL - vR + cv * vR;
      if (d == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      x = cv * y / d;
      if (x == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      a = accelerating ? ca * (y - x * vL) / (2.0 * x * x) : -ca * (y - x * vR) / (2.0 * x * x);
      break;
    }
    case K_FML_USED_X_A_VL:
      if (x == 0.0 || a == 0.0 || ca == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      if (accelerating) {
        y = x * vL + 2.0 * a * x * x / ca;
        vR = vL + cv * (y - x * vL) / x;
      } else {
        vR = vL + 2.0 * a * cv * x / ca;
        y = x * vR - 2.0 * a * x * x / ca;
      }
      break;
    case K_FML_USED_X_Y_VL:
      if (x == 0.0 || y == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      if (accelerating) {
        vR = vL + cv * (y - x * vL) / x;
        a = ca * (y - x * vL) / (2.0 * x * x);
      } else {
        // Solving the deceleration formula for vR divides by cv - 1, so cv = 1 leaves vR
        // undetermined.
        if (cv == 1.0) {
          return K_FML_E_INVALIDARG;
        }
        vR = (cv * y - x * vL) / ((cv - 1.0) * x);
        a = -ca * (y - x * vR) / (2.0 * x * x);
      }
      break;
    case K_FML_USED_Y_A_VL: {
      if (y == 0.0 || a == 0.0 || (accelerating ? ca == 0.0 : cv == 1.0)) {
        return K_FML_E_INVALIDARG;
      }
      // Eliminating vR leaves a quadratic in x, and d is its discriminant. Accelerating with vL =
      // 0, a = 0.5, y = 1 and ca = 4, d is 1 and the roots are 2 and -2.
      const double d = accelerating ? vL * vL + 8.0 * a * y / ca : ca * ca * vL * vL - 8.0 * a * y * ca * (1.0 - cv);
      double s = 0.0;
      // A discriminant within 1e-10 of zero counts as a double root, so rounding that leaves it
      // slightly negative is not refused.
      if (std::fabs(d) >= 1e-10) {
        if (d < 0.0) {
          return K_FML_E_INVALIDARG;  // no real master range for these values
        }
        s = std::sqrt(d);
      }
      double x1 = 0.0;
      double x2 = 0.0;
      if (accelerating) {
        x1 = (s - vL) * ca / (4.0 * a);
        x2 = (-vL - s) * ca / (4.0 * a);
      } else {
        x1 = (s - ca * vL) / (-4.0 * a * (1.0 - cv));
        x2 = (-ca * vL - s) / (-4.0 * a * (1.0 - cv));
      }
      // Of two positive roots the smaller is taken; a negative x1 gives way to x2.
      if (x1 < 0.0) {
        x = x2;
      } else if (x2 > 0.0) {
        x = x1 < x2 ? x1 : x2;
      } else {
        x = x1;
      }
      if (x == 0.0) {
        return K_FML_E_INVALIDARG;
      }
      vR = accelerating ? vL + cv * (y - x * vL) / x : (cv * y - x * vL) / ((cv - 1.0) * x);
      break;
    }
    default:
      return K_FML_E_INVALIDARG;
  }
  // An overflowing quotient or a NaN carried in from the law is stopped here, before anything is
  // written.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(vR) || !std::isfinite(a)) {
    return K_FML_E_INVALIDARG;
  }
  // For a negative y the values are stored relative to the direction of travel, the same
  // convention Profile::convertDescriptor applies to a negative gain.
  if (y < 0.0) {
    vL = -vL;
    vR = -vR;
    for (double& l : limits) {
      l = -l;
    }
  }
  law->setGainX(x);
  law->setGainY(y);
  law->setBoundaryLeft(vL, 0.0, 0.0);
  law->setBoundaryRight(vR, 0.0, 0.0);
  law->setLimits(limits[0], limits[1], limits[2], limits[3], limits[4]);
  return K_FML_S_OK;
}

}  // namespace motion::flexprofile
