/*
 * Keeps, in one process-wide object, what the surrounding system hands to the motion library, so
 * that other code can fetch it from any thread. Shared objects and paths are guarded by m_mutex
 * and handed out as copies, while plain pointers and the boot counter are atomics; the reset
 * function has no guard. The bundle root path has to be set before the diagnosis handler is
 * registered, because the file path is built at that moment. Trace handlers are passed straight on
 * to DebugTrace.
 */
#include "motion/common/ext_dep_mgr.h"

#include "motion/core/debug_trace.h"
#include "motion/core/scheduler/motion_callable_factory.h"

namespace motion::common {

ExtDepMgr& ExtDepMgr::getInstance() {
  // Built on the first call; the language makes concurrent first calls wait for that one
  // construction.
  static ExtDepMgr instance;
  return instance;
}

ExtDepMgr::ExtDepMgr() = default;

ExtDepMgr::~ExtDepMgr() {
  m_resetConfigMethod = nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_motionCallableFactory.reset();
  m_motionPrepCallableFactory.reset();
  m_diagnosisLog.reset();
}

void ExtDepMgr::setSchedulerIF(::common::scheduler::IScheduler4* scheduler) {
  // The queue of the cycle's traces and its thread start with the scheduler,
  // well before its first callable runs.
  if (scheduler != nullptr) (void)motion::core::DebugTrace::startCycleTrace();
  // Stored after the trace start, so whoever sees the scheduler finds the start already attempted.
  // Storing null makes the register and unregister methods return early, so the factories have to
  // be withdrawn before that.
  m_scheduler.store(scheduler);
}

bool ExtDepMgr::isSchedulerAvailable() const { return m_scheduler.load() != nullptr; }

void ExtDepMgr::setBundleRootPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bundleRootPath = path;
}

void ExtDepMgr::setPendingDiagIF(const PendingDiagnosticsItf* pending) { m_pendingDiag.store(pending); }

const PendingDiagnosticsItf* ExtDepMgr::getPendingDiagIF() const { return m_pendingDiag.load(); }

void ExtDepMgr::setMotionResetConfigMethod(const std::function<void()>& method) { m_resetConfigMethod = method; }

// Gives out the member itself, not a copy. While it is empty, the switch to SETUP is refused.
const std::function<void()>& ExtDepMgr::getMotionResetConfigMethod() const { return m_resetConfigMethod; }

void ExtDepMgr::setBootCtr(uint32_t counter) { m_bootCtr.store(counter); }

uint32_t ExtDepMgr::getBootCtr() const { return m_bootCtr.load(); }

std::shared_ptr<::common::log::diagnosis::ILog4> ExtDepMgr::getDiagnosisLog() const {
  // The lock covers the copying of the pointer; the caller's copy then keeps the log alive even if
  // the handler is removed meanwhile.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_diagnosisLog;
}

std::shared_ptr<motion::core::MotionCallableFactory> ExtDepMgr::getMotionCallableFactory() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_motionCallableFactory;
}

std::shared_ptr<motion::core::MotionPrepCallableFactory> ExtDepMgr::getMotionPrepCallableFactory() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_motionPrepCallableFactory;
}

void ExtDepMgr::registerTraceHandler(::common::log::trace::IRegistrationRealTime3* registration) {
  motion::core::DebugTrace::addTraceBundle(registration);
}

void ExtDepMgr::removeTraceHandler(::common::log::trace::IRegistrationRealTime3* registration) {
  motion::core::DebugTrace::removeTraceBundle(registration);
}

void ExtDepMgr::registerDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  if (registration == nullptr) {
    return;
  }
  std::string path;
  // The registration fills the stored log; it is handed a copy so that no
  // reader sees it while it is written. What the registration leaves
  // untouched stays as stored.
  std::shared_ptr<::common::log::diagnosis::ILog4> log;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A root of "/a" gives "/a/resources/diagnostics/" plus the file name. The result is kept
    // because removal has to name the same file, even if the root path has changed since.
    m_diagnosticsFilePath =
        m_bundleRootPath + "/resources/diagnostics/" + motion::core::LIBRARY_DIAGNOSTICS_FILE_NAME;
    path = m_diagnosticsFilePath;
    log = m_diagnosisLog;
  }
  const int32_t result = registration->registerDefaultDiagnoses(path, log);
  if (result < 0) {
    MOV_TRACE_ERR("Calling 'registerDefaultDiagnoses' failed with error code 0x%08X", static_cast<uint32_t>(result));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_diagnosisLog = std::move(log);
}

void ExtDepMgr::removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  // Without a registration there is nothing to unregister, but the stored log is still dropped
  // below.
  if (registration != nullptr) {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      path = m_diagnosticsFilePath;
    }
    const int32_t result = registration->unregisterDefaultDiagnoses(path);
    if (result < 0) {
      MOV_TRACE_ERR("Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X",
                    static_cast<uint32_t>(result));
    }
  }
  // Declared before the lock, so it is destroyed after it: the log's last reference may go here,
  // and its destructor then runs with m_mutex free.
  std::shared_ptr<::common::log::diagnosis::ILog4> released;
  std::lock_guard<std::mutex> lock(m_mutex);
  released = std::move(m_diagnosisLog);
}

}  // namespace motion::common
