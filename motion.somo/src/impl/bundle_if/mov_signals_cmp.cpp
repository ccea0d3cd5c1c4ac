/*
 * Keeps the pointers the bundle hands over and turns them into a running extension on start.
 * bundleStart creates the extension handle, checks that every dependency is there and brings up
 * the two halves; any failure ends in bundleStop, which also serves the normal stop. Setters only
 * store, while removing a kernel table or the factory also ends the halves that depend on it. The
 * handle in m_ext must outlive the command half, and this fixes the order of the teardown.
 */
#include "motion/somo/mov_signals_cmp.h"

#include <new>

#include "motion/somo/debug_trace.h"
#include "motion/somo/ext_dep_mgr.h"
#include "motion/somo/mov_signals_cmd.h"
#include "motion/somo/mov_signals_sys.h"

namespace motion::somo::bundle {

namespace {
constexpr const char* VERSION_TEXT = "3.8.14-unknown_branch-unknown_commit.0";

// Repeats the parts of VERSION_TEXT as separate fields, here 3, 8, 14 and build 0, so both places
// must change together.
core::ComponentVersionAdd versionRecord(const std::string& bundleName) {
  core::ComponentVersionAdd v;
  v.bundleName = bundleName;
  v.application = "app.motion";
  v.major = 3;
  v.minor = 8;
  v.patch = 14;
  v.build = 0;
  v.branch = "unknown_branch";
  v.versionText = VERSION_TEXT;
  v.commit = "unknown_commit";
  return v;
}
}  // namespace

MotionSomoCmp::~MotionSomoCmp() {
  // A held handle marks the component as started; after a stop it is empty and nothing is left to
  // do.
  if (m_ext) bundleStop();
}

// Only traces; the real work is done in start and stop, and deinit has nothing to undo.
int MotionSomoCmp::init() {
  SOMO_TRACE_MSG("Bundlename: %s", m_bundleName.c_str());
  SOMO_TRACE_MSG("Init Motion.Somo %s", VERSION_TEXT);
  return SOMO_CMP_OK;
}

int MotionSomoCmp::start() {
  SOMO_TRACE_MSG("Bundlename: %s", m_bundleName.c_str());
  SOMO_TRACE_MSG("Start Motion.Somo %s", VERSION_TEXT);
  // On false, bundleStart has already cleaned up, so no stop is needed before returning the error
  // code.
  if (bundleStart()) {
    SOMO_TRACE_MSG("%s", "Motion.Somo started successfully");
    return SOMO_CMP_OK;
  }
  SOMO_TRACE_ERR("%s", "Motion.Somo failed to start - return with error code");
  return SOMO_CMP_FAILED;
}

int MotionSomoCmp::stop() {
  bundleStop();
  SOMO_TRACE_MSG("%s", "Motion.Somo stopped");
  return SOMO_CMP_OK;
}

int MotionSomoCmp::deinit() {
  SOMO_TRACE_MSG("%s", "Motion.Somo deinit");
  return SOMO_CMP_OK;
}

bool MotionSomoCmp::bundleStart() {
  const core::ComponentVersionAdd version = versionRecord(m_bundleName);
  // Gives each check below a single exit that traces, cleans up and returns false. bundleStop
  // accepts an empty m_ext, so this also works before the handle exists.
  auto fail = [this](const char* text) {
    SOMO_TRACE_ERR("%s", text);
    SOMO_TRACE_ERR("%s", "Call bundleStop as to cleanup after error");
    bundleStop();
    return false;
  };
  if (m_extIF == nullptr) return fail("m_extIF is null");
  std::unique_ptr<core::IMotionExt> handle;
  // Preset to an error so that a table without a create function takes the same failure branch as
  // a failed call.
  std::uint32_t r = SOMO_ERR_BAD_OBJECT;
  if (m_extIF->create != nullptr) r = m_extIF->create(m_extIF->handle, version, handle);
  // Success needs both the code and a handle. A handle delivered along with an error is deleted
  // before the cleanup runs.
  if (r != SOMO_OK || !handle) {
    handle.reset();
    SOMO_TRACE_ERR("Can't create ExtIfObj! Result: 0x0%x", r);
    SOMO_TRACE_ERR("%s", "Call bundleStop as to cleanup after error");
    bundleStop();
    return false;
  }
  m_ext = std::move(handle);
  // Lends the raw pointer while m_ext stays the owner. It must be set before the command half
  // fills its slots, because the entries look up objects through it.
  ExtDepMgr::getInstance().setMotionExtIF(m_ext.get());
  if (m_motionSysIF == nullptr) return fail("m_motionSysIF is null");
  if (m_datalayerFactory == nullptr) return fail("m_datalayerFactory is null");
  if (m_motionCmdIF == nullptr) return fail("m_motionCmdIF is null");
  if (m_motionCmdIF2 == nullptr) return fail("m_motionCmdIF2 is null");
  if (m_motionSysIF2 == nullptr) return fail("m_motionSysIF2 is null");
  if (m_motionDataIF == nullptr) return fail("m_motionDataIF is null");
  // A bundle path of "/opt/x" gives "/opt/x/bfbs/"; one that was never set gives "/bfbs/".
  const std::string bfbs = m_bundlePath + "/bfbs/";
  // The tables are the kernel's: the halves write only their own slots.
  if (!MotionSomoCmd::initialize(*const_cast<MotionCmdIfT*>(m_motionCmdIF), *const_cast<MotionCmdIf2T*>(m_motionCmdIF2),
                                 *m_ext, *m_datalayerFactory, bfbs)) {
    return fail("MotionSomoCmd::initialize() failed");
  }
  if (!MotionSomoSys::initialize(*const_cast<MotionSysIfT*>(m_motionSysIF), *const_cast<MotionSysIf2T*>(m_motionSysIF2),
                                 *m_datalayerFactory)) {
    SOMO_TRACE_ERR("%s", "MotionSomoSys::initialize() failed");
    MotionSomoCmd::terminate(m_ext.get());
    SOMO_TRACE_ERR("%s", "Call bundleStop as to cleanup after error");
    bundleStop();
    return false;
  }
  return true;
}

// Also runs after a start that failed halfway, so either half may be terminated without having
// been started. The command half goes first because it unregisters through the handle, and
// ExtDepMgr is cleared before the handle is deleted so that it never offers a dangling pointer.
bool MotionSomoCmp::bundleStop() {
  MotionSomoCmd::terminate(m_ext.get());
  MotionSomoSys::terminate();
  ExtDepMgr::getInstance().setMotionExtIF(nullptr);
  m_ext.reset();
  return true;
}

// Like the other setters, this refuses null and keeps the earlier pointer.
void MotionSomoCmp::setMotionExtIF(const MotionExtensionIfT* ext) {
  SOMO_TRACE_MSG("%s", "Add MotionExt service dependency");
  if (ext == nullptr) {
    SOMO_TRACE_ERR("%s", "motionExtIF is NULL");
    return;
  }
  m_extIF = ext;
}
// The argument is ignored: whatever is stored gets dropped. The handle is deleted while the table
// it came from is still set.
void MotionSomoCmp::removeMotionExtIF(const MotionExtensionIfT*) {
  SOMO_TRACE_MSG("%s", "Remove MotionExt service dependency");
  if (m_ext || m_extIF != nullptr) bundleStop();
  m_extIF = nullptr;
}

void MotionSomoCmp::setDataLayerFactory(comm::datalayer::IDataLayerFactory* factory) {
  SOMO_TRACE_MSG("%s", "Add dataLayer factory service dependency");
  if (factory == nullptr) {
    SOMO_TRACE_ERR("%s", "dataLayerFactory is NULL");
    return;
  }
  m_datalayerFactory = factory;
}
// Both halves were started with the factory, so both end here. The extension handle stays until a
// stop, and a later start fails until a factory is set again.
void MotionSomoCmp::removeDataLayerFactory(comm::datalayer::IDataLayerFactory*) {
  SOMO_TRACE_MSG("%s", "Remove dataLayer factory service dependency");
  m_datalayerFactory = nullptr;
  MotionSomoCmd::terminate(m_ext.get());
  MotionSomoSys::terminate();
}

void MotionSomoCmp::setMotionCmdIF(const MotionCmdIfT* cmd) {
  SOMO_TRACE_MSG("%s", "Add deprecated mov.kernel command interface service dependency");
  if (cmd == nullptr) {
    SOMO_TRACE_ERR("%s", "motionCmdIF is NULL");
    return;
  }
  m_motionCmdIF = cmd;
}
// Ends the whole command half, including its slots in the other command table, because terminate
// clears both.
void MotionSomoCmp::removeMotionCmdIF(const MotionCmdIfT*) {
  SOMO_TRACE_MSG("%s", "Remove deprecated mov.kernel command interface service dependency");
  m_motionCmdIF = nullptr;
  MotionSomoCmd::terminate(m_ext.get());
}

void MotionSomoCmp::setMotionSysIF(const MotionSysIfT* sys) {
  SOMO_TRACE_MSG("%s", "Add deprecated mov.kernel system interface service dependency");
  if (sys == nullptr) {
    SOMO_TRACE_ERR("%s", "motionSysIF is NULL");
    return;
  }
  m_motionSysIF = sys;
}
// Ends the system half only; the commands stay registered.
void MotionSomoCmp::removeMotionSysIF(const MotionSysIfT*) {
  SOMO_TRACE_MSG("%s", "Remove deprecated mov.kernel system interface service dependency");
  m_motionSysIF = nullptr;
  MotionSomoSys::terminate();
}

void MotionSomoCmp::setMotionCmdIF(const MotionCmdIf2T* cmd) {
  SOMO_TRACE_MSG("%s", "Add mov.kernel command interface service dependency");
  if (cmd == nullptr) {
    SOMO_TRACE_ERR("%s", "motionCmdIF is NULL");
    return;
  }
  m_motionCmdIF2 = cmd;
}
void MotionSomoCmp::removeMotionCmdIF(const MotionCmdIf2T*) {
  SOMO_TRACE_MSG("%s", "Remove mov.kernel command interface service dependency");
  m_motionCmdIF2 = nullptr;
  MotionSomoCmd::terminate(m_ext.get());
}

void MotionSomoCmp::setMotionSysIF(const MotionSysIf2T* sys) {
  SOMO_TRACE_MSG("%s", "Add mov.kernel system interface service dependency");
  if (sys == nullptr) {
    SOMO_TRACE_ERR("%s", "motionSysIF is NULL");
    return;
  }
  m_motionSysIF2 = sys;
}
void MotionSomoCmp::removeMotionSysIF(const MotionSysIf2T*) {
  SOMO_TRACE_MSG("%s", "Remove mov.kernel system interface service dependency");
  m_motionSysIF2 = nullptr;
  MotionSomoSys::terminate();
}

void MotionSomoCmp::setMotionDataIF(const MotionDataIfT* data) {
  SOMO_TRACE_MSG("%s", "Add mov.kernel data interface service dependency");
  if (data == nullptr) {
    SOMO_TRACE_ERR("%s", "motionDataIF is NULL");
    return;
  }
  m_motionDataIF = data;
}
// Treated as a dependency of the system half, so the command half keeps running.
void MotionSomoCmp::removeMotionDataIF(const MotionDataIfT*) {
  SOMO_TRACE_MSG("%s", "Remove mov.kernel data interface service dependency");
  m_motionDataIF = nullptr;
  MotionSomoSys::terminate();
}

void MotionSomoCmp::setBundlePath(const char* path) {
  // Building a std::string from null is undefined, hence the check. The text is copied, so the
  // caller's buffer may go afterwards.
  if (path == nullptr) {
    SOMO_TRACE_ERR("%s", "bundlePath is NULL");
    return;
  }
  m_bundlePath = path;
}
// The path is read only in bundleStart, so clearing it does not disturb a running extension.
void MotionSomoCmp::clrBundlePath() {
  m_bundlePath.clear();
}
void MotionSomoCmp::setBundleName(const char* name) {
  if (name == nullptr) {
    SOMO_TRACE_ERR("%s", "bundleName is NULL");
    return;
  }
  m_bundleName = name;
}
void MotionSomoCmp::clrBundleName() {
  m_bundleName.clear();
}

// Passed straight on; the component keeps no pointer to the registration.
void MotionSomoCmp::addBundleTrace(common::log::trace::IRegistrationRealTime3* registration) {
  SOMO_TRACE_MSG("%s", "Add trace service dependency.");
  DebugTrace::addTraceBundle(registration);
}
void MotionSomoCmp::removeBundleTrace(common::log::trace::IRegistrationRealTime3* registration) {
  SOMO_TRACE_MSG("%s", "Remove trace service dependency.");
  DebugTrace::removeTraceBundle(registration);
}

}  // namespace motion::somo::bundle

// Exported even when the library hides its symbols by default. The nothrow form reports an
// exhausted heap as null.
extern "C" __attribute__((visibility("default"))) motion::somo::IMotionSomoCmp* createMotionSomoCmp() {
  return new (std::nothrow) motion::somo::bundle::MotionSomoCmp();
}
