// The bundle of the simulated machine's PLC program: once the PLC system's
// table is there, registers libmachine_program.so as the runtime component
// "MachineProgram", and unregisters it when the table goes.
#include <cstdio>
#include <memory>
#include <string>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "plc/system/plc_system_c.h"

namespace {

constexpr const char* COMPONENT = "MachineProgram";
constexpr const char* LIBRARY = "libmachine_program.so";
// The library is loaded with the bundle: the runtime takes it by its bare name.
constexpr int32_t POLICY_BARE_IF_LOADED = 2;

class Program {
 public:
  explicit Program(std::string root) : m_root(std::move(root)) {}

  void added(const PlcSystemCm* table) {
    if (table == nullptr || table->handle == nullptr || table->registerCmp == nullptr) return;
    int32_t status = 1;
    const int32_t r = table->registerCmp(table->handle, COMPONENT, m_root, LIBRARY, POLICY_BARE_IF_LOADED, &status);
    if (r != 0 || status != 0)
      std::fprintf(stderr, "machine program: %s not registered: 0x%08X, status 0x%08X\n", COMPONENT,
                   static_cast<unsigned>(r), static_cast<unsigned>(status));
  }
  void removed(const PlcSystemCm* table) {
    if (table == nullptr || table->handle == nullptr || table->unregisterCmp == nullptr) return;
    int32_t status = 1;
    (void)table->unregisterCmp(table->handle, COMPONENT, &status);
  }

 private:
  std::string m_root;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<Program>(bundleRootPathOf(*this)), "machine.program");
    component.addTableDependency<PlcSystemCm>("com.velorkelvane.plc.sysint.c")
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .setStrategy(fw::dm::UpdateStrategy::suspend)
        .onAdd(&Program::added)
        .onRemove(&Program::removed);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
