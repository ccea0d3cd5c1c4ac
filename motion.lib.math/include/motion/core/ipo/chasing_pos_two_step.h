#pragma once
// Two-step position chasing (kind 7): first the master's velocity and
// acceleration are matched, then the remaining position difference is
// closed by a seven-phase jerk-limited motion planned relative to the
// master, then the master is copied.

#include "motion/core/ipo/chasing_ipo.h"

namespace motion::core::ipo {

class ChasingPos2StepIpo : public ChasingIpo {
public:
  struct MaxDynamics {
    double m_velMin = 0.0;
    double m_velMax = 0.0;
    double m_accMax = 0.0;
    double m_decMax = 0.0;
    double m_jrkAccMin = 0.0;
    double m_jrkAccMax = 0.0;
    double m_jrkDecMin = 0.0;
    double m_jrkDecMax = 0.0;
  };

  void reset() override;
  void modifySlavePos(double delta) override { m_slave.pos += delta; }
  MotionResult execute(double time, double* pos, double* vel, double* acc, double* jrk) override;

protected:
  void determineRestDynLimits(double dWay, MaxDynamics& md);
  MotionResult calcPhasesByGivenVelMax(double vCruise, double v0, double a0, const MaxDynamics& md, double& way);
  double getValAt7Phases(double t, DerivOrder order);
  void setData4thPhase(double dTime);
  MotionResult iterativeApproach7Phases(double dWay, double v0, double a0, double vFirst, const MaxDynamics& md);
  MotionResult calc7PhasesToSyncWay(double dWay, double v0, double a0, const MaxDynamics& md);
  bool checkIfAdapted();
  void checkAndSwitchState();
  MotionResult stateToIpoResult();
  void checkLastMasterValues();
  bool needNew7PhaseCalc(double dWay, const MaxDynamics& md);
  MotionResult calcOne7PhStep();

  [[gnu::visibility("hidden")]] double totalDuration() const;

  Segm2Der m_segm123;
  PhaseDataSVAJ m_phase4;
  Segm2Der m_segm567;
  std::uint32_t m_calcMode = 0;
  double m_restJrkFactor = 0.5;
  double m_velAddPartOfLastIter = 0.0;
  double m_accAddPartOfLastIter = 0.0;
  MaxDynamics m_maxDynLast;
  bool m_dWayPosLast = false;
  double m_dWayLast = 0.0;
};

}  // namespace motion::core::ipo
