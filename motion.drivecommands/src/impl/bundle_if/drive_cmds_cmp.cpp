/*
 * Runs the life cycle of the drive-command bundle and passes the interfaces it is given to the
 * shared Frame singleton. init only traces; start creates and registers the motion extension and
 * then initialises and starts the frame, and stop and deinit take the frame down again. The
 * component itself keeps just the extension object and the interface that creates it, while the
 * other interfaces go straight to the frame. The extension interface must be set before start,
 * because start is the one place that uses it to create the object.
 */
#include "motion/drivecmd/drive_cmds_cmp.h"

#include <string>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/bundle_if/motion_extension_if_c.h"
#include "motion/drivecmd/debug_trace.h"
#include "motion/drivecmd/frame.h"

namespace motion::drivecmd {

namespace {
constexpr std::int32_t VERSION_MAJOR = 8;
constexpr std::int32_t VERSION_MINOR = 12;
constexpr std::int32_t VERSION_PATCH = 4;
constexpr std::int32_t VERSION_BUILD = 2306;
// Release tag of this build: 13 characters.
constexpr const char* RELEASE_TAG = "drvcmd-r2026a";
static_assert(std::char_traits<char>::length(RELEASE_TAG) == 13);

// Joins the numbers and the tag into one text, here 8.12.4-drvcmd-r2026a.2306. start also reports
// the same constants field by field, so both forms follow a change of a constant.
std::string versionText() {
  return std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR) + "." + std::to_string(VERSION_PATCH) +
         "-" + RELEASE_TAG + "." + std::to_string(VERSION_BUILD);
}

Frame& frame() { return Frame::getInstance(); }
const char* bundleName() { return frame().getBundleName().c_str(); }
}  // namespace

DriveCmdsCmp::DriveCmdsCmp() = default;

DriveCmdsCmp::~DriveCmdsCmp() { releaseMotionExt(); }

// The frame holds a plain pointer to the extension, so that pointer is cleared before the owner
// lets go of the object; the other order would leave it dangling for a moment. A call without an
// extension does nothing, so the destructor, start, stop and removeMotionExtIF can all call this
// without checking first.
void DriveCmdsCmp::releaseMotionExt() {
  if (!m_motionExt) return;
  frame().setMotionExtIF(nullptr);
  m_motionExt.reset();
}

int DriveCmdsCmp::init() {
  DRVCMD_TRACE_MSG("Bundle name: %s %s...", bundleName(), versionText().c_str());
  DRVCMD_TRACE_MSG("Bundle %s is doing %s ...", bundleName(), "init");
  DRVCMD_TRACE_MSG("Bundle %s %s succeed.", bundleName(), "init");
  return CMP_OK;
}

int DriveCmdsCmp::start() {
  DRVCMD_TRACE_MSG("Bundlename: %s, is doing %s ...", bundleName(), "start");
  if (m_motionExtIF != nullptr) {
    core::ComponentVersionAdd version;
    version.bundleName = frame().getBundleName();
    version.application = "app.motion";
    version.major = VERSION_MAJOR;
    version.minor = VERSION_MINOR;
    version.patch = VERSION_PATCH;
    version.build = VERSION_BUILD;
    version.branch = RELEASE_TAG;
    version.versionText = versionText();
    releaseMotionExt();
    // Preset to a failure code, so an interface without a create function ends in the error branch
    // below.
    std::uint32_t r = 0xF0100001;
    if (m_motionExtIF->create != nullptr) r = m_motionExtIF->create(m_motionExtIF->handle, version, m_motionExt);
    // Success needs both the exact code 0x100000 and an object: that code with an empty
    // m_motionExt still fails. The reset drops an object that came with another code before the
    // frame gets to see it.
    if (r != 0x100000 || !m_motionExt) {
      m_motionExt.reset();
      DRVCMD_TRACE_ERR("Bundle %s %s: Can't register bundle in mov.kernel! Result: 0x0%x", bundleName(), "start", r);
      return CMP_FAILED;
    }
    // Handed over before the frame's init and start run, so the extension is already in place for
    // both.
    frame().setMotionExtIF(m_motionExt.get());
  } else {
    DRVCMD_TRACE_ERR("Bundle %s %s m_motionExtIF is not set.", bundleName(), "start");
  }
  // Bit 31 marks a failed result: 0xF0100001 has it set, 0x100000 does not.
  if ((frame().init() & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("Bundle %s %s frame init failed.", bundleName(), "start");
    return CMP_FAILED;
  }
  if ((frame().start() & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("Bundle %s %s frame start failed.", bundleName(), "start");
    return CMP_FAILED;
  }
  DRVCMD_TRACE_MSG("Bundle %s %s succeed.", bundleName(), "start");
  return CMP_OK;
}

int DriveCmdsCmp::stop() {
  DRVCMD_TRACE_MSG("Bundlename: %s, is doing %s ...", bundleName(), "stop");
  if ((frame().stop() & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("Bundle %s %s failed.", bundleName(), "stop");
    return CMP_FAILED;
  }
  // Released only once the frame has stopped; when the frame's stop fails, the extension stays
  // registered and owned here.
  releaseMotionExt();
  DRVCMD_TRACE_MSG("Bundle %s %s succeed.", bundleName(), "stop");
  return CMP_OK;
}

int DriveCmdsCmp::deinit() {
  DRVCMD_TRACE_MSG("Bundlename: %s, is doing %s ...", bundleName(), "deinit");
  if ((frame().deinit() & 0x80000000u) != 0) {
    DRVCMD_TRACE_ERR("Bundle %s %s failed.", bundleName(), "deinit");
    return CMP_FAILED;
  }
  DRVCMD_TRACE_MSG("Bundle %s %s succeed.", bundleName(), "deinit");
  return CMP_OK;
}

void DriveCmdsCmp::setMotionCmdIF(MotionCmdIfT* t) { frame().setMotionCmdIF(t); }
// The remove calls ignore their argument and clear the slot, whichever pointer is passed;
// removeTraceIF is the exception and hands its argument on to the frame.
void DriveCmdsCmp::removeMotionCmdIF(MotionCmdIfT*) { frame().setMotionCmdIF(static_cast<MotionCmdIfT*>(nullptr)); }
void DriveCmdsCmp::setMotionCmdIF(MotionCmdIf2T* t) { frame().setMotionCmdIF2(t); }
void DriveCmdsCmp::removeMotionCmdIF(MotionCmdIf2T*) { frame().setMotionCmdIF2(nullptr); }
void DriveCmdsCmp::setMotionSysIF(MotionSysIfT* t) { frame().setMotionSysIF(t); }
void DriveCmdsCmp::removeMotionSysIF(MotionSysIfT*) { frame().setMotionSysIF(static_cast<MotionSysIfT*>(nullptr)); }
void DriveCmdsCmp::setMotionSysIF(MotionSysIf2T* t) { frame().setMotionSysIF2(t); }
void DriveCmdsCmp::removeMotionSysIF(MotionSysIf2T*) { frame().setMotionSysIF2(nullptr); }
void DriveCmdsCmp::setMotionDataIF(MotionDataIfT* t) { frame().setMotionDataIF(t); }
void DriveCmdsCmp::removeMotionDataIF(MotionDataIfT*) { frame().setMotionDataIF(nullptr); }
void DriveCmdsCmp::setMotionExtIF(MotionExtensionIfT* t) { m_motionExtIF = t; }
void DriveCmdsCmp::removeMotionExtIF(MotionExtensionIfT*) {
  // Without the interface a later start creates no extension, and the one created through it is
  // given up here as well.
  m_motionExtIF = nullptr;
  releaseMotionExt();
}
void DriveCmdsCmp::setSchedulerIF(common::scheduler::IScheduler* s) { frame().setSchedulerIF(s); }
void DriveCmdsCmp::removeSchedulerIF(common::scheduler::IScheduler*) { frame().setSchedulerIF(nullptr); }
void DriveCmdsCmp::setTraceIF(common::log::trace::IRegistrationRealTime3* r) { frame().setTraceIF(r); }
void DriveCmdsCmp::removeTraceIF(common::log::trace::IRegistrationRealTime3* r) { frame().removeTraceIF(r); }
void DriveCmdsCmp::setPersistenceHelper(PersistenceHelperItf* p) { frame().setPersistenceHelper(p); }
void DriveCmdsCmp::removePersistenceHelper(PersistenceHelperItf*) { frame().setPersistenceHelper(nullptr); }
void DriveCmdsCmp::setDataLayerFactory(comm::datalayer::IDataLayerFactory* f) { frame().setDatalayerFactory(f); }
void DriveCmdsCmp::removeDataLayerFactory(comm::datalayer::IDataLayerFactory*) { frame().setDatalayerFactory(nullptr); }
void DriveCmdsCmp::setBundlePath(const std::string& path) { frame().setBundlePath(path); }
void DriveCmdsCmp::setBundleName(const std::string& name) { frame().setBundleName(name); }
void DriveCmdsCmp::setbfbsPath(const std::string& path) { frame().setbfbsPath(path); }

}  // namespace motion::drivecmd

// The caller owns the new object and must check for null, which the non-throwing new returns when
// memory runs out.
extern "C" motion::drivecmd::DriveCmdsCmp* createDriveCmdCmp() {
  return new (std::nothrow) motion::drivecmd::DriveCmdsCmp();
}
