#pragma once
// The process-wide holder of what collision avoidance borrows from
// outside: its own C table, the kernel's tables and the data-layer
// factory. Owns nothing but its texts. Pointers are atomics: the bundle
// framework sets them while other threads call through them.

#include <atomic>
#include <mutex>
#include <string>

#include "common/log/trace/i_registration_real_time3.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/system/motion_sys.h"

namespace comm::datalayer {
class IDataLayerFactory;
}

struct MotionCollisionAvoidanceIfT;

namespace motion::collision_avoidance {

class ExtDepMgr {
 public:
  static ExtDepMgr& getInstance();

  void setIF(const MotionCollisionAvoidanceIfT* table) { m_if.store(table, std::memory_order_release); }
  const MotionCollisionAvoidanceIfT* getIF() const { return m_if.load(std::memory_order_acquire); }
  void setMotionCmdIF(const MotionCmdIfT* table) { m_motionCmdIf.store(table, std::memory_order_release); }
  const MotionCmdIfT* getMotionCmdIF() const { return m_motionCmdIf.load(std::memory_order_acquire); }
  void setMotionSysIF(const MotionSysIfT* table) { m_motionSysIf.store(table, std::memory_order_release); }
  const MotionSysIfT* getMotionSysIF() const { return m_motionSysIf.load(std::memory_order_acquire); }
  void setDatalayerFactory(comm::datalayer::IDataLayerFactory* factory) {
    m_dlFactory.store(factory, std::memory_order_release);
  }
  comm::datalayer::IDataLayerFactory* getDatalayerFactory() const { return m_dlFactory.load(std::memory_order_acquire); }
  void setVersionString(const std::string& version);
  std::string getVersionString() const;
  void setBundleRootPath(const std::string& path);
  void registerTraceHandler(::common::log::trace::IRegistrationRealTime3* registration);
  void removeTraceHandler(::common::log::trace::IRegistrationRealTime3* registration);

 private:
  ExtDepMgr() = default;
  std::atomic<const MotionCollisionAvoidanceIfT*> m_if{nullptr};
  std::atomic<const MotionCmdIfT*> m_motionCmdIf{nullptr};
  std::atomic<const MotionSysIfT*> m_motionSysIf{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dlFactory{nullptr};
  mutable std::mutex m_textMutex;
  std::string m_versionString;
  std::string m_bundleRootPath;
};

}  // namespace motion::collision_avoidance
