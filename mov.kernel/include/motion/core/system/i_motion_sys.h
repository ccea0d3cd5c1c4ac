/*
 * Gives callers one abstract class through which they create, query and command axes, kinematics
 * and the motion system as a whole. Objects are addressed by name as C strings or std::string, so
 * the interface itself holds no state and what a name resolves to is left to the implementation.
 * Most functions return a MotionResult and deliver data through reference or pointer parameters,
 * so the code has to be checked before the outputs are used. The system behind it is handed over
 * through init().
 */
#pragma once
// The motion system interface: the system functions and the data questions
// in the order of their slots, which libraries built on their own call by
// position.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/bundle_if/motion_sys_brake_dist.h"
#include "motion/core/cfg/axs_category.h"
#include "motion/core/cfg/coord_sets.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/collision_avoidance/collision_guard.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/system/bundle_mgr.h"

namespace comm::axisprofile {
// Only pointers to these types appear below, so a declaration is enough and includers need the
// full headers only if they call into them.
class IAxisProfileManager;
class IAxisProfileSystem;
}  // namespace comm::axisprofile

namespace motion::core {
class IObj;
class ISystem;
namespace cmd {
using PoseExtern = ::MovPoseExtern;
}  // namespace cmd

using KinAxsMeaning = std::uint32_t;  // 0 to 15
using KinAxsDir = std::uint32_t;      // 0 refused

// The two destructor entries put addExecCallback() at slot 2 and triggerExecution() at slot 3.
// Inserting, removing or moving a virtual function shifts every later slot, and a caller built
// earlier would then reach the wrong function without any link error.
class IMotionSys {
 public:
  // Slots 0 and 1.
  virtual ~IMotionSys() = default;
  // The callback takes no argument, unlike the workers' own callbacks in execute.h, which receive
  // the worker.
  virtual MotionResult addExecCallback(const std::function<void()>& callback) = 0;
  virtual MotionResult triggerExecution() = 0;
  virtual MotionResult getCmdState(const char* name, std::uint64_t cmdId, cmd::CmdState& state, bool rt) = 0;
  virtual MotionResult getOverride(const char* name, double& value) = 0;
  virtual MotionResult setCycleTime(double seconds) = 0;
  virtual MotionResult getGantryState(const char* name, const char*& text) = 0;
  virtual IObj* getMotionObject(const char* name) = 0;
  // A plain bool leaves no room for an error code, so the caller cannot tell a failed lookup from
  // a real answer.
  virtual bool motionObjectStopped(const char* name) = 0;
  virtual bool allMotionObjectsStopped() = 0;
  virtual MotionResult getAxisActPos(const char* name, double& pos, bool rt) = 0;
  virtual MotionResult createAxis(const char* name) = 0;
  // The vector holds bare pointers, so the strings must stay alive during the call. One result
  // covers the whole list and does not say which name it concerns.
  virtual MotionResult createAxes(const std::vector<const char*>& names) = 0;
  virtual MotionResult deleteAxis(const char* name) = 0;
  virtual MotionResult deleteAxes(const std::vector<const char*>& names) = 0;
  virtual MotionResult removeSingleKinSlave(const char* name) = 0;
  virtual MotionResult removeKinSlaves(const std::vector<const char*>& names) = 0;
  // Slot 18; the group overload of the same name sits at slot 29. The type of the state argument
  // selects between them.
  virtual MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt) = 0;
  virtual MotionResult getAxisIpoValues(const char* name, double& pos, double& vel, double& acc, double& jrk,
                                        bool rt) = 0;
  virtual MotionResult getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget) = 0;
  virtual MotionResult getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc,
                                        double& trq, bool rt) = 0;
  virtual MotionResult getBrakingDistance(const char* name, double& distance, bool si) = 0;
  virtual MotionResult getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                              collision_avoidance::CollisionGuardState& state) = 0;
  virtual bool axisHasNoPower(const char* name, bool rt) = 0;
  virtual bool allAxesHaveNoPower() = 0;
  virtual MotionResult createKinematic(const char* name) = 0;
  virtual MotionResult deleteKinematic(const char* name) = 0;
  // Meaning and direction are both aliases of uint32_t, so the compiler accepts them swapped.
  // Meaning 0 with direction 1 would turn into direction 0, which is refused, but meaning 2 with
  // direction 1 would pass as another valid-looking pair.
  virtual MotionResult cfgKinematicAxis(const char* kin, const char* axis, KinAxsMeaning meaning,
                                        KinAxsDir direction) = 0;
  virtual MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) = 0;
  // Here pos is an array without a length parameter, while the axis version takes a single double
  // by reference. Caller and implementation have to agree on its size.
  virtual MotionResult getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                             bool rt) = 0;
  virtual MotionResult getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget) = 0;
  // count accompanies out because the bare pointer carries no size.
  virtual MotionResult getKinematicJobData(const char* name, const char* section, const char* dataName,
                                           std::uint32_t count, double* out) = 0;
  // Returns the text directly instead of a MotionResult; requestMotionState() takes a state as
  // text too.
  virtual const char* getMotionState() = 0;
  virtual MotionResult requestMotionState(const char* state) = 0;
  virtual MotionResult getMotionStateNames(std::vector<std::string>& names) = 0;
  virtual MotionResult connectAxisProfile(const std::string& axis, const std::string& profile) = 0;
  virtual MotionResult disconnectAxisProfile(const std::string& axis) = 0;
  virtual comm::axisprofile::IAxisProfileManager* getAxisProfileManager() const = 0;
  virtual comm::axisprofile::IAxisProfileSystem* getAxisProfileSystem() const = 0;
  virtual MotionResult setErrorLevelInternal(const char* name, ErrLevel level) = 0;
  virtual MotionResult setErrorLevelInternal(ObjectType type, ErrLevel level) = 0;
  virtual MotionResult getErrorLevel(const char* name, ErrLevel& level) = 0;
  virtual MotionResult getLastDiagInfo(const char* name, std::uint32_t& mainCode, std::uint32_t& detailedCode,
                                       std::string& uri, std::string& source, std::string& description) = 0;
  virtual dia::IDia* getDiagObj(const char* name) = 0;
  virtual MotionResult getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer,
                                     std::uint32_t* type, std::uint64_t* line) = 0;
  virtual MotionResult getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                                    bool rt) const = 0;
  virtual MotionResult getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                                    bool rt) const = 0;
  // There is no separate output, so pos carries the input coordinates in and the transformed ones
  // back; keep a copy if the originals are still needed.
  virtual MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to,
                                         bool si) = 0;
  virtual ISystem* getSystem() const = 0;
  virtual MotionResult getPreselectedCmdOptString(const char* name, std::string& text) = 0;
  virtual MotionResult getActiveCmdOptString(const char* name, std::string& text) = 0;
  virtual MotionResult getAccOverride(const char* name, double& value) = 0;
  virtual MotionResult triggerHighPrioPreparation() = 0;
  virtual MotionResult renameMotionObject(const char* oldName, const char* newName) = 0;
  // Slot 55: kept free, does nothing.
  [[gnu::visibility("hidden")]] virtual void reservedSlot() {}
  // This is slot 56 only because reservedSlot() occupies 55; dropping that empty function would
  // move everything from here on.
  virtual MotionResult setAxisCyclicSetPoint(const char* name, double value) = 0;
  virtual MotionResult getAxisSyncMotionState(const char* name, data::SyncMotionState& state) = 0;
  // Takes an array of count types but returns one distance, with used naming the type that belongs
  // to it.
  virtual MotionResult getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                            double& distance, BrakingDistanceType& used, bool si) = 0;
  // Returns the names by value, whereas IExecute::getExecutionSequence() returns a pointer to the
  // calculation order itself.
  virtual std::vector<std::string> getExecutionSequence() = 0;
  virtual MotionResult setMotionComponentState(MotionComponentState state) = 0;
  virtual MotionResult getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) = 0;
  virtual MotionResult getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc,
                                                    bool rt) = 0;
  virtual MotionResult changeAxsCategory(const char* name, cfg::AxsCategory category) = 0;
  // ComponentVersion has unsigned version numbers and no active flag, so its layout differs from
  // ComponentVersion2. The newer form therefore has its own function, getAllMotionComponents2(),
  // and this one keeps its slot and element type.
  virtual MotionResult getAllMotionComponents(std::vector<ComponentVersion>& list) = 0;
  virtual MotionResult resetAllObjWithError(const dia::CmdSourceInfo& source) = 0;
  virtual MotionResult setRTStateProviderEnabled(const char* name, bool enable) = 0;
  // The five values come in the same order as in getAxisActValues(), but the last bool is si here
  // and rt there.
  virtual MotionResult setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                        double trq, bool si) = 0;
  // Adds si to getAxisIpoValues() as a separate function, leaving slot 19 unchanged. si comes
  // before rt, and since both are bool a swap compiles unnoticed.
  virtual MotionResult getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk, bool si,
                                          bool rt) = 0;
  virtual MotionResult setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) = 0;
  virtual MotionResult setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) = 0;
  // poses is a pointer passed by reference, so the function can point it at an array instead of
  // filling one of the caller's; count is likewise an output.
  virtual MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                     std::uint32_t& count, std::uint32_t* dims, bool si) = 0;
  // Together with triggerValueGeneration() this mirrors the separate determineState() and
  // valueGeneration() steps of IExecute.
  virtual MotionResult triggerDetermineState() = 0;
  virtual MotionResult triggerValueGeneration() = 0;
  virtual MotionResult browseDataProvider(const std::string& path, std::vector<std::string>& names) = 0;
  // The handle is opaque and is what the type query and both read functions below take in place of
  // the name, so it has to be fetched first.
  virtual MotionResult getDataProviderReadHandle(const std::string& name, const void*& handle) = 0;
  virtual MotionResult getDataProviderType(const void* handle, std::uint32_t& type) = 0;
  virtual MotionResult readDataProviderDouble(const void* handle, double& value) = 0;
  virtual MotionResult readDataProviderInt(const void* handle, std::uint64_t& value) = 0;
  virtual MotionResult getAllMotionComponents2(std::vector<ComponentVersion2>& list) = 0;
  virtual MotionResult getAxisIpoTrqValue(const char* name, double& trq, bool rt) = 0;
  virtual MotionResult getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) = 0;
  // Counterpart of resetAllObjWithError() for one named object, with the same source information.
  virtual MotionResult resetObjWithError(const char* name, const dia::CmdSourceInfo& source) = 0;
  virtual MotionResult getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt) = 0;
  virtual MotionResult getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                             const char* inUnit, const char* outUnit) = 0;
  virtual MotionResult getAxisBeltValue(const char* name, double& value) = 0;
  // Slot 86, the last one. New functions belong after it, where they leave all existing positions
  // intact.
  virtual MotionResult init(ISystem* system) = 0;
};

}  // namespace motion::core
