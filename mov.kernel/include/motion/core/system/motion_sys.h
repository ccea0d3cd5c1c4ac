#pragma once
// The kernel's system functions: object creation and deletion, global
// state requests, the cycle triggers, error levels and diagnosis access,
// reached through IMotionSys and the two C service tables.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/systemhandler/i_system_state2.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/cfg/axs_category.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/system/motion_cmd_if.h"
#include "motion/core/system/motion_obj_creator.h"

namespace comm::axisprofile {
class IAxisProfileManager;
class IAxisProfileSystem;
}  // namespace comm::axisprofile

namespace motion::core {
class ObjMaster;
class IObj;
class ISystem;
class ISystemCore;

inline constexpr MotionResult SYS_OK = 0x100000;
inline constexpr MotionResult SYS_NOTHING_CHANGED = 0x100001;
inline constexpr MotionResult SYS_ERR_FAILED = 0xF0100001;
inline constexpr MotionResult SYS_ERR_NOT_FOUND = 0xF0100004;
inline constexpr MotionResult SYS_ERR_NAME_TAKEN = 0xF0100005;
inline constexpr MotionResult SYS_ERR_NOT_CONSTRUCTED = 0xF0100006;
inline constexpr MotionResult SYS_ERR_STATE = 0xF010000B;
inline constexpr MotionResult SYS_ERR_INVALID = 0xF010000C;
inline constexpr MotionResult SYS_ERR_NO_SYSTEM = 0xF010000E;
inline constexpr MotionResult SYS_ERR_AXIS_LIMIT = 0xF010000F;
inline constexpr MotionResult SYS_ERR_CATEGORY = 0xF0100011;

inline constexpr const char* MOTION_SYS_IF_NAME = "com.velorkelvane.motion.sys.c";
inline constexpr const char* MOTION_SYS_IF_VERSION = "1.1.0";
inline constexpr const char* MOTION_SYS_IF2_NAME = "com.velorkelvane.motion.sys2.c";
inline constexpr const char* MOTION_SYS_IF2_VERSION = "1.3.0";

using KinAxsMeaning = std::uint32_t;  // 0 to 15
using KinAxsDir = std::uint32_t;      // 0 refused

// The operations in the order of their slots, which libraries built on
// their own call by position: the data questions (answered by the data
// object) stand among the system functions.
class IMotionSys {
 public:
  // Slots 0 and 1.
  virtual ~IMotionSys() = default;
  virtual MotionResult addExecCallback(const std::function<void()>& callback) = 0;
  virtual MotionResult triggerExecution() = 0;
  virtual MotionResult getCmdState(const char* name, std::uint64_t cmdId, cmd::CmdState& state, bool rt) = 0;
  virtual MotionResult getOverride(const char* name, double& value) = 0;
  virtual MotionResult setCycleTime(double seconds) = 0;
  virtual MotionResult getGantryState(const char* name, const char*& text) = 0;
  virtual IObj* getMotionObject(const char* name) = 0;
  virtual bool motionObjectStopped(const char* name) = 0;
  virtual bool allMotionObjectsStopped() = 0;
  virtual MotionResult getAxisActPos(const char* name, double& pos, bool rt) = 0;
  virtual MotionResult createAxis(const char* name) = 0;
  virtual MotionResult createAxes(const std::vector<const char*>& names) = 0;
  virtual MotionResult deleteAxis(const char* name) = 0;
  virtual MotionResult deleteAxes(const std::vector<const char*>& names) = 0;
  virtual MotionResult removeSingleKinSlave(const char* name) = 0;
  virtual MotionResult removeKinSlaves(const std::vector<const char*>& names) = 0;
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
  virtual MotionResult cfgKinematicAxis(const char* kin, const char* axis, KinAxsMeaning meaning,
                                        KinAxsDir direction) = 0;
  virtual MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) = 0;
  virtual MotionResult getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                             bool rt) = 0;
  virtual MotionResult getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                               double& timeFromStart, double& timeToTarget) = 0;
  virtual MotionResult getKinematicJobData(const char* name, const char* section, const char* dataName,
                                           std::uint32_t count, double* out) = 0;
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
  virtual MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to,
                                         bool si) = 0;
  virtual ISystemCore* getSystem() const = 0;
  virtual MotionResult getPreselectedCmdOptString(const char* name, std::string& text) = 0;
  virtual MotionResult getActiveCmdOptString(const char* name, std::string& text) = 0;
  virtual MotionResult getAccOverride(const char* name, double& value) = 0;
  virtual MotionResult triggerHighPrioPreparation() = 0;
  virtual MotionResult renameMotionObject(const char* oldName, const char* newName) = 0;
  // Slot 55: kept free, does nothing.
  virtual void reservedSlot() {}
  virtual MotionResult setAxisCyclicSetPoint(const char* name, double value) = 0;
  virtual MotionResult getAxisSyncMotionState(const char* name, data::SyncMotionState& state) = 0;
  virtual MotionResult getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                            double& distance, BrakingDistanceType& used, bool si) = 0;
  virtual std::vector<std::string> getExecutionSequence() = 0;
  virtual MotionResult setMotionComponentState(MotionComponentState state) = 0;
  virtual MotionResult getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) = 0;
  virtual MotionResult getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc,
                                                    bool rt) = 0;
  virtual MotionResult changeAxsCategory(const char* name, cfg::AxsCategory category) = 0;
  virtual MotionResult getAllMotionComponents(std::vector<ComponentVersion>& list) = 0;
  virtual MotionResult resetAllObjWithError(const dia::CmdSourceInfo& source) = 0;
  virtual MotionResult setRTStateProviderEnabled(const char* name, bool enable) = 0;
  virtual MotionResult setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc,
                                        double trq, bool si) = 0;
  virtual MotionResult getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk, bool si,
                                          bool rt) = 0;
  virtual MotionResult setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) = 0;
  virtual MotionResult setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) = 0;
  virtual MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                                     std::uint32_t& count, std::uint32_t* dims, bool si) = 0;
  virtual MotionResult triggerDetermineState() = 0;
  virtual MotionResult triggerValueGeneration() = 0;
  virtual MotionResult browseDataProvider(const std::string& path, std::vector<std::string>& names) = 0;
  virtual MotionResult getDataProviderReadHandle(const std::string& name, const void*& handle) = 0;
  virtual MotionResult getDataProviderType(const void* handle, std::uint32_t& type) = 0;
  virtual MotionResult readDataProviderDouble(const void* handle, double& value) = 0;
  virtual MotionResult readDataProviderInt(const void* handle, std::uint64_t& value) = 0;
  virtual MotionResult getAllMotionComponents2(std::vector<ComponentVersion2>& list) = 0;
  virtual MotionResult getAxisIpoTrqValue(const char* name, double& trq, bool rt) = 0;
  virtual MotionResult getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) = 0;
  virtual MotionResult resetObjWithError(const char* name, const dia::CmdSourceInfo& source) = 0;
  virtual MotionResult getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt) = 0;
  virtual MotionResult getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                             const char* inUnit, const char* outUnit) = 0;
  virtual MotionResult getAxisBeltValue(const char* name, double& value) = 0;
  virtual MotionResult init(ISystem* system) = 0;
};

}  // namespace motion::core

// The C tables live at global scope, where the other motion libraries
// declare them.
// The first C table: the handle and 160 function words.
struct MotionSysIfT {
  void* words[161];
};
// The second C table: a head of 15 words pointing at four groups.
struct MotionSysIf2T {
  void* head[15];
};

namespace motion::core {
using ::MotionSysIf2T;
using ::MotionSysIfT;
inline constexpr std::size_t MOTION_SYS_IF2_GROUP_SIZES[4] = {29, 32, 26, 23};

class MotionSys : public IMotionSys {
 public:
  MotionSys();
  ~MotionSys() override;
  MotionSys(const MotionSys&) = delete;
  MotionSys& operator=(const MotionSys&) = delete;

  MotionResult init(ISystem* system) override;
  MotionResult addExecCallback(const std::function<void()>& callback) override;
  MotionResult triggerExecution() override;
  MotionResult setCycleTime(double seconds) override;
  IObj* getMotionObject(const char* name) override;
  MotionResult createAxis(const char* name) override;
  MotionResult createAxes(const std::vector<const char*>& names) override;
  MotionResult deleteAxis(const char* name) override;
  MotionResult deleteAxes(const std::vector<const char*>& names) override;
  MotionResult removeSingleKinSlave(const char* name) override;
  MotionResult removeKinSlaves(const std::vector<const char*>& names) override;
  MotionResult removeAllSlaves(const ObjMaster* master);
  MotionResult createKinematic(const char* name) override;
  MotionResult createKinematic(const char* name, const std::vector<const char*>& axes);
  MotionResult deleteKinematic(const char* name) override;
  MotionResult cfgKinematicAxis(const char* kin, const char* axis, KinAxsMeaning meaning, KinAxsDir direction) override;
  const char* getMotionState() override;
  MotionResult requestMotionState(const char* state) override;
  MotionResult getMotionStateNames(std::vector<std::string>& names) override;
  MotionResult connectAxisProfile(const std::string& axis, const std::string& profile) override;
  MotionResult disconnectAxisProfile(const std::string& axis) override;
  MotionResult setErrorLevelInternal(const char* name, ErrLevel level) override;
  MotionResult setErrorLevelInternal(ObjectType type, ErrLevel level) override;
  MotionResult getErrorLevel(const char* name, ErrLevel& level) override;
  dia::IDia* getDiagObj(const char* name) override;
  MotionResult triggerHighPrioPreparation() override;
  MotionResult renameMotionObject(const char* oldName, const char* newName) override;
  std::vector<std::string> getExecutionSequence() override;
  MotionResult setMotionComponentState(MotionComponentState state) override;
  MotionResult changeAxsCategory(const char* name, cfg::AxsCategory category) override;
  MotionResult triggerDetermineState() override;
  MotionResult triggerValueGeneration() override;
  bool allMotionObjectsStopped() override;
  bool allAxesHaveNoPower() override;
  MotionResult getLastDiagInfo(const char* name, std::uint32_t& mainCode, std::uint32_t& detailedCode, std::string& uri,
                               std::string& source, std::string& description) override;
  MotionResult resetAllObjWithError(const dia::CmdSourceInfo& source) override;
  MotionResult resetObjWithError(const char* name, const dia::CmdSourceInfo& source) override;

  // The data operations, answered by the data object of the data table;
  // without one 0xF0100001 (false for the questions).
  MotionResult getCmdState(const char* name, std::uint64_t cmdId, cmd::CmdState& state, bool rt) override;
  MotionResult getOverride(const char* name, double& value) override;
  MotionResult getGantryState(const char* name, const char*& text) override;
  bool motionObjectStopped(const char* name) override;
  MotionResult getAxisActPos(const char* name, double& pos, bool rt) override;
  MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateAxis& state, bool rt) override;
  MotionResult getAxisIpoValues(const char* name, double& pos, double& vel, double& acc, double& jrk, bool rt) override;
  MotionResult getAxsAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                       double& timeFromStart, double& timeToTarget) override;
  MotionResult getAxisActValues(const char* name, double& pos, double& distLeft, double& vel, double& acc, double& trq,
                                bool rt) override;
  MotionResult getBrakingDistance(const char* name, double& distance, bool si) override;
  MotionResult getCollisionGuardState(const collision_avoidance::CollisionGuardParams& params,
                                      collision_avoidance::CollisionGuardState& state) override;
  bool axisHasNoPower(const char* name, bool rt) override;
  MotionResult getPlcOpenState(const char* name, statemachine::PlcOpenStateGroup& state, bool rt) override;
  MotionResult getKinematicIpoValues(const char* name, double* pos, double& vel, double& acc, double& jrk,
                                     bool rt) override;
  MotionResult getKinAdditionalIpoData(const char* name, double& distFromStart, double& distToTarget,
                                       double& timeFromStart, double& timeToTarget) override;
  MotionResult getKinematicJobData(const char* name, const char* section, const char* dataName, std::uint32_t count,
                                   double* out) override;
  MotionResult getActCmdData(const char* name, std::uint64_t* id, std::int32_t size, char* buffer, std::uint32_t* type,
                             std::uint64_t* line) override;
  MotionResult getKinActPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                            bool rt) const override;
  MotionResult getKinIpoPos(const char* name, double* pos, cmd::kin::CmdTargetCOS cos, bool si,
                            bool rt) const override;
  MotionResult kinCoordTransform(const char* name, double* pos, std::int32_t from, std::int32_t to, bool si) override;
  MotionResult getPreselectedCmdOptString(const char* name, std::string& text) override;
  MotionResult getActiveCmdOptString(const char* name, std::string& text) override;
  MotionResult getAccOverride(const char* name, double& value) override;
  MotionResult setAxisCyclicSetPoint(const char* name, double value) override;
  MotionResult getAxisSyncMotionState(const char* name, data::SyncMotionState& state) override;
  MotionResult getBrakingDistanceEx(const char* name, const BrakingDistanceType* types, std::uint32_t count,
                                    double& distance, BrakingDistanceType& used, bool si) override;
  MotionResult getAxisProbeValues(const char* name, std::int32_t index, data::ActualProbeValueT& value) override;
  MotionResult getAxisExtrapolatedActValues(const char* name, double& pos, double& vel, double& acc, bool rt) override;
  MotionResult getAllMotionComponents(std::vector<ComponentVersion>& list) override;
  MotionResult setRTStateProviderEnabled(const char* name, bool enable) override;
  MotionResult setAxisActValues(const char* name, double pos, double distLeft, double vel, double acc, double trq,
                                bool si) override;
  MotionResult getAxisIpoValuesEx(const char* name, double& pos, double& vel, double& acc, double& jrk, bool si,
                                  bool rt) override;
  MotionResult setSafeAreaInExecutionCheckEnabled(const char* kinName, const char* areaName, bool enable) override;
  MotionResult setSafeAreaInExecutionAddCoordCheckSize(const char* kinName, double size) override;
  MotionResult kinJointPoses(const char* name, double* pos, std::int32_t acsInput, cmd::PoseExtern*& poses,
                             std::uint32_t& count, std::uint32_t* dims, bool si) override;
  MotionResult browseDataProvider(const std::string& path, std::vector<std::string>& names) override;
  MotionResult getDataProviderReadHandle(const std::string& name, const void*& handle) override;
  MotionResult getDataProviderType(const void* handle, std::uint32_t& type) override;
  MotionResult readDataProviderDouble(const void* handle, double& value) override;
  MotionResult readDataProviderInt(const void* handle, std::uint64_t& value) override;
  MotionResult getAllMotionComponents2(std::vector<ComponentVersion2>& list) override;
  MotionResult getAxisIpoTrqValue(const char* name, double& trq, bool rt) override;
  MotionResult getAxisIpoTrqValueEx(const char* name, double& trq, bool si, bool rt) override;
  MotionResult getAxisFilteredActValues(const char* name, double& pos, double& vel, double& acc, bool rt) override;
  MotionResult getPCSFromThreePoints(const double* p1, const double* p2, const double* p3, cfg::PCSSet& set,
                                     const char* inUnit, const char* outUnit) override;
  MotionResult getAxisBeltValue(const char* name, double& value) override;
  comm::axisprofile::IAxisProfileManager* getAxisProfileManager() const override {
    return m_axisProfileManager.load(std::memory_order_acquire);
  }
  comm::axisprofile::IAxisProfileSystem* getAxisProfileSystem() const override {
    return m_axisProfileSystem.load(std::memory_order_acquire);
  }
  void storeAxisProfileManager(comm::axisprofile::IAxisProfileManager* manager) {
    m_axisProfileManager.store(manager, std::memory_order_release);
  }
  void storeAxisProfileSystem(comm::axisprofile::IAxisProfileSystem* system) {
    m_axisProfileSystem.store(system, std::memory_order_release);
  }

  void setSystemStateComponent(std::shared_ptr<::common::systemhandler::IComponent> component);
  std::shared_ptr<::common::systemhandler::IComponent> getSystemStateComponent() const;
  // The system this table serves (its configuration: coordinate sets, safe
  // zones); null before init.
  ISystemCore* getSystem() const override { return m_system; }
  // Outside services that some operations require.
  void setAxisProfileAvailable(bool available) { m_axisProfileAvailable.store(available); }
  void setDatalayerAvailable(bool available) { m_datalayerAvailable.store(available); }
  // What builds the axes and kinematics these functions create; null gives
  // back the kernel's own objects. Safe from any thread; an object already
  // built stays as it is.
  void setObjCreator(std::shared_ptr<system::IMotionObjCreator> creator);
  std::shared_ptr<system::IMotionObjCreator> getObjCreator() const;
  // How an axis takes its profile's table; null gives back the kernel's own
  // connection without a profile service (every connection refused).
  void setAxisProfileConnector(std::shared_ptr<system::IAxisProfileConnector> connector);
  std::shared_ptr<system::IAxisProfileConnector> getAxisProfileConnector() const;

  MotionSysIfT* getMotionSysIf() { return &m_if; }
  // An extension's word of the system table; published with release order.
  MotionResult setSysIfSlot(std::uint32_t word, void* fn);
  // The command table the resets go through; null: no reset can be sent.
  void setMotionCmdIf(const MotionCmdIfT* table) { m_cmdIf.store(table, std::memory_order_release); }
  // The data table whose functions the data words of the system table
  // forward to; without one those words answer 0xF0100001 (or false).
  void setMotionDataIf(const MotionDataIfT* table) { m_dataIf.store(table, std::memory_order_release); }
  const MotionDataIfT* getMotionDataIf() const { return m_dataIf.load(std::memory_order_acquire); }
  const MotionCmdIfT* getMotionCmdIf() const { return m_cmdIf.load(std::memory_order_acquire); }
  MotionSysIf2T* getMotionSysIf2() { return &m_if2; }
  void* const* getIf2Group(std::size_t index) const;
  // The record of the motion common library's callables (words 0 to 16).
  void fillExtDepRecord();
  void clearExtDepRecord();
  double getCycleTime() const { return m_cycleTime.load(); }

 private:
  void sendDiag(const char* objName, ObjectType type, std::uint32_t main, std::uint32_t detail, const char* uri,
                const char* format, ...) __attribute__((format(printf, 7, 8)));
  const char* currentStateName() const;
  void initCInterfaceSys();
  void initCInterfaceSys2();
  MotionResult createAxisInternal(const char* name, std::uint32_t category, IObj*& out);
  bool isStateRunning() const;

  bundle_if::MotionData* data() const;

  ISystemCore* m_system = nullptr;
  dia::IDia* m_dia = nullptr;
  std::atomic<comm::axisprofile::IAxisProfileManager*> m_axisProfileManager{nullptr};
  std::atomic<comm::axisprofile::IAxisProfileSystem*> m_axisProfileSystem{nullptr};
  std::atomic<double> m_cycleTime{0.002};
  std::atomic<bool> m_axisProfileAvailable{false};
  std::atomic<bool> m_datalayerAvailable{false};
  // Read by every creation and connection, set by the owner; under m_objMutex.
  mutable std::mutex m_objMutex;
  std::shared_ptr<system::IMotionObjCreator> m_objCreator;
  std::shared_ptr<system::IAxisProfileConnector> m_profileConnector;
  mutable std::mutex m_componentMutex;
  std::shared_ptr<::common::systemhandler::IComponent> m_component;
  MotionSysIfT m_if{};
  MotionSysIf2T m_if2{};
  std::atomic<const MotionCmdIfT*> m_cmdIf{nullptr};
  std::atomic<const MotionDataIfT*> m_dataIf{nullptr};
  void* m_group1[29] = {};
  void* m_group2[32] = {};
  void* m_group3[26] = {};
  void* m_group4[23] = {};
};

}  // namespace motion::core

extern "C" {
motion::core::MotionResult MOV_KERNEL_TriggerDetermineState(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerValueGeneration(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerExecution(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerHighPrioPreparation(void* handle);
motion::core::MotionResult MOV_KERNEL_CreateAxis(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_CreateAxes(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_DeleteAxis(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_DeleteAxes(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_RemoveSingleKinSlave(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_RemoveKinSlaves(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_CreateKinematic(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_DeleteKinematic(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_CfgKinematicAxis(void* handle, const char* kin, const char* axis,
                                                       std::uint32_t meaning, std::uint32_t direction);
motion::core::MotionResult MOV_KERNEL_ChangeAxsCategory(void* handle, const char* name, std::uint32_t category);
motion::core::MotionResult MOV_KERNEL_SetCycleTime(void* handle, double seconds);
const char* MOV_KERNEL_GetMotionState(void* handle);
motion::core::MotionResult MOV_KERNEL_RequestMotionState(void* handle, const char* state);
motion::core::MotionResult MOV_KERNEL_GetMotionStateNames(void* handle, std::vector<std::string>& names);
motion::core::IObj* MOV_KERNEL_GetMotionObject(void* handle, const char* name);
// Writes (or with null empties) a word of the system table reserved for an
// extension: 46 the collision guard, 48 to 51 and 54. Other words 0xF010000C.
motion::core::MotionResult MOV_KERNEL_SetSysIfSlot(void* handle, std::uint32_t word, void* fn);
motion::core::MotionResult MOV_KERNEL_GetExecutionSequence(void* handle, std::vector<std::string>& out);
motion::core::MotionResult MOV_KERNEL_SetMotionComponentState(void* handle, motion::core::MotionComponentState state);
motion::core::MotionResult MOV_KERNEL_SetObjErrorLevel(void* handle, motion::core::ObjectType type,
                                                       motion::core::ErrLevel level);
motion::core::MotionResult MOV_KERNEL_SetObjErrorLevelByName(void* handle, const char* name,
                                                             motion::core::ErrLevel level);
motion::core::MotionResult MOV_KERNEL_GetErrorLevel(void* handle, const char* name, motion::core::ErrLevel& level);
motion::core::dia::IDia* MOV_KERNEL_GetDiagObj(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_AddExecCallback(void* handle, const std::function<void()>& callback);
bool MOV_KERNEL_AllMotionObjectsStopped(void* handle);
bool MOV_KERNEL_AllAxesHaveNoPower(void* handle);
motion::core::MotionResult MOV_KERNEL_GetLastDiagInfo(void* handle, const char* name, std::uint32_t& mainCode,
                                                      std::uint32_t& detailedCode, std::string& uri,
                                                      std::string& source, std::string& description);
motion::core::MotionResult MOV_KERNEL_ResetAllObjWithError(void* handle, motion::core::dia::CmdSourceInfo source);
motion::core::MotionResult MOV_KERNEL_ResetObjWithError(void* handle, const char* name,
                                                        motion::core::dia::CmdSourceInfo source);
}
