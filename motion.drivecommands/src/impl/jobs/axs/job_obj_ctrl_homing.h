/*
 * Holds what one homing must remember between the cyclic calls: the state pair m_state and
 * m_lastEntered, the running profile in m_ipo, and the switch memory of the homed axis in m_sw and
 * of its gantry slaves in m_slaves. registerInputs fills the datum pointers, which the job reads
 * but does not own, and the prepare and execute hooks work through them. The interpolators belong
 * to the job, and m_working points to the one in use.
 */
#pragma once
// The job of the controller-based homing: search the reference switch with
// the job's own interpolators, stop, find the edge again on the way back,
// settle and give the axis its new reference position.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/ctrl_homing_defs.h"
#include "jobs/axs/ctrl_homing_steps.h"
#include "jobs/base/job_base_generic.h"
#include "motion/core/dia/i_dia.h"

namespace motion::core::ipo {
// A declaration is enough for the pointers below, as constructor and destructor are defined in the
// source file.
class IIpo;
}
namespace comm::axisprofile {
struct IAxisProfileCommandC;
struct IAxisProfileCyclicDataC;
}  // namespace comm::axisprofile

namespace motion::drivecmd::job::axs {

class JobObjCtrlBasedHoming : public JobObjGeneric<JobObjCtrlBasedHoming> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjCtrlBasedHoming";
  static constexpr int DUMMY_CYCLES = 4;

  JobObjCtrlBasedHoming();
  ~JobObjCtrlBasedHoming() override;
  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override;
  core::job::JobResult onPreExecute() override;
  core::job::JobResult onExecute() override;

 private:
  // Progress of one profile. time and way count from the last recalculation, summedTime and
  // summedWay hold what was covered before it, so the way since reInitIpo is summedWay + way.
  struct IpoContext {
    double profileStart = 0.0;
    double magnitude = 0.0;
    // Direction of travel, 1 or -1; converts between axis values and the profile, which runs on
    // the magnitude.
    double sign = 1.0;
    double time = 0.0;
    double summedTime = 0.0;
    double totalTime = 0.0;
    // Values the current profile was calculated with; a deviation from the values wanted now
    // triggers a recalculation.
    double cmdVelocity = 0.0;
    double maxAcceleration = 0.0;
    double way = 0.0;
    double summedWay = 0.0;
    double velLimit = 0.0;
    bool velLimitChosen = false;
    double distance = 0.0;
    // Limits as commanded, without override; the acceleration override is applied to them anew in
    // each cycle.
    core::cmd::DynamicLimitsT limits{};
  };

  core::MotionResult switchToNextState();
  core::job::JobResult stateChangeDetermineAndBehavior();
  core::MotionResult selectWorkingIpo(CtrlBasedHomingState state, const core::cmd::DynamicLimitsT& limits);
  core::MotionResult reInitIpo(double distance, const core::cmd::DynamicLimitsT& limits);
  void updateIpoBoundaryConditions();
  core::MotionResult recalculateIpo();
  core::MotionResult updateIpoAndSetResult();
  double getActCommandVelocity();
  double getActCommandAcceleration() const;
  void checkAndSetVelLimDiag(double velocity, const char* word);
  bool reachTargetPos();
  bool isInMovingState() const;
  core::MotionResult updateLimitSwitchState();
  core::MotionResult checkLimitSwitch(core::IObj* axis, SwitchUpdateState& state);
  core::MotionResult checkAndSaveDetectedRefPos(core::IObj* axis, SwitchUpdateState& state);
  core::MotionResult getSlavesCmdParam(bool& noProfile);
  core::MotionResult calculateRefOffset();
  static std::int32_t setPosMethodConvert(core::cmd::SetNewPosMethod method);
  core::MotionResult updateRefState(bool& master, bool& slaves);
  // Resets only the detection flags; the stored reference positions stay, since MOVE_TO_REFMARK
  // still needs m_sw.refPos.
  void clearSwitchesTriggeredInfo() {
    m_sw.refDetected = false;
    for (SlaveHomingData& s : m_slaves) s.sw.refDetected = false;
  }
  core::job::JobResult setNewRefPosToAxes();
  core::job::JobResult setNewRefPosAxis(core::IObj* axis, double position, double offset, std::int32_t mode);
  core::MotionResult handleError(core::IObj* axis);
  [[gnu::visibility("hidden")]] void sendDia(std::uint32_t main, std::uint32_t detail, const char* text, const char* arg = nullptr,
               core::IObj* target = nullptr);
  [[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileCommandC* commandPart(core::IObj* obj = nullptr) const;
  [[gnu::visibility("hidden")]] const comm::axisprofile::IAxisProfileCyclicDataC* cyclicPart(core::IObj* obj = nullptr) const;
  [[gnu::visibility("hidden")]] std::int32_t readInput(std::int32_t type, core::IObj* obj = nullptr) const;

  // One gantry slave of this homing, in the order of the command's list.
  struct SlaveHomingData {
    std::uint16_t slaveId = 0;
    bool ownRefSwitch = false;  // evaluates a reference switch of its own
    double newRefPos = 0.0;     // SI
    core::IObj* obj = nullptr;  // owned by the kernel
    SwitchUpdateState sw{};
  };
  std::vector<SlaveHomingData> m_slaves;
  // Stays null unless the axis is a gantry member.
  const CmdHomingSlaveData* m_slaveData = nullptr;
  __attribute__((visibility("hidden"))) static std::string nameOf(core::IObj* obj);

  CtrlBasedHomingState m_state = CtrlBasedHomingState::INIT;
  // Differs from m_state exactly when a state is waiting for its entry work.
  CtrlBasedHomingState m_lastEntered = CtrlBasedHomingState::INIT;
  IpoContext m_ipo{};
  double m_searchStart = 0.0;
  bool m_noProfile = false;
  std::unique_ptr<core::ipo::IIpo> m_ipoVA;
  std::unique_ptr<core::ipo::IIpo> m_ipoVAJ;
  std::unique_ptr<core::ipo::IIpo> m_ipoStop;
  // Points into one of the three owners above and must not be deleted; null until the first
  // profile is set up.
  core::ipo::IIpo* m_working = nullptr;
  HomingIpo m_workingKind = HomingIpo::IpoVA;
  SwitchUpdateState m_sw{};
  // The master's detection at the previous evaluation, for recognising its edge.
  bool m_prevMaster = false;
  int m_dummyCount = DUMMY_CYCLES;

  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const CmdPtrDatum* m_cmd = nullptr;
  const TargetIpoDistance* m_distance = nullptr;
  const CmdHomingData* m_homing = nullptr;
  CmdAxisPosition m_output;
};

}  // namespace motion::drivecmd::job::axs
