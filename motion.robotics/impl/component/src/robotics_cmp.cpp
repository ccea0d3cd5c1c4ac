/*
 * Runs the library's life cycle: the setters store services, start announces the version to the
 * kernel and receives an extension handle, and the registration steps then work with that handle.
 * The handle also serves as the started flag, so stop does nothing without it. Stop undoes the
 * registrations in reverse while the handle is still alive and releases it last.
 */
#include "motion/robotics/robotics_cmp.h"

#include <new>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/core/system/bundle_mgr.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/obj_register.h"

#ifndef MOV_ROBOTICS_BRANCH
// Both texts are defaults that the build can replace by defining the macros. They end up in the
// version record, and the branch also in the version text.
#define MOV_ROBOTICS_BRANCH "robotics"
#endif
#ifndef MOV_ROBOTICS_COMMIT
#define MOV_ROBOTICS_COMMIT "0000000000000000000000000000000000000000"
#endif

namespace motion::robotics {

namespace {
constexpr std::uint32_t VERSION_MAJOR = 2;
constexpr std::uint32_t VERSION_MINOR = 22;
constexpr std::uint32_t VERSION_PATCH = 4;
constexpr std::uint32_t VERSION_BUILD = 2723;
// The kernel's success code is not zero, so its result must be compared with this value and not
// tested as a boolean.
constexpr std::uint32_t KERNEL_OK = 0x100000;
}  // namespace

// With the default branch this gives "2.22.4-robotics.2723". It is built from the same constants
// as the numeric fields in start, so text and numbers agree.
std::string getVersionText() {
  return std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR) + "." + std::to_string(VERSION_PATCH) +
         "-" + MOV_ROBOTICS_BRANCH + "." + std::to_string(VERSION_BUILD);
}

RoboticsCmp::RoboticsCmp() = default;

// Destroys a held handle without unregistering: the bundle stops first.
RoboticsCmp::~RoboticsCmp() = default;

int RoboticsCmp::init() { return CMP_OK; }
int RoboticsCmp::deinit() { return CMP_OK; }

int RoboticsCmp::start() {
  // Without the kernel's extension table there is nobody to announce to.
  if (m_extIf == nullptr || m_extIf->create == nullptr) return CMP_FAILED;
  motion::core::ComponentVersionAdd version;
  version.bundleName = m_bundleName;
  version.application = "app.motion";
  version.major = VERSION_MAJOR;
  version.minor = VERSION_MINOR;
  version.patch = VERSION_PATCH;
  version.build = VERSION_BUILD;
  version.branch = MOV_ROBOTICS_BRANCH;
  version.versionText = getVersionText();
  version.commit = MOV_ROBOTICS_COMMIT;
  // Fills m_ext on success; everything registered below hangs on this handle.
  const std::uint32_t r = m_extIf->create(m_extIf->handle, version, m_ext);
  // Both are required: the success code and a handle. A handle that came with any other code is
  // dropped, so that stop later finds nothing to undo.
  if (r != KERNEL_OK || !m_ext) {
    m_ext.reset();
    ROBOTICS_TRACE_MSG("Can't register bundle in mov.kernel! Result: 0x0%x", r);
    return CMP_FAILED;
  }
  // A path of "/a/robotics" gives "/a/robotics/bfbs/". The trailing separator is part of the
  // folder text that is passed on.
  const std::string schemaFolder = m_bundlePath + "/bfbs/";
  // The frame comes first, since the data-layer step works through it. From here on the results
  // are discarded: start succeeds once the kernel has granted the handle, even if a single
  // registration fails.
  ObjRegister::registerFrame(m_ext.get(), m_sys, m_cmd, m_persistence);
  (void)ObjRegister::registerAllObj(m_ext->getObjFactory());
  (void)ObjRegister::registerAllCmd(schemaFolder, m_ext.get(), m_cmd);
  (void)ObjRegister::registerDatalayer(m_dlFactory, schemaFolder);
  return CMP_OK;
}

int RoboticsCmp::stop() {
  // Makes a stop without a successful start, or a second stop, a successful no-op.
  if (!m_ext) return CMP_OK;
  (void)ObjRegister::unregisterDatalayer();
  (void)ObjRegister::unregisterAllCmd(m_ext.get(), m_cmd);
  (void)ObjRegister::unregisterAllObj(m_ext->getObjFactory());
  // Runs while m_ext is still alive, because the frame reaches the configuration manager through
  // it.
  ObjRegister::unregisterFrame();
  // Moving the handle out first means m_ext is already null while the extension is being
  // destroyed, so getMotionExt no longer returns it.
  std::unique_ptr<motion::core::IMotionExt> old = std::move(m_ext);
  old.reset();
  return CMP_OK;
}

void RoboticsCmp::setDataLayer(comm::datalayer::IDataLayerFactory* f) {
  ROBOTICS_TRACE_MSG("%s", "set data layer service dependency");
  m_dlFactory = f;
}
void RoboticsCmp::setFlatbufferJson(comm::datalayer::IFlatbufferJson* j) {
  ROBOTICS_TRACE_MSG("%s", "set data layer service dependency");
  m_json = j;
}
void RoboticsCmp::setMotionCmdIf(const MotionCmdIf2T* t) {
  ROBOTICS_TRACE_MSG("%s", "set motion command service dependency");
  m_cmd = t;
}
// The argument is ignored, here and in the other remove methods for the stored services: whatever
// is held gets cleared, whether or not it is the one passed in.
void RoboticsCmp::removeMotionCmdIf(const MotionCmdIf2T*) {
  ROBOTICS_TRACE_MSG("%s", "remove motion command service dependency");
  m_cmd = nullptr;
}
void RoboticsCmp::setMotionSysIf(const MotionSysIf2T* t) {
  ROBOTICS_TRACE_MSG("%s", "set motion system service dependency");
  m_sys = t;
}
void RoboticsCmp::removeMotionSysIf(const MotionSysIf2T*) {
  ROBOTICS_TRACE_MSG("%s", "remove motion system service dependency");
  m_sys = nullptr;
}
void RoboticsCmp::setMotionDataIf(const MotionDataIfT* t) {
  ROBOTICS_TRACE_MSG("%s", "set motion data service dependency");
  m_data = t;
}
void RoboticsCmp::removeMotionDataIf(const MotionDataIfT*) {
  ROBOTICS_TRACE_MSG("%s", "remove motion data service dependency");
  m_data = nullptr;
}
void RoboticsCmp::setMotionExt(const MotionExtensionIfT* t) {
  ROBOTICS_TRACE_MSG("%s", "set motion extension service dependency");
  m_extIf = t;
}
void RoboticsCmp::removeMotionExt(const MotionExtensionIfT*) {
  ROBOTICS_TRACE_MSG("%s", "remove motion extension service dependency");
  m_extIf = nullptr;
  // Losing the kernel's extension service ends a running registration. Stop works with m_ext and
  // not with m_extIf, so clearing the latter beforehand doesn't hinder it.
  if (m_ext) stop();
}
void RoboticsCmp::addPersistenceHelper(const PersistenceHelperItf* p) {
  ROBOTICS_TRACE_MSG("%s", "set persistence helper service dependency");
  m_persistence = p;
}
void RoboticsCmp::removePersistenceHelper(const PersistenceHelperItf*) {
  ROBOTICS_TRACE_MSG("%s", "remove persistence helper service dependency");
  m_persistence = nullptr;
}
// The registration is passed straight on to the static trace state; the component keeps no pointer
// of its own.
void RoboticsCmp::addTraceBundle(common::log::trace::IRegistrationRealTime3* r) {
  ROBOTICS_TRACE_MSG("%s", "set trace service dependency");
  DebugTrace::addTraceBundle(r);
}
void RoboticsCmp::removeTraceBundle(common::log::trace::IRegistrationRealTime3* r) {
  ROBOTICS_TRACE_MSG("%s", "remove trace service dependency");
  DebugTrace::removeTraceBundle(r);
}
// The handler is neither stored nor used; the call just leaves a trace message, and so does its
// removal.
void RoboticsCmp::setDiagnosisHandler(common::log::diagnosis::IRegistration4*) {
  ROBOTICS_TRACE_MSG("%s", "set diagnosis service dependency");
}
void RoboticsCmp::removeDiagnosisHandler(common::log::diagnosis::IRegistration4*) {
  ROBOTICS_TRACE_MSG("%s", "remove diagnosis service dependency");
}
// Copies the text, so the caller's buffer may go afterwards. Null becomes empty, since a
// std::string must not be assigned a null pointer.
void RoboticsCmp::setBundlePath(const char* path) { m_bundlePath = path != nullptr ? path : ""; }
void RoboticsCmp::setBundleName(const char* name) { m_bundleName = name != nullptr ? name : ""; }

}  // namespace motion::robotics

extern "C" motion::robotics::RoboticsCmp* createRoboticsCmp() {
  return new (std::nothrow) motion::robotics::RoboticsCmp();
}
