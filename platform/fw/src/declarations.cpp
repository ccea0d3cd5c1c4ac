// What activators declare: components, dependencies, provided services.
// Checked here, at declaration, so that a bad declaration is refused with
// a warning instead of matching everything or registering nonsense.

#include <algorithm>

#include "core.h"
#include "log.h"

namespace fw {

// Stops at the first broken rule and puts the reason in error, which stays untouched on success.
// Component declarations and Core::registerService both come through here, so a component's
// service is checked once when declared and again whenever bringUp() registers it.
bool validateProvided(const dm::detail::ProvidedService& service, std::string& error) {
  if (service.name.empty()) {
    error = "provided service without a name";
    return false;
  }
  if (service.pointer == nullptr) {
    error = "provided service '" + service.name + "' without an object";
    return false;
  }
  // Core::matches() converts a class service by giving its thrower and pointer to the dependency's
  // catcher, so a class service cannot do without the thrower. C tables are matched by type name
  // and need none.
  if (service.kind == dm::InterfaceKind::interfaceClass && service.thrower == nullptr) {
    error = "provided service '" + service.name + "' without its type";
    return false;
  }
  // An empty version counts as 0.0.0. Core::registerService applies the same default and
  // dereferences the parse result without a test, so the two defaults must stay alike.
  const std::string versionText = service.version.empty() ? "0.0.0" : service.version;
  if (!Version::parse(versionText)) {
    error = "provided service '" + service.name + "' with malformed version '" + service.version + "'";
    return false;
  }
  const auto name = service.properties.find(dm::META_INFO_KEY_NAME);
  if (name != service.properties.end() && name->second != service.name) {
    error = "provided service '" + service.name + "' whose " + dm::META_INFO_KEY_NAME + " is '" + name->second + "'";
    return false;
  }
  const auto version = service.properties.find(dm::META_INFO_KEY_VERSION);
  // The texts are compared, not the parsed versions: an empty version field with the property
  // "0.0.0" is refused, although both would mean 0.0.0. A property that is absent passes.
  if (version != service.properties.end() && version->second != service.version) {
    error = "provided service '" + service.name + "' at version '" + service.version + "' whose " +
            dm::META_INFO_KEY_VERSION + " is '" + version->second + "'";
    return false;
  }
  return true;
}

}  // namespace fw

namespace fw::dm {

const char* componentStateName(ComponentState state) {
  switch (state) {
    case ComponentState::declared:
      return "declared";
    case ComponentState::waitingForRequired:
      return "waiting for required services";
    case ComponentState::initializedAndWaiting:
      return "initialised and waiting";
    case ComponentState::started:
      return "started";
    case ComponentState::failed:
      return "failed";
  }
  return "unknown";
}

DependencyManager::DependencyManager(fw_bundle_context* context, detail::ManagerLink* link)
    : m_context(context), m_link(link) {}

DependencyManager::~DependencyManager() = default;

// An id from the caller is kept as given and not compared with others. A generated one joins the
// bundle id and this manager's counter: bundle 2 with the counter at 5 gives "component-2.5" and
// moves the counter to 6.
std::string DependencyManager::assignId(const std::string& id) {
  if (!id.empty()) return id;
  const long bundleId = m_link != nullptr && m_link->bundle != nullptr ? m_link->bundle->id : 0;
  return "component-" + std::to_string(bundleId) + "." + std::to_string(m_nextId++);
}

void DependencyManager::adopt(std::unique_ptr<detail::ComponentCore> component) {
  m_components.push_back(std::move(component));
}

// Passes ownership to the caller and leaves the list empty. Core::startBundle() calls this after
// the activator's start step and Core::stopBundle() calls it again after the stop step, which then
// yields just the components declared in between.
std::vector<std::unique_ptr<detail::ComponentCore>> DependencyManager::takeComponents() {
  return std::move(m_components);
}

long DependencyManager::registerService(detail::ProvidedService service, std::string* error) {
  if (m_link == nullptr || m_link->core == nullptr || m_link->bundle == nullptr) {
    if (error != nullptr) *error = "dependency manager without a framework";
    return 0;
  }
  // Under the lock, so that an unregister from another thread that races
  // the registration finds the id.
  std::lock_guard lock(m_registeredMutex);
  // Core::registerService takes the core's mutex while m_registeredMutex is held, so the two must
  // not be taken in the opposite order.
  const long id = m_link->core->registerService(std::move(service), m_link->bundle->id, error);
  if (id != 0) m_registered.insert(id);
  return id;
}

bool DependencyManager::unregisterService(long serviceId) {
  if (m_link == nullptr || m_link->core == nullptr) return false;
  {
    std::lock_guard lock(m_registeredMutex);
    // The erase settles who may go on: an id this manager did not register, or one already
    // withdrawn, gives false, and of two threads racing on the same id only one reaches the core.
    if (m_registered.erase(serviceId) == 0) return false;
  }
  // Not under the lock: the removal may wait for consumers' callbacks.
  return m_link->core->unregisterService(serviceId);
}

namespace detail {

namespace {

std::string describe(const DependencyCore& dependency) {
  return "dependency '" + dependency.lookupName() + "' of component '" + dependency.owner.name() + "'";
}

}  // namespace

DependencyCore::DependencyCore(ComponentCore& owner_, InterfaceKind kind_, std::string name_, std::string typeName_,
                               Catcher catcher_)
    : owner(owner_), kind(kind_), name(std::move(name_)), typeName(std::move(typeName_)), catcher(catcher_) {
  if (kind == InterfaceKind::cTable && name.empty()) {
    // A dependency with a non-empty error is turned down by Core::matches() for each service, so
    // if it is also required the component stays waiting.
    error = "a C table dependency needs a service name";
    logMessage(LogLevel::warning, "refused %s: %s", describe(*this).c_str(), error.c_str());
  }
}

void DependencyCore::setVersionRange(const std::string& text) {
  // The text is stored even when it is malformed. Core::build() parses it again and then holds no
  // range, which also makes matches() refuse.
  range = text;
  if (!fw::VersionRange::parse(text)) {
    error = "malformed version range '" + text + "'";
    logMessage(LogLevel::warning, "refused %s: %s; it matches no service", describe(*this).c_str(), error.c_str());
  }
}

void DependencyCore::setRequired(bool value) { required = value; }

void DependencyCore::setStrategy(UpdateStrategy value) { strategy = value; }

void DependencyCore::setCallback(int which, ServiceCallback callback) {
  // The value indexes the callbacks array, so anything outside SET to REMOVE is dropped.
  if (which < SET || which > REMOVE) return;
  callbacks[which] = std::move(callback);
}

ComponentCore::ComponentCore(DependencyManager& manager, std::string name, std::string id)
    : m_manager(manager), m_name(std::move(name)), m_id(std::move(id)), m_runtime(std::make_unique<ComponentRuntime>()) {
  // Without a link the runtime keeps a null bundle, for which the core uses an empty bundle name
  // in messages and bundle id 0 in registrations.
  if (manager.link() != nullptr) {
    m_runtime->core = manager.link()->core;
    m_runtime->bundle = manager.link()->bundle;
  }
}

ComponentCore::~ComponentCore() = default;

bool ComponentCore::isValid() const { return m_manager.bundleContext() != nullptr; }

fw_bundle_context* ComponentCore::bundleContext() const { return m_manager.bundleContext(); }

// Reads the atomic copy that Core::setState() publishes; the plain state field belongs to the
// framework thread.
ComponentState ComponentCore::state() const { return m_runtime->publicState.load(); }

DependencyCore& ComponentCore::addDependency(InterfaceKind kind, std::string name, std::string typeName,
                                             Catcher catcher) {
  m_dependencies.push_back(std::make_unique<DependencyCore>(*this, kind, std::move(name), std::move(typeName), catcher));
  DependencyCore& dependency = *m_dependencies.back();
  // Core::build() sizes the runtime slots from the dependencies known at that moment, so a later
  // one has no slot and is never looked at. It is stored all the same because the caller needs a
  // reference to it, and an earlier error text is kept.
  if (m_runtime->built && dependency.error.empty()) {
    dependency.error = "declared after the component was built";
    logMessage(LogLevel::warning, "refused %s: %s", describe(dependency).c_str(), dependency.error.c_str());
  }
  return dependency;
}

void ComponentCore::setLifecycle(LifecycleCallback init, LifecycleCallback start, LifecycleCallback stop,
                                 LifecycleCallback deinit) {
  m_lifecycle[INIT] = std::move(init);
  m_lifecycle[START] = std::move(start);
  m_lifecycle[STOP] = std::move(stop);
  m_lifecycle[DEINIT] = std::move(deinit);
}

void ComponentCore::addProvided(ProvidedService service) {
  std::string error;
  if (!fw::validateProvided(service, error)) {
    logMessage(LogLevel::warning, "component '%s': refused %s; nothing is registered for it", m_name.c_str(),
               error.c_str());
    return;
  }
  // Core::bringUp() walks this list at each start of the component, so it must stay fixed once the
  // component is built.
  if (m_runtime->built) {
    logMessage(LogLevel::warning, "component '%s': provided service '%s' declared after the component was built",
               m_name.c_str(), service.name.c_str());
    return;
  }
  m_provided.push_back(std::move(service));
}

}  // namespace detail
}  // namespace fw::dm
