// The data-layer service bundle: from the data-layer system the host
// started, the factory (IDataLayerFactory to IDataLayerFactory4), the
// persistence table, the JSON converter, the framework events and the C
// tables. Every object this bundle registers is its own and forwards to the
// system, so the pointers it publishes exist before the system is there.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer.h"
#include "comm/datalayer/datalayer_c_itf.h"
#include "comm/datalayer/flatc.h"
#include "comm/datalayer/framework/i_framework.h"
#include "comm/datalayer/persistence_helper_itf.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "fw/host_services.h"

namespace {

namespace dl = comm::datalayer;
namespace dlf = comm::datalayer::framework;

constexpr const char* VERSION = "2.0.0";

#define PERSISTENCE_FUNCTIONS(X) \
  X(PST_saveDataType) \
  X(PST_saveDataTypeaddress) \
  X(PST_saveDataaddress) \
  X(PST_saveJson) \
  X(PST_loadData) \
  X(PST_loadDataType) \
  X(PST_loadDataaddress) \
  X(PST_loadJson) \
  X(PST_saveFile) \
  X(PST_saveFiles) \
  X(PST_saveDirectory) \
  X(PST_loadFile) \
  X(PST_loadFiles) \
  X(PST_loadDirectory) \
  X(PST_deleteFile) \
  X(PST_deleteFiles) \
  X(PST_deleteDirectory) \
  X(PST_directoryExists) \
  X(PST_fileExists) \
  X(PST_getRootPath) \
  X(PST_getLastError) \
  X(PST_browseDirectory) \
  X(PST_browseDirectoryRegex) \
  X(PST_saveDataType2) \
  X(PST_saveDataTypeaddress2) \
  X(PST_saveDataaddress2) \
  X(PST_saveJson2) \
  X(PST_loadData2) \
  X(PST_loadDataType2) \
  X(PST_loadDataaddress2) \
  X(PST_loadJson2) \
  X(PST_saveFile2) \
  X(PST_saveFiles2) \
  X(PST_saveDirectory2) \
  X(PST_loadFile2) \
  X(PST_loadFiles2) \
  X(PST_loadDirectory2) \
  X(PST_deleteFile2) \
  X(PST_deleteFiles2) \
  X(PST_deleteDirectory2) \
  X(PST_directoryExists2) \
  X(PST_fileExists2) \
  X(PST_browseDirectory2) \
  X(PST_browseDirectoryRegex2) \
  X(PST_getAbsolutePath) \
  X(PST_persistNvram) \
  X(PST_getPersistenceHeader) \

class ForwardingFactory : public dl::IDataLayerFactory4 {
 public:
  void set(dl::Factory* factory) { m_factory = factory; }
  dl::IClient* createClient(const std::string& c) override { return m_factory ? m_factory->createClient(c) : nullptr; }
  dl::IProvider* createProvider(const std::string& c) override {
    return m_factory ? m_factory->createProvider(c) : nullptr;
  }
  dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t s, dl::MemoryType t, dl::Variant& d,
                                 const MemoryOwnerCallback& cb) override {
    return m_factory ? m_factory->createMemoryAsync(a, p, s, t, d, cb) : DL_FAILED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                uint64_t s, dl::MemoryType t, dl::Variant& d) override {
    return m_factory ? m_factory->createMemorySync(o, a, p, s, t, d) : DL_FAILED;
  }
  dl::DlResult createMemoryAsync(const std::string& a, dl::IProvider* p, uint64_t s, dl::MemoryType t,
                                 const MemoryOwnerCallback& cb) override {
    return m_factory ? m_factory->createMemoryAsync(a, p, s, t, cb) : DL_FAILED;
  }
  dl::DlResult createMemorySync(std::shared_ptr<dl::IMemoryOwner>& o, const std::string& a, dl::IProvider* p,
                                uint64_t s, dl::MemoryType t) override {
    return m_factory ? m_factory->createMemorySync(o, a, p, s, t) : DL_FAILED;
  }
  dl::DlResult deleteMemoryAsync(std::shared_ptr<dl::IMemoryOwner>& o, const MemoryCallback& cb) override {
    return m_factory ? m_factory->deleteMemoryAsync(o, cb) : DL_FAILED;
  }
  dl::DlResult deleteMemorySync(std::shared_ptr<dl::IMemoryOwner>& o) override {
    return m_factory ? m_factory->deleteMemorySync(o) : DL_FAILED;
  }
  dl::DlResult openMemory(std::shared_ptr<dl::IMemoryUser>& u, const std::string& a) override {
    return m_factory ? m_factory->openMemory(u, a) : DL_FAILED;
  }
  dl::DlResult closeMemory(std::shared_ptr<dl::IMemoryUser>& u) override {
    return m_factory ? m_factory->closeMemory(u) : DL_FAILED;
  }
  dl::IClient* createClient2(const std::string& c) override { return m_factory ? m_factory->createClient2(c) : nullptr; }
  dl::IProvider* createProvider2(const std::string& c) override {
    return m_factory ? m_factory->createProvider2(c) : nullptr;
  }
  dl::IClient* createClient3(const std::string& c) override { return m_factory ? m_factory->createClient3(c) : nullptr; }
  dl::IProvider* createProvider3(const std::string& c) override {
    return m_factory ? m_factory->createProvider3(c) : nullptr;
  }

 private:
  dl::Factory* m_factory = nullptr;
};

class ForwardingConverter : public dl::IFlatbufferJson {
 public:
  void set(dl::IFlatbufferJson* converter) { m_converter = converter; }
  dl::DlResult generateJson(const std::string& fbs, const void* data, std::string& json, int32_t indent) override {
    return m_converter ? m_converter->generateJson(fbs, data, json, indent) : DL_FAILED;
  }
  dl::DlResult parseJson(const std::string& fbs, const std::string& json, uint8_t*& data, size_t& size,
                         std::string* error) override {
    return m_converter ? m_converter->parseJson(fbs, json, data, size, error) : DL_FAILED;
  }
  dl::DlResult generateJson(const dl::Variant& data, std::string& json, int32_t indent) override {
    return m_converter ? m_converter->generateJson(data, json, indent) : DL_FAILED;
  }
  dl::DlResult parseJson(const std::string& json, dl::Variant& data, std::string* error) override {
    return m_converter ? m_converter->parseJson(json, data, error) : DL_FAILED;
  }
  dl::DlResult generateJson(const dl::Variant& data, const dl::Variant& type, std::string& json,
                            int32_t indent) override {
    return m_converter ? m_converter->generateJson(data, type, json, indent) : DL_FAILED;
  }
  dl::DlResult parseJson(const std::string& json, const dl::Variant& type, dl::Variant* data,
                         std::string* error) override {
    return m_converter ? m_converter->parseJson(json, type, data, error) : DL_FAILED;
  }
  dl::DlResult getType(Schema schema, dl::Variant* out) override {
    return m_converter ? m_converter->getType(schema, out) : DL_FAILED;
  }

 private:
  dl::IFlatbufferJson* m_converter = nullptr;
};

// Framework events: registered functions hear of the start-up on the
// bundle's own thread; one registered after it hears at once.
class Framework {
 public:
  Framework() {
    m_table.handle = this;
    m_table.registerEventCallback = [](void* handle, dlf::FrameworkEvent event, const dlf::FrameworkEventFunction* fn) {
      return static_cast<Framework*>(handle)->add(event, fn);
    };
    m_table.unregisterEventCallback = [](void* handle, const dlf::FrameworkEventFunction* fn) {
      return static_cast<Framework*>(handle)->remove(fn);
    };
    m_thread = std::thread([this] { run(); });
  }
  ~Framework() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  const dlf::IFramework* table() const { return &m_table; }

  void started() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_startedCount;
    for (auto* fn : m_functions) m_pending.push_back(fn);
    m_wake.notify_all();
  }

 private:
  int32_t add(dlf::FrameworkEvent event, const dlf::FrameworkEventFunction* fn) {
    if (fn == nullptr || event != dlf::FRAMEWORK_EVENT_STARTED) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto* known : m_functions)
      if (known == fn) return -1;
    m_functions.push_back(fn);
    if (m_startedCount > 0) m_pending.push_back(fn);
    m_wake.notify_all();
    return 0;
  }
  int32_t remove(const dlf::FrameworkEventFunction* fn) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = std::find(m_functions.begin(), m_functions.end(), fn);
    if (it == m_functions.end()) return -1;
    m_functions.erase(it);
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), fn), m_pending.end());
    if (std::this_thread::get_id() != m_thread.get_id()) m_idle.wait(lock, [&] { return m_running != fn; });
    return 0;
  }
  void run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || !m_pending.empty(); });
      if (m_stop) return;
      const dlf::FrameworkEventFunction* fn = m_pending.front();
      m_pending.pop_front();
      m_running = fn;
      const unsigned count = m_startedCount;
      lock.unlock();
      try {
        if (*fn) (*fn)(dlf::FRAMEWORK_EVENT_STARTED, count);
      } catch (...) {
      }
      lock.lock();
      m_running = nullptr;
      m_idle.notify_all();
    }
  }

  dlf::IFramework m_table{};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::vector<const dlf::FrameworkEventFunction*> m_functions;
  std::deque<const dlf::FrameworkEventFunction*> m_pending;
  const dlf::FrameworkEventFunction* m_running = nullptr;
  unsigned m_startedCount = 0;
  bool m_stop = false;
  std::thread m_thread;
};

class DlServiceComponent {
 public:
  int init() { return 0; }
  int start() { return 0; }
  int stop() { return 0; }
  int deinit() { return 0; }

  // The host's system is set before the component starts and stays until it stopped.
  void setSystem(dl::DatalayerSystem* system) {
    traceTo(system);
    m_factory.set(system ? system->factory4() : nullptr);
    m_converter.set(system ? system->jsonConverter() : nullptr);
    if (system != nullptr) {
      m_datalayerC = *system->datalayerCInterface();
      m_flatbuffersC = *system->flatbuffersCInterface();
      m_persistence.handle = static_cast<void*>(system->persistenceHelper());
#define X(name) m_persistence.name = &::name;
      PERSISTENCE_FUNCTIONS(X)
#undef X
    }
  }
  // The data layer's traces go to the trace service while there is one,
  // with the levels it gives each unit; before and after, to the journal.
  void addTrace(common::log::trace::IRegistrationRealTime3* trace) {
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (m_trace != nullptr || trace == nullptr) return;
    if (m_system != nullptr) m_system->enableTrace(true, trace);
    m_trace = trace;
  }
  void removeTrace(common::log::trace::IRegistrationRealTime3* trace) {
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (trace == nullptr || trace != m_trace) return;
    if (m_system != nullptr) m_system->enableTrace(false, trace);
    m_trace = nullptr;
  }
  void bundlesStarted(fw::host::BundlesStarted*) { m_framework.started(); }
  void bundlesGone(fw::host::BundlesStarted*) {}

  ForwardingFactory m_factory;
  ForwardingConverter m_converter;
  Framework m_framework;
  dl::DatalayerCItf m_datalayerC{};
  dl::FlatbuffersCItf m_flatbuffersC{};
  PersistenceHelperItf m_persistence{};

 private:
  // Moves the attachment from the old system to the new one.
  void traceTo(dl::DatalayerSystem* system) {
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (system == m_system) return;
    if (m_system != nullptr && m_trace != nullptr) m_system->enableTrace(false, m_trace);
    m_system = system;
    if (m_system != nullptr && m_trace != nullptr) m_system->enableTrace(true, m_trace);
  }

  std::mutex m_traceMutex;  // guards m_system and m_trace
  dl::DatalayerSystem* m_system = nullptr;
  common::log::trace::IRegistrationRealTime3* m_trace = nullptr;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<DlServiceComponent>(), "comm.datalayer.service");
    DlServiceComponent& object = component.getInstance();
    component.setLifecycleCallbacks(&DlServiceComponent::init, &DlServiceComponent::start, &DlServiceComponent::stop,
                                    &DlServiceComponent::deinit);
    component.addServiceDependency<dl::DatalayerSystem>(fw::host::DATALAYER_SYSTEM_SERVICE)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(true)
        .onSet(&DlServiceComponent::setSystem);
    component.addServiceDependency<common::log::trace::IRegistrationRealTime3>(
                 common::log::trace::REGISTRATION_REAL_TIME3_SERVICE_NAME)
        .setVersionRange("[1.0.0,2.0.0)")
        .setRequired(false)
        .setStrategy(fw::dm::UpdateStrategy::locking)
        .onAdd(&DlServiceComponent::addTrace)
        .onRemove(&DlServiceComponent::removeTrace);
    // Its arrival must not stop and start the component again.
    component.addServiceDependency<fw::host::BundlesStarted>(fw::host::BUNDLES_STARTED_SERVICE)
        .setRequired(false)
        .setStrategy(fw::dm::UpdateStrategy::locking)
        .onAdd(&DlServiceComponent::bundlesStarted)
        .onRemove(&DlServiceComponent::bundlesGone);
    const std::string base = "com.velorkelvane.comm.datalayer";
    dl::IDataLayerFactory4* factory = &object.m_factory;
    component.provideInterface<dl::IDataLayerFactory4>(factory, base + ".factory", VERSION);
    component.provideInterface<dl::IDataLayerFactory4>(factory, base + ".factory2", VERSION);
    component.provideInterface<dl::IDataLayerFactory4>(factory, base + ".factory3", VERSION);
    component.provideInterface<dl::IDataLayerFactory4>(factory, "", VERSION);
    component.provideTable<PersistenceHelperItf>(&object.m_persistence, base + ".persistence", VERSION);
    component.provideInterface<dl::IFlatbufferJson>(&object.m_converter, base + ".converter", VERSION);
    component.provideTable<dlf::IFramework>(object.m_framework.table(), dlf::FRAMEWORK_SERVICE_NAME, VERSION);
    component.provideTable<dl::DatalayerCItf>(&object.m_datalayerC, base, VERSION);
    component.provideTable<dl::FlatbuffersCItf>(&object.m_flatbuffersC, "com.velorkelvane.common.flatbuffers", VERSION);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
