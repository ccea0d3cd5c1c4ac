#pragma once
// Base of every bundle's activator. The framework creates the activator
// through the bundle's DmActivator::create, calls init when the bundle
// starts and deinit when it stops, and deletes it when the bundle is
// destroyed (after the bundle's components are gone).

#include "fw/bundle_context.h"
#include "fw/dm/dependency_manager.h"

namespace fw::dm {

class DmActivator {
 public:
  explicit DmActivator(DependencyManager& manager) : m_manager(manager), m_context(manager.bundleContext()) {}
  virtual ~DmActivator() = default;
  DmActivator(const DmActivator&) = delete;
  DmActivator& operator=(const DmActivator&) = delete;

  // Declares the bundle's component; the framework builds it afterwards.
  virtual void init() {}
  // Announces only: removing the components is the framework's work.
  virtual void deinit() {}

  // Defined once in each bundle library.
  static DmActivator* create(DependencyManager& manager);

  DependencyManager& dependencyManager() const { return m_manager; }
  fw_bundle_context* bundleContext() const { return m_context; }

 protected:
  DependencyManager& m_manager;
  fw_bundle_context* m_context;
};

}  // namespace fw::dm
