#include "plc/system/plc_system.h"

#include <dlfcn.h>

#include "plc/runtime/plc_component.h"
#include "impl/cmp/cmp_od_util/cmp_od_util_wait.h"
#include "plc/system/datalayer_client.h"
#include "plc/system/framework_event_handler.h"
#include "plc/system/rt_trace.h"
#include "sleep.h"

namespace plc::system {

namespace {

// How long execute waits for the runtime to come up.
constexpr std::chrono::seconds START_TIMEOUT{300};

bool isLoaded(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_NOLOAD | RTLD_NOW);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace

void getSharedLibLoadName(const std::string& path, const std::string& library, RegisterCmpPolicy policy,
                          std::string& out) {
  switch (policy) {
    case REGISTER_CMP_POLICY_FULL_NAME:
      out += path + "/" + library;
      break;
    case REGISTER_CMP_POLICY_BARE_IF_FULL_LOADED: {
      out += path + "/" + library;
      if (isLoaded(path + "/" + library)) out = library;
      break;
    }
    case REGISTER_CMP_POLICY_BARE_IF_BARE_LOADED:
      if (isLoaded(library))
        out = library;
      else
        out += path + "/" + library;
      break;
    default:
      break;
  }
}

PlcSystem::PlcSystem() : m_frameworkEventHandler(std::make_unique<FrameworkEventHandler>()) {}

// The runtime is left as it is (the owner calls shutdown first), but a start
// thread still joinable would end the process in its destructor.
PlcSystem::~PlcSystem() {
  if (m_startThread && m_startThread->joinable()) m_startThread->join();
}

PlcStatus PlcSystem::execute(const std::string& path) { return execute(path, std::string(), nullptr); }

PlcStatus PlcSystem::execute(const std::string& path, const std::string&, const PersistenceHelperItf* persistence) {
  if (path.empty()) {
    PLC_TRACE_ERROR("Invalid path of configuration file (empty path)");
    return PLC_E_INVALID_ARGUMENTS;
  }
  if (persistence != nullptr) {
    PLC_TRACE_ERROR("Load configuration is not supported here");
    return PLC_E_INVALID_ARGUMENTS;
  }
  if (m_startThread) return PLC_E_ALREADY_EXISTS;
  m_path = path;
  return startPlcAsync();
}

PlcStatus PlcSystem::startPlcAsync() {
  if (m_startThread) return PLC_E_ALREADY_EXISTS;
  m_startOutcome.store(0);
  m_startThread = std::make_unique<std::thread>(&PlcSystem::threadPlcStartAsync, this);
  const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
  for (;;) {
    const RTS_UI32 hook = CMGetCurrentHook();
    if (hook == CH_INIT_TASKS || hook == CH_COMM_CYCLE) return PLC_S_OK;
    // A runtime that refused to start, or never comes up, must not hold the
    // caller for ever.
    if (m_startOutcome.load() == 2 || std::chrono::steady_clock::now() >= deadline) return PLC_E_SUBSYSTEM;
    sleepFor(std::chrono::milliseconds(100));
  }
}

void PlcSystem::threadPlcStartAsync() {
  std::string directory = m_path;
  const auto misc = directory.find("misc");
  if (misc != std::string::npos) directory.erase(misc);
  directory += "cds_cmp/";
  PlcSetPathOfDynamicComponents(directory.c_str());
  PlcRegisterStaticComponents();
  std::string serial;
  DatalayerClient::getInstance()->getSerialNumber(serial);
  if (!serial.empty()) {
    const RTS_RESULT result = PlcSetSerialNumber(serial.c_str());
    if (result != ERR_OK)
      PLC_TRACE_ERROR("Failed to set serial number '%s', (%u)", serial.c_str(), result);
    else
      PLC_TRACE_MESSAGE("serial number '%s'", serial.c_str());
  }
  const RTS_RESULT result = PlcStartAsync(m_path.c_str());
  if (result != ERR_OK) PLC_TRACE_ERROR("Error '%u' on start of plc", result);
  m_startOutcome.store(result == ERR_OK ? 1 : 2);
}

PlcStatus PlcSystem::shutdown() {
  // A start-up still waiting for the framework must not hold the exit.
  cmp_od_util::abortWaits();
  if (m_startThread) {
    if (m_startThread->joinable()) m_startThread->join();
    m_startThread.reset();
  }
  const RTS_RESULT result = PlcExitAsync();
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Plc exit async failed with status '%u'", result);
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcStatus PlcSystem::registerCmp(const std::string& component, const std::string& path, const std::string& library,
                                 RegisterCmpPolicy policy) {
  if (component.empty()) {
    PLC_TRACE_WARNING("Invalid component name (empty name)");
    return PLC_E_INVALID_ARGUMENTS;
  }
  if (path.empty()) {
    PLC_TRACE_WARNING("Invalid path of shared library (empty path)");
    return PLC_E_INVALID_ARGUMENTS;
  }
  if (library.empty()) {
    PLC_TRACE_WARNING("Invalid name of shared library (empty name)");
    return PLC_E_INVALID_ARGUMENTS;
  }
  std::string loadName;
  getSharedLibLoadName(path, library, policy, loadName);
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE handle = CMLoadComponent3(component.c_str(), loadName.c_str(), 2, &result);
  if (result != ERR_OK || handle == RTS_INVALID_HANDLE) {
    PLC_TRACE_ERROR("Error '%u' while loading component '%s' from '%s'", result, component.c_str(), path.c_str());
    return PLC_E_SUBSYSTEM;
  }
  result = CMInitComponent(handle);
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Error '%u' while initialize component '%s' from '%s'", result, component.c_str(), path.c_str());
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

PlcStatus PlcSystem::unregisterCmp(const std::string& component) {
  if (component.empty()) {
    PLC_TRACE_WARNING("Invalid component name (empty name)");
    return PLC_E_INVALID_ARGUMENTS;
  }
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE handle = CMGetComponentByName(component.c_str(), &result);
  if (result != ERR_OK || handle == RTS_INVALID_HANDLE) {
    PLC_TRACE_ERROR("Error '%u' while determine handle of component '%s'", result, component.c_str());
    return PLC_E_SUBSYSTEM;
  }
  result = CMExitComponent(handle);
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Error '%u' while determine exit of component '%s'", result, component.c_str());
    return PLC_E_SUBSYSTEM;
  }
  result = CMUnloadComponent(handle);
  if (result != ERR_OK) {
    PLC_TRACE_ERROR("Error '%u' on unloading of component '%s'", result, component.c_str());
    return PLC_E_SUBSYSTEM;
  }
  return PLC_S_OK;
}

bool PlcSystem::active() const { return CMGetCurrentHook() == CH_COMM_CYCLE; }

PlcStatus PlcSystem::getPlcSystemVersion(Version& version) const {
  version.major = 3;
  version.minor = 5;
  version.patch = 20;
  version.build = 61;
  version.number = 0x0305143Du;
  version.text = "3.5.20.61";
  return PLC_S_OK;
}

PlcStatus PlcSystem::setServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework) {
  return static_cast<PlcStatus>(m_frameworkEventHandler->setServiceDatalayerFramework(framework));
}

PlcStatus PlcSystem::resetServiceDatalayerFramework(const comm::datalayer::framework::IFramework* framework) {
  return static_cast<PlcStatus>(m_frameworkEventHandler->resetServiceDatalayerFramework(framework));
}

}  // namespace plc::system
