/*
 * Keeps one process-wide set of borrowed pointers and guards the two texts with a mutex, while
 * trace registrations pass straight through to DebugTrace.
 */
#include "motion/collision_avoidance/ext_dep_mgr.h"

#include "motion/collision_avoidance/debug_trace.h"

namespace motion::collision_avoidance {

ExtDepMgr& ExtDepMgr::getInstance() {
  static ExtDepMgr instance;
  return instance;
}

void ExtDepMgr::setVersionString(const std::string& version) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_versionString = version;
}
std::string ExtDepMgr::getVersionString() const {
  // The copy is made under the lock; a returned reference would let the caller read the text while
  // setVersionString changes it.
  std::lock_guard<std::mutex> lock(m_textMutex);
  return m_versionString;
}
void ExtDepMgr::setBundleRootPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_textMutex);
  m_bundleRootPath = path;
}
void ExtDepMgr::registerTraceHandler(::common::log::trace::IRegistrationRealTime3* registration) {
  DebugTrace::addTraceBundle(registration);
}
void ExtDepMgr::removeTraceHandler(::common::log::trace::IRegistrationRealTime3* registration) {
  DebugTrace::removeTraceBundle(registration);
}

}  // namespace motion::collision_avoidance
