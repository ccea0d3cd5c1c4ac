/*
 * Plays the motion kernel for tests behind the function table of ExtDepMotionSysIF. install()
 * registers static callbacks together with this object as their handle, and the callbacks use the
 * handle to get back to the object, where they record the call and answer from a small state
 * machine. A requested boot finishes only through repeated getMotionState calls, so the code under
 * test drives it by polling. Strings, lists and states are guarded by m_mutex, while the call
 * counters and failure switches are atomics that a test can use without it.
 */
#include "kernel_double.h"

#include <cstring>

namespace movtest {

using motion::common::ExtDepMgr;
using motion::common::ExtDepMotionSysIF;
using motion::core::MotionResult;

namespace {
constexpr MotionResult OK = 0x00100000u;
constexpr MotionResult NOT_SET = 0x00100001u;
constexpr MotionResult REFUSED = 0xF0100001u;
constexpr MotionResult UNKNOWN_STATE = 0xF010000Cu;
constexpr MotionResult WRONG_STATE = 0xF010000Bu;
// The current state is kept as a plain pointer to one of these literals. They live for the whole
// program, so getMotionState can return the pointer after it has released the lock.
constexpr const char* CONFIGURATION = "Configuration";
constexpr const char* BOOTING = "Booting";
constexpr const char* RUNNING = "Running";
constexpr const char* ERROR_STATE = "Error";
}  // namespace

KernelDouble::KernelDouble() : m_state(CONFIGURATION) { m_systemDia.init("System", motion::core::ObjectType::Undefined); }

// The manager is a singleton that outlives this object, so its handle and callbacks have to go
// before the object does.
KernelDouble::~KernelDouble() { uninstall(); }

// The interface holds a single handle, so only one double can be installed at a time; a second
// install replaces the entries of the first.
void KernelDouble::install() {
  ExtDepMotionSysIF& sys = *ExtDepMgr::getInstance().getExtDepMotionSysIF();
  // Each callback receives this pointer as its void* argument and turns it back with self(handle).
  sys.setHandle(this);
  sys.set(ExtDepMotionSysIF::TRIGGER_EXECUTION, &KernelDouble::triggerExecution);
  sys.set(ExtDepMotionSysIF::SET_CYCLE_TIME, &KernelDouble::setCycleTime);
  sys.set(ExtDepMotionSysIF::GET_MOTION_STATE, &KernelDouble::getMotionState);
  sys.set(ExtDepMotionSysIF::REQUEST_MOTION_STATE, &KernelDouble::requestMotionState);
  sys.set(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL, &KernelDouble::setObjErrorLevel);
  sys.set(ExtDepMotionSysIF::SET_OBJ_ERROR_LEVEL_BY_NAME, &KernelDouble::setObjErrorLevelByName);
  sys.set(ExtDepMotionSysIF::RESET_ALL_OBJ_WITH_ERROR, &KernelDouble::resetAllObjWithError);
  sys.set(ExtDepMotionSysIF::GET_DIAG_OBJ, &KernelDouble::getDiagObj);
  sys.set(ExtDepMotionSysIF::MOTION_OBJECT_EXISTS, &KernelDouble::motionObjectExists);
  sys.set(ExtDepMotionSysIF::ALL_MOTION_OBJECTS_STOPPED, &KernelDouble::allMotionObjectsStopped);
  sys.set(ExtDepMotionSysIF::ALL_AXES_HAVE_NO_POWER, &KernelDouble::allAxesHaveNoPower);
  sys.set(ExtDepMotionSysIF::TRIGGER_HIGH_PRIO_PREPARATION, &KernelDouble::triggerHighPrioPreparation);
  sys.set(ExtDepMotionSysIF::SET_MOTION_COMPONENT_STATE, &KernelDouble::setMotionComponentState);
  sys.set(ExtDepMotionSysIF::TRIGGER_DETERMINE_STATE, &KernelDouble::triggerDetermineState);
  sys.set(ExtDepMotionSysIF::TRIGGER_VALUE_GENERATION, &KernelDouble::triggerValueGeneration);
  sys.set(ExtDepMotionSysIF::RESET_OBJ_WITH_ERROR, &KernelDouble::resetObjWithError);
  // The lambda captures this, which is why uninstall has to remove it. A reset changes no state by
  // itself: it leaves a mark that the next boot request uses up.
  ExtDepMgr::getInstance().setMotionResetConfigMethod([this] {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resetPending = true;
    resetConfigCalls.fetch_add(1);
  });
  ExtDepMgr::getInstance().setBootCtr(bootCounter());
}

// Clears whatever is registered, without checking that this object put it there. It can run twice,
// once by hand and once from the destructor.
void KernelDouble::uninstall() {
  ExtDepMgr& mgr = ExtDepMgr::getInstance();
  mgr.getExtDepMotionSysIF()->clear();
  mgr.setPendingDiagIF(nullptr);
  mgr.setMotionResetConfigMethod(nullptr);
}

// Keeps the pointer, not a copy, so the string must outlive its use here; a literal does. Dropping
// the boot target keeps a boot under way from replacing the forced state at a later poll.
void KernelDouble::setState(const char* state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state = state;
  m_bootTarget = nullptr;
}

std::string KernelDouble::state() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

void KernelDouble::addAxis(const std::string& name, bool power, bool standstill) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Adding a name that exists overwrites its flags, which is why setAxis can simply forward to
  // this method.
  m_axes[name] = Axis{power, standstill};
}

void KernelDouble::setAxis(const std::string& name, bool power, bool standstill) { addAxis(name, power, standstill); }

// Returns a copy taken under the lock, so the caller can go through it while other threads add
// requests.
std::vector<std::string> KernelDouble::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::vector<int> KernelDouble::componentStates() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_componentStates;
}

double KernelDouble::lastCycleTime() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cycleTime;
}

motion::core::ErrLevel KernelDouble::lastErrorLevel() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastLevel;
}

motion::core::ObjectType KernelDouble::lastErrorType() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastType;
}

std::string KernelDouble::lastObjectName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastName;
}

motion::core::dia::CmdSourceInfo KernelDouble::lastSource() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastSource;
}

uint32_t KernelDouble::bootCounter() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bootCounter;
}

MotionResult KernelDouble::triggerExecution(void*) { return OK; }

MotionResult KernelDouble::setCycleTime(void* handle, double seconds) {
  KernelDouble& k = self(handle);
  // A refused cycle time is not stored; lastCycleTime() keeps the value from the last accepted
  // call.
  if (k.failCycleTime.load()) return REFUSED;
  std::lock_guard<std::mutex> lock(k.m_mutex);
  k.m_cycleTime = seconds;
  return OK;
}

// Reading the state also moves a boot forward, unlike state(), which only looks. Tests should use
// state() when they must not disturb the boot.
const char* KernelDouble::getMotionState(void* handle) {
  KernelDouble& k = self(handle);
  k.stateReads.fetch_add(1);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  // The poll that brings the counter to 0 already returns the target. With bootPolls at 3, two
  // reads give Booting and the third gives Running; 0 or 1 finishes at the first read. Without a
  // boot under way the counter isn't touched.
  if (k.m_bootTarget != nullptr && --k.m_pollsLeft <= 0) {
    k.m_state = k.m_bootTarget;
    k.m_bootTarget = nullptr;
  }
  return k.m_state;
}

MotionResult KernelDouble::requestMotionState(void* handle, const char* state) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  // Recorded before any check, so requests() also lists refused and unknown ones; a null state
  // appears as an empty string.
  k.m_requests.emplace_back(state != nullptr ? state : "");
  if (k.refuseRequests.load()) return REFUSED;
  if (state == nullptr) return UNKNOWN_STATE;
  if (std::strcmp(state, BOOTING) == 0) {
    // The boot manager counts first, then boots.
    ++k.m_bootCounter;
    k.bootCount.fetch_add(1);
    // Uses the member directly: the mutex is already held, and calling bootCounter() here would
    // lock it a second time.
    ExtDepMgr::getInstance().setBootCtr(k.m_bootCounter);
    k.m_state = BOOTING;
    // A boot after a configuration reset ends in Configuration, any other in Running. The mark is
    // cleared right away, so the reset affects one boot only: reset, boot, boot ends in
    // Configuration and then in Running.
    k.m_bootTarget = k.m_resetPending ? CONFIGURATION : RUNNING;
    k.m_resetPending = false;
    k.m_pollsLeft = k.bootPolls.load();
    return OK;
  }
  if (std::strcmp(state, CONFIGURATION) == 0) {
    k.m_state = CONFIGURATION;
    // Going to Configuration abandons a boot under way, otherwise a later poll would still switch
    // to its target.
    k.m_bootTarget = nullptr;
    return OK;
  }
  if (std::strcmp(state, ERROR_STATE) == 0) {
    k.m_state = ERROR_STATE;
    k.m_bootTarget = nullptr;
    // A request for the Error state is what this double counts as an emergency stop.
    k.emergencyStops.fetch_add(1);
    return OK;
  }
  if (std::strcmp(state, RUNNING) == 0) {
    k.m_state = RUNNING;
    return OK;
  }
  // An unknown name leaves the state and any boot under way as they were.
  return UNKNOWN_STATE;
}

MotionResult KernelDouble::setObjErrorLevel(void* handle, motion::core::ObjectType type, motion::core::ErrLevel level) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  k.setErrorLevelCalls.fetch_add(1);
  k.m_lastType = type;
  k.m_lastLevel = level;
  // With no axes there is no object to set a level on, so the answer is NOT_SET, but the call has
  // still been counted and its type and level kept.
  return k.m_axes.empty() ? NOT_SET : OK;
}

// The name is not compared with the known axes, so an unknown one gets OK as well. A null name is
// kept as an empty string, since building a std::string from null is not allowed.
MotionResult KernelDouble::setObjErrorLevelByName(void* handle, const char* name, motion::core::ErrLevel level) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  k.setErrorLevelByNameCalls.fetch_add(1);
  k.m_lastName = name != nullptr ? name : "";
  k.m_lastLevel = level;
  return OK;
}

MotionResult KernelDouble::resetAllObjWithError(void* handle, const motion::core::dia::CmdSourceInfo& source) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  k.resetAllCalls.fetch_add(1);
  k.m_lastSource = source;
  return OK;
}

MotionResult KernelDouble::resetObjWithError(void* handle, const char* name, const motion::core::dia::CmdSourceInfo& source) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  k.resetObjCalls.fetch_add(1);
  k.m_lastName = name != nullptr ? name : "";
  k.m_lastSource = source;
  return OK;
}

// A null name asks for the system's diagnosis; a named object gets null, even if it is a known
// axis. The double keeps ownership, so the pointer is valid only as long as the double lives.
motion::core::dia::IDia* KernelDouble::getDiagObj(void* handle, const char* name) {
  KernelDouble& k = self(handle);
  return name == nullptr ? &k.m_systemDia : nullptr;
}

bool KernelDouble::motionObjectExists(void* handle, const char* name) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  return name != nullptr && k.m_axes.count(name) != 0;
}

bool KernelDouble::allMotionObjectsStopped(void* handle) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  // Outside Running the answer is yes without a look at the axes, so a moving axis blocks only
  // while the kernel runs.
  if (std::strcmp(k.m_state, RUNNING) != 0) return true;
  for (const auto& [name, axis] : k.m_axes) {
    if (!axis.standstill) {
      // The reason goes into the system diagnosis, where the caller can fetch it through
      // getDiagObj(nullptr). The search ends at the first moving axis, so just one is named.
      k.m_systemDia.setNewDiag(0x090F2040u, 0x0C560272u, __FILE__, __func__, __LINE__, "object %s is still moving",
                               name.c_str());
      return false;
    }
  }
  return true;
}

// Unlike the standstill check, this one looks at the axes in every state, so an axis with power
// gives false in Configuration too.
bool KernelDouble::allAxesHaveNoPower(void* handle) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  for (const auto& [name, axis] : k.m_axes) {
    if (axis.power) {
      k.m_systemDia.setNewDiag(0x090F2040u, 0x0C560273u, __FILE__, __func__, __LINE__, "axis %s has still power",
                               name.c_str());
      return false;
    }
  }
  return true;
}

MotionResult KernelDouble::triggerHighPrioPreparation(void* handle) {
  KernelDouble& k = self(handle);
  // Counted before the failure switch is read, so the counter shows attempts and not successes.
  // The same switch, failTrigger, also makes the determine-state and value-generation triggers
  // fail.
  k.highPrioCalls.fetch_add(1);
  return k.failTrigger.load() ? REFUSED : OK;
}

MotionResult KernelDouble::setMotionComponentState(void* handle, motion::core::MotionComponentState state) {
  KernelDouble& k = self(handle);
  std::lock_guard<std::mutex> lock(k.m_mutex);
  // Stored before the check, so componentStates() includes states that were refused.
  k.m_componentStates.push_back(static_cast<int>(state));
  const int value = static_cast<int>(state);
  // Values 1 and 2 are accepted only in Configuration: value 1 while Running gives WRONG_STATE,
  // while value 3 gives OK in any state.
  if ((value == 1 || value == 2) && std::strcmp(k.m_state, CONFIGURATION) != 0) return WRONG_STATE;
  return OK;
}

MotionResult KernelDouble::triggerDetermineState(void* handle) {
  KernelDouble& k = self(handle);
  // Calls that are then refused count as well, as in the other two triggers.
  k.determineStateCalls.fetch_add(1);
  return k.failTrigger.load() ? REFUSED : OK;
}

MotionResult KernelDouble::triggerValueGeneration(void* handle) {
  KernelDouble& k = self(handle);
  k.valueGenerationCalls.fetch_add(1);
  return k.failTrigger.load() ? REFUSED : OK;
}

}  // namespace movtest
