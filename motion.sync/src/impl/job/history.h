#pragma once
// Short histories of cyclic values from which the sync jobs derive
// velocity, acceleration and jerk, and their backward Taylor samples.

#include <cmath>
#include <cstdint>
#include <memory>

#include "motion/core/ipo/trajectory_param.h"

namespace motion::core::modulo {
class ILinearize;
}

namespace motion::sync {

class JobObjGenericPosition;
class JobObjGenericVelocity;

// Either history as the job object holds it.
class IHistory {
 public:
  virtual ~IHistory() = default;
  virtual void write(double x) = 0;
  virtual double read(int k) const = 0;
  virtual void reset() = 0;
};

template <int N>
class HistoryHelper : public IHistory {
 public:
  ~HistoryHelper() override = default;
  void write(double x) override {
    m_index = (m_index + 1) % N;
    m_samples[m_index] = x;
  }
  // 0 the newest sample, -1 the one before, down to -(N - 1).
  double read(int k) const override {
    const int i = ((static_cast<int>(m_index) + k) % N + N) % N;
    return m_samples[i];
  }
  void reset() override {
    for (double& s : m_samples) s = 0.0;
    m_index = 0;
  }

 protected:
  friend struct HistoryAccess;
  // The ring read without the virtual call, for the cycle's own use.
  double sampleAt(int k) const { return m_samples[(m_index + static_cast<std::uint32_t>(N + k)) % N]; }
  double m_samples[N] = {};
  std::uint32_t m_index = 0;
};

class PosHistory : public HistoryHelper<4> {
 public:
  PosHistory() = default;
  PosHistory(const PosHistory&) = default;
  PosHistory& operator=(const PosHistory&) = default;
  ~PosHistory() override = default;
  // Only a positive modulo installs a linearizer; allocates.
  void init(double modulo, double cycleTime, long turns);
  // Inline: the cycle takes the dynamics of two histories and one probe
  // each run.
  void getEulerDynamics(double& pos, double& vel, double& acc, double& jerk, bool central) {
    eulerFrom(sample(0), sample(-1), sample(-2), sample(-3), pos, vel, acc, jerk, central);
  }
  void getDynamics(double& pos, double& vel, double& acc, double& jerk, double T, bool central) {
    getEulerDynamics(pos, vel, acc, jerk, central);
    vel /= central ? 2.0 * T : T;
    acc /= T * T;
    jerk /= T * T * T;
  }
  // The same into a trajectory record, with the one-sided velocity.
  void getDynamics(motion::core::ipo::TrajectoryParam& p, double T) {
    getDynamics(p.pos, p.vel, p.acc, p.jrk, T, false);
  }
  // The dynamics getDynamics would give after write(x), the history left
  // as it is (no copy: the cycle probes each candidate set-point).
  static double expandTaylor(double x, double v, double a, double j, double dt) {
    return x + dt * (v + dt * (a + j * dt / 3.0) / 2.0);
  }
  static void getPositions(double x, double v, double a, double j, double& p1, double& p2, double& p3, double T) {
    p1 = expandTaylor(x, v, a, j, -T);
    p2 = expandTaylor(x, v, a, j, -2.0 * T);
    p3 = expandTaylor(x, v, a, j, -3.0 * T);
  }
 private:
  friend struct HistoryAccess;
  friend class JobObjGenericPosition;
  // The dynamics of a copy with x written, without the copy.
  void probeDynamics(double x, double& pos, double& vel, double& acc, double& jerk, double T, bool central) const {
    eulerFrom(x, sample(0), sample(-1), sample(-2), pos, vel, acc, jerk, central);
    vel /= central ? 2.0 * T : T;
    acc /= T * T;
    jerk /= T * T * T;
  }
  bool hasLinearizer() const { return m_linearizer != nullptr; }
  double sample(int k) const { return sampleAt(k); }
  void eulerFrom(double x0, double x1, double x2, double x3, double& pos, double& vel, double& acc, double& jerk,
                 bool central) const {
    if (m_linearizer != nullptr &&
        (std::fabs(x1 - x0) > m_halfModulo || std::fabs(x2 - x1) > m_halfModulo || std::fabs(x3 - x2) > m_halfModulo)) {
      linearize(x0, x1, x2, x3);
    }
    pos = x0;
    if (std::fabs(x0 - x1) <= 1e-12 && std::fabs(x0 - x2) <= 1e-12 && std::fabs(x0 - x3) <= 1e-12) {
      vel = acc = jerk = 0.0;
      return;
    }
    vel = central ? x0 - x2 : x0 - x1;
    acc = x0 - 2.0 * x1 + x2;
    jerk = x0 - 3.0 * x1 + 3.0 * x2 - x3;
  }
  // Newest first: the four samples become continuous around x1.
  [[gnu::visibility("hidden")]] void linearize(double& x0, double& x1, double& x2, double& x3) const;

  std::shared_ptr<motion::core::modulo::ILinearize> m_linearizer;
  double m_halfModulo = 0.0;
};

class VelHistoryHelper : public HistoryHelper<3> {
  friend class JobObjGenericVelocity;

 public:
  ~VelHistoryHelper() override = default;
  void getEulerDynamics(double& vel, double& acc, double& jerk) {
    const double s0 = sampleAt(0), s1 = sampleAt(-1), s2 = sampleAt(-2);
    vel = s0;
    acc = s0 - s1;
    jerk = s0 - 2.0 * s1 + s2;
  }
  void getDynamics(double& vel, double& acc, double& jerk) { getEulerDynamics(vel, acc, jerk); }
  void getDynamics(double& vel, double& acc, double& jerk, double T) {
    getEulerDynamics(vel, acc, jerk);
    acc /= T;
    jerk /= T * T;
  }
  static double expandTaylor(double v, double a, double j, double dt) { return v + dt * (a + j * dt / 2.0); }
  static void getVelocities(double v, double a, double j, double& w1, double& w2, double T) {
    w1 = expandTaylor(v, a, j, -T);
    w2 = expandTaylor(v, a, j, -2.0 * T);
  }
};

}  // namespace motion::sync
