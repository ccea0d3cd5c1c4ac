#pragma once
// Machine coordinates of a kinematics through its joint transformation: the
// backward transformation turns every interpolated pose into axis values,
// the forward one axis values into machine coordinates. One object serves
// one point of work (0 position, 1 orientation, 2 additional axes); without
// a configured base transformation it runs the Cartesian fall-back.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/geometry/job_obj_mcs_fallback_cartesian.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"

namespace motion::core::cmd {
class ICmd;
}

namespace motion::core::job {

using OptMCSJD = JobNamedType<cmd::OptionMCST, cmd::OptMCS___t>;

// Stores a transformation into the kinematics' active entry of a point of
// work as a whole entry (readers in other threads keep the one they hold).
// With a kinematics data that does not offer it, a new transformation
// serves its command only.
class IJobKinActiveJointTrafoStore {
 public:
  virtual ~IJobKinActiveJointTrafoStore() = default;
  virtual void storeActiveJointTrafo(std::uint32_t pointOfWork,
                                     std::shared_ptr<joint_trafo::IJointTrafo> trafo) = 0;
};

class JobObjMCS : public JobObjectBase,
                  public IJobObjMCS,
                  public JobObjMCSFallbackCartesian {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjMCS";

  JobObjMCS();
  JobObjMCS* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  MotionResult checkParameter(const IContainer* data, dia::IDia* dia) const override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_optMCS; }
  MotionResult setCmdOptMetaInfo(OptMetaInfo info) override {
    m_optMetaInfo = info;
    return 0;
  }
  OptMetaInfo getCmdOptMetaInfo() const override { return m_optMetaInfo; }

  std::uint32_t getPointOfWorkIndex() const override { return m_pointOfWorkIndex; }
  MotionResult reinitTrafoForUnbufferedCmd() override;

  MotionResult getAllJointTrafoCapabilities(joint_trafo::CapabilityMap& caps) const;
  // chains * poses-per-chain link poses of the joint position of acs.
  MotionResult getAdditionalJointPoses(const cmd::KinPose& acs, std::unique_ptr<cmd::PoseT[]>& poses);

  bool getPOW(const std::string& name, std::uint32_t& type) const;
  JobResult initTrafo();
  JobResult generalInitTrafo();
  JobResult cmdInitTrafo();
  JobResult checkAxisTypes();
  JobResult determineAxisHints();
  // The hint, when one is active, is written into the input first.
  JobResult bwdTrafo(cmd::KinPose& in, cmd::KinPose& out);
  JobResult bwdTrafo(const JobListContext& context);
  JobResult fwdTrafo(const JobListContext& context);

  // The transformation's parameter set (axis assignment and values) for
  // mode 0: the command option's record carries none of its own.

 private:
  // The unit tests look at the mode, the transformation, hint and offsets.
  friend struct JobObjMCSInspect;
  [[gnu::visibility("hidden")]] const IJobSection& geometrySection() const;
  data::IKinData* kinData() const { return m_kinData != nullptr ? m_kinData->get() : nullptr; }
  IObj* obj() const { return m_objData != nullptr ? m_objData->get() : nullptr; }
  // A configuration finding replaces what the diagnosis held (cleared first);
  // a transformation failure is set on top of it.
  [[gnu::visibility("hidden")]]
  void setDiag(bool clearFirst, std::uint32_t mainCode, std::uint32_t detailCode, std::uint32_t line, const char* fmt,
               ...) const __attribute__((format(printf, 6, 7)));

  OptMCSJD m_optMCS;
  cmd::OptionMCST m_activeOpt;
  // The transformation's parameters: the kinematics' configured set in
  // mode 1; the option carries none of its own.
  joint_trafo::ParamValues m_paramValues;
  std::shared_ptr<joint_trafo::IJointTrafo> m_jointTrafo;
  std::uint32_t m_trafoType{0};
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_axisOffsets{};
  OptMetaInfo m_optMetaInfo{0};
  joint_trafo::CmdLocalData m_cmdLocalData;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdData{nullptr};
  const NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t>* m_cmdTargetKinPose{nullptr};
  const NamedType<cmd::KinPose, KinStartPos___t>* m_kinStartPos{nullptr};
  const NamedType<cmd::KinPose, cmd::CmdKinPosition___t>* m_cmdKinPosition{nullptr};
  const NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometryRead{nullptr};
  const NamedType<AddAttributesValue, OriDir1D___t>* m_oriDir1D{nullptr};
  bool m_jointsFwdErrorTraced{false};
  bool m_axisHintActive{false};
  double m_axisHintValue{0.0};
  std::uint16_t m_axisHintIndex{0};
  std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> m_axisInfo{};
  std::uint32_t m_trafoMode{0};
};

}  // namespace motion::core::job
