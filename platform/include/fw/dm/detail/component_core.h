#pragma once
// Type-erased declarations of components, dependencies and provided
// services. The templates of dependency_manager.h fill them; the framework
// (platform_fw) reads them and keeps the run-time state itself.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fw/bundle_context.h"

namespace fw::dm {

class DependencyManager;

// How a change of a dependency reaches a started component: suspend stops
// the component before the change and starts it again afterwards; locking
// delivers the change while the component runs.
enum class UpdateStrategy : int { suspend = 0, locking = 1 };

enum class ComponentState : int {
  // Declared by the activator, not yet built by the framework.
  declared = 0,
  // Built; init not yet called because a required service is missing.
  waitingForRequired = 1,
  // init done, not started: a required service is missing.
  initializedAndWaiting = 2,
  started = 3,
  // init or start answered non-zero or threw; see the component's failure.
  failed = 4,
};

const char* componentStateName(ComponentState state);

enum class InterfaceKind : int {
  // A C++ interface class; consumers get a pointer converted to their type.
  interfaceClass = 0,
  // A C function table; consumers get a pointer to the constant table.
  cTable = 1,
};

using Properties = std::map<std::string, std::string>;

inline constexpr char META_INFO_KEY_NAME[] = "meta.info.key.name";
inline constexpr char META_INFO_KEY_VERSION[] = "meta.info.key.version";

namespace detail {

// A registration keeps a thrower of its registered type; a consumer's
// catcher converts it to the consumer's type the way the language converts
// a thrown pointer to a base pointer, or answers null for an unrelated
// type. No pointer is ever reinterpreted.
using Thrower = void (*)(void*);
using Catcher = void* (*)(Thrower, void*);

template <class I>
[[noreturn]] void throwAs(void* pointer) {
  throw static_cast<I*>(pointer);
}

template <class I>
void* catchAs(Thrower thrower, void* pointer) {
  try {
    thrower(pointer);
  } catch (I* converted) {
    return const_cast<void*>(static_cast<const void*>(converted));
  } catch (...) {
  }
  return nullptr;
}

using ServiceCallback = std::function<void(void*)>;
using LifecycleCallback = std::function<int()>;

class ComponentCore;

// One service dependency as declared.
class DependencyCore {
 public:
  DependencyCore(ComponentCore& owner, InterfaceKind kind, std::string name, std::string typeName,
                 Catcher catcher);
  DependencyCore(const DependencyCore&) = delete;
  DependencyCore& operator=(const DependencyCore&) = delete;

  // A malformed range makes the dependency match nothing (warning trace).
  void setVersionRange(const std::string& range);
  void setRequired(bool required);
  void setStrategy(UpdateStrategy strategy);
  void setCallback(int which, ServiceCallback callback);

  enum : int { SET = 0, ADD = 1, REMOVE = 2 };

  ComponentCore& owner;
  const InterfaceKind kind;
  // Empty: looked up under typeName.
  const std::string name;
  const std::string typeName;
  const Catcher catcher;
  std::string range;
  bool required = false;
  UpdateStrategy strategy = UpdateStrategy::suspend;
  ServiceCallback callbacks[3];
  // Why the declaration was refused; empty when valid.
  std::string error;

  const std::string& lookupName() const { return name.empty() ? typeName : name; }
};

struct ProvidedService {
  InterfaceKind kind;
  std::string name;
  std::string typeName;
  Thrower thrower;  // null for C tables
  void* pointer;
  std::string version;
  Properties properties;
};

struct ComponentRuntime;

// One component as declared, with the object it owns.
class ComponentCore {
 public:
  ComponentCore(DependencyManager& manager, std::string name, std::string id);
  virtual ~ComponentCore();
  ComponentCore(const ComponentCore&) = delete;
  ComponentCore& operator=(const ComponentCore&) = delete;

  const std::string& name() const { return m_name; }
  const std::string& id() const { return m_id; }
  // False when the component has no bundle context.
  bool isValid() const;
  fw_bundle_context* bundleContext() const;
  // Safe from any thread.
  ComponentState state() const;

  DependencyCore& addDependency(InterfaceKind kind, std::string name, std::string typeName, Catcher catcher);
  void setLifecycle(LifecycleCallback init, LifecycleCallback start, LifecycleCallback stop,
                    LifecycleCallback deinit);
  // Refused with a warning (nothing registered later) for an empty C-table
  // name, a null pointer, a malformed version, or name and version keys
  // that contradict the registration.
  void addProvided(ProvidedService service);

  // The framework's.
  DependencyManager& manager() const { return m_manager; }
  const std::vector<std::unique_ptr<DependencyCore>>& dependencies() const { return m_dependencies; }
  const std::vector<ProvidedService>& provided() const { return m_provided; }
  const LifecycleCallback& lifecycle(int step) const { return m_lifecycle[step]; }
  ComponentRuntime& runtime() const { return *m_runtime; }
  // Deletes the component's object; called once, after deinit.
  virtual void destroyObject() = 0;

  enum : int { INIT = 0, START = 1, STOP = 2, DEINIT = 3 };

 private:
  DependencyManager& m_manager;
  const std::string m_name;
  const std::string m_id;
  std::vector<std::unique_ptr<DependencyCore>> m_dependencies;
  std::vector<ProvidedService> m_provided;
  LifecycleCallback m_lifecycle[4];
  std::unique_ptr<ComponentRuntime> m_runtime;
};

}  // namespace detail
}  // namespace fw::dm
