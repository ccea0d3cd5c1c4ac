// The log services bundle: trace, diagnosis, pending diagnoses and the
// distributor. The diagnosis service reads its files through the data
// layer's converter, which this bundle requires.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "fw/bundle_helper.h"
#include "fw/dm/dm_activator.h"
#include "platform/logsvc/log_services.h"
#include "platform/logsvc/trace_config.h"

namespace {

namespace diag = common::log::diagnosis;
using platform::logsvc::DiagnosisService;
using platform::logsvc::DistributorService;
using platform::logsvc::PendingService;
using platform::logsvc::Record;
using platform::logsvc::TraceService;

constexpr const char* VERSION = "1.0.0";
// Answer of the three diagnosis calls while no converter is set. It differs from the codes -1 to
// -4 of the services, so a caller can tell "not yet" from a refused file.
constexpr int32_t RESULT_NOT_READY = -5;

// Owns the four services. Trace, pending and distributor live as long as this object and are
// published by address. The diagnosis service comes and goes with the converter, so this object
// implements its interface itself and forwards the calls.
class LogComponent : public diag::IRegistration4 {
 public:
  explicit LogComponent(fw_bundle_context* context) : m_context(context) {}
  // The framework property "platform.trace.config" names the file of the
  // units' enabling states; a bad file fails the start.
  int init() {
    const char* path = nullptr;
    // A missing property is no failure: units then start with the trace service's defaults.
    if (bundleContext_getProperty(m_context, "platform.trace.config", &path) != FW_OK || path == nullptr) return 0;
    platform::logsvc::TraceEnablings units;
    std::string error;
    if (!platform::logsvc::readTraceConfig(path, units, error)) {
      std::fprintf(stderr, "trace service: %s\n", error.c_str());
      return 1;
    }
    // Reached after the whole file was accepted, so a refused file changes no unit. A unit already
    // registered is switched at once and told through its callback.
    for (const auto& [unit, state] : units) m_trace.setEnabling(unit, state);
    return 0;
  }
  int start() { return 0; }
  int stop() { return 0; }
  int deinit() { return 0; }

  void setConverter(comm::datalayer::IFlatbufferJson* converter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null means the converter is gone. The lock is the one the forwarded calls hold, so the
    // service is not destroyed in the middle of a call.
    if (converter == nullptr) {
      m_diagnosis.reset();
      return;
    }
    // A new service starts without files: texts registered through an earlier converter are not
    // carried over.
    m_diagnosis = std::make_unique<DiagnosisService>(m_record, *converter, &m_pending);
  }

  int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<diag::ILog4>& log) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is held until the file is parsed, so diagnosis calls through this object run one
    // after the other.
    return m_diagnosis ? m_diagnosis->registerDefaultDiagnoses(path, log) : RESULT_NOT_READY;
  }
  int32_t unregisterDefaultDiagnoses(const std::string& path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_diagnosis ? m_diagnosis->unregisterDefaultDiagnoses(path) : RESULT_NOT_READY;
  }
  int32_t getDetailedDiagnosisText(uint32_t mainCode, uint32_t detailedCode, std::string& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_diagnosis ? m_diagnosis->getDetailedDiagnosisText(mainCode, detailedCode, text) : RESULT_NOT_READY;
  }

  // Declared before its users. Members are destroyed in reverse order, so the trace and diagnosis
  // services, which keep references to this record, go first; m_pending precedes m_diagnosis for
  // the same reason.
  Record m_record;
  TraceService m_trace{m_record};
  PendingService m_pending;
  DistributorService m_distributor;

 private:
  fw_bundle_context* const m_context;
  // Guards m_diagnosis alone; the other services lock for themselves.
  std::mutex m_mutex;
  std::unique_ptr<DiagnosisService> m_diagnosis;
};

class Activator : public fw::dm::DmActivator, public BundleHelper {
 public:
  explicit Activator(fw::dm::DependencyManager& manager)
      : DmActivator(manager), BundleHelper(manager.bundleContext()) {}

  void init() override {
    auto& component = m_manager.addComponent(std::make_unique<LogComponent>(m_context), "common.log");
    LogComponent& object = component.getInstance();
    component.setLifecycleCallbacks(&LogComponent::init, &LogComponent::start, &LogComponent::stop,
                                    &LogComponent::deinit);
    // The range takes 2.0.0 and excludes 3.0.0. The converter found reaches the component through
    // setConverter.
    component.addServiceDependency<comm::datalayer::IFlatbufferJson>("com.velorkelvane.comm.datalayer.converter")
        .setVersionRange("[2.0.0,3.0.0)")
        .setRequired(true)
        .onSet(&LogComponent::setConverter);
    component.provideInterface<common::log::trace::IRegistrationRealTime3>(
        &object.m_trace, common::log::trace::REGISTRATION_REAL_TIME3_SERVICE_NAME, VERSION);
    // No object is passed here, unlike the trace and distributor services: the component is itself
    // the implementation.
    component.provideInterface<diag::IRegistration4>(diag::REGISTRATION4_SERVICE_NAME, VERSION);
    // Published as a table of functions; the handle inside it leads back to m_pending.
    component.provideTable<PendingDiagnosticsItf>(object.m_pending.table(), diag::PENDING_DIAGNOSTICS_SERVICE_NAME,
                                                  VERSION);
    component.provideInterface<diag::distributor::IRegistration>(
        &object.m_distributor, diag::distributor::DISTRIBUTOR_SERVICE_NAME, VERSION);
  }
};

}  // namespace

fw::dm::DmActivator* fw::dm::DmActivator::create(DependencyManager& manager) { return new Activator(manager); }
