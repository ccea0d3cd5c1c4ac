/*
 * Implements the component that ties the motion script library to its framework. Services arrive
 * and leave through the set, add and remove methods, which mostly just publish a pointer
 * atomically for request threads to read. The life cycle runs init, start, stop, deinit: init
 * creates the request manager, start registers with the kernel and the script manager, stop ends
 * the requests before it drops the extension handle, and deinit deletes the manager. m_ext owns
 * the extension handle and m_extRaw is its atomic view, so the view is cleared before the handle
 * goes.
 */
#include "motion/script/script_cmp.h"

#include <string>

#include "manager/motion_request_manager.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/bundle_mgr.h"

#ifndef MOV_SCRIPT_BRANCH
#define MOV_SCRIPT_BRANCH "main"
#endif

namespace motion::script {

ScriptCmp::ScriptCmp() = default;

const char* ScriptCmp::getBranchText() { return MOV_SCRIPT_BRANCH; }

// Major 1, minor 2, patch 3 and build 4 on the default branch give "1.2.3-main.4".
std::string getVersionText() {
  return std::to_string(SCRIPT_VERSION_MAJOR) + "." + std::to_string(SCRIPT_VERSION_MINOR) + "." +
         std::to_string(SCRIPT_VERSION_PATCH) + "-" + MOV_SCRIPT_BRANCH + "." + std::to_string(SCRIPT_VERSION_BUILD);
}

ScriptCmp::~ScriptCmp() {
  // The remove methods set these registrations to null, so only services that are still attached
  // are detached here.
  if (m_traceReg != nullptr) DebugTrace::removeTraceBundle(m_traceReg);
  if (m_diagReg != nullptr) m_dia.removeDiagnosisHandler(m_diagReg);
  m_extRaw.store(nullptr);
  m_ext.reset();
}

int ScriptCmp::init() {
  // A repeated init replaces the manager. The exchange takes the old one out of m_requestMgr
  // before it is torn down, so getRequestMgr does not hand it out meanwhile.
  if (MotionRequestManager* old = m_requestMgr.exchange(nullptr)) {
    old->stop();
    old->deinit();
    delete old;
  }
  auto* mgr = new MotionRequestManager();
  m_requestMgr.store(mgr, std::memory_order_release);
  m_dia.setMotionRequestManager(mgr);
  return ::script::manager::isFailure(mgr->init(this)) ? SCRIPT_CMP_FAILED : SCRIPT_CMP_OK;
}

// Registration with the kernel is optional: a missing interface or a refusal is only traced and
// the start goes on. The result depends on the request manager alone, and without one, that is
// before init, start fails.
int ScriptCmp::start() {
  const MotionExtensionIfT* ext = m_extIf.load(std::memory_order_acquire);
  if (ext != nullptr && ext->create != nullptr) {
    motion::core::ComponentVersionAdd version;
    version.bundleName = m_bundleName;
    version.application = SCRIPT_COMPONENT_GROUP;
    version.major = SCRIPT_VERSION_MAJOR;
    version.minor = SCRIPT_VERSION_MINOR;
    version.patch = SCRIPT_VERSION_PATCH;
    version.build = SCRIPT_VERSION_BUILD;
    version.branch = getBranchText();
    version.versionText = getVersionText();
    std::unique_ptr<motion::core::IMotionExt> handle;
    const std::uint32_t result = ext->create(ext->handle, version, handle);
    // Both are needed, this exact result code and a handle; a handle that comes with another code
    // is dropped at the end of the block.
    if (result != 0x100000u || !handle) {
      SCRIPT_TRACE_MSG("Can't register bundle in mov.kernel! Result: 0x0%x", result);
    } else {
      // Assigning m_ext destroys the previous handle, so its raw pointer is withdrawn first and
      // the new one is published only once m_ext owns it.
      m_extRaw.store(nullptr);
      m_ext = std::move(handle);
      m_extRaw.store(m_ext.get(), std::memory_order_release);
    }
  } else {
    SCRIPT_TRACE_MSG("%s", "extension interface not set!");
  }
  MotionRequestManager* mgr = m_requestMgr.load();
  if (mgr == nullptr) return SCRIPT_CMP_FAILED;
  return ::script::manager::isFailure(mgr->start()) ? SCRIPT_CMP_FAILED : SCRIPT_CMP_OK;
}

int ScriptCmp::stop() {
  // The request manager's stop returns only when no callback runs any
  // more (the script manager's unregistration guarantees it); only then
  // may the extension handle go.
  MotionRequestManager* mgr = m_requestMgr.load();
  // If the manager fails to stop, the handle is kept, since callbacks might still use it.
  if (mgr != nullptr && ::script::manager::isFailure(mgr->stop())) return SCRIPT_CMP_FAILED;
  m_extRaw.store(nullptr);
  m_ext.reset();
  return SCRIPT_CMP_OK;
}

// Succeeds without doing anything when there is no manager, so it may be called twice. If the
// manager's own deinit fails, the manager stays in place and the call can be repeated.
int ScriptCmp::deinit() {
  MotionRequestManager* mgr = m_requestMgr.load();
  if (mgr == nullptr) return SCRIPT_CMP_OK;
  if (::script::manager::isFailure(mgr->deinit())) return SCRIPT_CMP_FAILED;
  // Both places that hold the pointer are cleared before the delete.
  m_requestMgr.store(nullptr);
  m_dia.setMotionRequestManager(nullptr);
  delete mgr;
  return SCRIPT_CMP_OK;
}

void ScriptCmp::setScriptMgrIf(const ScriptMgrIfT* table) {
  SCRIPT_TRACE_MSG("%s", "set script manager service dependency");
  m_scriptMgr.store(table, std::memory_order_release);
}
// Like the other remove methods for interface tables, this ignores its argument and clears
// whichever table is set.
void ScriptCmp::removeScriptMgrIf(const ScriptMgrIfT*) {
  SCRIPT_TRACE_MSG("%s", "remove script manager service dependency");
  m_scriptMgr.store(nullptr, std::memory_order_release);
}
void ScriptCmp::setDataLayer(comm::datalayer::IDataLayerFactory* factory) {
  SCRIPT_TRACE_MSG("%s", "set data layer service dependency");
  m_dlFactory.store(factory, std::memory_order_release);
}
void ScriptCmp::setMotionCmdIf(const MotionCmdIf2T* table) {
  SCRIPT_TRACE_MSG("%s", "set motion command service dependency");
  m_cmdIf.store(table, std::memory_order_release);
}
void ScriptCmp::removeMotionCmdIf(const MotionCmdIf2T*) {
  SCRIPT_TRACE_MSG("%s", "remove motion command service dependency");
  m_cmdIf.store(nullptr, std::memory_order_release);
}
void ScriptCmp::setMotionSysIf(const MotionSysIf2T* table) {
  SCRIPT_TRACE_MSG("%s", "set motion system service dependency");
  m_sysIf.store(table, std::memory_order_release);
}
void ScriptCmp::removeMotionSysIf(const MotionSysIf2T*) {
  SCRIPT_TRACE_MSG("%s", "remove motion system service dependency");
  m_sysIf.store(nullptr, std::memory_order_release);
}
void ScriptCmp::setMotionDataIf(const MotionDataIfT* table) {
  SCRIPT_TRACE_MSG("%s", "set motion data service dependency");
  m_dataIf.store(table, std::memory_order_release);
}
void ScriptCmp::removeMotionDataIf(const MotionDataIfT*) {
  SCRIPT_TRACE_MSG("%s", "remove motion data service dependency");
  m_dataIf.store(nullptr, std::memory_order_release);
}
void ScriptCmp::setMotionExt(const MotionExtensionIfT* table) {
  SCRIPT_TRACE_MSG("%s", "set motion extension service dependency");
  m_extIf.store(table, std::memory_order_release);
}
void ScriptCmp::removeMotionExt(const MotionExtensionIfT*) {
  SCRIPT_TRACE_MSG("%s", "remove motion extension service dependency");
  m_extIf.store(nullptr, std::memory_order_release);
  // The handle came from the interface that is leaving, so it must go too. Requests are stopped
  // first because they may use it; afterwards start has to run again before requests are served.
  if (m_ext) {
    if (MotionRequestManager* mgr = m_requestMgr.load()) mgr->stop();
    m_extRaw.store(nullptr);
    m_ext.reset();
  }
}
void ScriptCmp::addTraceBundle(common::log::trace::IRegistrationRealTime3* registration) {
  SCRIPT_TRACE_MSG("%s", "set trace service dependency");
  // Kept so that the destructor can unregister if removeTraceBundle never comes.
  m_traceReg = registration;
  DebugTrace::addTraceBundle(registration);
}
void ScriptCmp::removeTraceBundle(common::log::trace::IRegistrationRealTime3* registration) {
  SCRIPT_TRACE_MSG("%s", "remove trace service dependency");
  DebugTrace::removeTraceBundle(registration);
  m_traceReg = nullptr;
}
void ScriptCmp::setDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  SCRIPT_TRACE_MSG("%s", "set diagnosis service dependency");
  m_diagReg = registration;
  m_dia.setDiagnosisHandler(registration);
}
void ScriptCmp::removeDiagnosisHandler(common::log::diagnosis::IRegistration4* registration) {
  SCRIPT_TRACE_MSG("%s", "remove diagnosis service dependency");
  m_dia.removeDiagnosisHandler(registration);
  m_diagReg = nullptr;
}
void ScriptCmp::setBundlePath(const char* path) {
  m_bundlePath = path != nullptr ? path : "";
  // The diagnosis part builds its file path from this root inside setDiagnosisHandler, so the path
  // has to be set before that call to take effect there.
  m_dia.setBundleRootPath(m_bundlePath);
}
void ScriptCmp::setBundleName(const char* name) { m_bundleName = name != nullptr ? name : ""; }

MotionRequestManager* ScriptCmp::getRequestMgr() const { return m_requestMgr.load(std::memory_order_acquire); }

// The handler holds a pointer to m_dia, a member of this component, so it must be replaced before
// the component is destroyed. MotionRequestManager does this in unregisterRequestCallbacks, by
// registering an empty handler.
bool ScriptCmp::registerScriptMgrErrorHandler() {
  const ScriptMgrIfT* mgr = getScriptMgrIf();
  if (mgr == nullptr || mgr->registerErrorHandler == nullptr) return false;
  Dia* dia = &m_dia;
  const auto result = mgr->registerErrorHandler(
      mgr->handle, SCRIPT_ERROR_HANDLER_ID,
      [dia](const std::string& instance) -> ::script::manager::ScriptManagerResult {
        return dia->sendErrorToAttached(instance);
      });
  return !::script::manager::isFailure(result);
}

}  // namespace motion::script

// The caller receives a plain pointer and with it the duty to destroy the component.
extern "C" motion::script::IScriptCmp* createScriptCmp() { return new motion::script::ScriptCmp(); }
