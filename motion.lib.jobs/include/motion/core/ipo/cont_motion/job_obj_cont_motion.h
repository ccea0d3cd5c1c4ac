#pragma once
// Consecutive path commands joined without a stop: the largest velocity at
// which a command may pass into the next one from the axes' change of
// direction and curvature at the joint, and the check that the following
// commands' zones cover the way to brake from there.

#include <vector>

#include "motion/core/ipo/ivaj/job_obj_kin_ivaj.h"
#include "motion/core/ipo/ivaj/path_constrains.h"
#include "motion/core/job/i_job_object.h"

namespace motion::core {
class LookAhead;
}

namespace motion::core::job {

using StopAtCmdEndJD = JobNamedType<bool, StopAtCmdEnd___t>;

class CmdTransition {
 public:
  virtual ~CmdTransition() = default;
  MotionResult addJobsToPrepare(IJobList* list);
  MotionResult registerOutputs(IJobDataHandler* handler);
  MotionResult registerInputs(IJobDataHandler* handler);
  void setCmdStartTransitionVel(double v) { m_limit.getRef().start = v; }

 private:
  friend struct job::TestAccess;
  JobResult cmdTransitionJob();
  // Largest path velocity through the joint of two commands (1e9: no axis limits it).
  [[gnu::visibility("hidden")]] JobResult determineTransitionVel(cmd::ICmd* own, double l1, cmd::ICmd* partner, double l2, double& v);
  [[gnu::visibility("hidden")]] static PoseFunction axisPositions(cmd::ICmd* command, double length);

  LookAhead* m_lookAhead{nullptr};
  double m_cycleTime{0.0};
  cmd::ICmd* m_cmd{nullptr};
  const KinAxsCfgJD* m_axsCfg{nullptr};
  const NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometry{nullptr};
  const StopAtCmdEndJD* m_stopAtEnd{nullptr};
  double m_length{0.0};
  CmdTransitionLimitJD m_limit;
  PathConstrains m_constraints;
};

class PrepareZones {
 public:
  struct BreakRampData {
    double vel = 0.0;
    double acc = 0.0;
    double dec = 0.0;
    double jrk = 0.0;
    double brakeWay = 0.0;
    double way = 0.0;
    bool initialised = false;
    bool init(ipo::IZoneManager* manager, const cmd::DynamicLimitsT& limits);
    void updateTotalWay();
  };

  virtual ~PrepareZones() = default;
  MotionResult addJobsToPrepare(IJobList* list);
  MotionResult registerInputs(IJobDataHandler* handler);
  JobResult zonePrepareJob();

 private:
  friend struct job::TestAccess;
  // One following command's zones; true once the brake way is covered.
  bool breakRampCheckSingleCmd(ipo::IZoneManager* manager);
  JobResult breakRampCheckSomeCmds(const std::vector<IJobDataHandler*>& handlers, JobResult r);
  cmd::ICmd* m_newest{nullptr};
  std::vector<IJobDataHandler*> m_handlers;
  BreakRampData m_ramp;
  std::uint64_t m_lookAheadCount{20};
  LookAhead* m_lookAhead{nullptr};
  cmd::ICmd* m_cmd{nullptr};
  ipo::IZoneManager* m_zones{nullptr};
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limits{nullptr};
};

}  // namespace motion::core::job

namespace motion::core::ipo {

class JobObjContMotion : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjContMotion";

  JobObjContMotion* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override { return "contMotion()"; }
  virtual void setCmdStartTransitionVel(double v) { m_transition.setCmdStartTransitionVel(v); }

 private:
  friend struct job::TestAccess;

  job::CmdTransition m_transition;
  job::PrepareZones m_prepareZones;
};

}  // namespace motion::core::ipo
