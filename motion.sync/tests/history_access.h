/*
 * Passes the tests' calls unchanged to the histories' sample lookup, linearizer query and dynamics
 * probe; the functions are static, keep no state and take the history as const.
 */
#pragma once
// The tests' access to the histories' cycle helpers.
#include "job/history.h"

namespace motion::sync {

struct HistoryAccess {
  template <int N>
  static double sampleAt(const HistoryHelper<N>& h, int k) {
    return h.sampleAt(k);
  }
  static bool hasLinearizer(const PosHistory& h) { return h.hasLinearizer(); }
  static void probeDynamics(const PosHistory& h, double x, double& pos, double& vel, double& acc, double& jerk,
                            double T, bool central) {
    h.probeDynamics(x, pos, vel, acc, jerk, T, central);
  }
};

}  // namespace motion::sync
