#pragma once
// The dependency manager of one bundle: components created from the
// activator's objects, their service dependencies and provided services.
//
// Everything here is called from the framework's thread (the activator's
// init and the components' callbacks). The framework owns the component
// objects from addComponent on and deletes them when the bundle stops.
// Service pointers handed to set and add callbacks stay valid until the
// matching remove callback or the next set call.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "fw/bundle_context.h"
#include "fw/dm/detail/component_core.h"
#include "fw/dm/type_name.h"

namespace fw::dm {

namespace detail {
struct ManagerLink;
}

template <class T>
class Component;

class DependencyManager {
 public:
  // Made by the framework, one per bundle.
  DependencyManager(fw_bundle_context* context, detail::ManagerLink* link);
  ~DependencyManager();
  DependencyManager(const DependencyManager&) = delete;
  DependencyManager& operator=(const DependencyManager&) = delete;

  fw_bundle_context* bundleContext() const { return m_context; }

  // A component owning `object`; an empty id makes the framework assign
  // one. The framework builds it after the activator's init returned.
  template <class T>
  Component<T>& addComponent(std::unique_ptr<T> object, const std::string& name, const std::string& id = "") {
    auto component = std::make_unique<Component<T>>(*this, std::move(object), name, assignId(id));
    Component<T>& result = *component;
    adopt(std::move(component));
    return result;
  }

  // Services the bundle registers and withdraws itself at run time, apart
  // from its components' own (which follow their start and stop). Safe
  // from any thread while the bundle is installed; what is still
  // registered goes with the bundle's stop. 0, with a warning and the
  // reason in `error`, when the registration is refused.
  template <class I>
  long registerInterface(I* object, const std::string& name, const std::string& version,
                         const Properties& properties = {}, std::string* error = nullptr) {
    return registerService({InterfaceKind::interfaceClass, name.empty() ? typeName<I>() : name, typeName<I>(),
                            &detail::throwAs<I>, const_cast<void*>(static_cast<const void*>(object)), version,
                            properties},
                           error);
  }
  template <class I>
  long registerTable(const I* table, const std::string& name, const std::string& version,
                     const Properties& properties = {}, std::string* error = nullptr) {
    return registerService({InterfaceKind::cTable, name, typeName<I>(), nullptr,
                            const_cast<void*>(static_cast<const void*>(table)), version, properties},
                           error);
  }
  long registerService(detail::ProvidedService service, std::string* error = nullptr);
  // Withdraws a registration made above; returns once every consumer has
  // had its remove callback (see Framework::unregisterService). False for
  // an id this manager did not register or has withdrawn already.
  bool unregisterService(long serviceId);

  // The framework's.
  detail::ManagerLink* link() const { return m_link; }
  const std::vector<std::unique_ptr<detail::ComponentCore>>& components() const { return m_components; }
  std::vector<std::unique_ptr<detail::ComponentCore>> takeComponents();

 private:
  std::string assignId(const std::string& id);
  void adopt(std::unique_ptr<detail::ComponentCore> component);

  fw_bundle_context* m_context;
  detail::ManagerLink* m_link;
  std::vector<std::unique_ptr<detail::ComponentCore>> m_components;
  unsigned m_nextId = 1;
  std::mutex m_registeredMutex;
  std::set<long> m_registered;
};

namespace detail {

class DependencyHandle {
 public:
  virtual ~DependencyHandle() = default;
};

// Common form of both dependency kinds. P is the pointer type the
// component's callbacks take (I* for interface classes, const I* for C
// tables); callbacks may take I* or const I* and return anything.
template <class T, class I, class Self>
class DependencyBuilder : public DependencyHandle {
 public:
  DependencyBuilder(DependencyCore& core, T* object) : m_core(core), m_object(object) {}

  // "[a,b)", "[a,b]", "(a,b)", "(a,b]" or a bare version (at least it).
  Self& setVersionRange(const std::string& range) {
    m_core.setVersionRange(range);
    return self();
  }
  Self& setRequired(bool required) {
    m_core.setRequired(required);
    return self();
  }
  Self& setStrategy(UpdateStrategy strategy) {
    m_core.setStrategy(strategy);
    return self();
  }
  template <class C, class R>
  Self& onSet(R (C::*fn)(I*)) {
    return bind(DependencyCore::SET, fn);
  }
  template <class C, class R>
  Self& onSet(R (C::*fn)(const I*)) {
    return bind(DependencyCore::SET, fn);
  }
  template <class C, class R>
  Self& onAdd(R (C::*fn)(I*)) {
    return bind(DependencyCore::ADD, fn);
  }
  template <class C, class R>
  Self& onAdd(R (C::*fn)(const I*)) {
    return bind(DependencyCore::ADD, fn);
  }
  template <class C, class R>
  Self& onRemove(R (C::*fn)(I*)) {
    return bind(DependencyCore::REMOVE, fn);
  }
  template <class C, class R>
  Self& onRemove(R (C::*fn)(const I*)) {
    return bind(DependencyCore::REMOVE, fn);
  }

  DependencyCore& core() const { return m_core; }

 private:
  Self& self() { return static_cast<Self&>(*this); }

  template <class Fn>
  Self& bind(int which, Fn fn) {
    static_assert(std::is_member_function_pointer_v<Fn>);
    T* object = m_object;
    m_core.setCallback(which, [object, fn](void* service) {
      using Arg = std::conditional_t<std::is_invocable_v<Fn, T*, I*>, I*, const I*>;
      (object->*fn)(static_cast<Arg>(service));
    });
    return self();
  }

  DependencyCore& m_core;
  T* m_object;
};

}  // namespace detail

// A dependency on an interface class I: callbacks receive I*, converted
// from the registered type.
template <class T, class I>
class InterfaceDependency : public detail::DependencyBuilder<T, I, InterfaceDependency<T, I>> {
  using detail::DependencyBuilder<T, I, InterfaceDependency<T, I>>::DependencyBuilder;
};

// A dependency on a C function table I: callbacks receive const I*.
template <class T, class I>
class TableDependency : public detail::DependencyBuilder<T, I, TableDependency<T, I>> {
  using detail::DependencyBuilder<T, I, TableDependency<T, I>>::DependencyBuilder;
};

template <class T>
class Component : public detail::ComponentCore {
 public:
  Component(DependencyManager& manager, std::unique_ptr<T> object, const std::string& name, const std::string& id)
      : ComponentCore(manager, name, id), m_object(std::move(object)) {}
  ~Component() override { m_dependencies.clear(); }

  T& getInstance() { return *m_object; }

  // The four lifecycle operations of the object (or of a base of it); each
  // answers 0 on success. A null member is a step that always succeeds.
  template <class C1, class C2, class C3, class C4>
  Component& setLifecycleCallbacks(int (C1::*init)(), int (C2::*start)(), int (C3::*stop)(), int (C4::*deinit)()) {
    setLifecycle(bindStep(init), bindStep(start), bindStep(stop), bindStep(deinit));
    return *this;
  }

  // A dependency on interface class I; an empty name looks the service up
  // under typeName<I>().
  template <class I>
  InterfaceDependency<T, I>& addServiceDependency(const std::string& name = "") {
    detail::DependencyCore& core =
        addDependency(InterfaceKind::interfaceClass, name, typeName<I>(), &detail::catchAs<I>);
    auto handle = std::make_unique<InterfaceDependency<T, I>>(core, m_object.get());
    auto& result = *handle;
    m_dependencies.push_back(std::move(handle));
    return result;
  }

  // A dependency on C function table I (a name is required).
  template <class I>
  TableDependency<T, I>& addTableDependency(const std::string& name) {
    detail::DependencyCore& core = addDependency(InterfaceKind::cTable, name, typeName<I>(), nullptr);
    auto handle = std::make_unique<TableDependency<T, I>>(core, m_object.get());
    auto& result = *handle;
    m_dependencies.push_back(std::move(handle));
    return result;
  }

  // The object itself as interface I; an empty name registers it under
  // typeName<I>().
  template <class I>
  Component& provideInterface(const std::string& name, const std::string& version, const Properties& properties = {}) {
    static_assert(std::is_base_of_v<I, T> || std::is_same_v<I, T>, "the component object must implement I");
    return provideInterface<I>(static_cast<I*>(m_object.get()), name, version, properties);
  }

  // Another object as interface I; it must outlive the component.
  template <class I>
  Component& provideInterface(I* object, const std::string& name, const std::string& version,
                              const Properties& properties = {}) {
    addProvided({InterfaceKind::interfaceClass, name.empty() ? typeName<I>() : name, typeName<I>(),
                 &detail::throwAs<I>, const_cast<void*>(static_cast<const void*>(object)), version, properties});
    return *this;
  }

  // A C function table; it must outlive the component.
  template <class I>
  Component& provideTable(const I* table, const std::string& name, const std::string& version,
                          const Properties& properties = {}) {
    addProvided({InterfaceKind::cTable, name, typeName<I>(), nullptr,
                 const_cast<void*>(static_cast<const void*>(table)), version, properties});
    return *this;
  }

  void destroyObject() override { m_object.reset(); }

 private:
  template <class C>
  detail::LifecycleCallback bindStep(int (C::*step)()) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    if (step == nullptr) return {};
    T* object = m_object.get();
    return [object, step]() { return (object->*step)(); };
  }

  std::unique_ptr<T> m_object;
  std::vector<std::unique_ptr<detail::DependencyHandle>> m_dependencies;
};

}  // namespace fw::dm
