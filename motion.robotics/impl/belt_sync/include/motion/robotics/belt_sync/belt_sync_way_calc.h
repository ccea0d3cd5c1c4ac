#pragma once
// The two compensation ways of a belt-sync command (along the belt and
// along the compensation direction) as sums of time-based terms. prepare
// plans the profiles of a state and installs its terms; execute sums them
// every cycle. Used from the real-time cycle of one kinematics; only
// prepare allocates, and it runs at state changes.

#include <functional>
#include <memory>
#include <vector>

#include "motion/robotics/belt_sync/belt_sync_statemachine.h"

namespace motion::core {
class IObjFactory;
namespace ipo {
class Segm2Der3Ph;
class TrajSVAJ7Ph;
}  // namespace ipo
namespace spline {
class PolynomialD5;
}
}  // namespace motion::core

namespace motion::robotics {

class BeltSyncWayCalc {
 public:
  // (relative progress, belt way, time, decouple time, error time, error state)
  using WayHandler = std::function<double(double, double, double, double, double, BeltSyncErrStateMachine)>;

  BeltSyncWayCalc();
  virtual ~BeltSyncWayCalc();
  BeltSyncWayCalc(const BeltSyncWayCalc&) = delete;
  BeltSyncWayCalc& operator=(const BeltSyncWayCalc&) = delete;

  virtual BeltSyncResult init(const motion::core::IObjFactory* factory, double velPath, double accPath,
                              double jrkPath, double accComp, double jrkComp, const double* totalTimeMin);
  virtual void prepare(BeltSyncExecStateMachine state, double vel, double velPrev, double offset, double wayDeSync);
  virtual void execute(double time, double progress, double beltWay, double decoupleTime, double errTime,
                       double& wayBelt, double& wayDir, BeltSyncErrStateMachine errState) const;
  virtual BeltSyncResult determinePhasesForErrorReaction(double vel, double wayStart);
  virtual double getSyncTimeTotal() const { return m_syncTimeTotal > 0.0 ? m_syncTimeTotal : 0.0; }
  virtual bool syncDone(double t) const { return t >= m_syncTimeTotal; }
  virtual bool deSyncDone(double t) const { return t >= m_deSyncTimeTotal; }
  virtual bool deSyncErrDone(double t) const;


 private:
  double offsetSyncComp(double progress, double offset) const { return -offset * (1.0 - progress); }
  double holdWayComp(double way) const { return way; }
  double moveOutBelt7PH(double t, double distance) const;
  double calcWayOnBeltProgress(double beltWay, double errTime, BeltSyncErrStateMachine errState) const;
  [[gnu::visibility("hidden")]] void installSyncTerms(double vel, double offset, double& t1, double& w1);
  [[gnu::visibility("hidden")]] void planMoveOut(double wayDeSync, bool atLeastSyncTime);
  [[gnu::visibility("hidden")]] void initPoly(motion::core::spline::PolynomialD5* poly, double tMax, double v0,
                                              double v1);

  std::vector<WayHandler> m_wayBeltHandlers;
  std::vector<WayHandler> m_wayDirHandlers;
  std::unique_ptr<motion::core::ipo::Segm2Der3Ph> m_syncVelProfile;
  std::unique_ptr<motion::core::ipo::Segm2Der3Ph> m_desyncVelProfile;
  std::unique_ptr<motion::core::spline::PolynomialD5> m_syncWayCorr;
  std::unique_ptr<motion::core::spline::PolynomialD5> m_desyncWayCorr;
  std::unique_ptr<motion::core::ipo::Segm2Der3Ph> m_errVelProfile;
  std::unique_ptr<motion::core::ipo::TrajSVAJ7Ph> m_moveOutTraj;
  double m_accComp = 0.0;
  double m_jrkComp = 0.0;
  double m_holdWay = 0.0;
  double m_velPath = 0.0;
  double m_accPath = 0.0;
  double m_jrkPath = 0.0;
  const double* m_totalTimeMin = nullptr;
  double m_syncTimeTotal = -1.0;
  double m_deSyncTimeTotal = -1.0;
};

}  // namespace motion::robotics
