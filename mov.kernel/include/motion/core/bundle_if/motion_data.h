#pragma once
// The kernel's data interface object: state and value questions about one
// motion object by name, or about all objects, in the object's user units
// unless SI is asked for, and the data C table that offers them.

#include <cstdint>
#include <functional>

#include "motion/core/cfg/coord_sets.h"
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/collision_avoidance/collision_guard.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/core/system/i_motion_sys.h"

namespace motion::core {
class ISystem;
class IObjKin;
namespace job {
class IJobObject;
class IJobSection;
class IJobObjMCS;
}  // namespace job
namespace cmd {
class ICmd;
}  // namespace cmd

// The data half of the motion system interface; the system half is the
// system object's, which derives from it.
class MotionData : public IMotionSys {
 public:
  MotionData();
  ~MotionData() override = default;
  MotionData(const MotionData&) = delete;
  MotionData& operator=(const MotionData&) = delete;

  // Stores the system, takes its diagnosis and fills the table; 0x100000.
  MotionResult init(ISystem* system) override;
  ISystem* getSystem() const override { return m_system; }

  MotionResult getCmdState(const char* name, std::uint64_t id, cmd::CmdState& state, bool rt) override;
  MotionResult getOverride(const char* name, double& value) override;
  MotionResult getAccOverride(const char* name, double& value) override;
  // The source name goes into `buffer` cut to size - 1 characters and NUL-terminated.
  MotionResult getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                                     std::uint32_t* type, std::uint64_t* line) override;
  bool motionObjectStopped(const char* name) override;
  MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt) override;
  MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) override;
  // The kinematics' interpolated axis values (16) and path values in its
  // user units.
  MotionResult getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                             bool rt) override;
  // The interpolated position in PCS (1), WCS (2), MCS (3) or ACS (4), in SI
  // or the user units; entries that are no number read 0.
  MotionResult getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                            bool rt) const override;
  // The actual axis values carried forward through the transformations of
  // the newest active command; 0x100001 and nothing written without one.
  MotionResult getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                            bool rt) const override;
  // pos (16 values) from one coordinate system into another through the
  // newest active command's transformations; 0x100001 without one.
  MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to, bool si) override;
  // The joint poses the active command's MCS jobs give for an axis
  // position: acsInput 0 the interpolated, 1 the actual, 2 the caller's
  // pos. poses null: a new array of exactly count poses (array new, the
  // caller deletes it); else count is its capacity. pos returns the axis
  // position used in the kinematics' units; dims the chains and poses per
  // chain of each point of work.
  MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                     std::uint32_t& count, std::uint32_t* dims, bool si) override;
  // How a command's job object is seen as an MCS job; one for the process.
  using JobObjMCSGetter = std::function<job::IJobObjMCS*(job::IJobObject*)>;
  static job::IJobObjMCS* getIJobObjMCS(job::IJobObject* object);
  // An empty getter restores getIJobObjMCS.
  static void setGetterForIJobObjMCS(JobObjMCSGetter getter);
  // A product coordinate system from three taught points: origin p1, x
  // towards p2, the plane's normal as z; offset in the output unit, ZYZ angles.
  MotionResult getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                             const char* inUnit, const char* outUnit) override;
  MotionResult getAxisIpoValues(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                bool rt) override;
  MotionResult getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                          bool si, bool rt) override;
  MotionResult getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc,
                                        double& trq, bool rt) override;
  MotionResult getAxisActPos(const char* name, double& pos, bool rt) override;
  // The client's cyclic position set-point of an axis, in its user unit;
  // NaN and infinity are refused, nothing stored.
  MotionResult setAxisCyclicSetPoint(const char* name, double value) override;
  bool axisHasNoPower(const char* name, bool rt) override;
  MotionResult getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt) override;
  MotionResult getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc,
                                                    bool rt) override;
  MotionResult getAxisIpoTrqValue(const char* name, double& trq, bool rt) override;
  MotionResult getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) override;
  // The belt value of a belt axis in the linear unit of its conversion
  // factor; only while the motion system runs.
  MotionResult getAxisBeltValue(const char* name, double& value) override;
  // Actual values of a mover axis that no axis profile drives.
  MotionResult setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                        double trq, bool si) override;
  MotionResult setRTStateProviderEnabled(const char* name, bool enable) override;
  MotionResult setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) override;
  MotionResult setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) override;
  // Distance from start and to target, time from start and to target of the
  // running command, in the object's user units.
  MotionResult getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget) override;
  MotionResult getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget) override;
  MotionResult getAxisSyncMotionState(const char* name, data::SyncMotionState& state) override;
  // The probe's last result, its measured values in the axis' units; the
  // caller's leading field is kept.
  MotionResult getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) override;
  // A job datum of the active command in a job section; only
  // "KinematicsPos" (at most 16 values) is served, another name reads nothing.
  MotionResult getKinematicJobData(const char* name, const char* section, const char* dataName,
                                           std::uint32_t count, double* out) override;
  // 0 when the section lies at or after GEOMETRY_PCS_READY (acsReady: also
  // at or after GEOMETRY_ACS_READY), else 0xF0000004.
  static MotionResult checkRequestedSection(const job::IJobSection* section, bool& acsReady);
  // The gantry state's name; the text belongs to the kernel.
  MotionResult getGantryState(const char* name, const char*& text) override;
  // The options preselected on an object, and those of its active command.
  MotionResult getPreselectedCmdOptString(const char* name, std::string& text) override;
  MotionResult getActiveCmdOptString(const char* name, std::string& text) override;
  MotionResult getBrakingDistance(const char* name, double& distance, bool si) override;
  MotionResult getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                            double& distance, BrakingDistanceType& used, bool si) override;
  bool allMotionObjectsStopped() override;
  bool allAxesHaveNoPower() override;
  MotionResult getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                              collision_avoidance::CollisionGuardState& state) override;
  // The built-in components; the second form lists the registered bundles first.
  MotionResult getAllMotionComponents(std::vector<ComponentVersion>& list) override;
  MotionResult getAllMotionComponents2(std::vector<ComponentVersion2>& list) override;
  MotionResult browseDataProvider(const std::string& path, std::vector<std::string>& names) override;
  MotionResult getDataProviderReadHandle(const std::string& name, const void*& handle) override;
  MotionResult getDataProviderType(const void* handle, std::uint32_t& type) override;
  MotionResult readDataProviderDouble(const void* handle, double& value) override;
  MotionResult readDataProviderInt(const void* handle, std::uint64_t& value) override;

 protected:
  void initCInterfaceData();
  // The table the kernel component registers.
  MotionDataIfT* getMotionDataIf() { return &m_if; }

  ISystem* m_system = nullptr;
  dia::IDia* m_dia = nullptr;

 private:
  // The steps of the joint poses.
  MotionResult getPosACS(IObjKin& kin, std::int32_t acsInput, double* pos, bool si) const;
  MotionResult getAllJointPoses(cmd::ICmd& command, IObjKin& kin, std::int32_t acsInput, double* pos, bool si,
                                std::vector<cmd::PoseExtern>& poses0, std::vector<cmd::PoseExtern>& poses1,
                                std::vector<cmd::PoseExtern>& poses2, std::uint32_t* dims) const;
  MotionResult acquireData(job::IJobObjMCS& mcs, IObjKin& kin, std::uint32_t pointOfWork, std::uint64_t count6,
                           std::uint64_t count5, std::vector<cmd::PoseExtern>& list, std::uint32_t* dims,
                           const double* pos) const;
  MotionResult addToResult(job::IJobObjMCS& mcs, IObjKin& kin, std::vector<cmd::PoseExtern>& list,
                           const double* pos, std::uint64_t count6, std::uint64_t count5) const;

  // Turns a job object into its MCS view, for every MotionData of the process.
  static JobObjMCSGetter s_getIJobObjMCS;

  [[gnu::visibility("hidden")]] bool running() const;

  MotionDataIfT m_if{};
  MotionDataIfCmdT m_cmd{};
  MotionDataIfAxsT m_axs{};
  MotionDataIfKinT m_kin{};
  MotionDataIfSysT m_sys{};
  MotionDataIfCalcT m_calc{};
};

}  // namespace motion::core
