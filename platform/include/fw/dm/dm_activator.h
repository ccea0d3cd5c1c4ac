#pragma once
// Base of every bundle's activator. The framework creates the activator
// through the bundle's DmActivator::create, calls init when the bundle
// starts and deinit when it stops, and deletes it when the bundle is
// destroyed (after the bundle's components are gone).
//
//   class Activator : public fw::dm::DmActivator, public BundleHelper {
//    public:
//     explicit Activator(fw::dm::DependencyManager& mng) : DmActivator(mng), BundleHelper(mng.bundleContext()) {}
//     void init() override {
//       auto object = std::make_unique<MyCmp>();
//       object->setBundlePath(bundleRootPathOf(*this));
//       auto& cmp = m_manager.addComponent(std::move(object), "my.component");
//       cmp.setLifecycleCallbacks(&MyCmp::init, &MyCmp::start, &MyCmp::stop, &MyCmp::deinit);
//       cmp.addServiceDependency<IFoo>("com.velorkelvane.foo").setVersionRange("[1.0.0,2.0.0)")
//           .setRequired(true).onAdd(&MyCmp::addFoo).onRemove(&MyCmp::removeFoo);
//       cmp.provideTable<BarTable>(cmp.getInstance().table(), "com.velorkelvane.bar.c", "1.0.0",
//                                  {{fw::dm::META_INFO_KEY_NAME, "com.velorkelvane.bar.c"},
//                                   {fw::dm::META_INFO_KEY_VERSION, "1.0.0"}});
//     }
//   };
//   fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& mng) { return new Activator(mng); }
//
// The bundle is built with platform_add_bundle (platform/fw/cmake), which
// compiles in the entry points and lays out its folder.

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
