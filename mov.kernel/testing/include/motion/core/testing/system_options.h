#pragma once
// For test and benchmark programs: shorter waits, other library
// registrations and another backup/restore manager for the motion systems
// they build. The system asks the hook below when it initialises; only a
// program linking this seam defines it, so a kernel without it keeps its
// own settings.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/execute.h"

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace motion::core {
namespace provider_new {
class IProviderMgr;
}
class IObjFactory;
class ISystem;
class IMovKernelCmpInternal;
namespace cfg {
class IBackupRestoreMgr;
}
}  // namespace motion::core

namespace motion::core::testing {

// One library's object registration in the object factory.
using ObjRegistration = std::function<MotionResult(IObjFactory* factory)>;
using BackupRestoreCreator =
    std::function<cfg::IBackupRestoreMgr*(ISystem* system, comm::datalayer::IDataLayerFactory* factory)>;

// Kept out of the kernel's exported symbols: only test programs build these.
struct [[gnu::visibility("hidden")]] SystemOptions {
  std::chrono::milliseconds stateLockTimeout{2000};
  obj_manager::ObjectManagerTiming objectTiming{};
  WorkerTiming workerTiming{};
  std::chrono::milliseconds stopPause{100};
  // Empty: the registrations of the libraries linked into the kernel.
  std::vector<ObjRegistration> registrations;
  BackupRestoreCreator backupRestoreCreator;
  std::shared_ptr<BootTiming> bootTiming;
  // How long the provider manager's run waits for its nodes and type
  // addresses, and how often it looks; zero keeps the manager's defaults.
  std::chrono::milliseconds providerWaitTimeout{0};
  std::chrono::milliseconds providerWaitPeriod{0};
};

// The settings of that system from its next init on; they win over those
// set for its component.
void setSystemOptions(const ISystem& system, SystemOptions options);
// The settings of the system a kernel component creates, and of the
// component's provider manager.
void setComponentOptions(const IMovKernelCmpInternal& component, SystemOptions options);

// A test's kernel component that answers with a provider manager of its own
// (null: none) in place of the one the component creates.
class ProviderMgrSource {
 public:
  virtual ~ProviderMgrSource() = default;
  virtual provider_new::IProviderMgr* getProviderMgr() = 0;
};

}  // namespace motion::core::testing

// The kernel's hook: fills `options` with what was set for the system or,
// else, for the component (either may be null). A null `options` tells that
// the system or component goes, so that a later one at the same address
// starts with the kernel's own settings.
extern "C" void mov_kernel_system_options_seam(const motion::core::ISystem* system,
                                               const motion::core::IMovKernelCmpInternal* component,
                                               motion::core::testing::SystemOptions* options)
    __attribute__((weak, visibility("default")));

// The kernel's hook for the provider manager a component hands its system:
// true, with `given` set, for a test's component that answers with its own.
extern "C" bool mov_kernel_provider_mgr_seam(motion::core::IMovKernelCmpInternal* component,
                                             motion::core::provider_new::IProviderMgr** given)
    __attribute__((weak, visibility("default")));
