// Toy consumer bundle: requires "toy.greeter" (as the chain's base
// IGreeter), the C table "toy.counter" and, without a name,
// toy::ISystemState; takes "toy.trace" optionally with the locking
// strategy; provides "toy.consumer.service" once started. Its manifest may
// set "Toy-Init-Result", "Toy-Start-Result" and "Toy-Start-Throws".

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "toy_services.h"

namespace {

// Apart from consumed(), the methods here write a line to the record, so a test can compare the
// order in which the component is wired and driven. The add and remove callbacks also call the
// service they are handed, so a service must still be callable while its remove callback runs.
class Consumer : public toy::IConsumer {
 public:
  // Asks the greeter anew at each call instead of keeping the value seen in setGreeter; -1 stands
  // for "no greeter held".
  int consumed() override { return m_greeter != nullptr ? m_greeter->greet() : -1; }

  void setBundlePath(const std::string& path) { toy::record("consumer.setBundlePath " + path); }
  void setBundleName(const std::string& name) { toy::record("consumer.setBundleName " + name); }

  // Null is accepted: it clears the pointer, consumed() then answers -1 and the record reads
  // "consumer.setGreeter null".
  void setGreeter(toy::IGreeter* greeter) {
    m_greeter = greeter;
    toy::record("consumer.setGreeter " + (greeter != nullptr ? std::to_string(greeter->greet()) : "null"));
  }
  // The table is a C interface, so its own handle has to be passed back to count. For a provider
  // built with value 7 the line is "consumer.addCounter 8".
  void addCounter(const toy::CounterTable* table) {
    toy::record("consumer.addCounter " + std::to_string(table->count(table->handle)));
  }
  void removeCounter(const toy::CounterTable* table) {
    toy::record("consumer.removeCounter " + std::to_string(table->count(table->handle)));
  }
  void addSystemState(toy::ISystemState* state) { toy::record("consumer.addSystemState " + std::to_string(state->state())); }
  void removeSystemState(toy::ISystemState* state) {
    toy::record("consumer.removeSystemState " + std::to_string(state->state()));
  }
  void addTrace(toy::ITrace* trace) { toy::record("consumer.addTrace " + std::to_string(trace->traceId())); }
  void removeTrace(toy::ITrace* trace) { toy::record("consumer.removeTrace " + std::to_string(trace->traceId())); }

  int init() {
    toy::record("consumer.init");
    return m_initResult;
  }
  // Records before it throws or returns, so a start that fails still leaves its line. The throw
  // wins over m_startResult when both are set.
  int start() {
    toy::record("consumer.start");
    if (m_startThrows) throw std::runtime_error("toy start gave up");
    return m_startResult;
  }
  int stop() {
    toy::record("consumer.stop");
    return 0;
  }
  int deinit() {
    toy::record("consumer.deinit");
    return 0;
  }

  // These three are filled by the activator before the component takes the object over; the zero
  // defaults let both steps succeed.
  int m_initResult = 0;
  int m_startResult = 0;
  bool m_startThrows = false;

 private:
  // Borrowed: the consumer never deletes it.
  toy::IGreeter* m_greeter = nullptr;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  // The object is fully configured first, because the std::move into addComponent empties the
  // local pointer; from there on only the component reference is used.
  void init() override {
    toy::record("consumer.activator.init");
    auto object = std::make_unique<Consumer>();
    object->setBundlePath(bundleRootPathOf(*this));
    object->setBundleName(bundleNameOf(*this));
    object->m_initResult = number("Toy-Init-Result");
    object->m_startResult = number("Toy-Start-Result");
    object->m_startThrows = number("Toy-Start-Throws") != 0;
    auto& component = m_manager.addComponent(std::move(object), "toy.consumer");
    component.setLifecycleCallbacks(&Consumer::init, &Consumer::start, &Consumer::stop, &Consumer::deinit);
    component.addServiceDependency<toy::IGreeter>("toy.greeter")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .setStrategy(fw::dm::UpdateStrategy::suspend)
        .onSet(&Consumer::setGreeter);
    component.addTableDependency<toy::CounterTable>("toy.counter")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .onAdd(&Consumer::addCounter)
        .onRemove(&Consumer::removeCounter);
    component.addServiceDependency<toy::ISystemState>()
        .setVersionRange("[3.0.0,4.0.0)")
        .setRequired(true)
        .onAdd(&Consumer::addSystemState)
        .onRemove(&Consumer::removeSystemState);
    // The trace callbacks use the pointer during the call only and keep no copy, so nothing is
    // left pointing at a trace that has gone.
    component.addServiceDependency<toy::ITrace>("toy.trace")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(fw::dm::UpdateStrategy::locking)
        .onAdd(&Consumer::addTrace)
        .onRemove(&Consumer::removeTrace);
    component.provideInterface<toy::IConsumer>("toy.consumer.service", "1.0.0");
  }

  void deinit() override { toy::record("consumer.activator.deinit"); }

 private:
  // An unreachable manifest, an absent key and a text without a leading number all give 0, the
  // value the consumer's fields start with. "5" gives 5 and "abc" gives 0.
  int number(const char* key) const {
    fw_bundle_revision* revision = getCurrentRevision();
    fw_manifest* manifest = nullptr;
    if (revision == nullptr || bundleRevision_getManifest(revision, &manifest) != FW_OK) return 0;
    const char* text = manifest_getValue(manifest, key);
    return text != nullptr ? std::atoi(text) : 0;
  }
};

}  // namespace

// This definition is the bundle's link to the framework: it fills in the factory that the
// activator class declares. The new object is not kept here, so the caller has to take it over.
fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) {
  toy::record("consumer.create");
  return new Activator(manager);
}
