#pragma once
// Drive-based homing: asks the axis profile to reference the drive, waits
// while it works, then takes the drive's position and marks the axis homed.

#include <array>
#include <cstdint>

#include "comm/axisprofile/axisprofile_c.h"
#include "data/motion_cmd_defs.h"
#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job::axs {

class JobObjHoming : public JobObjGeneric<JobObjHoming> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjHoming";
  // The axis profile's command type "ReferencingAxis".
  static constexpr std::uint16_t REFERENCING_AXIS = 10;

  JobObjHoming();
  ~JobObjHoming() override = default;
  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override;
  core::job::JobResult onPreExecute() override;
  core::job::JobResult onExecute() override;


 private:
  core::job::JobResult executeRefAxis();
  void getAxisprofileITF();
  [[gnu::visibility("hidden")]] void failDiag(const char* text);

  using Step = core::job::JobResult (JobObjHoming::*)();
  const std::array<Step, 1> m_steps{&JobObjHoming::executeRefAxis};
  bool m_started = false;
  std::uint32_t m_stepIndex = 0;
  const comm::axisprofile::IAxisProfileCommandC* m_cmdIf = nullptr;
  const CmdNewRefPos* m_newRefPos = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjAxsStmDatum* m_stm = nullptr;
  const CmdPtrDatum* m_cmd = nullptr;
  std::int16_t m_refState = 0;
  CmdAxisPosition m_position;
};

}  // namespace motion::drivecmd::job::axs
