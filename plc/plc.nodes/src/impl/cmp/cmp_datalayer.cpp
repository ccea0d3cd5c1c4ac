// Application control, loading, retain memory, settings and system
// services of the central object. Each operation finds the application by
// name, calls the runtime and traces what failed, with the result's name.
#include "plc/cmp/datalayer/cmp_datalayer.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

#include "plc/cmp/datalayer/plc_nodes.h"
#include "plc/cmp/datalayer/rt_trace.h"
#include "plc_nodes_imports.h"
#include "tarn_datalayer.h"
#include "../dl/runtime_events.h"

namespace plc::cmp::datalayer {

using plc::system::rtsResultToString;

namespace {

// The call that stops one application and the call that stops them all pass the same reason and
// flags, so a change here affects both routes and the tree walk.
constexpr RTS_UI32 STOP_REASON = 0xFFFFFFFEu;
constexpr RTS_UI32 STOP_FLAGS = 4;
// The two end states runJob tells apart. Other values that it does not count as still running
// become ERR_FAILED.
constexpr RTS_I32 JOB_STATE_DONE = 2;
constexpr RTS_I32 JOB_STATE_TIMEOUT = 4;

// szName is a fixed array, so the length is bounded by its size; a name that fills the array
// without a terminator is still read correctly. A null application gives an empty name.
std::string appName(const APPLICATION* app) {
  if (app == nullptr) return {};
  return std::string(app->szName, strnlen(app->szName, sizeof app->szName));
}

bool endsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  // The size test has to come first: for a text shorter than the suffix, text.size() - n would
  // wrap around to a huge position and compare would throw.
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void dropTrailingSlash(std::string& path) {
  // Removes one slash at most: "/boot/" becomes "/boot", while "/boot//" keeps one of its two.
  if (!path.empty() && path.back() == '/') path.pop_back();
}

// A name that becomes a file name in the boot-project directory must stay
// one file name there.
bool safeFileName(const std::string& name) {
  // "." and ".." contain no separator, so the search below would let them through although they
  // name directories.
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the zero byte in the search set; without it the set would end
  // after the backslash. A zero byte inside a name would cut it short once it is passed on as a C
  // string. Dots within a name are allowed, so "Main.app" passes.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Parameter records of the two asynchronous services; the runtime writes
// the job handle into the first field. They live on the caller's stack
// while it waits.
struct AppLoaderParams {
  RTS_HANDLE hJob = RTS_INVALID_HANDLE;
  // Borrowed from the caller's strings, not copied. This holds because runJob does not return
  // while the queued job may still use them.
  const char* name = nullptr;
  const char* path = nullptr;
  // Points to a local variable of runJob, through which the job and its exception handler hand
  // back the outcome.
  std::atomic<uint32_t>* result = nullptr;
};

// Same layout idea as AppLoaderParams, with the reset mode in place of the path. A null or empty
// name asks for a reset of all applications.
struct AppResetParams {
  RTS_HANDLE hJob = RTS_INVALID_HANDLE;
  const char* name = nullptr;
  uint16_t mode = 0;
  std::atomic<uint32_t>* result = nullptr;
};

void logException(const char* text) {
  // The log import is tested first because this can run without it. The text goes in as an
  // argument of "%s", so a percent sign in it is not taken for a format.
  if (PLC_NODES_HAS(LogAdd))
    PLC_NODES_CALL(LogAdd, PLC_STD_LOGGER, CMPID_PLC_NODES, LOG_EXCEPTION, 1, 0, "%s", text);
}

}  // namespace

}  // namespace plc::cmp::datalayer

using plc::cmp::datalayer::AppLoaderParams;
using plc::cmp::datalayer::AppResetParams;

extern "C" {

// Runs in the job service's context and takes one application through loading, registering, lookup
// and, if needed, a cold reset. Past the first check each way out stores a result, because the
// waiting runJob reads its verdict from there and not from a return value.
void appLoaderServiceHandlerAsync(void* parameters) {
  auto* p = static_cast<AppLoaderParams*>(parameters);
  if (p == nullptr || p->result == nullptr) return;
  using plc::system::rtsResultToString;
  PLC_NODES_TRACE_MESSAGE("Load application '%s'", p->name);
  RTS_RESULT result = PLC_NODES_CALL(AppLoadBootproject, p->name, p->path);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not load boot project '%s'", p->name);
    p->result->store(result);
    return;
  }
  PLC_NODES_TRACE_MESSAGE("Register application '%s'", p->name);
  result = PLC_NODES_CALL(AppRegisterBootproject, p->name);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not register project '%s'", p->name);
    p->result->store(result);
    return;
  }
  APPLICATION* app = PLC_NODES_CALL(AppFindApplicationByName, p->name, &result);
  if (app == nullptr || result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not find boot project '%s'", p->name);
    // The lookup can yield no application and still report ERR_OK; ERR_NO_OBJECT then keeps the
    // failure from being stored as success.
    p->result->store(result != ERR_OK ? result : ERR_NO_OBJECT);
    return;
  }
  // Kept apart from result: when the operating state cannot be read, the reset is skipped and the
  // load still counts as successful.
  RTS_RESULT stateResult = ERR_OK;
  const RTS_UI32 opState = PLC_NODES_CALL(AppGetOperatingState, app, &stateResult);
  // One of the two bits is enough. An application that came up with an exception or with retain
  // data that does not match is put back to its default values before the load is reported as
  // done.
  if (stateResult == ERR_OK && (opState & (PLC_OPSTATE_EXCEPTION | PLC_OPSTATE_RETAIN_MISMATCH)) != 0) {
    PLC_NODES_TRACE_MESSAGE("Reset application '%s' to set up default values", p->name);
    result = PLC_NODES_CALL(AppReset, app, PLC_RESET_COLD, 0);
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not reset boot project '%s' to default", p->name);
      p->result->store(result);
      return;
    }
  }
  p->result->store(ERR_OK);
}

// Job side of the warm and cold reset. Both branches fall through to the single store at the end,
// so new branches should set result and not return early.
void appResetServiceHandlerAsync(void* parameters) {
  auto* p = static_cast<AppResetParams*>(parameters);
  if (p == nullptr || p->result == nullptr) return;
  using plc::system::rtsResultToString;
  RTS_RESULT result = ERR_OK;
  // No name means all applications, in line with the other operations of this file that take an
  // empty name.
  if (p->name == nullptr || p->name[0] == '\0') {
    result = PLC_NODES_CALL(AppResetAllApplications, p->mode);
    if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not reset all applications ('%s')", rtsResultToString(result));
  } else {
    APPLICATION* app = PLC_NODES_CALL(AppFindApplicationByName, p->name, &result);
    if (app == nullptr || result != ERR_OK) {
      // Gives the missing application an error of its own, since the lookup's result alone would
      // be stored as ERR_OK.
      if (result == ERR_OK) result = ERR_NO_OBJECT;
      PLC_NODES_TRACE_ERROR("Could not find application '%s' ('%s')", p->name, rtsResultToString(result));
    } else {
      result = PLC_NODES_CALL(AppReset, app, p->mode, 0);
      if (result != ERR_OK)
        PLC_NODES_TRACE_ERROR("Could not reset application '%s' ('%s')", p->name, rtsResultToString(result));
    }
  }
  p->result->store(result);
}

// Registered by runJob as the handler for the loader job. It logs the failure and stores
// ERR_FAILED, overwriting whatever the job may have stored before it broke off.
void appLoaderAsnycExceptionHandler(PF_ASYNC_JOB pfJob, void* parameters) {
  auto* p = static_cast<AppLoaderParams*>(parameters);
  // The job's address is what proves the type behind the untyped parameter pointer. With another
  // job the cast would read a foreign record, so the handler leaves it alone.
  if (p == nullptr || pfJob != &appLoaderServiceHandlerAsync) return;
  plc::cmp::datalayer::logException("*EXCEPTION* Async appLoader service failed");
  if (p->result != nullptr) p->result->store(ERR_FAILED);
}

// Counterpart of the loader's handler for AppResetParams; it accepts only the reset job's address,
// for the same reason.
void appResetAsnycExceptionHandler(PF_ASYNC_JOB pfJob, void* parameters) {
  auto* p = static_cast<AppResetParams*>(parameters);
  if (p == nullptr || pfJob != &appResetServiceHandlerAsync) return;
  plc::cmp::datalayer::logException("*EXCEPTION* Async appReset service failed");
  if (p->result != nullptr) p->result->store(ERR_FAILED);
}

}  // extern "C"

namespace plc::cmp::datalayer {

namespace {

// Hands a job to the runtime's job service and waits for its verdict.
template <typename Params>
uint32_t runJob(Params& params, PF_ASYNC_JOB job, PF_ASYNC_EXCEPTION handler) {
  // Starts as a failure, so a job that ends without storing anything is not mistaken for a
  // success.
  std::atomic<uint32_t> result{ERR_FAILED};
  // -1 means that the service has not touched the state yet; the wait below treats it as still
  // pending, like 0 and 1.
  RTS_I32 state = -1;
  params.result = &result;
  PlcAsyncOptions options{};
  options.reserved0 = 0;
  options.flags = 128;
  options.reserved1 = 0;
  options.hReserved = RTS_INVALID_HANDLE;
  options.reserved2 = 0;
  PlcAsyncJob record{};
  record.pfJob = job;
  record.pJobParam = &params;
  record.pState = &state;
  record.pOptions = &options;
  // The handler gets the same parameter block as the job, so both write to the same result.
  record.pExceptionParam = &params;
  record.pfException = handler;
  const RTS_RESULT added = PLC_NODES_CALL(AsyncAdd3, &record);
  // Nothing was queued, so no one holds pointers into this frame and returning at once is fine.
  if (added != ERR_OK) return added;
  // Even without a job handle the queued job owns pointers into this
  // stack frame: wait for its end rather than return under it. The job
  // service advances the state word from its own thread.
  std::atomic_ref<RTS_I32> stateWord(state);
  RTS_I32 now = stateWord.load(std::memory_order_acquire);
  // Polls with a short sleep and has no limit of its own: the wait ends when the service moves the
  // state to some other value. The calling thread is blocked until then.
  while (now == 0 || now == 1 || now == -1) {
    PLC_NODES_CALL(SysTaskWaitSleep, RTS_INVALID_HANDLE, 10);
    now = stateWord.load(std::memory_order_acquire);
  }
  // The job's own result counts only if the service reports a regular end. In the other states it
  // may still hold the initial value, so the state decides the answer.
  if (now == JOB_STATE_DONE) return result.load();
  if (now == JOB_STATE_TIMEOUT) return ERR_TIMEOUT;
  return ERR_FAILED;
}

}  // namespace

std::atomic<CmpDataLayer*> CmpDataLayer::m_instance{nullptr};

// Its one instance is a static local of CmpDataLayer::instance(), so its destructor runs when the
// program's static objects are torn down. The exchange clears the shared pointer before the object
// is deleted, so no later load can pick up the deleted object.
struct CmpDataLayerGuard {
  virtual ~CmpDataLayerGuard() { delete CmpDataLayer::m_instance.exchange(nullptr); }
};

CmpDataLayer& CmpDataLayer::instance() {
  static CmpDataLayerGuard guard;
  // Acquire pairs with the release in the exchange below: a thread that sees the pointer also sees
  // the finished object behind it.
  CmpDataLayer* object = m_instance.load(std::memory_order_acquire);
  if (object != nullptr) return *object;
  // No lock: should two first calls meet, the one that loses the exchange
  // drops its object, which has done nothing yet.
  auto* created = new CmpDataLayer();
  if (m_instance.compare_exchange_strong(object, created, std::memory_order_acq_rel, std::memory_order_acquire))
    return *created;
  // A failed strong exchange means that object now holds the winner's pointer, which is why it can
  // be returned below although it was null before.
  delete created;
  return *object;
}

// Sets up what needs no runtime call: the table of events and the function that builds an
// application's full path.
CmpDataLayer::CmpDataLayer() {
  // The runtime events, in the order they are registered.
  const RTS_UI32 events[21][2] = {
      {0x00010028, 2}, {0x00010001, 2}, {0x00010002, 2}, {0x00010003, 2}, {0x00010004, 2}, {0x00010005, 2},
      {0x00010006, 2}, {0x00010007, 2}, {0x00010008, 2}, {0x00010009, 2}, {0x0001000A, 2}, {0x0001000C, 2},
      {0x0001000D, 2}, {0x0001000E, 2}, {0x0001000F, 2}, {0x0008001C, 2}, {0x00010020, 2}, {0x00010030, 2},
      {0x00010031, 2}, {0x00010001, 0x11}, {0x00010002, 0x11}};
  // The order of the rows is kept. 0x00010001 and 0x00010002 each appear twice, once with 2 and
  // once with 0x11, so the event number alone does not identify an entry; the pair does.
  for (const auto& event : events) m_events.emplace_back(event[0], event[1]);
  // Builds the path from the application upwards, putting each parent in front: for C under B
  // under A the text grows from "C" to "B.C" to "A.B.C". A null application gives an empty path.
  m_getCompletePathOfApplication = [](const tagAPPLICATION* app) {
    std::string path = appName(app);
    // A parent chain longer than the runtime's application limit is
    // broken; stop rather than loop.
    int depth = 0;
    for (const APPLICATION* parent = app != nullptr ? app->pParent : nullptr; parent != nullptr && depth < 64;
         parent = parent->pParent, ++depth)
      path = appName(parent) + "." + path;
    return path;
  };
}

CmpDataLayer::~CmpDataLayer() = default;

// Makes the file-name rule used by loadApplications available outside this file, so that callers
// can apply the very same test.
bool isPlainApplicationName(const std::string& name) { return safeFileName(name); }

// Translates the status for the data layer. A status without an entry of its own ends up as
// DL_FAILED, so a newly added status reads as a plain failure until it gets a case here.
comm::datalayer::DlResult convertPlcStatusDlResult(plc::system::PlcStatus status) {
  using namespace plc::system;
  switch (static_cast<int32_t>(status)) {
    case PLC_S_OK: return DL_OK;
    case PLC_E_ERROR: return DL_FAILED;
    case PLC_E_SUBSYSTEM: return DL_SUBMODULE_FAILURE;
    case PLC_E_INVALID_ADDRESS: return DL_INVALID_ADDRESS;
    case PLC_E_INVALID_ARGUMENTS: return DL_INVALID_VALUE;
    case PLC_E_ALREADY_EXISTS: return DL_ALREADY_EXISTS;
    case PLC_E_INVALID_OP_MODE: return DL_INVALID_OPERATION_MODE;
    case PLC_E_TYPE_MISMATCH: return DL_TYPE_MISMATCH;
    case PLC_E_LOCK_TIMEOUT: return DL_TIMEOUT;
    case PLC_E_CREATE_INSTANCE: return DL_CREATION_FAILED;
    case PLC_E_NOT_INITIALIZED: return DL_NOT_INITIALIZED;
    default: return DL_FAILED;
  }
}

// Returns from the calling function, so it fits only members whose return type takes
// ERR_NOTINITIALIZED. It has to stand before the first runtime call, since those go through
// imported functions. The do/while wrapper makes it a single statement.
#define PLC_NODES_READY()                          \
  do {                                             \
    if (!importsComplete()) return ERR_NOTINITIALIZED; \
  } while (0)

// Works on whatever has empty(): loadApplications also uses it for its vector of files. The label
// is joined to the message by the compiler and so must be a string literal.
#define PLC_NODES_NAME_GIVEN(text, label)                                   \
  do {                                                                      \
    if ((text).empty()) {                                                   \
      PLC_NODES_TRACE_WARNING("Invalid argument. '" label "' is empty");    \
      return ERR_PARAMETER;                                                 \
    }                                                                       \
  } while (0)

// Leaves the caller with two cases only: ERR_OK with a non-null application, or an error with app
// set to null. Callers therefore test just the result before they use the pointer. A failure is
// already traced here with the name.
uint32_t CmpDataLayer::findApplication(const std::string& name, tagAPPLICATION*& app) const {
  RTS_RESULT result = ERR_OK;
  app = PLC_NODES_CALL(AppFindApplicationByName, name.c_str(), &result);
  if (result == ERR_OK && app == nullptr) result = ERR_NO_OBJECT;
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not find application '%s' ('%s')", name.c_str(), rtsResultToString(result));
    app = nullptr;
  }
  return result;
}

uint32_t CmpDataLayer::startApplication(const std::string& name) const {
  PLC_NODES_READY();
  // An empty name is not an error here but addresses all applications through one runtime call.
  if (name.empty()) {
    const RTS_RESULT result = PLC_NODES_CALL(AppStartApplications);
    if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not start all applications ('%s')", rtsResultToString(result));
    return result;
  }
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  const RTS_RESULT result = PLC_NODES_CALL(AppStartApplication, app);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Could not start application '%s' ('%s')", name.c_str(), rtsResultToString(result));
  return result;
}

// Mirrors startApplication, including the meaning of an empty name, and adds the common stop
// reason and flags.
uint32_t CmpDataLayer::stopApplication(const std::string& name) const {
  PLC_NODES_READY();
  if (name.empty()) {
    const RTS_RESULT result = PLC_NODES_CALL(AppStopApplications, STOP_REASON, STOP_FLAGS);
    if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not stop all applications ('%s')", rtsResultToString(result));
    return result;
  }
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  const RTS_RESULT result = PLC_NODES_CALL(AppStopApplication, app, STOP_REASON, STOP_FLAGS);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Could not stop application '%s' ('%s')", name.c_str(), rtsResultToString(result));
  return result;
}

// Acts on all descendants of the named application first and on the application itself last, for
// starting and stopping alike. The descendants follow the runtime's index order, not their depth.
// The first failure ends the walk, and applications handled before it keep their new state.
uint32_t CmpDataLayer::walkTree(const std::string& name, bool start) const {
  APPLICATION* root = nullptr;
  if (uint32_t r = findApplication(name, root); r != ERR_OK) return r;
  auto act = [&](APPLICATION* app) -> RTS_RESULT {
    const RTS_RESULT result = start ? PLC_NODES_CALL(AppStartApplication, app)
                                    : PLC_NODES_CALL(AppStopApplication, app, STOP_REASON, STOP_FLAGS);
    if (result != ERR_OK)
      PLC_NODES_TRACE_ERROR(start ? "Could not start application '%s' ('%s')" : "Could not stop application '%s' ('%s')",
                            appName(app).c_str(), rtsResultToString(result));
    return result;
  };
  // Read once before the loop. If an application disappears meanwhile, the lookup of a high index
  // can fail, which ends the walk with that error.
  const int count = PLC_NODES_CALL(AppGetNumOfApplications);
  for (int index = 0; index < count; ++index) {
    RTS_RESULT result = ERR_OK;
    APPLICATION* app = PLC_NODES_CALL(AppGetApplicationByIndex, index, &result);
    if (result == ERR_OK && app == nullptr) result = ERR_NO_OBJECT;
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not find application with index '%d' ('%s')", index, rtsResultToString(result));
      return result;
    }
    // Climbs from the application's parent towards the top and looks for the root. With C under B
    // under A and root A, C meets B and then A and so counts as below. The climb starts at the
    // parent, so the root is not found below itself. The limit of 64 ends a parent chain that
    // loops.
    int depth = 0;
    bool below = false;
    for (const APPLICATION* parent = app->pParent; parent != nullptr && depth < 64; parent = parent->pParent, ++depth)
      if (parent == root) below = true;
    if (below) {
      if (RTS_RESULT r = act(app); r != ERR_OK) return r;
    }
  }
  // Reached only when each descendant succeeded, so a failing child leaves the root untouched.
  return act(root);
}

uint32_t CmpDataLayer::startApplicationTree(const std::string& name) const {
  PLC_NODES_READY();
  // Without a name there is no root to walk from; the call for all applications takes over.
  if (name.empty()) return startApplication(name);
  return walkTree(name, true);
}

uint32_t CmpDataLayer::stopApplicationTree(const std::string& name) const {
  PLC_NODES_READY();
  if (name.empty()) return stopApplication(name);
  return walkTree(name, false);
}

uint32_t CmpDataLayer::resetApplication(const std::string& name, const AppReset& mode) const {
  // Checked before the imports, so a mode beyond the last one gives ERR_PARAMETER whatever state
  // the component is in.
  if (mode > PLC_RESET_ORIGIN_DEVICE) {
    PLC_NODES_TRACE_WARNING("Invalid reset mode '%d'", static_cast<int>(mode));
    return ERR_PARAMETER;
  }
  PLC_NODES_READY();
  // Warm and cold resets run as a job of the runtime while this call waits for the end; the job
  // itself handles an empty name. The remaining modes are called directly in the caller's thread
  // below.
  if (mode == PLC_RESET_WARM || mode == PLC_RESET_COLD) return appResetServiceHandler(name, static_cast<uint16_t>(mode));
  if (name.empty()) {
    const RTS_RESULT result = PLC_NODES_CALL(AppResetAllApplications, static_cast<RTS_UI16>(mode));
    if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not reset all applications ('%s')", rtsResultToString(result));
    return result;
  }
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  const RTS_RESULT result = PLC_NODES_CALL(AppReset, app, static_cast<RTS_UI16>(mode), 0);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Could not reset application '%s' ('%s')", name.c_str(), rtsResultToString(result));
  return result;
}

// Uses the runtime's one call for all applications and does not stop them here beforehand.
uint32_t CmpDataLayer::unloadApplications() {
  PLC_NODES_READY();
  const RTS_RESULT result = PLC_NODES_CALL(AppDeleteApplications, 1);
  if (result != ERR_OK) PLC_NODES_TRACE_ERROR("Could not delete applications ('%s')", rtsResultToString(result));
  return result;
}

// Writes state only on success; with an error the caller's value stays as it was.
uint32_t CmpDataLayer::getStateOfApplication(const std::string& name, AppState& state) const {
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  RTS_RESULT result = ERR_OK;
  const int value = PLC_NODES_CALL(AppGetState, app, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get state of application '%s' ('%s')", name.c_str(), rtsResultToString(result));
    return result;
  }
  // The range test guards the cast: values from AS_NONE to AS_SINGLE_CYCLE are taken over by
  // number, which requires AppState to use the same numbers as the runtime.
  if (value >= AS_NONE && value <= AS_SINGLE_CYCLE) {
    state = static_cast<AppState>(value);
    return ERR_OK;
  }
  // Lies outside the range above and needs a mapping of its own, or a legitimate unknown state
  // would be reported as an error.
  if (value == AS_UNKNOWN) {
    state = APP_STATE_UNKNOWN;
    return ERR_OK;
  }
  PLC_NODES_TRACE_ERROR("Invalid state '%d' of application '%s'", value, name.c_str());
  return ERR_NO_OBJECT;
}

uint32_t CmpDataLayer::getOperationStateOfApplication(const std::string& name, AppOperationState& state) const {
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  RTS_RESULT result = ERR_OK;
  const RTS_UI32 value = PLC_NODES_CALL(AppGetOperatingState, app, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get operation state of application '%s' ('%s')", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  // Handed on as the runtime's raw word. It is a set of bits, as the mask test in the loader job
  // shows, so callers should test bits and not compare the whole value.
  state = value;
  return ERR_OK;
}

namespace {

// The number of IEC tasks of an application already found.
uint32_t numberOfTasks(const std::string& name, APPLICATION* app, uint32_t& count) {
  RTS_RESULT result = ERR_OK;
  const int value = PLC_NODES_CALL(IecTaskGetNumOfTasks, app, &result);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get number of IEC task of application '%s' ('%s')", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  // A negative count becomes 0. Cast directly, -1 would turn into 4294967295 and send the index
  // loops far past the last task.
  count = value < 0 ? 0u : static_cast<uint32_t>(value);
  return ERR_OK;
}

}  // namespace

uint32_t CmpDataLayer::getNumberOfTasks(const std::string& name, uint32_t& count) const {
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  return numberOfTasks(name, app, count);
}

uint32_t CmpDataLayer::getNumberOfApplications(uint32_t& count) const {
  PLC_NODES_READY();
  const int value = PLC_NODES_CALL(AppGetNumOfApplications);
  // Same clamp as for the tasks: a negative answer counts as no applications and is not reported
  // as an error.
  count = value < 0 ? 0u : static_cast<uint32_t>(value);
  return ERR_OK;
}

uint32_t CmpDataLayer::getMaximumNumberOfApplications(uint32_t& count) const {
  // Comes from this object and not from the runtime, which is why no check of the imports precedes
  // it.
  count = m_maxApplications;
  return ERR_OK;
}

namespace {

// Walks the applications by index; stops at the first failure, keeping
// what was collected.
template <typename Visit>
uint32_t forEachApplication(const CmpDataLayer& self, Visit visit) {
  uint32_t count = 0;
  // The count fixes the index range for the whole walk; applications added later are not visited.
  if (uint32_t r = self.getNumberOfApplications(count); r != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get number of applications ('%s')", rtsResultToString(r));
    return r;
  }
  for (uint32_t index = 0; index < count; ++index) {
    RTS_RESULT result = ERR_OK;
    APPLICATION* app = PLC_NODES_CALL(AppGetApplicationByIndex, static_cast<int>(index), &result);
    if (result == ERR_OK && app == nullptr) result = ERR_NO_OBJECT;
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not get application description of index '%d' ('%s')", static_cast<int>(index),
                            rtsResultToString(result));
      return result;
    }
    // Visitors get a non-null application, so they can use it without a check.
    visit(app);
  }
  return ERR_OK;
}

}  // namespace

uint32_t CmpDataLayer::getNamesOfApplications(std::vector<std::string>& names) const {
  // Cleared before anything can fail, so old names do not survive an error. After a failure
  // halfway the list holds the names collected up to that point.
  names.clear();
  PLC_NODES_READY();
  return forEachApplication(*this, [&](APPLICATION* app) { names.push_back(appName(app)); });
}

uint32_t CmpDataLayer::getHierarchicNamesOfApplications(std::vector<std::string>& names) const {
  names.clear();
  PLC_NODES_READY();
  // Gives full paths such as "A.B.C" where getNamesOfApplications would give just "C".
  return forEachApplication(*this, [&](APPLICATION* app) { names.push_back(m_getCompletePathOfApplication(app)); });
}

uint32_t CmpDataLayer::getNamesOfChildApplications(const std::string& parent, std::vector<std::string>& names) const {
  names.clear();
  PLC_NODES_READY();
  return forEachApplication(*this, [&](APPLICATION* app) {
    // An empty parent selects the top-level applications, otherwise only direct children match.
    // With C under B under A, "" gives A and "A" gives B but not C. A parent name that no
    // application has yields an empty list and ERR_OK.
    if (parent.empty() ? app->pParent == nullptr : (app->pParent != nullptr && appName(app->pParent) == parent))
      names.push_back(appName(app));
  });
}

// Lists the names in the order of the runtime's task index. On a failure in the loop the names
// read before it stay in the list.
uint32_t CmpDataLayer::getNamesOfTasks(const std::string& name, std::vector<std::string>& names) const {
  names.clear();
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  uint32_t count = 0;
  if (uint32_t r = numberOfTasks(name, app, count); r != ERR_OK) return r;
  for (uint32_t index = 0; index < count; ++index) {
    RTS_RESULT result = ERR_OK;
    PlcIecTaskDesc* task = PLC_NODES_CALL(IecTaskGetByIndex, app, static_cast<int>(index), &result);
    if (result == ERR_OK && (task == nullptr || task->pInfo == nullptr)) result = ERR_NO_OBJECT;
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not get task information of IEC task index '%d' of application '%s' ('%s')",
                            static_cast<int>(index), name.c_str(), rtsResultToString(result));
      return result;
    }
    // A task without a name still adds an empty entry, so a position in the list remains equal to
    // the task's index.
    names.emplace_back(task->pInfo->pszName != nullptr ? task->pInfo->pszName : "");
  }
  return ERR_OK;
}

namespace {

// Fills one record from the IEC task and the system task of its name.
uint32_t fillTaskInfo(const std::string& application, int index, const PlcIecTaskDesc& task, AppTaskInfo& info) {
  const std::string name = task.pInfo->pszName != nullptr ? task.pInfo->pszName : "";
  RTS_RESULT result = ERR_OK;
  RTS_HANDLE sys = PLC_NODES_CALL(SysTaskGetFirst, &result);
  // Follows the chain of system tasks. Each step refreshes result, so an error, an invalid handle
  // or a null handle ends the loop.
  while (result == ERR_OK && sys != RTS_INVALID_HANDLE && sys != nullptr) {
    // Here the task handle is itself used as a pointer to the task's info record, which makes the
    // tests for null and for the invalid handle necessary before it is read.
    const auto* sysInfo = static_cast<const PlcSysTaskInfo*>(sys);
    if (sysInfo->pszName != nullptr && name == sysInfo->pszName) {
      // The caller's record is reset only once the matching system task is found; without a match
      // it keeps its old content.
      info = AppTaskInfo{};
      info.name = name;
      info.priority = static_cast<int16_t>(task.pInfo->usPriority);
      info.watchdog = task.pInfo->bWatchdog != 0;
      info.watchdogTime = task.pInfo->ulWatchdogTime;
      info.watchdogSensitivity = task.pInfo->ulWatchdogSensitivity;
      info.cycleTime = task.ulCycleTime;
      info.averageCycleTime = task.ulAverageCycleTime;
      info.maximumCycleTime = task.ulMaxCycleTime;
      info.minimumCycleTime = task.ulMinCycleTime;
      info.cycleCount = task.ulCycleCount;
      info.interval = task.pInfo->ulInterval;
      // Task kinds up to PLC_TASK_FREEWHEELING are passed on by number, higher ones become
      // unknown.
      info.taskType = task.pInfo->usKind <= PLC_TASK_FREEWHEELING ? task.pInfo->usKind : APP_TASK_TYPE_UNKNOWN;
      info.osHandle = sysInfo->ulOSHandle;
      return ERR_OK;
    }
    sys = PLC_NODES_CALL(SysTaskGetNext, sys, &result);
  }
  // The chain ended without a match and without an error of its own; without this line the caller
  // would get ERR_OK and an unfilled record.
  if (result == ERR_OK) result = ERR_NO_OBJECT;
  PLC_NODES_TRACE_ERROR("Could not get system task information of IEC task index '%d' of application '%s' ('%s')",
                        index, application.c_str(), rtsResultToString(result));
  return result;
}

}  // namespace

// Finds the IEC task by its name and lets fillTaskInfo combine it with the system task of the same
// name. Both must exist for the call to succeed.
uint32_t CmpDataLayer::getTaskInformation(const std::string& application, const std::string& task,
                                          AppTaskInfo& info) const {
  PLC_NODES_NAME_GIVEN(application, "application");
  PLC_NODES_NAME_GIVEN(task, "task");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(application, app); r != ERR_OK) return r;
  uint32_t count = 0;
  if (uint32_t r = numberOfTasks(application, app, count); r != ERR_OK) return r;
  for (uint32_t index = 0; index < count; ++index) {
    RTS_RESULT result = ERR_OK;
    PlcIecTaskDesc* desc = PLC_NODES_CALL(IecTaskGetByIndex, app, static_cast<int>(index), &result);
    if (result == ERR_OK && (desc == nullptr || desc->pInfo == nullptr)) result = ERR_NO_OBJECT;
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not get task information of IEC task index '%d' of application '%s' ('%s')",
                            static_cast<int>(index), application.c_str(), rtsResultToString(result));
      return result;
    }
    // Tasks without a name are passed over, since comparing a string with a null pointer is
    // undefined.
    if (desc->pInfo->pszName != nullptr && task == desc->pInfo->pszName)
      return fillTaskInfo(application, static_cast<int>(index), *desc, info);
  }
  PLC_NODES_TRACE_ERROR("Could not find task '%s' of application '%s'", task.c_str(), application.c_str());
  // An unknown task name gives ERR_PARAMETER, whereas a known IEC task without a matching system
  // task gives ERR_NO_OBJECT from fillTaskInfo when the chain ends normally.
  return ERR_PARAMETER;
}

// All or the beginning: the first task that cannot be read ends the call with its error, and the
// records before it stay in the list. The chain of system tasks is searched anew for each IEC
// task.
uint32_t CmpDataLayer::getTasksInformation(const std::string& application, std::vector<AppTaskInfo>& list) const {
  list.clear();
  PLC_NODES_NAME_GIVEN(application, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(application, app); r != ERR_OK) return r;
  uint32_t count = 0;
  if (uint32_t r = numberOfTasks(application, app, count); r != ERR_OK) return r;
  for (uint32_t index = 0; index < count; ++index) {
    RTS_RESULT result = ERR_OK;
    PlcIecTaskDesc* desc = PLC_NODES_CALL(IecTaskGetByIndex, app, static_cast<int>(index), &result);
    if (result == ERR_OK && (desc == nullptr || desc->pInfo == nullptr)) result = ERR_NO_OBJECT;
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Could not get task information of IEC task index '%d' of application '%s' ('%s')",
                            static_cast<int>(index), application.c_str(), rtsResultToString(result));
      return result;
    }
    AppTaskInfo info;
    if (uint32_t r = fillTaskInfo(application, static_cast<int>(index), *desc, info); r != ERR_OK) return r;
    list.push_back(std::move(info));
  }
  return ERR_OK;
}

uint32_t CmpDataLayer::getInfoOfApplication(const std::string& name, AppInfo& info) const {
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  RTS_RESULT result = ERR_OK;
  PlcAppInfo* record = PLC_NODES_CALL(AppGetApplicationInfo, app, &result);
  if (result == ERR_OK && record == nullptr) result = ERR_NO_OBJECT;
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get information of application '%s' ('%s')", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  // Constructing std::string from a null pointer is undefined, so a missing text becomes empty.
  // The copies also keep info independent of how long the runtime's record lives.
  auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
  info.name = text(record->pszName);
  info.author = text(record->pszAuthor);
  info.version = text(record->pszVersion);
  info.description = text(record->pszDescription);
  info.profile = text(record->pszProfile);
  info.compilerVersion = text(record->pszCompilerVersion);
  info.modificationTime = toDateAndTime(record->ulLastChanged);
  return ERR_OK;
}

uint32_t CmpDataLayer::getInfoOfProject(const std::string& name, AppProjectInfo& info) const {
  PLC_NODES_NAME_GIVEN(name, "application");
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  PlcProjectInfo record;
  // Zeroed so that a text the runtime leaves untouched reads as empty and not as leftover stack
  // content.
  std::memset(&record, 0, sizeof record);
  const RTS_RESULT result = PLC_NODES_CALL(AppGetProjectInformation, app, &record);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get project information of application '%s' ('%s')", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  // The runtime's texts are 81 bytes; one that fills them has no end.
  auto text = [](const char* s) { return std::string(s, strnlen(s, PLC_PROJECT_TEXT_SIZE)); };
  info.name = text(record.szProject);
  info.title = text(record.szTitle);
  info.version = text(record.szVersion);
  info.author = text(record.szAuthor);
  info.description = text(record.szDescription);
  return ERR_OK;
}

// Yields base address and size of one memory area. The request goes to the topmost application
// above the named one, so a child application reports the area of its top ancestor.
uint32_t CmpDataLayer::appGetMemorySegmentInfo(const std::string& name, const AppMemoryArea& area, uint8_t** address,
                                               uint64_t& size) {
  PLC_NODES_READY();
  APPLICATION* app = nullptr;
  if (uint32_t r = findApplication(name, app); r != ERR_OK) return r;
  // Bounds the climb to the top at 64 steps, like the other walks along the parents, so a looping
  // chain cannot hang the call.
  int depth = 0;
  while (app->pParent != nullptr && depth++ < 64) app = app->pParent;
  // Areas 0, 1 and 2 are input, output and memory. Another area becomes segment 0, and it is left
  // to the runtime to answer for it.
  const RTS_UI16 segment = area == 0 ? PLC_SEGMENT_INPUT : area == 1 ? PLC_SEGMENT_OUTPUT : area == 2 ? PLC_SEGMENT_MEMORY : 0;
  RTS_RESULT result = ERR_OK;
  void* base = PLC_NODES_CALL(AppGetSegmentAddress, app, segment, &result);
  // Written before the result is looked at, as is the size further down, so both are meaningful
  // only with ERR_OK. The address pointer may be null when a caller wants just the size.
  if (address != nullptr) *address = static_cast<uint8_t*>(base);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get segment address of application '%s' ('%s)", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  const RTS_SIZE bytes = PLC_NODES_CALL(AppGetSegmentSize, app, segment, &result);
  size = bytes;
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get segment size of application '%s' ('%s)", name.c_str(),
                          rtsResultToString(result));
    return result;
  }
  return ERR_OK;
}

// Works in a fixed order: check the limit, find the boot directory, check the names, copy the
// files, compare with the loaded applications, load each application as a job, then load the user
// rights. An error ends the sequence at that step; what earlier steps did is not rolled back.
uint32_t CmpDataLayer::loadApplications(const std::string& path, const std::vector<std::string>& files) {
  PLC_NODES_NAME_GIVEN(path, "path");
  PLC_NODES_NAME_GIVEN(files, "applications");
  PLC_NODES_READY();
  // One load at a time: two could both pass the limit otherwise.
  std::lock_guard<std::mutex> serial(m_loadMutex);
  uint32_t current = 0;
  uint32_t maximum = 0;
  if (uint32_t r = getNumberOfApplications(current); r != ERR_OK) return r;
  if (uint32_t r = getMaximumNumberOfApplications(maximum); r != ERR_OK) return r;
  const uint64_t entries = files.size();
  // Counts list entries, not applications. With 6 loaded and a maximum of 8, the entries "A.app",
  // "A.crc" and "x.cfg" make 9 and are refused. The sum is formed in 64 bits, so a long list
  // cannot wrap around and pass.
  if (current + entries > maximum) {
    PLC_NODES_TRACE_WARNING("Maximum number of application '%d' reached (current: %d, new: %d)",
                            static_cast<int>(maximum), static_cast<int>(current), static_cast<int>(entries));
    return ERR_OUT_OF_LIMITS_MAX;
  }
  PLC_NODES_TRACE_MESSAGE("Numbers of applications '%d' + '%d' ('current' + 'new') in range", static_cast<int>(current),
                          static_cast<int>(entries));

  char bootBuffer[256];
  std::memset(bootBuffer, 0, sizeof bootBuffer);
  // Told 255 of the 256 zeroed bytes, so the last byte remains as a terminator.
  const RTS_RESULT pathResult = PLC_NODES_CALL(SysFileGetPath, "", bootBuffer, 255);
  if (pathResult != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get path of boot projects of applications");
    return pathResult;
  }
  std::string boot(bootBuffer, strnlen(bootBuffer, 255));
  // An empty path would make the copies below target "/" plus the file name, so it counts as a
  // failure even though the call succeeded.
  if (boot.empty()) {
    PLC_NODES_TRACE_ERROR("Could not get path of boot projects of applications");
    return ERR_FAILED;
  }
  std::string source = path;
  dropTrailingSlash(source);
  dropTrailingSlash(boot);
  // Equal directories mean that the files are already in place, and a file must not be copied onto
  // itself. The comparison is one of text, which is why a trailing slash was dropped from both
  // sides first.
  const bool copy = source != boot;

  // Every name is checked before the first file moves: a name that is no
  // single file name would reach outside the two directories.
  struct Copy {
    std::string file;
    // Used as a format string together with entry, so each text needs exactly one "%s".
    const char* failure;
    std::string entry;  // named in the trace of a failed copy
  };
  std::vector<Copy> copies;
  // A set, so "Main" and "Main.app" in one list lead to a single load. It also means that
  // applications are loaded in sorted order and not in the order of the list.
  std::set<std::string> names;
  for (const std::string& entry : files) {
    // Checksum files are skipped because each application below brings its own .crc along. A .crc
    // listed without its application is therefore ignored.
    if (entry.empty() || endsWith(entry, ".crc")) continue;
    std::string name;
    // Sorts the entry: "Main.app" and a bare "Main" both give the application name "Main", while
    // "users.db" leaves name empty and is treated as a support file.
    if (endsWith(entry, ".app")) {
      name = entry.substr(0, entry.size() - 4);
    } else if (entry.find('.') == std::string::npos) {
      name = entry;
    }
    // The second test catches the entry ".app", whose name is empty. It still counts as an
    // application and is then refused by the name check, where it would otherwise pass as a
    // support file.
    const bool isApp = !name.empty() || endsWith(entry, ".app");
    if (!safeFileName(entry) || (isApp && !safeFileName(name))) {
      return ERR_PARAMETER;
    }
    if (isApp) {
      names.insert(name);
      // Both files are built from the bare name, so the result is the same with or without the
      // extension in the list. The .crc is required too: if it cannot be copied, the load fails.
      copies.push_back({name + ".app", "Could not copy application file of '%s' (.app)", entry});
      copies.push_back({name + ".crc", "Could not copy CRC file of '%s' (.crc)", entry});
    } else {
      copies.push_back({entry, "Could not copy support file '%s'", entry});
    }
  }
  if (copy) {
    for (const Copy& c : copies) {
      const RTS_RESULT result =
          PLC_NODES_CALL(SysFileCopy, (boot + "/" + c.file).c_str(), (source + "/" + c.file).c_str(), nullptr);
      // Stops at the first file that cannot be copied; nothing has been loaded at this point, but
      // files copied before it remain in the boot directory.
      if (result != ERR_OK) {
        PLC_NODES_TRACE_ERROR(c.failure, c.entry.c_str());
        return result;
      }
    }
  }

  PLC_NODES_TRACE_MESSAGE("Check by name whether an application is already loaded");
  std::vector<std::string> loaded;
  if (uint32_t r = getNamesOfApplications(loaded); r != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not get names of actually loaded applications");
    return r;
  }
  // One name that is already loaded refuses the whole list, before the first load job starts.
  for (const std::string& name : loaded)
    if (names.count(name) != 0) {
      PLC_NODES_TRACE_ERROR("Application '%s' already loaded", name.c_str());
      return ERR_APP_EXISTS;
    }
  // One job after the other, each waited for. A failure returns at once: applications loaded
  // before it stay loaded, and the names after it are not tried.
  for (const std::string& name : names)
    if (uint32_t r = appLoaderServiceHandler(name, boot); r != ERR_OK) return r;
  // Comes last, when the applications are in place. The result is dropped on purpose of the cast,
  // so a failure here does not turn a finished load into an error.
  PLC_NODES_TRACE_MESSAGE("Load user rights data base file");
  (void)PLC_NODES_CALL(SysIdmLoadUserMgrRights);
  return ERR_OK;
}

// Fills the parameter record on its own stack and blocks in runJob, which keeps the record and
// both borrowed strings alive for as long as the job uses them.
uint32_t CmpDataLayer::appLoaderServiceHandler(const std::string& name, const std::string& path) const {
  PLC_NODES_READY();
  AppLoaderParams params;
  params.name = name.c_str();
  params.path = path.c_str();
  return runJob(params, &appLoaderServiceHandlerAsync, &appLoaderAsnycExceptionHandler);
}

// Passes an empty name on unchanged; the job takes it as a request to reset all applications.
uint32_t CmpDataLayer::appResetServiceHandler(const std::string& name, uint16_t mode) const {
  PLC_NODES_READY();
  AppResetParams params;
  params.name = name.c_str();
  params.mode = mode;
  return runJob(params, &appResetServiceHandlerAsync, &appResetAsnycExceptionHandler);
}

// Saves application by application and carries on after a failure, so one bad application does not
// cost the others their data. The first error is what the caller gets.
uint32_t CmpDataLayer::saveRetainMemory() {
  PLC_NODES_READY();
  uint32_t first = ERR_OK;
  for (APPLICATION* app = PLC_NODES_CALL(AppGetFirstApp, nullptr); app != nullptr;
       app = PLC_NODES_CALL(AppGetNextApp, app, nullptr)) {
    const std::string name = appName(app);
    // Only warns: retain data of a running application is still saved, although its values may
    // change during the save. Restoring is stricter and refuses such an application.
    if (PLC_NODES_CALL(AppGetState, app, nullptr) != AS_STOP)
      PLC_NODES_TRACE_WARNING(
          "Saving retains from application [%s] is potentially inconsistent, because application is not in STOP!",
          name.c_str());
    const RTS_RESULT result = PLC_NODES_CALL(AppStoreRetainsInFile, app, name.c_str());
    if (result != ERR_OK) {
      PLC_NODES_TRACE_ERROR("Error occured saving retains from application [%s].", name.c_str());
      if (first == ERR_OK) first = result;
    }
  }
  return first;
}

// Like saving, this visits all applications and returns the first error. A missing retain file is
// no error, so a device without saved data still ends with ERR_OK.
uint32_t CmpDataLayer::restoreRetainMemory() {
  PLC_NODES_READY();
  uint32_t first = ERR_OK;
  for (APPLICATION* app = PLC_NODES_CALL(AppGetFirstApp, nullptr); app != nullptr;
       app = PLC_NODES_CALL(AppGetNextApp, app, nullptr)) {
    const std::string name = appName(app);
    RTS_RESULT result = ERR_OK;
    if (PLC_NODES_CALL(AppGetState, app, nullptr) == AS_STOP) {
      RTS_RESULT sizeResult = ERR_OK;
      // Serves as a test of whether the file exists: the size is not used, only the result. It has
      // its own variable so that a missing file leaves result at ERR_OK.
      PLC_NODES_CALL(SysFileGetSize, (name + ".ret").c_str(), &sizeResult);
      if (sizeResult != ERR_OK) {
        PLC_NODES_TRACE_WARNING("No retain file for application [%s] available", name.c_str());
      } else {
        result = PLC_NODES_CALL(AppRestoreRetainsFromFile2, app, name.c_str(), 1);
        if (result != ERR_OK)
          PLC_NODES_TRACE_ERROR("Error occured restoring retains for application [%s].", name.c_str());
      }
    } else {
      PLC_NODES_TRACE_ERROR("Restore retains for application [%s] not possible, application must be in STOP!",
                            name.c_str());
      // Refusing a running application counts as an error of the whole call, yet the loop goes on
      // with the remaining ones.
      result = ERR_OPERATION_DENIED;
    }
    // Takes over the current result until the first error appears; from then on the value no
    // longer changes.
    if (first == ERR_OK) first = result;
  }
  return first;
}

uint32_t CmpDataLayer::getConfiguredNvramSize(uint32_t& size) {
  PLC_NODES_READY();
  return PLC_NODES_CALL(SysOdRetainNvramSizeConfiguredGet, &size);
}

uint32_t CmpDataLayer::setConfiguredNvramSize(uint32_t size) {
  PLC_NODES_READY();
  return PLC_NODES_CALL(SysOdRetainNvramSizeConfiguredSet, size);
}

uint32_t CmpDataLayer::registerAppsForReboot(const std::vector<std::string>& names) {
  PLC_NODES_READY();
  // A table of 32 slots: more names would be written past it.
  constexpr size_t SLOTS = 32;
  // Exactly 32 names still fit; the 33rd makes the call fail before anything is registered.
  if (names.size() > SLOTS) return ERR_PARAMETER;
  const char* table[SLOTS] = {};
  // The table borrows the texts of names, so its pointers are good only while the caller's vector
  // lives unchanged. Slots after the last name stay null.
  for (size_t i = 0; i < names.size(); ++i) table[i] = names[i].c_str();
  return PLC_NODES_CALL(SysOdRetainAppsForRebootRegister, table, static_cast<RTS_UI32>(names.size()));
}

uint32_t CmpDataLayer::getPlcSettgIntValue(const char* section, const char* key, int32_t& value) const {
  PLC_NODES_READY();
  return PLC_NODES_CALL(SettgGetIntValue, section, key, &value, 0, 1);
}

uint32_t CmpDataLayer::setPlcSettgIntValue(const char* section, const char* key, int32_t value) const {
  PLC_NODES_READY();
  return PLC_NODES_CALL(SettgSetIntValue, section, key, value, 10);
}

uint32_t CmpDataLayer::getPlcSettgStringValue(const char* section, const char* key, std::string& value) const {
  PLC_NODES_READY();
  char buffer[64];
  std::memset(buffer, 0, sizeof buffer);
  // Tells the runtime how large the buffer is, so it has to be set before the call.
  RTS_I32 length = sizeof buffer;
  const RTS_RESULT result = PLC_NODES_CALL(SettgGetStringValue, section, key, buffer, &length, "", 1);
  // Assigned whether or not the call succeeded; after an error value holds what the zeroed buffer
  // contains. At most 63 characters are returned, so longer settings need readSetting.
  value.assign(buffer, strnlen(buffer, sizeof buffer - 1));
  return result;
}

uint32_t CmpDataLayer::setPlcSettgStringValue(const char* section, const char* key, const std::string& value) const {
  PLC_NODES_READY();
  return PLC_NODES_CALL(SettgSetStringValue, section, key, value.c_str(), 8);
}

// Reads a setting of any length in two calls: the first passes no buffer and obtains the length,
// the second fetches the text. It does not check the imports itself, so callers must do that
// before. On an error value keeps its old content.
uint32_t CmpDataLayer::readSetting(const char* section, const char* key, std::string& value) const {
  RTS_I32 length = 0;
  RTS_RESULT result = PLC_NODES_CALL(SettgGetStringValue, section, key, nullptr, &length, "", 0);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not found section '[%s]', key '%s'", section, key);
    return result;
  }
  // Uses 512 bytes at least: a reported length of 100 gives 512, one of 700 gives 700. A zero or
  // negative length is covered by the same rule and does not reach the cast.
  const size_t size = length > 512 ? static_cast<size_t>(length) : 512u;
  auto buffer = std::make_unique<char[]>(size);
  std::memset(buffer.get(), 0, size);
  length = static_cast<RTS_I32>(size);
  result = PLC_NODES_CALL(SettgGetStringValue, section, key, buffer.get(), &length, "", 0);
  if (result != ERR_OK) {
    PLC_NODES_TRACE_ERROR("Could not found section '[%s]', key '%s'", section, key);
    return result;
  }
  value.assign(buffer.get(), strnlen(buffer.get(), size));
  return ERR_OK;
}

uint32_t CmpDataLayer::getPlcWorkingDirectory(std::string& directory) const {
  PLC_NODES_READY();
  return readSetting("cmp_od_util", "Plc.Path.Root", directory);
}

uint32_t CmpDataLayer::getPlcDeviceDirectory(std::string& directory) const {
  PLC_NODES_READY();
  std::string value;
  if (uint32_t r = readSetting("SysFile", "FilePath.1", value); r != ERR_OK) return r;
  // Cuts at the first "/misc": "/data/plc/misc/files" gives "/data/plc". Without that part in the
  // path, directory keeps what the caller passed in and the call still returns ERR_OK.
  if (const size_t at = value.find("/misc"); at != std::string::npos) directory = value.substr(0, at);
  return ERR_OK;
}

void CmpDataLayer::setPlcSystemVersion(const plc::system::Version& version) {
  // m_mutex guards the version and the bundle path. It is separate from m_loadMutex, so a long
  // load does not hold up these short accesses.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_version = version;
}

void CmpDataLayer::getPlcSystemVersion(plc::system::Version& version) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Copied under the lock, so a reader cannot see a version that is half old and half new.
  version = m_version;
}

// Asks the runtime's scheduling check and fills diagnosis only when it reports a problem; with
// ERR_OK the caller's diagnosis stays untouched.
uint32_t CmpDataLayer::checkSchedState(comm::datalayer::DiagnosisT& diagnosis) {
  PLC_NODES_READY();
  RTS_UI32 mainCode = 0;
  RTS_UI32 detailedCode = 0;
  char text[128];
  std::memset(text, 0, sizeof text);
  const RTS_UI32 result = PLC_NODES_CALL(CmpCxSchedStateCheckSchedState, &mainCode, &detailedCode, text, 128);
  if (result == ERR_OK) return ERR_OK;
  diagnosis.mainDiagnosisCode = mainCode;
  diagnosis.detailedDiagnosisCode = detailedCode;
  // Reads at most 127 of the 128 bytes, so a text that fills the buffer is cut and not read past
  // its end.
  diagnosis.dynamicDescription.assign(text, strnlen(text, sizeof text - 1));
  return result;
}

// Passes the runtime's result on after tracing it, so the caller can decide whether a failed
// notification matters.
uint32_t CmpDataLayer::notifyIdmDbChanged() {
  PLC_NODES_READY();
  const RTS_RESULT result = PLC_NODES_CALL(SysIdmNotifyDbChanged);
  if (result != ERR_OK)
    PLC_NODES_TRACE_ERROR("Failed to notify that user database of identity manager has changed ('%s')",
                          rtsResultToString(result));
  return result;
}

void CmpDataLayer::setBundleRootPath(const std::string& path) {
  // Takes the same lock as the version, because the path may be set while another thread uses the
  // object.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bundleRootPath = path;
}

// Failures are traced by the work itself; the hooks answer 0 anyway.

}  // namespace plc::cmp::datalayer
