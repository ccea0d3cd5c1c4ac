/*
 * Computes where a kinematics jog ends. calculateJogTargetPos looks for the usable length by
 * probing poses along the direction and testing their axis values, and safe zones can shorten the
 * result further. handleSingularity then works on that target with the stretch record of the job
 * that samples the path, so both the target and the record must exist before it runs. The
 * containers behind the member pointers belong to other jobs; only the output pose is held here.
 */
#pragma once
// Kinematics jog: a straight path of known end along a direction over the
// pose coordinates, as far as the axes' position limits allow (from
// outside them, as far as no axis gets worse), short of a safe-zone
// violation, and pulled back in front of a singular stretch.

#include <array>
#include <cstdint>
#include <string>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/geometry/job_obj_kin_singularity.h"
#include "motion/core/job/geometry/job_obj_safe_zones.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
}
namespace cfg {
class IKinCfg;
}
}  // namespace motion::core

namespace motion::core::job {

using KinCmdJogDataJD = NamedType<bundle_if::KinCmdJogDataT, cmd::kin::KinCmdJogData___t>;

class JobObjKinJog : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjKinJog";

  JobObjKinJog();
  JobObjKinJog* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult calculateJogTargetPos();
  JobResult handleSingularity();

 private:
  friend struct TestAccess;
  // Takes the start pose and a distance and returns a new pose, so each tried length can be
  // measured from the same start without adding up rounding from earlier tries.
  [[gnu::visibility("hidden")]] cmd::KinPose moved(const cmd::KinPose& start, double d) const;
  // 0 inside, 1 outside, negative on error; pos holds the axis values.
  [[gnu::visibility("hidden")]]
  JobResult axisValuesAt(double s, bool& reachable, std::array<double, cmd::KIN_POSE_ADD_AXES>& pos);
  // The answer comes back in inside and a failure in the result, so check the result first: a
  // failed evaluation must not be read as "outside".
  [[gnu::visibility("hidden")]] JobResult isInside(double s, double tol, bool& inside);
  [[gnu::visibility("hidden")]] JobResult searchOutside(double length, std::size_t n, double step);
  // The target is both input and output. checkLinePCS returns 1 for a violation and negative
  // values for errors, so a plain non-zero test would mix the two up.
  [[gnu::visibility("hidden")]] JobResult adjustForSafeZones(const cmd::KinPose& start, cmd::KinPose& target);
  [[gnu::visibility("hidden")]] void diag(std::uint32_t main, std::uint32_t detail, int line, const char* text) const;
  [[gnu::visibility("hidden")]]
  void sendSafeZoneDiag(std::uint32_t main, std::uint32_t detail, const std::string& zone, int line) const;
  [[gnu::visibility("hidden")]] bool axisPresent(std::size_t i) const;

  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const KinAxsCfgJD* m_axsCfg{nullptr};
  const KinCmdJogDataJD* m_jogData{nullptr};
  const NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t>* m_geometry{nullptr};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_kinPos{nullptr};
  // Not const, unlike the other inputs: this job can change the record that the singularity job
  // holds.
  NamedType<FirstKinSingularityT, FirstKinSingularity___t>* m_singularity{nullptr};
  const NamedType<const cfg::IKinCfg*, ObjKinCfg___t>* m_kinCfg{nullptr};
  const NamedType<cmd::KinPose, cmd::CmdKinPosition___t>* m_cmdKinPosition{nullptr};
  const NamedType<ISafeZones*, ISafeZonesPtr___t>* m_safeZones{nullptr};
  // Carries the same data id as m_cmdKinPosition. That one is another publisher's pose, this one
  // is the job's own, so keep reads and writes apart.
  JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t> m_output;

  // Zero is also a valid index, so unused entries look like real ones; only the count next to each
  // list tells how many entries apply.
  std::array<std::uint8_t, 3> m_posIdx{};
  std::size_t m_posCount{0};
  std::array<std::uint8_t, 10> m_addIdx{};
  std::size_t m_addCount{0};
  std::array<std::uint8_t, 3> m_oriIdx{};
  std::size_t m_oriCount{0};
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_direction{};
  double m_oriShare{0.0};
  bool m_oriMove{false};
  double m_rot2Lin{1.0};
  double m_scale{0.0};
  double m_foundLength{0.0};
};

}  // namespace motion::core::job
