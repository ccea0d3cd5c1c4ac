// The launcher's life: start and stop of the PLC runtime and the wait for
// the identity manager.

#include "launcher.h"

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "plc/system/cmp_cx_sched_state_mgr.h"
#include "plc/system/cmp_od_ext_pou.h"
#include "plc/system/rt_trace.h"
#include "plc/system/sys_od_retain_mgr.h"

namespace plc::system {

Launcher::Launcher() {
  PLC_TRACE_MESSAGE("%s", "");
  m_plcSystem = std::make_shared<PlcSystem>();
}

Launcher::~Launcher() = default;

PlcStatus Launcher::registerExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) {
  return CmpOdExtPou::getInstance()->registerExtPou(name.c_str(), function, signature, version);
}

PlcStatus Launcher::unregisterExtPou(const std::string& name, void* function, uint32_t signature, uint32_t version) {
  return CmpOdExtPou::getInstance()->unregisterExtPou(name.c_str(), function, signature, version);
}

PlcStatus Launcher::unregisterAllExtPou() { return CmpOdExtPou::getInstance()->unregisterAllExtPou(); }

int Launcher::init() {
  PLC_TRACE_MESSAGE("%s", "");
  return 0;
}

int Launcher::deinit() {
  PLC_TRACE_MESSAGE("%s", "");
  return 0;
}

// A variable that is set but empty still counts as found, so callers test the value too; a null
// name or an unset variable leaves value empty and gives false.
bool Launcher::getEnvVar(const char* name, std::string& value) {
  value.clear();
  const char* text = name ? std::getenv(name) : nullptr;
  if (!text) return false;
  value = text;
  return true;
}

int Launcher::start() {
  PLC_TRACE_MESSAGE("%s", "");
  if (m_provider) {
    // Started before the retain memory manager gets the pointer, so that it is handed a provider
    // already started. The launcher keeps ownership.
    m_provider->start();
    PlcRetainMemoryManager::getInstance()->setDataLayerProvider(m_provider.get());
  }
  if (!getEnvVar("SNAP_COMMON", m_snapCommon) || m_snapCommon.empty()) {
    PLC_TRACE_ERROR("Failed to get environment variable: '%s'", "SNAP_COMMON");
    return START_STOP_FAILED;
  }
  PLC_TRACE_MESSAGE("Set permanent root path to '%s'", m_snapCommon.c_str());
  setRootPathPermanent(m_snapCommon.c_str());
  if (!getEnvVar("SNAP_DATA", m_snapData) || m_snapData.empty()) {
    PLC_TRACE_ERROR("Failed to get environment variable: '%s'", "SNAP_DATA");
    return START_STOP_FAILED;
  }
  PLC_TRACE_MESSAGE("Set revision root path to '%s'", m_snapData.c_str());
  setRootPathRevision(m_snapData.c_str());

  std::string root;
  // Helper, function and result are checked in this order, since the call goes through a plain
  // function pointer that may be missing.
  if (!m_persistence || !m_persistence->PST_getRootPath ||
      m_persistence->PST_getRootPath(m_persistence->handle, &root) != DL_OK) {
    PLC_TRACE_ERROR("Persistence helper not available");
    return START_STOP_FAILED;
  }
  setActiveRootPath(root);

  // The framework's start waits here for the identity manager, up to the
  // bound; the PLC runtime starts after the wait, answered or not.
  waitUntilIdentityManagerIsAvailable();
  return startPlcEnvironment();
}

int Launcher::startPlcEnvironment() {
  PLC_TRACE_MESSAGE("Prepare PLC environment...");
  PlcStatus status = prepareLogicEnvironment(m_bundlePath);
  if (status != PLC_S_OK) {
    PLC_TRACE_ERROR("Prepare PLC environment failed with status '%s'", getPlcStatusAsString(status).c_str());
    return START_STOP_FAILED;
  }
  // These two steps sit between the prepared environment and execute, so they are done before the
  // runtime starts.
  checkIfRestoreOfRetainDataIsRequested();
  CmpCxSchedStateMgr::getInstance()->registerSchedulerWaitState();

  PLC_TRACE_MESSAGE("Start PLC environment...");
  status = m_plcSystem->execute(m_activePlcCfgFile);
  if (status != PLC_S_OK) {
    PLC_TRACE_ERROR("Execute PLC failed with status '%s'", getPlcStatusAsString(status).c_str());
    return START_STOP_FAILED;
  }
  return 0;
}

int Launcher::stop() {
  PLC_TRACE_MESSAGE("%s", "");
  // The runtime goes down first, while the provider is still there. If that fails, the method
  // returns early and the provider is neither taken back nor stopped.
  const PlcStatus status = m_plcSystem->shutdown();
  if (status != PLC_S_OK) {
    PLC_TRACE_ERROR("Shutdown PLC failed with status '%s'", getPlcStatusAsString(status).c_str());
    return START_STOP_FAILED;
  }
  if (m_provider) {
    // Taken back before the stop, so the manager does not hold a stopped provider.
    PlcRetainMemoryManager::getInstance()->setDataLayerProvider(nullptr);
    m_provider->stop();
  }
  return 0;
}

// Defined only by test programs: pauses `pauseMs` (0: none) and answers the
// milliseconds since a fixed origin; absent: the real pause and clock.
extern "C" uint64_t plc_sysint_identity_clock_ms(uint32_t pauseMs) __attribute__((weak));

namespace {

std::chrono::milliseconds identityClock(std::chrono::milliseconds pause) {
  // A weak function that nothing defines has a null address, which selects the real clock. That
  // branch pauses first and reads the time afterwards, so the value returned includes the pause.
  if (plc_sysint_identity_clock_ms != nullptr) {
    return std::chrono::milliseconds(plc_sysint_identity_clock_ms(static_cast<uint32_t>(pause.count())));
  }
  if (pause.count() > 0) std::this_thread::sleep_for(pause);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

// Asks at once, then again after each pause, until the database answers or the bound is reached.
PlcStatus Launcher::waitUntilIdentityManagerIsAvailable() {
  if (!m_idmClient) {
    PLC_TRACE_ERROR("No client for identity manager available");
    return PLC_E_CREATE_INSTANCE;
  }
  PLC_TRACE_MESSAGE("Start waiting for identity manager");
  const auto begin = identityClock(std::chrono::milliseconds(0));
  bool available = false;
  std::chrono::milliseconds elapsed{0};
  for (;;) {
    comm::idm::client::IdmDataBase db;
    available = m_idmClient->getIdmDataBase(db) == comm::idm::client::IDM_OK;
    // The pause runs its whole length, a signal or not.
    elapsed = identityClock(available ? std::chrono::milliseconds(0) : std::chrono::milliseconds(IDENTITY_RETRY)) - begin;
    // elapsed is read after the pause and so includes it: with a bound of 10 s and a pause of 1 s,
    // quick tries would come at 0 to 9 s and none at 10 s. An answer is accepted even past the
    // bound.
    if (available || elapsed >= IDENTITY_WAIT) break;
  }
  // Whole seconds, cut off: 1999 ms is reported as 1.
  int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  if (available) {
    PLC_TRACE_MESSAGE("identity manager is available, waiting time = %i seconds", seconds);
    return PLC_S_OK;
  }
  PLC_TRACE_ERROR("identity manager is not available, waiting time = %i seconds", seconds);
  // A result other than IDM_OK counts as not yet available, so a lasting error of the client also
  // ends in this timeout code.
  return PLC_E_LOCK_TIMEOUT;
}

}  // namespace plc::system
