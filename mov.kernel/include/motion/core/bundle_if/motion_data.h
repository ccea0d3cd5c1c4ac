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

namespace motion::core {
class ISystemCore;
class IObjKin;
namespace job {
class IJobObject;
class IJobSection;
class IJobObjMCS;
}  // namespace job
namespace cmd {
using PoseExtern = ::MovPoseExtern;
class ICmd;
}  // namespace cmd

namespace bundle_if {

class MotionData {
 public:
  MotionData();
  virtual ~MotionData() = default;
  MotionData(const MotionData&) = delete;
  MotionData& operator=(const MotionData&) = delete;

  // Stores the system, takes its diagnosis and fills the table; 0x100000.
  MotionResult init(ISystemCore* system);
  ISystemCore* getSystem() const { return m_system; }
  MotionDataIfT* getMotionDataIf() { return &m_if; }

  virtual MotionResult getCmdState(const char* name, std::uint64_t id, cmd::CmdState& state, bool rt);
  virtual MotionResult getOverride(const char* name, double& value);
  virtual MotionResult getAccOverride(const char* name, double& value);
  // The source name goes into `buffer` cut to size - 1 characters and NUL-terminated.
  virtual MotionResult getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                                     std::uint32_t* type, std::uint64_t* line);
  virtual bool motionObjectStopped(const char* name);
  virtual MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt);
  virtual MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt);
  // The kinematics' interpolated axis values (16) and path values in its
  // user units.
  virtual MotionResult getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                             bool rt);
  // The interpolated position in PCS (1), WCS (2), MCS (3) or ACS (4), in SI
  // or the user units; entries that are no number read 0.
  virtual MotionResult getKinIpoPos(const char* name, double* pos, std::int32_t cos, bool si, bool rt);
  // The actual axis values carried forward through the transformations of
  // the newest active command; 0x100001 and nothing written without one.
  virtual MotionResult getKinActPos(const char* name, double* pos, std::int32_t cos, bool si, bool rt);
  // pos (16 values) from one coordinate system into another through the
  // newest active command's transformations; 0x100001 without one.
  virtual MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to, bool si);
  // The joint poses the active command's MCS jobs give for an axis
  // position: acsInput 0 the interpolated, 1 the actual, 2 the caller's
  // pos. poses null: a new array of exactly count poses (array new, the
  // caller deletes it); else count is its capacity. pos returns the axis
  // position used in the kinematics' units; dims the chains and poses per
  // chain of each point of work.
  virtual MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                     std::uint32_t& count, std::uint32_t* dims, bool si);
  // How a command's job object is seen as an MCS job; one for the process.
  using JobObjMCSGetter = std::function<job::IJobObjMCS*(job::IJobObject*)>;
  static job::IJobObjMCS* getIJobObjMCS(job::IJobObject* object);
  // An empty getter restores getIJobObjMCS.
  static void setGetterForIJobObjMCS(JobObjMCSGetter getter);
  // A product coordinate system from three taught points: origin p1, x
  // towards p2, the plane's normal as z; offset in the output unit, ZYZ angles.
  virtual MotionResult getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                             const char* inUnit, const char* outUnit);
  virtual MotionResult getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                          bool si, bool rt);
  virtual MotionResult getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc,
                                        double& trq, bool rt);
  virtual MotionResult getAxisActPos(const char* name, double& pos, bool rt);
  // The client's cyclic position set-point of an axis, in its user unit;
  // NaN and infinity are refused, nothing stored.
  virtual MotionResult setAxisCyclicSetPoint(const char* name, double value);
  virtual bool axisHasNoPower(const char* name, bool rt);
  virtual MotionResult getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt);
  virtual MotionResult getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc,
                                                    bool rt);
  virtual MotionResult getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt);
  // The belt value of a belt axis in the linear unit of its conversion
  // factor; only while the motion system runs.
  virtual MotionResult getAxisBeltValue(const char* name, double& value);
  // Actual values of a mover axis that no axis profile drives.
  virtual MotionResult setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                        double trq, bool si);
  virtual MotionResult setRTStateProviderEnabled(const char* name, bool enable);
  virtual MotionResult setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable);
  virtual MotionResult setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size);
  // Distance from start and to target, time from start and to target of the
  // running command, in the object's user units.
  virtual MotionResult getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget);
  virtual MotionResult getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget);
  virtual MotionResult getAxisSyncMotionState(const char* name, data::SyncMotionState& state);
  // The probe's last result, its measured values in the axis' units; the
  // caller's leading field is kept.
  virtual MotionResult getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value);
  // A job datum of the active command in a job section; only
  // "KinematicsPos" (at most 16 values) is served, another name reads nothing.
  virtual MotionResult getKinematicJobData(const char* name, const char* section, const char* dataName,
                                           std::uint32_t count, double* out);
  // 0 when the section lies at or after GEOMETRY_PCS_READY (acsReady: also
  // at or after GEOMETRY_ACS_READY), else 0xF0000004.
  static MotionResult checkRequestedSection(const job::IJobSection* section, bool& acsReady);
  // The gantry state's name; the text belongs to the kernel.
  virtual MotionResult getGantryState(const char* name, const char*& text);
  // The options preselected on an object, and those of its active command.
  virtual MotionResult getPreselectedCmdOptString(const char* name, std::string& text);
  virtual MotionResult getActiveCmdOptString(const char* name, std::string& text);
  virtual MotionResult getBrakingDistance(const char* name, double& distance, bool si);
  virtual MotionResult getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                            double& distance, BrakingDistanceType& used, bool si);
  virtual bool allMotionObjectsStopped();
  virtual bool allAxesHaveNoPower();
  virtual MotionResult getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                              collision_avoidance::CollisionGuardState& state);
  // The built-in components; the second form lists the registered bundles first.
  virtual MotionResult getAllMotionComponents(std::vector<ComponentVersion>& list);
  virtual MotionResult getAllMotionComponents2(std::vector<ComponentVersion2>& list);
  virtual MotionResult browseDataProvider(const std::string& path, std::vector<std::string>& names);
  virtual MotionResult getDataProviderReadHandle(const std::string& name, const void*& handle);
  virtual MotionResult getDataProviderType(const void* handle, std::uint32_t& type);
  virtual MotionResult readDataProviderDouble(const void* handle, double& value);
  virtual MotionResult readDataProviderInt(const void* handle, std::uint64_t& value);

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

  void initCInterfaceData();
  bool running() const;

  ISystemCore* m_system = nullptr;
  dia::IDia* m_dia = nullptr;
  MotionDataIfT m_if{};
  MotionDataIfCmdT m_cmd{};
  MotionDataIfAxsT m_axs{};
  MotionDataIfKinT m_kin{};
  MotionDataIfSysT m_sys{};
  MotionDataIfCalcT m_calc{};
};

}  // namespace bundle_if
}  // namespace motion::core
