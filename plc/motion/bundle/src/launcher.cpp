/*
 * Turns the framework's callbacks into calls on the PLC system, on the shared Frame and on the two
 * log helpers. The lifecycle methods only trace the bundle name and return 0; the work is done as
 * services come and go. The PLC system's table triggers the registration of the component, and its
 * removal the unregistration under the same name. Kernel tables are kept in the Frame as plain
 * pointers until their removal sets them back to null. Name and root path must be set before the
 * first callback, since the registration hands over the path.
 */
#include "launcher.h"

#include <cstdio>

#include "plc/cmp/motion/debug_trace.h"
#include "plc/cmp/motion/dia.h"

namespace plc::cmp::motion {

namespace {
constexpr const char* FILE_NAME = "launcher";
constexpr const char* COMPONENT = "TARN_Motion";
constexpr const char* LIBRARY = "libplc_motion.so";
constexpr int32_t POLICY_BARE_IF_LOADED = 2;
}  // namespace

void Launcher::traceName() const { PLC_MOV_MSG(FILE_NAME, "Bundlename: %s", m_bundleName.c_str()); }

int Launcher::init() {
  traceName();
  return 0;
}
int Launcher::start() {
  traceName();
  return 0;
}
int Launcher::stop() {
  traceName();
  return 0;
}
int Launcher::deinit() {
  traceName();
  return 0;
}

void Launcher::cIlServiceStateChanged(const PlcSystemCm*) { traceName(); }

void Launcher::cIlServiceAdded(const PlcSystemCm* table) {
  traceName();
  if (table == nullptr) {
    PLC_MOV_ERR(FILE_NAME, " --> service is nullptr! aborting!");
    return;
  }
  if (table->handle == nullptr) {
    PLC_MOV_ERR(FILE_NAME, " --> service->handle is nullptr! aborting!");
    return;
  }
  // Starts as a failure: if the call returns 0 but never writes the status, the outcome is traced
  // as an error and not as a success.
  int32_t status = 1;
  // Without a root path there is no place to load the library from, so neither the line on
  // standard output nor the call follows.
  if (m_bundleRootPath.empty()) return;
  // The host writes bytes to stdout; a wide print there would be dropped.
  std::printf("%s: Launcher::cIlServiceAdded --> try to register me in tovrilogic\n", m_bundleName.c_str());
  // Standard output is buffered in full when it is a pipe; without the flush a reader would not
  // see the line while the host runs.
  std::fflush(stdout);
  // Two outcomes come back: r for the call itself, status for loading and initialising. r is
  // judged first, so r = 0x12 traces "Error 0x00000012" whatever the status says.
  const int32_t r = table->registerCmp(table->handle, COMPONENT, m_bundleRootPath, LIBRARY, POLICY_BARE_IF_LOADED, &status);
  if (r != 0)
    PLC_MOV_ERR(FILE_NAME, "Error 0x%08X while init component interface of %s  (add component).",
                static_cast<unsigned>(r), COMPONENT);
  else if (status != 0)
    PLC_MOV_ERR(FILE_NAME, "Error 0x%08X while loading and initialize component %s.", static_cast<unsigned>(status),
                COMPONENT);
  else
    PLC_MOV_MSG(FILE_NAME, "%s:  --> register in tovrilogic was successful.", m_bundleName.c_str());
}

void Launcher::cIlServiceRemoved(const PlcSystemCm* table) {
  traceName();
  // A table without its functions cannot be asked; nothing was registered through it.
  if (table == nullptr || table->unregisterCmp == nullptr) return;
  int32_t status = 1;
  const int32_t r = table->unregisterCmp(table->handle, COMPONENT, &status);
  if (r != 0)
    PLC_MOV_ERR(FILE_NAME, "Error 0x%08X while init component interface of  %s (remove component).",
                static_cast<unsigned>(r), COMPONENT);
  else if (status != 0)
    PLC_MOV_ERR(FILE_NAME, "Error 0x%08X  while stop and unload component %s.", static_cast<unsigned>(status),
                COMPONENT);
}

void Launcher::cMotionServiceAdded(MotionCmdIf2T* table) {
  traceName();
  Frame::getInstance()->setCmdIF(table);
}
// With the command table null, ml_axspower answers with DIAG_NULLPTR instead of reaching into a
// table that has gone.
void Launcher::cMotionServiceRemoved(MotionCmdIf2T*) {
  traceName();
  Frame::getInstance()->setCmdIF(nullptr);
}
void Launcher::cMotionServiceAdded(MotionSysIf2T* table) {
  traceName();
  Frame::getInstance()->setSysIF(table);
}
void Launcher::cMotionServiceRemoved(MotionSysIf2T*) {
  traceName();
  Frame::getInstance()->setSysIF(nullptr);
}
void Launcher::cMotionServiceAdded(MotionDataIfT* table) {
  traceName();
  Frame::getInstance()->setDataIF(table);
}
void Launcher::cMotionServiceRemoved(MotionDataIfT*) {
  traceName();
  Frame::getInstance()->setDataIF(nullptr);
}
void Launcher::cMotionColAvoidServiceAdded(MotionCollisionAvoidanceIfT* table) {
  traceName();
  Frame::getInstance()->setMotionColAvoidIF(table);
}
void Launcher::cMotionColAvoidServiceRemoved(MotionCollisionAvoidanceIfT*) {
  traceName();
  Frame::getInstance()->setMotionColAvoidIF(nullptr);
}

void Launcher::cppTraceServiceAdded(::common::log::trace::IRegistrationRealTime3* registration) {
  traceName();
  m_trace.addTraceBundle(registration);
}
void Launcher::cppTraceServiceRemoved(::common::log::trace::IRegistrationRealTime3* registration) {
  traceName();
  m_trace.removeTraceBundle(registration);
}
void Launcher::setDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  traceName();
  // The path goes in ahead of the registration, so that it is already there when the handler is
  // set.
  m_dia.setBundleRootPath(m_bundleRootPath);
  m_dia.setDiagnosisHandler(registration);
}
void Launcher::removeDiagnosisHandler(::common::log::diagnosis::IRegistration4* registration) {
  traceName();
  m_dia.removeDiagnosisHandler(registration);
}

}  // namespace plc::cmp::motion
