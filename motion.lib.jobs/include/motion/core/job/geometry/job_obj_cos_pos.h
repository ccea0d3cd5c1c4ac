#pragma once
// Keeps the kinematics' interpolated position in machine, world and product
// coordinates up to date each cycle: copied from what the command's
// geometry chain published per coordinate system, or carried through the
// command's forward chain. Which of the two, per system, is settled when
// the job registers its inputs.

#include <array>
#include <cstdint>
#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
namespace kin {
class IKinCmd;
}
}
namespace data {
class IKinData;
}
}  // namespace motion::core

namespace motion::core::job {

struct CosPosTestAccess;

class JobObjCosPos : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjCosPos";

  JobObjCosPos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "updateIpoKinData()"; }
  bool copyToInsertCmd() const override { return false; }

  JobResult updateIpoKinData();
  JobResult redirectPose();

  friend struct CosPosTestAccess;

 private:
  using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
  using IpoPoseJD = NamedType<cmd::KinPose, IpoKinPos___t>;
  enum class Write { MCS, WCS, PCS };
  enum class StepKind : std::uint8_t { COPY_AXES, COPY_BEFORE, CARRY_AXES, CARRY, FLAT_OF_PUBLISHED };
  struct Step {
    StepKind kind{StepKind::COPY_AXES};
    const NamedType<cmd::KinPose, KinematicsPos___t>* pose{nullptr};
  };

  // The step that fills system i (MCS, WCS, PCS) this cycle and writes it.
  JobResult runStep(std::size_t i, data::IKinData& kinData);

  void write(Write target, const cmd::KinPose& pose);
  // One step of the chain into 'target': from the axes' pose when given,
  // else from the pose the step before carried.
  JobResult carry(const cmd::KinPose* axes, cmd::CoordSys from, Write target);
  // The flat form of 'target' from a pose, or the one before when the pose
  // gives the same.
  void writeFrom(Write target, const cmd::KinPose& pose);
  // The flat form of 'target' was set otherwise.
  void forgetFlat(Write target);
  JobResult transform(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from, cmd::CoordSys to);
  cmd::kin::IKinCmd* kinCmd();

  // The poses carried through the chain, each step from the current one into
  // the other: a transformation never gets its output as its input.
  cmd::KinPose m_work[2];
  std::size_t m_current{0};
  // The pose the last flat form of this cycle was made from and its target.
  const cmd::KinPose* m_flatPose{nullptr};
  std::size_t m_flatTarget{0};
  // The command's view, taken again only when the command changes.
  cmd::ICmd* m_kinCmdOf{nullptr};
  cmd::kin::IKinCmd* m_kinCmd{nullptr};
  cmd::kin::IKinCmd* m_cycleKinCmd{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinData{nullptr};
  const PoseJD* m_kinPosPCSData{nullptr};
  const PoseJD* m_kinPosMCSData{nullptr};
  const PoseJD* m_kinPosWCSData{nullptr};
  const IpoPoseJD* m_ipoKinPosGeoData{nullptr};
  const IpoPoseJD* m_ipoKinPosFinalData{nullptr};
  const NamedType<CapabilitiesAll, JointTrafoCapabilities___t>* m_jointTrafoCapData{nullptr};
  cmd::OriCap m_oriCap{cmd::OriCap::NO_ORI};
  // The steps of a cycle, settled when the inputs are registered: plain
  // data, so a cycle makes no indirect call for them.
  Step m_steps[3];
  std::size_t m_stepCount{0};
  const IpoPoseJD* m_ipo{nullptr};
  // This cycle's machine, world and product positions in their flat form.
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_cosPos[3]{};
};

}  // namespace motion::core::job
