/*
 * Connects the sync extension to the motion kernel over the bundle's life cycle. Service callbacks
 * pass interface pointers on to the shared Frame, while the extension table is kept in the bundle
 * until start() uses it to create the extension object. That object is owned by m_ext, and Frame
 * holds just a raw pointer to it, so the pointer is cleared before the object is destroyed.
 * start() then registers the command container id, starts Frame and registers the objects; stop()
 * undoes the registrations first and releases the extension last.
 */
#include "motion_sync_bundle.h"

#include "cmd/sync_cmd_params.h"
#include "common/log/diagnosis/i_registration4.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/frame.h"
#include "obj_register.h"

#ifndef MOV_SYNC_GIT_BRANCH
// Fallback for builds that don't define the branch; the value also ends up inside versionText.
#define MOV_SYNC_GIT_BRANCH "unknown"
#endif
#ifndef MOV_SYNC_GIT_COMMIT
#define MOV_SYNC_GIT_COMMIT "0000000000000000000000000000000000000000"
#endif

namespace motion::sync::bundle {

namespace {
constexpr std::int32_t VERSION_MAJOR = 4;
constexpr std::int32_t VERSION_MINOR = 33;
constexpr std::int32_t VERSION_PATCH = 5;
constexpr std::int32_t VERSION_BUILD = 6767;
Frame& frame() { return Frame::getInstance(); }
}  // namespace

MotionSyncBundle::MotionSyncBundle() = default;
MotionSyncBundle::~MotionSyncBundle() = default;

// The pointer type selects the overload, and thereby the Frame slot that is filled. The matching
// cMotionServiceRemoved() ignores its argument and sets the same slot to null.
void MotionSyncBundle::cMotionServiceAdded(const MotionCmdIfT* t) {
  SYNC_TRACE_MSG("%s", "Add MotionCmdIf service dependency!");
  frame().setCmdIF(t);
}
void MotionSyncBundle::cMotionServiceAdded(const MotionCmdIf2T* t) {
  SYNC_TRACE_MSG("%s", "Add MotionCmdIf2 service dependency!");
  frame().setCmdIF2(t);
}
void MotionSyncBundle::cMotionServiceAdded(const MotionSysIfT* t) {
  SYNC_TRACE_MSG("%s", "Add MotionSysIf service dependency!");
  frame().setSysIF(t);
}
void MotionSyncBundle::cMotionServiceAdded(const MotionSysIf2T* t) {
  SYNC_TRACE_MSG("%s", "Add MotionSysIf2 service dependency!");
  frame().setSysIF2(t);
}
void MotionSyncBundle::cMotionServiceAdded(const MotionDataIfT* t) {
  SYNC_TRACE_MSG("%s", "Add MotionDataIf service dependency!");
  frame().setDataIF(t);
}
void MotionSyncBundle::cMotionServiceAdded(const MotionExtensionIfT* t) {
  SYNC_TRACE_MSG("%s", "Add MotionExtIf service dependency!");
  // Just stored here: nothing is created until start(), so the table has to arrive before start()
  // for the extension to be created.
  m_extTable = t;
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionCmdIfT*) {
  SYNC_TRACE_MSG("%s", "Remove MotionCmdIf service dependency!");
  frame().setCmdIF(nullptr);
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionCmdIf2T*) {
  SYNC_TRACE_MSG("%s", "Remove MotionCmdIf2 service dependency!");
  frame().setCmdIF2(nullptr);
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionSysIfT*) {
  SYNC_TRACE_MSG("%s", "Remove MotionSysIf service dependency!");
  frame().setSysIF(nullptr);
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionSysIf2T*) {
  SYNC_TRACE_MSG("%s", "Remove MotionSysIf2 service dependency!");
  frame().setSysIF2(nullptr);
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionDataIfT*) {
  SYNC_TRACE_MSG("%s", "Remove MotionDataIf service dependency!");
  frame().setDataIF(nullptr);
}
void MotionSyncBundle::cMotionServiceRemoved(const MotionExtensionIfT*) {
  SYNC_TRACE_MSG("%s", "Remove MotionExtIf service dependency!");
  m_extTable = nullptr;
  // m_ext is empty if start() has not created an extension or stop() has already released it; then
  // there is nothing to undo. Otherwise Frame lets go of its raw pointer before the object is
  // destroyed.
  if (m_ext != nullptr) {
    frame().setMotionExtIF(nullptr);
    m_ext.reset();
  }
}

void MotionSyncBundle::addBundleTrace(common::log::trace::IRegistrationRealTime3* r) {
  SYNC_TRACE_MSG("%s", "Add trace service dependency.");
  DebugTrace::addTraceBundle(r);
}
void MotionSyncBundle::removeBundleTrace(common::log::trace::IRegistrationRealTime3* r) {
  SYNC_TRACE_MSG("%s", "Remove trace service dependency.");
  DebugTrace::removeTraceBundle(r);
}
void MotionSyncBundle::setDataLayerFactory(comm::datalayer::IDataLayerFactory* f) {
  SYNC_TRACE_MSG("%s", "Add datalayer service dependency.");
  frame().setDatalayerFactory(f);
}
void MotionSyncBundle::removeDataLayerFactory(comm::datalayer::IDataLayerFactory*) {
  SYNC_TRACE_MSG("%s", "Remove datalayer service dependency.");
  frame().setDatalayerFactory(nullptr);
}
void MotionSyncBundle::addPersistenceHelper(const PersistenceHelperItf* p) {
  SYNC_TRACE_MSG("%s", "Add persistence helper service dependency.");
  frame().setPersistenceHelper(p);
}
void MotionSyncBundle::removePersistenceHelper(const PersistenceHelperItf*) {
  SYNC_TRACE_MSG("%s", "Remove persistence helper service dependency.");
  frame().setPersistenceHelper(nullptr);
}

// Registering and unregistering both build the path here, so the two calls name the same file as
// long as m_bundlePath doesn't change. A bundle path of "/a" gives
// "/a/resources/diagnostics/mov_sync_diagnostics_en-US.json".
std::string MotionSyncBundle::getDiagnosticsJsonFilePath() const {
  return m_bundlePath + "/resources/diagnostics/mov_sync_diagnostics_en-US.json";
}

void MotionSyncBundle::registerDiagnostics(common::log::diagnosis::IRegistration4* r) {
  const std::string path = getDiagnosticsJsonFilePath();
  SYNC_TRACE_MSG("Register diagnostics from %s", path.c_str());
  // A null registry is accepted and skipped, after the path has been traced.
  if (r == nullptr) return;
  std::shared_ptr<common::log::diagnosis::ILog4> log;
  const std::int32_t result = r->registerDefaultDiagnoses(path, log);
  // The call requires a place for a logger, but the bundle doesn't use it, so its reference is
  // dropped at once. Negative results count as errors; they are traced and not passed to the
  // caller.
  log.reset();
  if (result < 0) SYNC_TRACE_ERR("Calling 'registerDefaultDiagnoses' failed with error code 0x%08X", result);
}

void MotionSyncBundle::unregisterDiagnostics(common::log::diagnosis::IRegistration4* r) {
  const std::string path = getDiagnosticsJsonFilePath();
  SYNC_TRACE_MSG("Unregister diagnostics from %s", path.c_str());
  if (r == nullptr) return;
  const std::int32_t result = r->unregisterDefaultDiagnoses(path);
  if (result < 0) SYNC_TRACE_ERR("Calling 'unregisterDefaultDiagnoses' failed with error code 0x%08X", result);
}

namespace {
// The record start hands the kernel.
void fillVersion(motion::core::ComponentVersionAdd& v, const std::string& name) {
  v.bundleName = name;
  v.application = "app.motion";
  v.major = VERSION_MAJOR;
  v.minor = VERSION_MINOR;
  v.patch = VERSION_PATCH;
  v.build = VERSION_BUILD;
  v.branch = MOV_SYNC_GIT_BRANCH;
  // Joins the parts as major.minor.patch-branch.build. With the fallback branch this gives
  // "4.33.5-unknown.6767". It reads v.branch, so the branch must be assigned first.
  v.versionText = std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR) + "." +
                  std::to_string(VERSION_PATCH) + "-" + v.branch + "." + std::to_string(VERSION_BUILD);
  v.commit = MOV_SYNC_GIT_COMMIT;
  v.extraInfos.clear();
}
}  // namespace

int MotionSyncBundle::init() {
  SYNC_TRACE_MSG("Init MotionSyncBundle %s", m_bundleName.c_str());
  // Frame receives the bundle path here, so m_bundlePath must be set before init().
  frame().init(m_bundlePath);
  return 0;
}

// Returns 0 on success, START_REFUSED if the kernel doesn't create the extension, and START_FAILED
// if no extension or job data id manager can be reached. Frame is not started on either error
// path.
int MotionSyncBundle::start() {
  SYNC_TRACE_MSG("Start MotionSyncBundle %s", m_bundleName.c_str());
  if (m_extTable != nullptr) {
    motion::core::ComponentVersionAdd v;
    fillVersion(v, m_bundleName);
    std::unique_ptr<motion::core::IMotionExt> ext;
    // A table without a create function yields an error code, so it takes the same refusal path as
    // a failed call.
    const MovResult r = m_extTable->create != nullptr ? m_extTable->create(m_extTable->handle, v, ext) : 0xF0100001u;
    // Both conditions must hold: exactly 0x100000 as the result and a non-null object. Until then
    // the object stays in the local pointer, so a refused start leaves m_ext and Frame untouched.
    if (r != 0x100000u || ext == nullptr) {
      SYNC_TRACE_ERR("MotionSyncBundle: Can't register bundle in mov.kernel! Result: 0x0%x", r);
      return START_REFUSED;
    }
    m_ext = std::move(ext);
    frame().setMotionExtIF(m_ext.get());
  } else {
    // Not an immediate return: the check below decides, and it ends with START_FAILED when Frame
    // has no extension either.
    SYNC_TRACE_ERR("%s", "MotionSyncBundle m_motionExtIF is not set.");
  }
  if (frame().getMotionExtIF() == nullptr) {
    SYNC_TRACE_ERR("%s", "Failed to retrieve the motionExtIf");
    return START_FAILED;
  }
  auto* ids = static_cast<motion::core::job::IJobDataIDMgr*>(frame().getMotionExtIF()->getJobDataMgr());
  if (ids == nullptr) {
    SYNC_TRACE_ERR("%s", "Failed to retrieve the jobDataIdMgr from motionExtIf");
    return START_FAILED;
  }
  // The id is added before Frame starts and before the objects are registered. A false result is
  // taken to mean that the id is already there, so it leads to a warning and start() carries on.
  if (!ids->addID(SyncCmdContainer::getMyID(), "TContainer")) {
    SYNC_TRACE_WARN("%s", "SyncCmdContainer was already registered");
  }
  SYNC_TRACE_MSG("%s", "Frame::start()");
  frame().start();
  // A failed registration is traced where it fails; stop takes back what
  // did get registered.
  SYNC_TRACE_MSG("%s", "ObjRegister::registerConfigOnMovKernel()");
  (void)ObjRegister::registerConfigOnMovKernel(m_bundlePath);
  SYNC_TRACE_MSG("%s", "ObjRegister::registerOnMovKernel()");
  (void)ObjRegister::registerOnMovKernel(m_bundlePath);
  return 0;
}

// Runs in the reverse order of start(): objects, then configuration, then Frame, then the
// extension. The results of the unregister calls are ignored so that one failure doesn't keep the
// later steps from running.
int MotionSyncBundle::stop() {
  SYNC_TRACE_MSG("%s", "ObjRegister::unregisterOnMovKernel()");
  (void)ObjRegister::unregisterOnMovKernel();
  SYNC_TRACE_MSG("%s", "ObjRegister::unregisterConfigOnMovKernel()");
  (void)ObjRegister::unregisterConfigOnMovKernel();
  SYNC_TRACE_MSG("Stop MotionSyncBundle %s", m_bundleName.c_str());
  // A Frame that can't stop is traced, yet the extension is still released below and stop()
  // returns 0.
  if (!frame().stop()) SYNC_TRACE_MSG("%s", "Could not stop frame for MotionSyncBundle");
  // Must come before the reset, since Frame's raw pointer would otherwise refer to a destroyed
  // object.
  frame().setMotionExtIF(nullptr);
  m_ext.reset();
  return 0;
}

int MotionSyncBundle::deinit() {
  SYNC_TRACE_MSG("DeInit MotionSyncBundle %s", m_bundleName.c_str());
  frame().deinit();
  SYNC_TRACE_MSG("DeInit MotionSyncBundle %s finished", m_bundleName.c_str());
  return 0;
}

}  // namespace motion::sync::bundle
