/*
 * Drives the motion objects and the kernel's global state through one class, and offers its
 * operations again as C functions that take a void handle in place of the object. The class also
 * holds the storage behind both tables and a set of service pointers, which a derived class fills
 * through protected methods. Those pointers are atomics, so one thread can replace a service while
 * another reads it. The tables are plain members rather than allocations of their own, so a table
 * address is good only while the object lives.
 */
#pragma once
// The kernel's system functions: object creation and deletion, global
// state requests, the cycle triggers, error levels and diagnosis access,
// reached through IMotionSys and the two C service tables.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/systemhandler/i_system_state2.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/bundle_if/motion_data_if_c.h"
#include "motion/core/cfg/axs_category.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/state/obj_stm_kin.h"
#include "motion/core/system/motion_cmd_if.h"

namespace comm::axisprofile {
class IAxisProfileManager;
class IAxisProfileSystem;
}  // namespace comm::axisprofile
namespace comm::datalayer {
class IDataLayerFactory;
namespace framework {
struct IFramework;
}
}  // namespace comm::datalayer
struct PersistenceHelperItf;

namespace motion::core {
class ObjMaster;
class IObjMaster;
class IObj;
class ISystem;

// Success and failure differ in the top bit: 0xF0100001 has it set, 0x00100001 has it clear.
// SYS_NOTHING_CHANGED is therefore a success, and a caller that compares only with SYS_OK would
// take it for an error.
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

// Each table has its own name and version, and the versions differ (1.1.0 and 1.3.0), so a version
// means something only beside its own name.
inline constexpr const char* MOTION_SYS_IF_NAME = "com.velorkelvane.motion.sys.c";
inline constexpr const char* MOTION_SYS_IF_VERSION = "1.1.0";
inline constexpr const char* MOTION_SYS_IF2_NAME = "com.velorkelvane.motion.sys2.c";
inline constexpr const char* MOTION_SYS_IF2_VERSION = "1.3.0";

}  // namespace motion::core

// The C tables live at global scope, where the other motion libraries
// declare them.
// The first C table: the handle and 160 function words.
struct MotionSysIfT {
  // Entries have no names, only positions: moving one word changes what every later index means to
  // a library built against the old order. A word holds a function as void*, so the caller must
  // cast it back to the exact signature before the call.
  void* words[161];
};
// The second C table: a head of 15 words pointing at four groups.
struct MotionSysIf2T {
  void* head[15];
};

namespace motion::core {
using ::MotionSysIf2T;
using ::MotionSysIfT;
// These must equal the lengths of m_group1 to m_group4, which are written there as separate
// literals: 29 + 32 + 26 + 23 = 110 entries. A group that grows has to be changed in both places.
inline constexpr std::size_t MOTION_SYS_IF2_GROUP_SIZES[4] = {29, 32, 26, 23};

class MotionSys : public MotionData {
 public:
  MotionSys();
  ~MotionSys() override;
  // Copying is ruled out because the head of the second table points at groups inside the same
  // object. A copied head would still name the groups of the source.
  MotionSys(const MotionSys&) = delete;
  MotionSys& operator=(const MotionSys&) = delete;

  MotionResult init(ISystem* system) override;
  MotionResult addExecCallback(const std::function<void()>& callback) override;
  MotionResult triggerExecution() override;
  MotionResult setCycleTime(double seconds) override;
  IObj* getMotionObject(const char* name) override;
  MotionResult createAxis(const char* name) override;
  // The vector carries borrowed C strings, not copies, so the strings must stay alive at least
  // until the call returns.
  MotionResult createAxes(const std::vector<const char*>& names) override;
  MotionResult deleteAxis(const char* name) override;
  MotionResult deleteAxes(const std::vector<const char*>& names) override;
  MotionResult removeSingleKinSlave(const char* name) override;
  MotionResult removeKinSlaves(const std::vector<const char*>& names) override;
  MotionResult createKinematic(const char* name) override;
  // Unlike its neighbours this overload is not marked as an override, and no C function below
  // takes its axis list.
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
  MotionResult getLastDiagInfo(const char* name, std::uint32_t& mainCode, std::uint32_t& detailedCode, std::string& uri,
                               std::string& source, std::string& description) override;
  MotionResult resetAllObjWithError(const dia::CmdSourceInfo& source) override;
  MotionResult resetObjWithError(const char* name, const dia::CmdSourceInfo& source) override;

  // The acquire load pairs with the release store in storeAxisProfileManager: a reader that gets
  // the new pointer also sees what the storing thread wrote before it. The result is null until a
  // manager has been stored. It is borrowed, so holding it does not keep the manager alive.
  comm::axisprofile::IAxisProfileManager* getAxisProfileManager() const override {
    return m_axisProfileManager.load(std::memory_order_acquire);
  }
  comm::axisprofile::IAxisProfileSystem* getAxisProfileSystem() const override {
    return m_axisProfileSystem.load(std::memory_order_acquire);
  }
  // Answers with a shared_ptr rather than a raw pointer, so the caller's component stays alive
  // even if setSystemStateComponent replaces it meanwhile.
  std::shared_ptr<::common::systemhandler::IComponent> getSystemStateComponent() const;

 protected:
  // The component hands the two tables out (getSysIF, getSysIF2).
  MotionSysIfT* getMotionSysIf() { return &m_if; }
  MotionSysIf2T* getMotionSysIf2() { return &m_if2; }
  // Hidden visibility keeps the symbol out of the shared library's exports, so other libraries
  // cannot link against it.
  [[gnu::visibility("hidden")]] void setSystemStateComponent(
      std::shared_ptr<::common::systemhandler::IComponent> component) {
    // Replacing drops this object's share of the previous component. If that was the last share,
    // its destructor runs here, in the calling thread. An empty pointer leaves no component set.
    m_component.store(std::move(component));
  }
  void storeAxisProfileManager(comm::axisprofile::IAxisProfileManager* manager) {
    // With a relaxed store another thread could see the pointer before the contents of the manager
    // behind it.
    m_axisProfileManager.store(manager, std::memory_order_release);
  }
  void storeAxisProfileSystem(comm::axisprofile::IAxisProfileSystem* system) {
    m_axisProfileSystem.store(system, std::memory_order_release);
  }

  // The services the kernel component receives, kept here for the
  // component's and the system's questions.
  void storeDataLayer(comm::datalayer::IDataLayerFactory* factory) {
    m_dataLayer.store(factory, std::memory_order_release);
  }
  // Null before the first store, so users have to test the result.
  comm::datalayer::IDataLayerFactory* loadDataLayer() const { return m_dataLayer.load(std::memory_order_acquire); }
  void storePersistenceHelper(const PersistenceHelperItf* helper) {
    m_persistenceHelper.store(helper, std::memory_order_release);
  }
  const PersistenceHelperItf* loadPersistenceHelper() const {
    return m_persistenceHelper.load(std::memory_order_acquire);
  }
  void storeDataLayerFramework(const comm::datalayer::framework::IFramework* framework) {
    m_dataLayerFramework.store(framework, std::memory_order_release);
  }
  const comm::datalayer::framework::IFramework* loadDataLayerFramework() const {
    return m_dataLayerFramework.load(std::memory_order_acquire);
  }

  // The kernel component's step that hands the motion common library the
  // kernel's functions (words 0 to 16), and its undoing; defined in
  // motion_sys_ext_dep.h, which only their callers include.
  [[gnu::visibility("hidden")]] inline void fillExtDepRecord();
  // Clears the record only if its handle is still this object's IMotionSys pointer. If a second
  // system object has filled the record since, the first one's clean-up leaves the newer entries
  // alone.
  [[gnu::visibility("hidden")]] inline void clearExtDepRecord();

 private:
  // Static, with the handle as an ordinary parameter, so that its address fits the record as a
  // plain function pointer. A null handle answers false before any lookup; otherwise the object
  // exists when MOV_KERNEL_GetMotionObject returns non-null.
  [[gnu::visibility("hidden")]] static inline bool motionObjectExists(void* handle, const char* name);
  // The format attribute counts the implicit this as argument 1, so objName is 2, type 3, main 4,
  // detail 5, uri 6, format 7 and the variable arguments start at 8. Adding or removing a
  // parameter before format shifts both numbers.
  [[gnu::visibility("hidden")]] void sendDiag(const char* objName, ObjectType type, std::uint32_t main,
                                              std::uint32_t detail, const char* uri, const char* format, ...)
      __attribute__((format(printf, 7, 8)));
  [[gnu::visibility("hidden")]] const char* currentStateName() const;
  void initCInterfaceSys();
  void initCInterfaceSys2();
  // The category is a plain number here, as in MotionObjSeams::createAxis, which knows 1, 2 and 4.
  // The return value carries the result code, so the new object comes back through out.
  MotionResult createAxisInternal(const char* name, std::uint32_t category, IObj*& out);
  // The diagnosis and 0xF0100011 for a category no axis object is built for.
  [[gnu::visibility("hidden")]] MotionResult refuseUnsupportedCategory(const char* name, std::uint32_t category);
  MotionResult removeAllSlaves(const IObjMaster* master);
  [[gnu::visibility("hidden")]] bool isStateRunning() const;

  // The raw pointers from here to m_axisProfileSystem are not owned: destroying this object
  // deletes none of the services, and whoever provided them must keep them alive while they are
  // stored.
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dataLayer{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistenceHelper{nullptr};
  std::atomic<const comm::datalayer::framework::IFramework*> m_dataLayerFramework{nullptr};
  std::atomic<comm::axisprofile::IAxisProfileManager*> m_axisProfileManager{nullptr};
  std::atomic<comm::axisprofile::IAxisProfileSystem*> m_axisProfileSystem{nullptr};
  // In seconds, like the argument of setCycleTime: 0.002 is 2 ms, or 500 cycles a second, until
  // another value is set.
  std::atomic<double> m_cycleTime{0.002};
  // The atomic wrapper changes pointer and ownership together. A plain shared_ptr written by one
  // thread while another copies it would be a data race.
  std::atomic<std::shared_ptr<::common::systemhandler::IComponent>> m_component;
  // The empty braces zero every word, so an entry not yet filled reads as null instead of an
  // arbitrary address.
  MotionSysIfT m_if{};
  MotionSysIf2T m_if2{};
  void* m_group1[29] = {};
  void* m_group2[32] = {};
  void* m_group3[26] = {};
  void* m_group4[23] = {};
};

}  // namespace motion::core

extern "C" {
// The handle is an IMotionSys pointer passed as void*, as fillExtDepRecord sets it. The void*
// drops the type, so a pointer to another base of the same component may hold a different address
// and must be converted to IMotionSys* first.
motion::core::MotionResult MOV_KERNEL_TriggerDetermineState(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerValueGeneration(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerExecution(void* handle);
motion::core::MotionResult MOV_KERNEL_TriggerHighPrioPreparation(void* handle);
motion::core::MotionResult MOV_KERNEL_CreateAxis(void* handle, const char* name);
// C linkage fixes only the symbol name. The parameter is still a C++ vector, so caller and kernel
// must be built with compatible standard libraries.
motion::core::MotionResult MOV_KERNEL_CreateAxes(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_DeleteAxis(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_DeleteAxes(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_RemoveSingleKinSlave(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_RemoveKinSlaves(void* handle, const std::vector<const char*>& names);
motion::core::MotionResult MOV_KERNEL_CreateKinematic(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_DeleteKinematic(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_CfgKinematicAxis(void* handle, const char* kin, const char* axis,
                                                       motion::core::KinAxsMeaning meaning,
                                                       motion::core::KinAxsDir direction);
motion::core::MotionResult MOV_KERNEL_ChangeAxsCategory(void* handle, const char* name,
                                                        motion::core::cfg::AxsCategory category);
motion::core::MotionResult MOV_KERNEL_SetCycleTime(void* handle, double seconds);
const char* MOV_KERNEL_GetMotionState(void* handle);
motion::core::MotionResult MOV_KERNEL_RequestMotionState(void* handle, const char* state);
motion::core::MotionResult MOV_KERNEL_GetMotionStateNames(void* handle, std::vector<std::string>& names);
motion::core::IObj* MOV_KERNEL_GetMotionObject(void* handle, const char* name);
// Hands the sequence out through a parameter, which leaves the return value free for a result
// code; the method of the class returns the list itself.
motion::core::MotionResult MOV_KERNEL_GetExecutionSequence(void* handle, std::vector<std::string>& out);
motion::core::MotionResult MOV_KERNEL_SetMotionComponentState(void* handle, motion::core::MotionComponentState state);
motion::core::MotionResult MOV_KERNEL_SetObjErrorLevel(void* handle, motion::core::ObjectType type,
                                                       motion::core::ErrLevel level);
// Overloads cannot share a name under C linkage, so the form that takes an object name needs a
// name of its own beside the one that takes a type.
motion::core::MotionResult MOV_KERNEL_SetObjErrorLevelByName(void* handle, const char* name,
                                                             motion::core::ErrLevel level);
motion::core::MotionResult MOV_KERNEL_GetErrorLevel(void* handle, const char* name, motion::core::ErrLevel& level);
motion::core::dia::IDia* MOV_KERNEL_GetDiagObj(void* handle, const char* name);
motion::core::MotionResult MOV_KERNEL_AddExecCallback(void* handle, const std::function<void()>& callback);
motion::core::MotionResult MOV_KERNEL_GetLastDiagInfo(void* handle, const char* name, std::uint32_t& mainCode,
                                                      std::uint32_t& detailedCode, std::string& uri,
                                                      std::string& source, std::string& description);
motion::core::MotionResult MOV_KERNEL_ResetAllObjWithError(void* handle,
                                                           const motion::core::dia::CmdSourceInfo& source);
motion::core::MotionResult MOV_KERNEL_ResetObjWithError(void* handle, const char* name,
                                                        const motion::core::dia::CmdSourceInfo& source);
}
