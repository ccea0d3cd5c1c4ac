#pragma once
// Checks while a kinematics command is prepared that its check lines keep
// out of the configured safe zones and exclusive work areas and inside the
// union of the inclusive work areas, per zone list in its own coordinate
// system. Other jobs of the command test single lines through ISafeZones.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core {
class IObj;
namespace cfg {
class IKinUnitCfg;
}
namespace data {
class IKinSafeAreaData;
}
namespace dia {
class IDia;
}
namespace cmd {
class ICmd;
}
}  // namespace motion::core

namespace motion::core::job {

class ISafeZones {
 public:
  virtual ~ISafeZones() = default;
  // 1 when the line violates a zone, 0 when it is clear, negative on error.
  virtual std::int32_t checkLinePCS(const Eigen::Matrix<double, 3, 1>& start, const Eigen::Matrix<double, 3, 1>& end,
                                    std::uint32_t& detail, std::string& zone, safe_zones::Uncovered& uncovered) = 0;
};

using OptSafeZonesJD = JobNamedType<OptionSafeZones, cmd::OptSafeZones___t>;
using SafeZoneLinesJD = JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>;

class JobObjSafeZones : public JobObjectBase, public ISafeZones {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjSafeZones";

  JobObjSafeZones();
  JobObjSafeZones* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_optSafeZones; }

  std::int32_t checkLinePCS(const Eigen::Matrix<double, 3, 1>& start, const Eigen::Matrix<double, 3, 1>& end,
                            std::uint32_t& detail, std::string& zone, safe_zones::Uncovered& uncovered) override;

  JobResult initPathLinesJob();
  JobResult doSafeZoneCheckJob();

 private:
  enum class Mode { REPORT, SILENT };
  [[gnu::visibility("hidden")]]
  std::int32_t checkList(const std::vector<OptionSingleSafeZone>& zones, cmd::CoordSys system, Mode mode);
  JobResult transformPosBwd(cmd::KinPose& pose, cmd::CoordSys target);
  JobResult transformPosFwd(cmd::KinPose& pose);
  [[gnu::visibility("hidden")]] void report(std::uint32_t detail, const char* function, std::uint32_t line, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // Value and unit text of coordinate i for display.
  [[gnu::visibility("hidden")]] double display(double value, int i, cmd::CoordSys system, const char*& unit) const;

  OptSafeZonesJD m_optSafeZones;
  std::vector<OptionSingleSafeZone> m_zonesPCS;
  std::vector<OptionSingleSafeZone> m_zonesWCS;
  std::vector<OptionSingleSafeZone> m_zonesMCS;
  std::vector<OptionSingleSafeZone> m_zonesACS;
  std::uint32_t m_violationDetail{0};
  std::string m_violationZone;
  safe_zones::Uncovered m_uncovered{0.0, 1.0};
  double m_tolerance{1e-6};
  SafeZoneLinesJD m_pathLines;
  JobNamedType<ISafeZones*, ISafeZonesPtr___t> m_safeZonesItf;
  cmd::kin::IKinCmd* m_kinCmd{nullptr};
  dia::IDia* m_dia{nullptr};
  const cfg::IKinUnitCfg* m_kinUnitCfg{nullptr};
  data::IKinSafeAreaData* m_safeAreaData{nullptr};
  const NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometryRead{nullptr};
  const NamedType<KinAxsCfgRecord, KinAxsCfg___t>* m_kinAxsCfg{nullptr};
};

}  // namespace motion::core::job
