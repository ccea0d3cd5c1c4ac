// Toy provider bundle: an IGreeter2 as "toy.greeter", a CounterTable as
// "toy.counter" and, under its type name, an ISystemState (the same object
// as a second interface). Its manifest may set "Toy-Greeter-Version" and
// "Toy-Greeter-Value".

#include <cstdlib>
#include <memory>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "toy_services.h"

namespace {

// Null when the revision or its manifest cannot be had; init() below then falls back to its
// defaults.
const char* manifestValue(fw_bundle_context* context, const char* key) {
  fw_bundle_revision* revision = BundleHelper(context).getCurrentRevision();
  fw_manifest* manifest = nullptr;
  if (revision == nullptr || bundleRevision_getManifest(revision, &manifest) != FW_OK) return nullptr;
  return manifest_getValue(manifest, key);
}

// The table's handle holds this object's address, so a Provider must stay where it was built; a
// copy's table would still point at the first object.
class Provider : public toy::IGreeter2, public toy::ISystemState {
 public:
  explicit Provider(int value) : m_value(value) {
    m_table.handle = this;
    // A lambda without captures converts to the plain function pointer the C table needs; it finds
    // the object again through the handle.
    m_table.count = [](void* handle) { return static_cast<Provider*>(handle)->m_value + 1; };
  }
  int greet() override { return m_value; }
  int greet2() override { return m_value * 2; }
  int state() override { return 3; }
  int init() {
    toy::record("provider.init");
    return 0;
  }
  int start() {
    toy::record("provider.start");
    return 0;
  }
  int stop() {
    toy::record("provider.stop");
    return 0;
  }
  int deinit() {
    toy::record("provider.deinit");
    return 0;
  }
  const toy::CounterTable* table() const { return &m_table; }

 private:
  int m_value;
  toy::CounterTable m_table{};
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    const char* versionText = manifestValue(m_context, "Toy-Greeter-Version");
    const char* valueText = manifestValue(m_context, "Toy-Greeter-Value");
    const std::string version = versionText != nullptr ? versionText : "1.2.0";
    // Without a configured value the provider gets 7: greet() answers 7, greet2() 14 and the
    // table's count 8.
    auto object = std::make_unique<Provider>(valueText != nullptr ? std::atoi(valueText) : 7);
    // Taken before the move, since table() is still needed after the unique_ptr has been emptied;
    // the Provider itself keeps its address.
    Provider* provider = object.get();
    auto& component = m_manager.addComponent(std::move(object), "toy.provider");
    component.setLifecycleCallbacks(&Provider::init, &Provider::start, &Provider::stop, &Provider::deinit);
    // The version goes in twice, as the service's version and as a property, and both come from
    // the same string so that they agree.
    component.provideInterface<toy::IGreeter2>(
        "toy.greeter", version, {{fw::dm::META_INFO_KEY_NAME, "toy.greeter"}, {fw::dm::META_INFO_KEY_VERSION, version}});
    component.provideTable<toy::CounterTable>(provider->table(), "toy.counter", "1.0.0");
    component.provideInterface<toy::ISystemState>("", "3.1.0");
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
