/*
 * Splits the cyclic sync job into a base that holds the state and two variants that fill its
 * virtual hooks, one working on positions and one on velocities. Each variant owns its histories
 * and synchronizers, and its constructor points the base's history pointers at them. init() checks
 * the synchronisation method and, for positions, picks the synchronizer; ipoInit() starts it from
 * the axis' last set-point, and ipoExecute() hands it the current values by reference. The hooks
 * read the base's object, configuration and job data pointers, so these must be set before init().
 */
#pragma once
// The cyclic worker of a synchronised slave: runs the command's pipeline
// on the masters' values, chases the target within the dynamic sync
// limits until synchronous, keeps the axis' sync state and writes the
// set-point. The position and velocity variants supply histories,
// synchronizers and conversions.

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cmd/sync_cmd_params.h"
#include "job/dynamic_synchronizer.h"
#include "job/history.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_env.h"
#include "motion/sync/calc_pipeline_helper.h"
#include "motion/sync/diag_collector.h"
#include "state/sync_statemachine.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
}
namespace data {
class IAxsData;
}
namespace cfg {
class IAxsCfg;
}
}  // namespace motion::core

namespace motion::sync {

class ISyncAxsCfg;

namespace jobresult {
inline constexpr motion::core::MotionResult OK = 0;
// Both variants return this from init() when one-step synchronisation is configured but cannot be
// used with the command.
inline constexpr motion::core::MotionResult E_OWN = 0xF0000004u;
inline constexpr motion::core::MotionResult E_LIST_TYPE = 0xF0000007u;
inline constexpr motion::core::MotionResult E_NULL = 0xF0000008u;
inline constexpr motion::core::MotionResult E_MODULO_WINDOW = 0xF0000016u;
}  // namespace jobresult


// A variant must set both history pointers in its constructor, as they start out null here. The
// defaulted destructor releases none of the raw pointers, so what they point at must be owned
// elsewhere.
class JobObjGeneric : public motion::core::job::JobObjectBase {
 public:
  // Holds the method names as ready strings, so using one in the cycle builds no text. With the
  // name a::B, execute becomes a::B::execute(). The const members keep the texts fixed after
  // construction.
  struct StaticInfo {
    explicit StaticInfo(const std::string& n)
        : name(n), preExecute(n + "::preExecute()"), execute(n + "::execute()"), prepare(n + "::prepare()"),
          registerInputs(n + "::registerInputs()") {}
    const std::string name;
    const std::string preExecute;
    const std::string execute;
    const std::string prepare;
    const std::string registerInputs;
  };

  JobObjGeneric() = default;
  ~JobObjGeneric() override = default;

  // The pointer leads into the variant's static StaticInfo: callers must not free it, and it stays
  // valid as long as that static lives.
  const char* getID() const override { return getStaticInfo().name.c_str(); }
  motion::core::MotionResult addJobsToJoblist(motion::core::job::IJobList* list,
                                              motion::core::job::JobListTypes type) override;
  motion::core::MotionResult registerInputs(motion::core::job::IJobDataHandler* handler) override;
  std::string getJobString() const override;

  motion::core::MotionResult preExecute();
  motion::core::MotionResult execute();
  void onAbort();

  virtual const StaticInfo& getStaticInfo() const = 0;
  // Predicts the slave's value one cycle ahead from the last set-point: a position in one variant,
  // a velocity in the other.
  virtual double evalPipeGetNextValue() const = 0;
  virtual void targetSlaveHistoryInit() = 0;
  // The velocity variant leaves pos unwritten, so the caller must give it a value beforehand.
  virtual void targetSlaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk) = 0;
  // Tells which dynamics a new sample would cause without storing it. The position variant looks
  // at value alone; the velocity variant looks at velocity alone and leaves pos as it was.
  virtual void probeNewParamForDynamics(double value, double velocity, double& pos, double& vel, double& acc,
                                        double& jerk) const = 0;
  virtual void slaveHistoryInit() = 0;
  // The position variant sets posAtDerivatives from its history; the velocity variant empties it,
  // having no positions to offer.
  virtual void slaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk,
                                       std::optional<double>& posAtDerivatives) = 0;
  // The velocity variant overrides this to work out a position first and then calls this base
  // version with the result.
  virtual void updateAxisIpoData(double pos, double vel, double acc, double jerk, std::optional<double> at);
  // Uses the synchronizer selected by then. The position variant also reads both histories here,
  // so they must be filled first.
  virtual void ipoInit() = 0;
  virtual chasing::ChasingResult ipoExecute(double& pos, double& vel, double& acc, double& jerk) = 0;
  // Fills the slave history with samples calculated backwards from the last set-point, so that
  // derivatives can be formed from the first cycle on.
  virtual motion::core::MotionResult generateOldSlaveHistory() = 0;
  virtual void addIpoResultToSlaveHistory(double pos, double vel) = 0;
  virtual bool checkDynamicObjects() const = 0;
  virtual motion::core::MotionResult init() = 0;
  // Stays 0 except in the position variant, where a relative command collects an offset on
  // becoming synchronous.
  virtual double getOffset() const { return 0.0; }

 protected:
  // historyTime: the time of a past sample to evaluate, empty in the cycle.
  motion::core::MotionResult evaluatePipeline(bool delta, double& value, std::uint32_t& flags,
                                              std::optional<double> historyTime);
  bool observeDynamics(motion::core::IObj* obj, double pos, double vel, double acc, double jerk) const;
  motion::core::MotionResult setStateDiagnosis(SyncStateResult result,
                                               chasing::ChasingResult chasing = chasing::CHASING_RUNNING);
  motion::core::MotionResult setCtxDiagnosis(Context& ctx);
  motion::core::MotionResult generateOldTargetSlaveHistory();
  motion::core::MotionResult activateCalcStepParameters(const std::vector<SingleParameterSet>& sets,
                                                        std::uint32_t mainDiagCode);
  motion::core::MotionResult attachToSyncMaster(const SyncCmdParameterT& p);
  void recreateMasterInputObjVector(const SyncCmdParameterT& p);
  void recreateMasterInputObjVectorWhenRequired(const SyncCmdParameterT& p);
  bool areMasterInputObjectsChanged(const SyncCmdParameterT& p, std::uint32_t& index) const;
  static bool pipelineContainsDerivative(const ICalculationPipeline* pipeline);
  motion::core::MotionResult checkDynamicSyncConfig();
  // Helpers of the job objects, not exported: the slave's cycle time in
  // seconds and the command frame's source information.
  [[gnu::visibility("hidden")]] double cycleTime() const;
  [[gnu::visibility("hidden")]] motion::core::dia::CmdSourceInfoInternal sourceInfo() const;

  motion::core::IObj* m_obj = nullptr;
  motion::core::cmd::ICmd* m_cmd = nullptr;
  motion::core::data::IAxsData* m_axsData = nullptr;
  const motion::core::cfg::IAxsCfg* m_axsCfg = nullptr;
  ISyncAxsCfg* m_syncAxsCfg = nullptr;
  const SyncCmdContainer* m_jobData = nullptr;
  bool m_isModulo = false;
  // Counts only while m_isModulo is set; otherwise the variants pass 0.0 to the synchronizer as
  // the modulo.
  double m_moduloValue = 0.0;
  cmd::SyncMode m_syncMode = cmd::SYNC_ABSOLUTE;
  // In the position variant, empty until a relative command becomes synchronous and emptied again
  // by init().
  std::optional<double> m_offset;
  std::int32_t m_postSyncIpoCycles = 0;
  bool m_ipoRestarted = false;
  // Makes the position variant keep both histories: it neither resets them nor writes
  // back-calculated samples. The velocity variant does not look at it.
  bool m_keepHistory = false;
  std::int32_t m_prevSyncMotionState = 0;
  bool m_firstCycle = true;
  SyncStatemachine m_stateMachine;
  bool m_startDue = true;
  bool m_startIssued = false;
  // Both pointers lead to members of the derived object, so they must not be deleted or carried
  // over to another object.
  IHistory* m_targetSlaveHistory = nullptr;
  IHistory* m_slaveHistory = nullptr;
  bool m_firstEvaluation = true;
  PipelineCalculationPhase m_calcPhase = PHASE_0;
  double m_cycleTimeUs = 0.0;
  DiagCollector m_diagCollector;
  bool m_pipelineHasDerivative = false;
};

// Chases positions with one of three synchronizers and, for relative commands, remembers the
// distance that was left on becoming synchronous.
class JobObjGenericPosition : public JobObjGeneric {
 public:
  static constexpr const char* ID = "motion::sync::JobObjGenericPosition";
  // Its texts, made once when the library is loaded.
  static const StaticInfo m_staticInfo;
  JobObjGenericPosition();
  // The base holds pointers to this object's histories.
  JobObjGenericPosition(const JobObjGenericPosition&) = delete;
  JobObjGenericPosition& operator=(const JobObjGenericPosition&) = delete;
  // Null also when the constructor runs out of memory: nothing is thrown
  // through the factory.
  motion::core::job::IJobObject* createNew() const override {
    try {
      return new JobObjGenericPosition();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const StaticInfo& getStaticInfo() const override;
  double evalPipeGetNextValue() const override;
  void targetSlaveHistoryInit() override;
  void targetSlaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk) override;
  void probeNewParamForDynamics(double value, double velocity, double& pos, double& vel, double& acc,
                                double& jerk) const override;
  void slaveHistoryInit() override;
  void slaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk,
                               std::optional<double>& at) override;
  void ipoInit() override;
  chasing::ChasingResult ipoExecute(double& pos, double& vel, double& acc, double& jerk) override;
  motion::core::MotionResult generateOldSlaveHistory() override;
  // The velocity is dropped because this history derives it from successive positions.
  void addIpoResultToSlaveHistory(double pos, double) override { m_slaveHist.write(pos); }
  bool checkDynamicObjects() const override;
  motion::core::MotionResult init() override;
  double getOffset() const override { return m_offset.value_or(0.0); }

 private:
  PosHistory m_targetHist;
  PosHistory m_slaveHist;
  // Serves the relative modes, where matching the target's velocity is enough and the remaining
  // distance goes into m_offset.
  chasing::VelDynamicSynchronizer m_velSynchronizer;
  chasing::PosDynamicSynchronizerModulo m_posSynchronizer;
  chasing::OneStepSynchronizer m_oneStepSynchronizer;
  // Points at one of the three members above and so must not be deleted. It starts at
  // m_posSynchronizer, and init() selects anew.
  chasing::IDynamicSynchronizer* m_synchronizer = nullptr;
  bool m_oneStep = false;
};

// Works on velocities and turns them into a position only when the set-point is written. It owns
// m_ajIpo, which the destructor deletes, so a copied object would delete it a second time.
class JobObjGenericVelocity : public JobObjGeneric {
 public:
  static constexpr const char* ID = "motion::sync::JobObjGenericVelocity";
  // Its texts, made once when the library is loaded.
  static const StaticInfo m_staticInfo;
  JobObjGenericVelocity();
  JobObjGenericVelocity(const JobObjGenericVelocity&) = delete;
  JobObjGenericVelocity& operator=(const JobObjGenericVelocity&) = delete;
  ~JobObjGenericVelocity() override;
  // Null also when the constructor runs out of memory: nothing is thrown
  // through the factory.
  motion::core::job::IJobObject* createNew() const override {
    try {
      return new JobObjGenericVelocity();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const StaticInfo& getStaticInfo() const override;
  double evalPipeGetNextValue() const override;
  // Resets regardless of m_keepHistory and passes no modulo value, since velocities do not wrap
  // around.
  void targetSlaveHistoryInit() override { m_targetHist.reset(); }
  void targetSlaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk) override;
  void probeNewParamForDynamics(double value, double velocity, double& pos, double& vel, double& acc,
                                double& jerk) const override;
  void slaveHistoryInit() override { m_slaveHist.reset(); }
  void slaveHistoryGetDynamics(double& pos, double& vel, double& acc, double& jerk,
                               std::optional<double>& at) override;
  void updateAxisIpoData(double pos, double vel, double acc, double jerk, std::optional<double> at) override;
  void ipoInit() override;
  chasing::ChasingResult ipoExecute(double& pos, double& vel, double& acc, double& jerk) override {
    return m_synchronizer->execute(pos, vel, acc, jerk);
  }
  motion::core::MotionResult generateOldSlaveHistory() override;
  void addIpoResultToSlaveHistory(double, double vel) override { m_slaveHist.write(vel); }
  bool checkDynamicObjects() const override;
  motion::core::MotionResult init() override;
  // Takes no ownership: the synchronizer passed in must outlive its use here. This variant's
  // init() keeps the choice, and after a null checkDynamicObjects() reports false.
  void setIpo(chasing::IDynamicSynchronizer* s) { m_synchronizer = s; }

 private:
  // Takes the wanted vel and acc as input and has all four arguments overwritten with the
  // interpolated values.
  void getIpoPosition(double& pos, double& vel, double& acc, double& jerk);
  VelHistoryHelper m_targetHist;
  VelHistoryHelper m_slaveHist;
  chasing::VelDynamicSynchronizer m_velSynchronizer;
  chasing::IDynamicSynchronizer* m_synchronizer = nullptr;
  // Owned. Null when the frame's factory could not supply it, in which case checkDynamicObjects()
  // reports false.
  motion::core::ipo::IIpo* m_ajIpo = nullptr;
};

}  // namespace motion::sync
