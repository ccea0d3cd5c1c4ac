/*
 * Computes two ways, one along the belt and one in the decoupling direction, as sums of small time
 * functions. init creates the profiles, polynomials and trajectory; prepare plans them for one
 * execution state and fills two handler lists; execute adds up the lists for the current times.
 * The handlers capture this and raw helper pointers, so the object must stay in place and init
 * must not replace helpers while handlers are in use. m_holdWay and the desync profile carry over
 * from DECOUPLING into later states, so prepare has to follow the real sequence of states.
 */
#include "motion/robotics/belt_sync/belt_sync_way_calc.h"

#include <algorithm>

#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/traj_svaj_7ph.h"
#include "motion/core/obj_factory.h"
#include "motion/core/spline/polynomial.h"
#include "motion/robotics/debug_trace.h"

namespace motion::robotics {

namespace core = motion::core;
using core::math::DERIV_0;
using core::math::DERIV_INTEGRAL;

namespace {
// The member's new object; false with the factory's result when it made
// none of that kind.
template <typename T>
bool create(const core::IObjFactory* factory, const char* id, std::unique_ptr<T>& member, core::MotionResult& r) {
  core::IAmCreatable* made = nullptr;
  r = factory != nullptr ? factory->createObj(id, core::ObjFactoryType::HELPER, made) : core::MotionResult{0xF0150001u};
  // A null factory leaves made null, and the cast then gives null too. An object of another type
  // also ends in the failure branch, even when r reports success, and is deleted there because no
  // member took it over.
  T* typed = dynamic_cast<T*>(made);
  if (core::isMotionFailure(r) || typed == nullptr) {
    delete made;
    return false;
  }
  member.reset(typed);
  return true;
}
}  // namespace

BeltSyncWayCalc::BeltSyncWayCalc() = default;

BeltSyncWayCalc::~BeltSyncWayCalc() {
  m_moveOutTraj.reset();
  m_errVelProfile.reset();
  m_desyncWayCorr.reset();
  m_syncWayCorr.reset();
  m_desyncVelProfile.reset();
  m_syncVelProfile.reset();
  m_wayDirHandlers.clear();
  m_wayBeltHandlers.clear();
}

BeltSyncResult BeltSyncWayCalc::init(const core::IObjFactory* factory, double velPath, double accPath, double jrkPath,
                                     double accComp, double jrkComp, const double* totalTimeMin) {
  m_velPath = velPath;
  m_accPath = accPath;
  m_jrkPath = jrkPath;
  m_accComp = accComp;
  m_jrkComp = jrkComp;
  // The pointer is kept and read again at each planMoveOut, so its target has to stay valid and a
  // changed value counts from the next prepare. Null means that no minimum time applies.
  m_totalTimeMin = totalTimeMin;
  constexpr const char* SEGM = "motion::core::ipo::Segm2Der3Ph";
  constexpr const char* POLY = "motion::core::spline::PolynomialD5";
  constexpr const char* TRAJ = "motion::core::ipo::TrajSVAJ7Ph";
  core::MotionResult r = 0;
  // The chain stops at the first helper that cannot be made and yields its id for the trace;
  // helpers created before it stay in their members.
  const char* failed = !create(factory, SEGM, m_syncVelProfile, r)     ? SEGM
                       : !create(factory, SEGM, m_desyncVelProfile, r) ? SEGM
                       : !create(factory, SEGM, m_errVelProfile, r)    ? SEGM
                       : !create(factory, POLY, m_syncWayCorr, r)      ? POLY
                       : !create(factory, POLY, m_desyncWayCorr, r)    ? POLY
                       : !create(factory, TRAJ, m_moveOutTraj, r)      ? TRAJ
                                                                       : nullptr;
  if (failed != nullptr) {
    // Written with the code position the diagnosis readers know.
    DebugTrace::doTrace(TraceType::TRACE_ERROR, "belt_sync_way_calc", "init", 68, "ObjFactory.createObj(%s) failed: %d",
                        failed, static_cast<int>(r));
    return BELT_SYNC_ERR_GENERAL;
  }
  return BELT_SYNC_OK;
}

double BeltSyncWayCalc::moveOutBelt7PH(double t, double distance) const {
  if (m_moveOutTraj == nullptr) return 0.0;
  // What is left of the distance after time t: with distance 0.5 and 0.2 already travelled the
  // result is 0.3. The lower bound keeps an overshoot of the trajectory from turning the way
  // negative.
  return std::max(0.0, distance - m_moveOutTraj->getValByTime(t, DERIV_INTEGRAL));
}

double BeltSyncWayCalc::calcWayOnBeltProgress(double beltWay, double errTime, BeltSyncErrStateMachine errState) const {
  // ERR_RETRACT still follows the moving belt. The other error states replace the belt way by the
  // stopping profile, so determinePhasesForErrorReaction has to have planned it before.
  if (errState == NO_ERROR_STATE || errState == ERR_RETRACT || m_errVelProfile == nullptr) return beltWay;
  return m_errVelProfile->getValByTime(errTime, DERIV_INTEGRAL);
}

bool BeltSyncWayCalc::deSyncErrDone(double t) const {
  return m_errVelProfile == nullptr || t >= m_errVelProfile->getDTimeTotal();
}

void BeltSyncWayCalc::initPoly(core::spline::PolynomialD5* poly, double tMax, double v0, double v1) {
  // Without a duration the handlers take the end value at once.
  if (poly == nullptr || !(tMax > 0.0)) return;
  // Value and two zero derivatives for each end, so the correction starts and stops without a step
  // in velocity or acceleration, and the handlers can switch to the constant end value.
  const double bc[6] = {v0, 0.0, 0.0, v1, 0.0, 0.0};
  (void)poly->init(tMax, bc);
}

// The terms of synchronising: belt way, offset fading with the progress, the
// ramp that cancels the belt's velocity and the correction that takes the
// ramp's way back.
void BeltSyncWayCalc::installSyncTerms(double vel, double offset, double& t1, double& w1) {
  m_wayBeltHandlers.emplace_back([this](double, double b, double, double, double e, BeltSyncErrStateMachine s) {
    return calcWayOnBeltProgress(b, e, s);
  });
  // The offset is frozen at the time of prepare, and this term depends on the progress, not on
  // time.
  m_wayBeltHandlers.emplace_back([this, offset](double p, double, double, double, double, BeltSyncErrStateMachine) {
    return offsetSyncComp(p, offset);
  });
  t1 = 0.0;
  w1 = 0.0;
  // With vel = 100 the ramp runs from -100 to 0, so together with the belt the motion starts at
  // rest and ends at belt speed. If the ramp's way w1 is -20, the correction climbs from 0 to 20,
  // and at t1 the two cancel out.
  if (m_syncVelProfile != nullptr) {
    (void)m_syncVelProfile->determinePhases(-vel, 0.0, m_accComp, m_jrkComp, 0.0);
    t1 = m_syncVelProfile->getDTimeTotal();
    w1 = m_syncVelProfile->getValByTime(t1, DERIV_INTEGRAL);
  }
  m_syncTimeTotal = t1;
  initPoly(m_syncWayCorr.get(), t1, 0.0, -w1);
  const core::ipo::Segm2Der3Ph* ramp = m_syncVelProfile.get();
  m_wayBeltHandlers.emplace_back([ramp](double, double, double t, double, double, BeltSyncErrStateMachine) {
    return ramp != nullptr ? ramp->getValByTime(t, DERIV_INTEGRAL) : 0.0;
  });
  const core::spline::PolynomialD5* corr = m_syncWayCorr.get();
  m_wayBeltHandlers.emplace_back([corr, t1, w1](double, double, double t, double, double, BeltSyncErrStateMachine) {
    // With t1 = 0 initPoly plans nothing, and this test then keeps the polynomial from being read
    // for t from 0 on.
    return (t < t1 && corr != nullptr) ? corr->getPointAtCurvePar(t, DERIV_0) : -w1;
  });
}

void BeltSyncWayCalc::planMoveOut(double wayDeSync, bool atLeastSyncTime) {
  if (m_moveOutTraj == nullptr) return;
  m_moveOutTraj->reset();
  if (m_totalTimeMin != nullptr) {
    // For a minimum of 0.5 and a synchronising time of 0.8 the move takes 0.8 when atLeastSyncTime
    // is set, otherwise 0.5. The flag needs m_syncTimeTotal, so installSyncTerms has to run first.
    const double t = atLeastSyncTime ? std::max(*m_totalTimeMin, m_syncTimeTotal) : *m_totalTimeMin;
    (void)m_moveOutTraj->determinePhasesByTime(t, wayDeSync, m_velPath, m_accPath, m_jrkPath);
  } else {
    (void)m_moveOutTraj->determinePhases(wayDeSync, m_velPath, m_accPath, m_jrkPath);
  }
}

void BeltSyncWayCalc::prepare(BeltSyncExecStateMachine state, double vel, double velPrev, double offset,
                              double wayDeSync) {
  // A negative total marks a phase that the new state has not planned; SYNCHRONIZED, for example,
  // leaves both at -1.
  m_syncTimeTotal = -1.0;
  m_deSyncTimeTotal = -1.0;
  // The desync profile is not reset here but in single cases, because RESYNC_FROM_DECOUPLING goes
  // on using the ramp that DECOUPLING planned.
  if (m_syncVelProfile != nullptr) m_syncVelProfile->reset();
  m_wayBeltHandlers.clear();
  m_wayDirHandlers.clear();
  double t1 = 0.0;
  double w1 = 0.0;
  const core::ipo::Segm2Der3Ph* desync = m_desyncVelProfile.get();
  const core::spline::PolynomialD5* desyncCorr = m_desyncWayCorr.get();
  // Runs on the decouple time, so a ramp begun in DECOUPLING continues without a break when
  // synchronising starts again with its own time.
  const auto desyncRamp = [desync](double, double, double, double td, double, BeltSyncErrStateMachine) {
    return desync != nullptr ? desync->getValByTime(td, DERIV_INTEGRAL) : 0.0;
  };
  switch (state) {
    case SYNCHRONIZING:
      if (m_desyncVelProfile != nullptr) m_desyncVelProfile->reset();
      installSyncTerms(vel, offset, t1, w1);
      break;
    case SYNCHRONIZED:
      if (m_desyncVelProfile != nullptr) m_desyncVelProfile->reset();
      m_wayBeltHandlers.emplace_back([this](double, double b, double, double, double e, BeltSyncErrStateMachine s) {
        return calcWayOnBeltProgress(b, e, s);
      });
      break;
    case DESYNCHRONIZING: {
      // At td = 0 the move-out term equals wayDeSync, so the way goes on from where it was and
      // then shrinks to 0. No belt handler is installed, which makes wayBelt 0 in this state.
      planMoveOut(wayDeSync, false);
      const double tt = m_moveOutTraj != nullptr ? m_moveOutTraj->getDTimeTotal() : 0.0;
      m_wayDirHandlers.emplace_back(
          [this, tt, wayDeSync](double, double, double, double td, double, BeltSyncErrStateMachine) {
            return td < tt ? moveOutBelt7PH(td, wayDeSync) : 0.0;
          });
      double t2 = 0.0;
      double w2 = 0.0;
      if (m_desyncVelProfile != nullptr) {
        m_desyncVelProfile->reset();
        (void)m_desyncVelProfile->determinePhases(vel, 0.0, m_accComp, m_jrkComp, 0.0);
        t2 = m_desyncVelProfile->getDTimeTotal();
        w2 = m_desyncVelProfile->getValByTime(t2, DERIV_INTEGRAL);
      }
      // The ramp slows from vel to 0 and covers w2; the correction takes that way back. With w2 =
      // 20 it falls from 0 to -20, leaving nothing of the ramp at t2.
      initPoly(m_desyncWayCorr.get(), t2, 0.0, -w2);
      m_wayDirHandlers.emplace_back(desyncRamp);
      m_wayDirHandlers.emplace_back(
          [desyncCorr, t2, w2](double, double, double, double td, double, BeltSyncErrStateMachine) {
            return (td < t2 && desyncCorr != nullptr) ? desyncCorr->getPointAtCurvePar(td, DERIV_0) : -w2;
          });
      // Both parts have to end before the state is finished: 1.2 for the move and 0.7 for the ramp
      // give 1.2.
      m_deSyncTimeTotal = std::max(tt, t2);
      break;
    }
    case DECOUPLING:
      if (m_desyncVelProfile != nullptr) {
        m_desyncVelProfile->reset();
        (void)m_desyncVelProfile->determinePhases(velPrev, 0.0, m_accComp, m_jrkComp, 0.0);
        m_deSyncTimeTotal = m_desyncVelProfile->getDTimeTotal();
        // No correction removes the ramp's way here. It is remembered because DECOUPLED and both
        // resync states have to account for it.
        m_holdWay = m_desyncVelProfile->getValByTime(m_deSyncTimeTotal, DERIV_INTEGRAL);
      }
      m_wayDirHandlers.emplace_back(desyncRamp);
      m_wayDirHandlers.emplace_back([this, wayDeSync](double, double, double, double, double, BeltSyncErrStateMachine) {
        return holdWayComp(wayDeSync);
      });
      break;
    case DECOUPLED:
      m_wayDirHandlers.emplace_back([this, wayDeSync](double, double, double, double, double, BeltSyncErrStateMachine) {
        // With wayDeSync = 300 and a hold way of 20 this passes 320, the place where the ramp of
        // DECOUPLING came to rest. m_holdWay is read at each call, while wayDeSync is a copy.
        return holdWayComp(wayDeSync + m_holdWay);
      });
      break;
    case RESYNC_FROM_DECOUPLED: {
      installSyncTerms(vel, offset, t1, w1);
      planMoveOut(wayDeSync, false);
      m_deSyncTimeTotal = m_moveOutTraj != nullptr ? m_moveOutTraj->getDTimeTotal() : 0.0;
      const double tt = m_deSyncTimeTotal;
      m_wayDirHandlers.emplace_back(
          [this, tt, wayDeSync](double, double, double, double td, double, BeltSyncErrStateMachine) {
            return td < tt ? moveOutBelt7PH(td, wayDeSync) : 0.0;
          });
      // Fades the remembered hold way to 0 over the move-out, so the direction part starts at
      // wayDeSync plus m_holdWay and ends at 0.
      initPoly(m_desyncWayCorr.get(), tt, m_holdWay, 0.0);
      m_wayDirHandlers.emplace_back([desyncCorr, tt](double, double, double, double td, double, BeltSyncErrStateMachine) {
        return (td < tt && desyncCorr != nullptr) ? desyncCorr->getPointAtCurvePar(td, DERIV_0) : 0.0;
      });
      break;
    }
    case RESYNC_FROM_DECOUPLING: {
      // Has to come before planMoveOut, which reads the m_syncTimeTotal set here.
      installSyncTerms(vel, offset, t1, w1);
      planMoveOut(wayDeSync, true);
      const double tt = m_moveOutTraj != nullptr ? m_moveOutTraj->getDTimeTotal() : 0.0;
      // Synchronising lasts until the move-out has ended too: 0.8 and 1.2 give 1.2. The belt
      // handlers keep the shorter ramp time they captured.
      m_syncTimeTotal = std::max(m_syncTimeTotal, tt);
      m_wayDirHandlers.emplace_back(
          [this, tt, wayDeSync](double, double, double t, double, double, BeltSyncErrStateMachine) {
            return t < tt ? moveOutBelt7PH(t, wayDeSync) : 0.0;
          });
      m_wayDirHandlers.emplace_back(desyncRamp);
      m_deSyncTimeTotal = m_desyncVelProfile != nullptr ? m_desyncVelProfile->getDTimeTotal() : 0.0;
      const double ts = m_syncTimeTotal;
      const double hold = m_holdWay;
      // The ramp from DECOUPLING is still running and will end at hold, so the correction goes
      // from 0 to -hold and the sum ends at 0.
      initPoly(m_desyncWayCorr.get(), ts, 0.0, -hold);
      m_wayDirHandlers.emplace_back(
          [desyncCorr, ts, hold](double, double, double t, double, double, BeltSyncErrStateMachine) {
            return (t < ts && desyncCorr != nullptr) ? desyncCorr->getPointAtCurvePar(t, DERIV_0) : -hold;
          });
      break;
    }
    case DESYNCHRONIZED:
    case WAIT_FOR_START_PLANE_PASSED:
    default:
      break;
  }
}

void BeltSyncWayCalc::execute(double time, double progress, double beltWay, double decoupleTime, double errTime,
                              double& wayBelt, double& wayDir, BeltSyncErrStateMachine errState) const {
  wayBelt = 0.0;
  wayDir = 0.0;
  // Handlers take the progress first and the time third, unlike the parameters of execute. An
  // empty list leaves its way at 0, as in DESYNCHRONIZED.
  for (const WayHandler& h : m_wayBeltHandlers) wayBelt += h(progress, beltWay, time, decoupleTime, errTime, errState);
  for (const WayHandler& h : m_wayDirHandlers) wayDir += h(progress, beltWay, time, decoupleTime, errTime, errState);
}

BeltSyncResult BeltSyncWayCalc::determinePhasesForErrorReaction(double vel, double wayStart) {
  if (m_errVelProfile == nullptr) return BELT_SYNC_ERR_PHASES;
  // Brakes from vel to 0 beginning at wayStart. calcWayOnBeltProgress hands out this profile in
  // place of the belt way, so wayStart should be the belt way reached, or the result jumps.
  const core::MotionResult r = m_errVelProfile->determinePhases(vel, 0.0, m_accComp, m_jrkComp, wayStart);
  if (core::isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, "belt_sync_way_calc", "determinePhasesForErrorReaction", 298,
                        "Error in determinePhases() with error code: 0x%x.", r);
    return BELT_SYNC_ERR_PHASES;
  }
  return BELT_SYNC_OK;
}

}  // namespace motion::robotics
