/*
 * A caller drives the three synchronizers through one interface: it asks checkDynamicObjects, sets
 * the initial state, then calls execute once per cycle until it returns success or an error. The
 * constructors fetch the interpolator and, for the two position variants, a linearizer, and own
 * them through unique_ptr. Sync window and direction belong to the position variants and are set
 * on the concrete type. The progress of a chase lives in plain members, so one object serves one
 * slave at a time, and concurrent calls need a lock outside.
 */
#pragma once
// Synchronizers: chase a moving target within the dynamic synchronisation
// limits until the slave is synchronous, handling modulo turns and the
// commanded direction. Nothing allocates after construction.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd/sync_cmd_params.h"
#include "frame/helper_tables.h"
#include "motion/core/ipo/chasing_ipo.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/ipo/trajectory_param.h"
#include "motion/sync/sync_axs_cfg.h"


namespace motion::sync::chasing {

// The error codes have the top bit set, the two normal results don't.
enum ChasingResult : std::uint32_t {
  CHASING_RUNNING = 0x00710000u,
  CHASING_SYNCHRONIZED = 0x00710001u,
  CHASING_E_OTHER = 0xF0710002u,
  CHASING_E_IPO = 0xF0710003u,
  CHASING_E_LINEARIZE = 0xF0710004u,
};

class IDynamicSynchronizer {
 public:
  virtual ~IDynamicSynchronizer() = default;
  // slavePrev and targetPrev are the positions of the cycle before the chase. The sign of modulo
  // doesn't matter, and a size up to EPS_MOD means a linear axis.
  virtual void setInitialStateToChase(double modulo, double cycleTime, const motion::core::ipo::TrajectoryParam& start,
                                      const AxisDynamicLimits& dynLim, const motion::core::cfg::AxsLimT& axisLim,
                                      double slavePrev, double targetPrev) = 0;
  // The arguments carry the target in and the slave's new values out. On an error they may already
  // have been changed.
  virtual ChasingResult execute(double& pos, double& vel, double& acc, double& jerk) = 0;
  // A constructor merely traces an object it couldn't get, so this is where the caller learns of
  // it.
  virtual bool checkDynamicObjects() const = 0;
};

struct IpoDeleter {
  [[gnu::visibility("hidden")]] void operator()(motion::core::ipo::IChasingIpo* p) const { delete p; }
};
struct LinDeleter {
  [[gnu::visibility("hidden")]] void operator()(motion::core::modulo::ILinearize* p) const { delete p; }
};
using ChasingIpoPtr = std::unique_ptr<motion::core::ipo::IChasingIpo, IpoDeleter>;
using LinearizePtr = std::unique_ptr<motion::core::modulo::ILinearize, LinDeleter>;

// Interpolator of the given factory kind, or null with the trace naming it.
[[gnu::visibility("hidden")]] ChasingIpoPtr createChasingIpo(std::int32_t kind, const char* name);
// Serves both as the size up to which a modulo counts as none and as the tolerance at the wrap
// border.
inline constexpr double EPS_MOD = 1e-10;
// Uses the kernel's function if its table has one. The fallback gives 10 for 370 and 350 for -10
// with modulo 360, and 0 for anything within EPS_MOD of either border. The modulo must not be
// zero, so callers test m_isModulo first.
[[gnu::visibility("hidden")]] inline double wrapModulo(double x, double modulo) {
  const motion::core::modulo::ModuloT* t = moduloTable();
  if (t != nullptr && t->calcModuloEps != nullptr) return t->calcModuloEps(x, modulo, EPS_MOD);
  double r = std::fmod(x, modulo);
  if (r < 0.0) r += modulo;
  return (r < EPS_MOD || modulo - r < EPS_MOD) ? 0.0 : r;
}

// Matches the speed alone, so it needs no linearizer and makes no use of the axis limits or the
// previous positions; the position is wrapped on the way out.
class VelDynamicSynchronizer : public IDynamicSynchronizer {
 public:
  VelDynamicSynchronizer();
  void setInitialStateToChase(double modulo, double cycleTime, const motion::core::ipo::TrajectoryParam& start,
                              const AxisDynamicLimits& dynLim, const motion::core::cfg::AxsLimT& axisLim,
                              double slavePrev, double targetPrev) override;
  ChasingResult execute(double& pos, double& vel, double& acc, double& jerk) override;
  bool checkDynamicObjects() const override { return m_ipo != nullptr; }
  // The chasing interpolator's log; empty without an interpolator.
  const std::vector<std::string>& getLog() const;

 private:
  bool m_isModulo = false;
  double m_modulo = 0.0;
  double m_cycleTime = 0.0;
  std::uint64_t m_cycleCount = 0;
  std::uint64_t m_syncCountdown = 3;
  ChasingIpoPtr m_ipo;
};

// Matches the speed first and the position after that. The direction comes into play once the
// interpolator reports that it is chasing the position.
class PosDynamicSynchronizerModulo : public IDynamicSynchronizer {
 public:
  PosDynamicSynchronizerModulo();
  void setInitialStateToChase(double modulo, double cycleTime, const motion::core::ipo::TrajectoryParam& start,
                              const AxisDynamicLimits& dynLim, const motion::core::cfg::AxsLimT& axisLim,
                              double slavePrev, double targetPrev) override;
  ChasingResult execute(double& pos, double& vel, double& acc, double& jerk) override;
  // Asks for the linearizer on linear axes too, although execute uses it just for modulo axes.
  bool checkDynamicObjects() const override { return m_ipo != nullptr && m_linearizer != nullptr; }
  // The chasing interpolator's log; empty without an interpolator.
  const std::vector<std::string>& getLog() const;
  void setSyncWindow(double w) { m_syncWindow = w; }
  // The stored direction can change to SHORTEST_WAY during a chase, when the target comes into the
  // sync window. Set it again before a new chase that needs another one.
  void setDirection(cmd::DynSyncDirection d) { m_direction = d; }
  void optimizeTurnsAndApplyDynSyncDirection();

 private:
  friend struct SynchronizerAccess;
  void applyDynSyncDirection();

  bool m_isModulo = false;
  double m_modulo = 0.0;
  double m_cycleTime = 0.0;
  double m_syncWindow = 0.0;
  std::uint64_t m_cycleCount = 0;
  std::uint64_t m_syncCountdown = 2;
  LinearizePtr m_linearizer;
  ChasingIpoPtr m_ipo;
  bool m_chasingPos = false;
  cmd::DynSyncDirection m_direction = cmd::SHORTEST_WAY;
  // False makes the next cycle that chases the position choose the turn anew.
  bool m_directionApplied = false;
  // Linear, not wrapped, like m_linTarget, so that the two can be subtracted directly.
  double m_lastSlavePos = 0.0;
  double m_linTarget = 0.0;
};

// Chases speed and position together. It works out ahead where the slave will be when the speeds
// match and picks the target's turn from that.
class OneStepSynchronizer : public IDynamicSynchronizer {
 public:
  OneStepSynchronizer();
  void setInitialStateToChase(double modulo, double cycleTime, const motion::core::ipo::TrajectoryParam& start,
                              const AxisDynamicLimits& dynLim, const motion::core::cfg::AxsLimT& axisLim,
                              double slavePrev, double targetPrev) override;
  ChasingResult execute(double& pos, double& vel, double& acc, double& jerk) override;
  bool checkDynamicObjects() const override { return m_ipo != nullptr && m_linearizer != nullptr; }
  void setSyncWindow(double w) { m_syncWindow = w; }
  void setDirection(cmd::DynSyncDirection d) { m_direction = d; }

  // Time and end position when the slave changes its velocity from vS to vM with acceleration A.
  static std::pair<double, double> jogOrder2(double S, double vS, double vM, double A);
  // The direction and the turns to add to the target; determines the direction.
  std::pair<cmd::DynSyncDirection, std::int64_t> calculateDirectionCorrection(double S, double vS, double P, double vM,
                                                                             double A, cmd::DynSyncDirection dir,
                                                                             double M, double W);
  static std::int64_t detectMultiTurns(double a, double b, double M, std::int64_t d);

 private:
  friend struct SynchronizerAccess;
  double getEffectiveDynSyncVelLim(double v) const;
  bool preAdjustForModulo(double& pos);
  void postAdjustForModulo(double& pos);
  bool isDirDeterminationNeeded(std::uint32_t r);

  ChasingIpoPtr m_ipo;
  LinearizePtr m_linearizer;
  double m_cycleTime = 0.0;
  std::uint64_t m_cycleCount = 0;
  bool m_isModulo = false;
  double m_modulo = 0.0;
  cmd::DynSyncDirection m_direction = cmd::SHORTEST_WAY;
  // The turns taken off at the last choice of direction. detectMultiTurns leaves that many out, so
  // they aren't removed twice.
  std::int64_t m_turnCorrection = 0;
  double m_syncWindow = 0.0;
  double m_lastSlavePos = 0.0;
  double m_lastSlaveVel = 0.0;
  double m_linTarget = 0.0;
  double m_masterVel = 0.0;
  double m_masterAcc = 0.0;
  double m_slaveVel = 0.0;
  double m_slaveAcc = 0.0;
  // While false, each cycle on a modulo axis works out direction and turns again.
  bool m_dirDetermined = false;
  double m_prevMasterVel = 0.0;
  double m_prevSlaveVel = 0.0;
  // This and the next limit hold the smaller of the positive and negative value.
  double m_axisVelLim = 0.0;
  double m_dynVelLim = 0.0;
  // The answer from the end of the previous cycle. The direction is opened again when it is true
  // and the interpolator then reports that it is chasing the velocity.
  bool m_dirCheckNeeded = false;
  bool m_firstDirCheck = true;
};

}  // namespace motion::sync::chasing
