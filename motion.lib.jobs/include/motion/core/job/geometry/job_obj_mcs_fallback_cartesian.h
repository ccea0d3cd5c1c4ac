#pragma once
// Machine coordinates of a kinematics without a configured joint
// transformation: the first three axis slots are X, Y and Z, every axis with
// its direction; all other axis values pass through with their direction.
// The base of the machine coordinate-system job, which hands its lists to
// it in its fall-back mode; never registered on its own.

#include <array>
#include <cstdint>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core {
class IObj;
namespace data {
class IKinData;
}
}  // namespace motion::core

namespace motion::core::job {

class JobObjMCSFallbackCartesian {
 public:
  virtual ~JobObjMCSFallbackCartesian() = default;

  MotionResult addJobsToJoblist(IJobList& list, JobListTypes type);
  MotionResult registerInputs(IJobDataHandler& handler);

  JobResult initCartesianSimpleTrafo();
  JobResult cartesianBwdSimpleTrafo(const cmd::KinPose& in, cmd::KinPose& out) const;
  JobResult cartesianBwdSimpleTrafo(const JobListContext& context) const;
  JobResult calcCartFwdSimpleTrafo(const cmd::KinPose& in, cmd::KinPose& out) const;
  JobResult cartesianFwdSimpleTrafo(const JobListContext& context) const;


 protected:
  // The unit tests look at the capability record and the geometry poses.
  friend struct JobObjMCSFallbackCartesianInspect;
  std::uint32_t m_pointOfWorkIndex{0};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_kinematicsPosIn{nullptr};
  JobNamedType<cmd::KinPose, KinematicsPos___t> m_kinematicsPosOut;
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinData{nullptr};
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_axisDirFactors{};
  NamedType<CapabilitiesAll, JointTrafoCapabilities___t>* m_jointTrafoCaps{&m_defaultJointTrafoCaps};
  JobNamedType<CapabilitiesAll, JointTrafoCapabilities___t> m_defaultJointTrafoCaps;
  std::uint8_t m_posCapBits[3]{1, 2, 4};
};

}  // namespace motion::core::job
