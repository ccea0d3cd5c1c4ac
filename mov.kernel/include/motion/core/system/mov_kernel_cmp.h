/*
 * Merges the command, system and extension interfaces into a single object by inheritance and puts
 * them behind one abstract interface, which is what outside users hold. Services come in through
 * the set and add methods; the data layer, its framework and the persistence helper are read back
 * from the atomics in the MotionSys base. The component owns the motion system and the provider
 * manager, while the system keeps a plain pointer back to the component. For a start without the
 * bundle framework, a small mockup supplies the framework table and the event the kernel waits
 * for.
 */
#pragma once
// The motion kernel as a component: takes its outside services, creates
// and initialises the motion system, fills the kernel record of the motion
// common library, starts and stops the provider manager and the system.
// createAndRunMovKernelCmp / shutdownAndDeleteMovKernelCmp run one
// component without the bundle framework.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/framework/i_framework.h"
#include "common/log/diagnosis/distributor/i_registration.h"
#include "common/log/diagnosis/i_registration4.h"
#include "common/log/diagnosis/pending_diagnostics_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/scheduler/i_scheduler.h"
#include "common/systemhandler/i_system_state2.h"
#include "motion/core/bundle_if/motion_cmd.h"
#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/system/system.h"

struct PersistenceHelperItf;
namespace comm::axisprofile {
class IAxisProfileManager;
class IAxisProfileSystem;
}  // namespace comm::axisprofile

namespace motion::core {
class IMovKernelCmpInternal;
}

namespace motion::core {

// Plain ints like the results of init() and start(), not MotionResult codes. Both are positive, so
// a test for negative values, which finds a failed MotionResult, would let 71005 pass as success.
inline constexpr int MOV_KERNEL_CMP_ERR_INIT = 71005;
inline constexpr int MOV_KERNEL_CMP_ERR_RUN = 71006;
inline constexpr const char* MOV_KERNEL_COMPONENT_NAME = "mov.kernel";
inline constexpr const char* MOV_KERNEL_DISPLAY_NAME = "Motion";
// Name and number share one string, so it does not compare equal to a bare "1.0.0".
inline constexpr const char* MOV_KERNEL_VERSION = "mov.kernel 1.0.0";

class IMovKernelCmpInternal {
 public:
  // Stand-alone users hold only this interface. The virtual destructor makes a delete through it
  // destroy the whole component with all its bases.
  virtual ~IMovKernelCmpInternal() = default;
  // The tables the bundle registers as its services; all lie in the component.
  virtual MotionCmdIfT* getCmdIF() = 0;
  virtual MotionSysIfT* getSysIF() = 0;
  virtual IMotionExt* getExtIF() = 0;
  virtual MotionCmdIf2T* getCmdIF2() = 0;
  virtual MotionSysIf2T* getSysIF2() = 0;
  virtual MotionDataIfT* getDataIF() = 0;
  virtual MotionExtensionIfT* getExtensionIF() = 0;
  virtual int init() = 0;
  virtual int start() = 0;
  virtual int stop() = 0;
  virtual int deinit() = 0;
  // The data layer, its framework, the scheduler and the two axis profile services have a setter
  // but no remove method, unlike the persistence helper, system state, trace and diagnosis
  // services. Only another call of the setter can change them through this interface.
  virtual void setDataLayer(comm::datalayer::IDataLayerFactory* factory) = 0;
  virtual comm::datalayer::IDataLayerFactory* getDataLayer() = 0;
  virtual void addPersistenceHelper(const PersistenceHelperItf* helper) = 0;
  virtual void removePersistenceHelper(const PersistenceHelperItf* helper) = 0;
  virtual const PersistenceHelperItf* getPersistenceHelper() = 0;
  virtual void setDataLayerFramework(const comm::datalayer::framework::IFramework* framework) = 0;
  virtual const comm::datalayer::framework::IFramework* getDataLayerFramework() = 0;
  virtual void setScheduler(::common::scheduler::IScheduler4* scheduler) = 0;
  virtual void addSystemState(::common::systemhandler::ISystemState2* service) = 0;
  virtual void removeSystemState(::common::systemhandler::ISystemState2* service) = 0;
  virtual void addBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) = 0;
  virtual void removeBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) = 0;
  virtual void setDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) = 0;
  virtual void removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) = 0;
  virtual void addDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) = 0;
  virtual void removeDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) = 0;
  virtual void setAxisProfileManager(comm::axisprofile::IAxisProfileManager* manager) = 0;
  virtual void setAxisProfileSystem(comm::axisprofile::IAxisProfileSystem* system) = 0;
  virtual void setBundlePath(const char* path) = 0;
  virtual void clrBundlePath() = 0;
  // Returns a copy, so the caller's string stays valid when the path is set or cleared afterwards.
  virtual std::string getBundlePath() const = 0;
  virtual void setBundleName(const char* name) = 0;
  virtual void clrBundleName() = 0;
  virtual std::string getBundleName() const = 0;
  virtual MotionResult setAndInitMotionSystem(ISystem* system) = 0;
  virtual ISystem* getMotionSystem() = 0;
  virtual bundle_if::MotionCmd* getCmdIFClass() = 0;
  virtual const bundle_if::MotionCmd* getCmdIFClass() const = 0;
  virtual MotionSys* getSysIFClass() = 0;
  virtual const MotionSys* getSysIFClass() const = 0;
  virtual void setPendingDiagnosticsBundleIF(const PendingDiagnosticsItf* pending) = 0;
  virtual void removePendingDiagnosticsBundleIF(const PendingDiagnosticsItf* pending) = 0;
};

// The command, system and extension C interface parts are the component's
// own bases: their tables live exactly as long as the component.
class MovKernelCmp : public IMovKernelCmpInternal,
                     public bundle_if::MotionCmd,
                     public MotionSys,
                     public MotionExtension {
 public:
  MovKernelCmp();
  // The destructor body runs first, while members and bases are still whole. Then the members go,
  // and last the bases, MotionExtension before MotionSys before MotionCmd, so the tables in the
  // bases outlast m_system.
  ~MovKernelCmp() override;

  MotionCmdIfT* getCmdIF() override { return bundle_if::MotionCmd::getMotionCmdIf(); }
  // getMotionSysIf() is protected in MotionSys; this override is what makes the table reachable
  // from outside.
  MotionSysIfT* getSysIF() override { return getMotionSysIf(); }
  // Converting this to IMotionExt* may shift the address to that base. Code that passes the result
  // on as void* must cast it back to IMotionExt*, not to the component type.
  IMotionExt* getExtIF() override { return this; }
  MotionCmdIf2T* getCmdIF2() override { return bundle_if::MotionCmd::getMotionCmdIf2(); }
  MotionSysIf2T* getSysIF2() override { return getMotionSysIf2(); }
  MotionDataIfT* getDataIF() override { return getMotionDataIf(); }
  // m_extensionIf is inherited, not declared in this class, so its address too is valid only as
  // long as the component.
  MotionExtensionIfT* getExtensionIF() override { return &m_extensionIf; }
  int init() override;
  int start() override;
  int stop() override;
  int deinit() override;
  void setDataLayer(comm::datalayer::IDataLayerFactory* factory) override;
  // Reads the atomic in MotionSys without a lock, so it may run beside a thread that sets the
  // factory. It returns null while none is stored.
  comm::datalayer::IDataLayerFactory* getDataLayer() override { return loadDataLayer(); }
  void addPersistenceHelper(const PersistenceHelperItf* helper) override;
  void removePersistenceHelper(const PersistenceHelperItf* helper) override;
  const PersistenceHelperItf* getPersistenceHelper() override { return loadPersistenceHelper(); }
  void setDataLayerFramework(const comm::datalayer::framework::IFramework* framework) override;
  const comm::datalayer::framework::IFramework* getDataLayerFramework() override {
    return loadDataLayerFramework();
  }
  void setScheduler(::common::scheduler::IScheduler4* scheduler) override;
  void addSystemState(::common::systemhandler::ISystemState2* service) override;
  void removeSystemState(::common::systemhandler::ISystemState2* service) override;
  void addBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) override;
  void removeBundleTrace(::common::log::trace::IRegistrationRealTime3* trace) override;
  void setDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) override;
  void removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* diagnosis) override;
  void addDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) override;
  void removeDiagnosisDistributor(::common::log::diagnosis::distributor::IRegistration* distributor) override;
  void setAxisProfileManager(comm::axisprofile::IAxisProfileManager* manager) override;
  void setAxisProfileSystem(comm::axisprofile::IAxisProfileSystem* system) override;
  void setBundlePath(const char* path) override;
  // Clearing goes through the setter with a null pointer, so setBundlePath has to accept null.
  // Building a std::string from a null pointer is undefined behaviour, which makes a test before
  // the assignment necessary.
  void clrBundlePath() override { setBundlePath(nullptr); }
  std::string getBundlePath() const override;
  void setBundleName(const char* name) override;
  // Relies on setBundleName accepting null, in the same way as clrBundlePath.
  void clrBundleName() override { setBundleName(nullptr); }
  std::string getBundleName() const override;
  MotionResult setAndInitMotionSystem(ISystem* system) override;
  // Lends the pointer while m_system keeps ownership, so the caller must not delete it. It is null
  // when no system is held. The read takes no lock and must not overlap with a call that replaces
  // the system.
  ISystem* getMotionSystem() override { return m_system.get(); }
  bundle_if::MotionCmd* getCmdIFClass() override { return this; }
  const bundle_if::MotionCmd* getCmdIFClass() const override { return this; }
  // The same object seen as its MotionSys base, not a separate one: whatever is changed through it
  // changes the component itself.
  MotionSys* getSysIFClass() override { return this; }
  const MotionSys* getSysIFClass() const override { return this; }
  void setPendingDiagnosticsBundleIF(const PendingDiagnosticsItf* pending) override;
  void removePendingDiagnosticsBundleIF(const PendingDiagnosticsItf* pending) override;

  // Stand-alone entry points.
  static IMovKernelCmpInternal* createAndRunMovKernelCmp(comm::datalayer::IDataLayerFactory* factory,
                                                         const PersistenceHelperItf* persistence,
                                                         comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
                                                         comm::axisprofile::IAxisProfileManager* axisProfileManager,
                                                         bool run);
  static MotionResult shutdownAndDeleteMovKernelCmp(IMovKernelCmpInternal* component);
  // Static, so it can be called before any component exists. The creator is taken by value and
  // brings its captured state along; what it returns is used through the interface, so it need not
  // be a MovKernelCmp.
  static void setNewMovKernelCmpCreator(std::function<IMovKernelCmpInternal*()> creator);
  static IMovKernelCmpInternal* newMovKernelCmp();

 private:
  // The system registers the libraries' commands and options with the
  // component's provider manager.
  friend class System;
  // Private, but System reaches it as a friend through the pointer that setMovKernelCmp gave it.
  // m_providerMgr keeps ownership of the manager.
  [[gnu::visibility("hidden")]] provider_new::IProviderMgr* providerMgr();
  // The kernel's interfaces for the other motion libraries, and back to empty.
  MotionResult initExtDepManagerInterfaces();
  MotionResult deInitExtDepManagerInterfaces();
  // Fills the command, system and extension tables with the current system.
  MotionResult initAllBundleInterfaces();
  [[gnu::visibility("hidden")]] void withdrawComponent();
  // Stops the provider (which needs the filled holders) and destroys it.
  [[gnu::visibility("hidden")]] void releaseProviderMgr();

  // Members are destroyed in reverse order of declaration, so the provider manager goes before the
  // system. Swapping these two lines would destroy the system while the manager, with which its
  // libraries' commands are registered, still existed.
  std::unique_ptr<ISystem> m_system;
  std::unique_ptr<provider_new::IProviderMgr> m_providerMgr;
  // Guards the two strings below. It is mutable because getBundlePath and getBundleName are const
  // and still have to lock it.
  mutable std::mutex m_namesMutex;
  std::string m_bundlePath;
  std::string m_bundleName;
};

}  // namespace motion::core

namespace comm::datalayer::framework {

// The framework stand-in of the stand-alone start: keeps the callback the
// kernel registers and sends it the start-up-finished event.
class FrameworkEventMockup {
 public:
  FrameworkEventMockup();
  // The mockup keeps the address of the callback, not a copy, so the function object must live
  // until it is unregistered. There is a single slot, so two callbacks cannot be held at once.
  std::int32_t registerEventCallback(FrameworkEvent event, const FrameworkEventFunction* callback);
  std::int32_t unregisterEventCallback(const FrameworkEventFunction* callback);
  // An event sent before a callback is registered has no receiver, so the kernel has to register
  // first.
  void sendStartUpFinished();

  // What the stand-alone entry hands to the component as its framework.
  IFramework m_table{};

 private:
  // The table's functions: the handle is the mockup.
  static std::int32_t eventmanagerRegisterEventCallback(void* handle, FrameworkEvent event,
                                                        const FrameworkEventFunction* callback);
  // Static because the C table holds plain function pointers, which carry no this; the handle
  // argument supplies the object instead.
  static std::int32_t eventmanagerUnregisterEventCallback(void* handle, const FrameworkEventFunction* callback);
  // The atomic member also makes the mockup impossible to copy, which suits a table whose handle
  // is the mockup's own address.
  std::atomic<const FrameworkEventFunction*> m_callback{nullptr};
};

}  // namespace comm::datalayer::framework

extern "C" {
// Has the same parameters as the static member of MovKernelCmp. C linkage gives it an unmangled
// symbol, so a program that loads the library at run time can find it by its plain name.
motion::core::IMovKernelCmpInternal* createAndRunMovKernelCmp(
    comm::datalayer::IDataLayerFactory* factory, const PersistenceHelperItf* persistence,
    comm::axisprofile::IAxisProfileSystem* axisProfileSystem,
    comm::axisprofile::IAxisProfileManager* axisProfileManager, bool run);
// Takes the interface pointer that createAndRunMovKernelCmp returns and answers with a
// MotionResult, unlike the component's own stop() and deinit(), which return int.
motion::core::MotionResult shutdownAndDeleteMovKernelCmp(motion::core::IMovKernelCmpInternal* component);
}
