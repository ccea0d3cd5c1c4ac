#pragma once
// The component framework the host runs: a registry of services with
// names, versions and properties, bundles loaded from folders, and the
// dependency managers that start each bundle's components once their
// required services are there.
//
// One framework thread makes every call into bundles and components, in
// order. Registering, unregistering and querying services are safe from
// any thread; unregistering returns only when every consumer has been
// given its remove callback (called from a component callback, where the
// framework thread cannot wait for itself, it delivers the removal before
// it returns, except to a component whose own callback is running further
// up the stack).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fw/bundle_entry.h"
#include "fw/dm/detail/component_core.h"
#include "fw/dm/type_name.h"
#include "platform/fw/manifest.h"
#include "platform/fw/version.h"

namespace fw::dm {
class DmActivator;
class DependencyManager;
}  // namespace fw::dm

namespace fw {

struct ServiceInfo {
  long id = 0;
  // 0: registered by the host, not by a bundle.
  long bundleId = 0;
  std::string name;
  dm::InterfaceKind kind = dm::InterfaceKind::interfaceClass;
  std::string typeName;
  Version version;
  dm::Properties properties;
};

struct ComponentInfo {
  long bundleId = 0;
  std::string bundleSymbolicName;
  std::string name;
  std::string id;
  dm::ComponentState state = dm::ComponentState::declared;
  // The last failed lifecycle step ("init", "start", "stop", "deinit"),
  // its code and, for an exception, its text.
  std::string failedStep;
  int failureCode = 0;
  std::string failureText;
  // Required dependencies without a matching service, by lookup name.
  std::vector<std::string> missing;
};

struct BundleInfo {
  long id = 0;
  std::string symbolicName;
  std::string name;
  std::string version;
  std::string root;
};

// A bundle given by its entry points instead of a library (the loader
// makes one from a folder; tests and the host make them in process).
struct BundleDefinition {
  // The bundle's root folder; empty when it has none.
  std::string root;
  Manifest manifest;
  fw_bundle_create_fn create = nullptr;
  fw_bundle_step_fn start = nullptr;
  fw_bundle_step_fn stop = nullptr;
  fw_bundle_step_fn destroy = nullptr;
  // dlopen handle, closed after destroy; may be null.
  void* library = nullptr;
  // In process instead of entry points: the framework creates the
  // activator with it and calls init and deinit itself.
  std::function<dm::DmActivator*(dm::DependencyManager&)> activatorFactory;
};

// Loads a bundle folder: manifest, then the library (inside the root) with
// dlopen(RTLD_NOW | RTLD_LOCAL) and its four entry points.
bool loadBundleFolder(const std::string& root, BundleDefinition& definition, std::string& error);

class Framework {
 public:
  // `properties` are the framework properties bundles read through their
  // context; they do not change while the framework runs.
  explicit Framework(dm::Properties properties = {});
  // Stops every bundle, then ends the framework thread.
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  // Loads the folder and starts the bundle: the activator's init, then its
  // components are built. Returns the bundle id, or 0 with the reason.
  long startBundle(const std::string& root, std::string& error);
  long startBundle(BundleDefinition definition, std::string& error);
  // Stops one bundle: deinit, its components through stop and deinit,
  // objects and activator deleted, library closed.
  bool stopBundle(long bundleId);
  // Every bundle, in reverse order of start.
  void stopBundles();

  std::vector<BundleInfo> bundles() const;
  std::vector<ComponentInfo> components() const;
  std::vector<ServiceInfo> services() const;

  // Services of the host itself (bundle id 0). 0 with a warning and the
  // reason in `error` when the registration is refused.
  template <class I>
  long registerInterface(I* object, const std::string& name, const std::string& version,
                         const dm::Properties& properties = {}, std::string* error = nullptr) {
    return registerService({dm::InterfaceKind::interfaceClass, name.empty() ? dm::typeName<I>() : name,
                            dm::typeName<I>(), &dm::detail::throwAs<I>,
                            const_cast<void*>(static_cast<const void*>(object)), version, properties},
                           error);
  }
  template <class I>
  long registerTable(const I* table, const std::string& name, const std::string& version,
                     const dm::Properties& properties = {}, std::string* error = nullptr) {
    return registerService({dm::InterfaceKind::cTable, name, dm::typeName<I>(), nullptr,
                            const_cast<void*>(static_cast<const void*>(table)), version, properties},
                           error);
  }
  long registerService(dm::detail::ProvidedService service, std::string* error = nullptr);
  // False for an unknown id.
  bool unregisterService(long serviceId);

  // Events in the one order every component sees, on the framework thread.
  using ServiceListener = std::function<void(bool registered, const ServiceInfo& service)>;
  long addServiceListener(ServiceListener listener);
  void removeServiceListener(long listenerId);

  // Returns once the framework thread has nothing left to do.
  void waitIdle();

  struct Core;

 private:
  std::unique_ptr<Core> m_core;
};

}  // namespace fw
