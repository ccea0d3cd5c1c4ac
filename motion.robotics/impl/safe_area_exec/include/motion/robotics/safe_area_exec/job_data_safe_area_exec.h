/*
 * Defines a list of area names wrapped as a typed job container, and a job object that holds such
 * a list next to the loaded boxes. The boxes are kept in three vectors, one per coordinate system,
 * matching the three poses that the private transform and check methods pass along. Inputs, unit
 * settings and area data are held as plain pointers that start out null, so a new object has to be
 * supplied with them before it can work on a position.
 */
#pragma once
// The data record of safe-area execution and the job object that the option
// hands to every kinematics command while it is active.

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"
#include "motion/core/object_type.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/safe_zones/intersection_aabox.h"

namespace motion::core {
// Forward declarations are enough because this header uses these types only through pointers.
class IObj;
namespace cmd {
class ICmd;
namespace kin {
class IKinCmd;
}
}  // namespace cmd
namespace cfg {
class IKinUnitCfg;
}
namespace data {
class IKinSafeAreaData;
}
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::robotics {

struct SafeAreaExecListT {
  // The vector itself keeps order and would accept duplicates; it is the option's stacking that
  // appends a name once.
  std::vector<std::string> safeAreas;
};
// An empty tag whose only use here is as second argument of JobNamedType, making the container a
// type of its own.
struct SafeAreaExecList___t {};

}  // namespace motion::robotics

// Invoked at global scope with fully qualified names, which is why the namespace is closed and
// reopened around it.
MOTION_TYPE_NAME(motion::robotics::SafeAreaExecListT);
MOTION_TYPE_NAME(motion::robotics::SafeAreaExecList___t);

namespace motion::robotics {

using SafeAreaExecList = motion::core::job::JobNamedType<SafeAreaExecListT, SafeAreaExecList___t>;

// Has the same value as DIAG_MAIN of the command option, as DETAIL_AREA_NOT_CONFIGURED has that of
// DETAIL_NOT_CONFIGURED; change them together.
inline constexpr std::uint32_t DIAG_SAFE_AREA_EXEC = 0x090F2037u;
inline constexpr std::uint32_t DETAIL_UNCOVERED = 0x0C550331u;
inline constexpr std::uint32_t DETAIL_SAFE_ZONE = 0x0C550332u;
inline constexpr std::uint32_t DETAIL_EXCL_WORK_AREA = 0x0C550333u;
inline constexpr std::uint32_t DETAIL_AREA_NOT_CONFIGURED = 0x0C550335u;

// One loaded area: x, y and z of its box, the rest 0 and invalid. The enable
// flag lives in the kinematics' safe-area data and is read every cycle.
struct SingleSafeAreaData {
  motion::core::safe_zones::AABox box;
  motion::core::cfg::SafeZoneType type = motion::core::cfg::SafeZoneType::SAFE_ZONE;
  std::string name;
  // Not owned: the flag has to outlive this entry. Copies of the entry share the pointer and so
  // see the same flag.
  const std::atomic<bool>* enable = nullptr;
};

namespace job {

class JobObjSafeAreaExec : public motion::core::job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::robotics::job::JobObjSafeAreaExec";
  static constexpr motion::core::MotionResult E_INVALID = 0xF0000004u;
  static constexpr motion::core::MotionResult E_LIST_TYPE = 0xF0000007u;
  static constexpr motion::core::MotionResult E_NULL = 0xF0000008u;
  static constexpr motion::core::MotionResult E_NO_JOBS = 0xF000000Fu;
  static constexpr motion::core::MotionResult E_JOB_DATA = 0xF0000016u;

  JobObjSafeAreaExec() = default;
  JobObjSafeAreaExec(const JobObjSafeAreaExec&) = delete;
  JobObjSafeAreaExec& operator=(const JobObjSafeAreaExec&) = delete;
  // Null when memory runs out: the factory answers that, nothing is thrown through it.
  JobObjSafeAreaExec* createNew() const override {
    try {
      // A fresh object, not a clone: the name list, loaded areas and input pointers of this one
      // are not carried over. The caller receives a raw pointer.
      return new JobObjSafeAreaExec();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const char* getID() const override { return ID; }
  motion::core::MotionResult addJobsToJoblist(motion::core::job::IJobList* list,
                                              motion::core::job::JobListTypes type) override;
  motion::core::MotionResult registerInputs(motion::core::job::IJobDataHandler* handler) override;
  motion::core::MotionResult setJobData(const motion::core::IContainer* data) override;
  motion::core::MotionResult checkParameter(const motion::core::IContainer* data,
                                            motion::core::dia::IDia* dia) const override;
  std::string getJobString() const override;
  // Points into this object, so the result is never null but is valid only as long as the job
  // object lives.
  const motion::core::IContainer* getJobData() const override { return &m_data; }

 private:
  friend struct JobObjSafeAreaExecAccess;
  using KinPose = motion::core::cmd::KinPose;

  motion::core::job::JobResult prepareJobSafeArea();
  void addSafeAreaToData(const motion::core::cfg::SafeZone& record, const std::string& name,
                         const std::atomic<bool>* enable);
  motion::core::job::JobResult executeJobSafeArea();
  motion::core::MotionResult doInitialExecSteps();
  // The three poses are outputs of one and the same type, so the compiler won't notice swapped
  // arguments. The order MCS, WCS, PCS is repeated in the check method below.
  motion::core::MotionResult transformCurrentIpoPosToAllCS(KinPose& mcs, KinPose& wcs, KinPose& pcs);
  motion::core::MotionResult checkSafeAndWorkingAreasAll(const KinPose& mcs, const KinPose& wcs, const KinPose& pcs);
  // Changes the box in place and, being static, depends only on its arguments.
  static bool modifyBoxesByCheckSize(motion::core::safe_zones::AABox& box, motion::core::cfg::SafeZoneType type,
                                     double size);
  bool getScaledPosWithUnits(const double* src, double* dst, const char** units) const;
  static std::string getSafeZoneNames(const std::vector<std::string>& names);

  const motion::core::IContainer* m_objInput = nullptr;
  const motion::core::IContainer* m_cmdInput = nullptr;
  const motion::core::IContainer* m_startPos = nullptr;
  const motion::core::IContainer* m_ipoPos = nullptr;
  motion::core::dia::IDia* m_dia = nullptr;
  motion::core::cfg::IKinUnitCfg* m_units = nullptr;
  SafeAreaExecList m_data;
  std::vector<SingleSafeAreaData> m_pcsAreas;
  std::vector<SingleSafeAreaData> m_wcsAreas;
  std::vector<SingleSafeAreaData> m_mcsAreas;
  // Points to an atomic owned elsewhere, so the size can change while the job exists; a cached
  // copy would miss that.
  const std::atomic<double>* m_checkSize = nullptr;
  motion::core::ErrLevel m_errLevel = static_cast<motion::core::ErrLevel>(0);
  motion::core::data::IKinSafeAreaData* m_areaData = nullptr;
  motion::core::IObj* m_obj = nullptr;
  KinPose m_lastMcs;
  KinPose m_lastWcs;
  KinPose m_lastPcs;
  // False in every new object, including those from createNew(), so initial steps are tracked per
  // object.
  bool m_initDone = false;
  motion::core::cmd::kin::IKinCmd* m_kinCmd = nullptr;
};

}  // namespace job
}  // namespace motion::robotics
