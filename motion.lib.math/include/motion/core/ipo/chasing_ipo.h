#pragma once
// Chasing interpolators: a slave coordinate catches up with a moving
// master and then moves synchronously with it. Every cycle the caller
// gives the master's values (setMasterValues) and calls execute, which
// writes the slave's set-points. The base holds the shared data, the
// velocity window, the checks of the master against the slave's dynamics
// and the velocity synchronisation step. execute allocates nothing.

#include <string>
#include <vector>

#include "motion/core/ipo/ipo.h"
#include "motion/core/ipo/segm_2der.h"
#include "motion/core/ipo/trajectory_param.h"

namespace motion::core::ipo {

class IChasingIpo : public Ipo {
public:
  IIpo* createNew() const override { return nullptr; }
  MotionResult prepare() override { return IPO_OK; }
  double getTotalTime() const override { return 0.0; }

  virtual void setMasterValues(double pos, double vel, double acc, double jrk) = 0;
  virtual void init(double cycleTime, double slavePos, double slaveVel, double slaveAcc) = 0;
  virtual void modifySlavePos(double delta) = 0;
  virtual const std::vector<std::string>& getLog() const = 0;
  virtual void resetMasterLastWay() = 0;
  virtual void setSlaveVelLimAbsolute(double min, double max) = 0;
  virtual void setSlaveVelLimRelative(double min, double max) = 0;
  virtual void reset() = 0;
};

enum ChasingState : std::int32_t {
  CHASING_VEL = 0,
  CHASING_POS = 1,
  SYNCD = 2,
};

class ChasingIpo : public IChasingIpo {
public:
  struct VelLim {
    double min = 0.0;
    double max = 0.0;
    bool set = false;
  };

  void setMasterValues(double pos, double vel, double acc, double jrk) override { m_master = {pos, vel, acc, jrk}; }
  void init(double cycleTime, double slavePos, double slaveVel, double slaveAcc) override;
  void modifySlavePos(double) override {}
  const std::vector<std::string>& getLog() const override { return m_log; }
  void resetMasterLastWay() override;
  void setSlaveVelLimAbsolute(double min, double max) override;
  void setSlaveVelLimRelative(double min, double max) override;
  void reset() override {}

protected:
  // Steps shared by the concrete classes.
  void determineSlaveVelLimits();
  bool isMasterExceedingSlaveDynamics();
  bool checkIfVelAdapted();
  bool checkSgmTypeAcc(double targetVel);
  bool velSyncPruningToSlaveDynamics(double& vel, double& acc);
  bool velSyncCheckSlaveDynamics(const TrajectoryParam& next, const TrajectoryParam& cur);
  bool accInLim(double acc, double vel, double jrk) const;
  bool velInLim(double vel, double acc) const;
  MotionResult syncVelToMaster();
  void writeSlaveValues(double targetVel, double targetAcc, unsigned long cycleIndex);
  void specialCaseMoveOneStepForwardToTargetValues(TrajectoryParam& out) const;

  [[gnu::visibility("hidden")]] static const char* stateName(ChasingState s);

  TrajectoryParam m_masterLast;
  TrajectoryParam m_master;
  TrajectoryParam m_slave;
  double m_cycleTime = 0.0;  // s
  std::vector<std::string> m_log;
  ChasingState m_state = CHASING_VEL;
  Segm2Der m_segmVel;
  unsigned long m_segmCycle = 0;
  double m_lastTargetVel = 0.0;
  bool m_lastSgmTypAcc = false;
  bool m_errorTraced = false;
  bool m_newSegm = true;
  VelLim m_velLimAbs;
  VelLim m_velLimRel;
  struct {
    double min = 0.0;
    double max = 0.0;
  } m_velLim;
};

}  // namespace motion::core::ipo
