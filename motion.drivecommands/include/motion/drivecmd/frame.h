#pragma once
// The drive-command library's shared context: the services the component
// hands in, the kernel's extension interface, the helpers and job
// sections found in the kernel, and the provider manager. Every handle is
// one atomic word: set from the host's service callbacks and the
// lifecycle, read by commands, jobs and C entries on the kernel's threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "motion/drivecmd/debug_trace.h"

struct MotionCmdIfT;
struct MotionCmdIf2T;
struct MotionSysIfT;
struct MotionSysIf2T;
struct MotionDataIfT;
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace common::scheduler {
class IScheduler;
}
namespace common::log::trace {
class IRegistrationRealTime3;
}
namespace motion::core {
class IMotionExt;
class IAmCreatable;
class IObj;
namespace job {
class IJobSection;
}
namespace data_mgr {
class IDataProviderMgr;
}
}  // namespace motion::core

namespace motion::drivecmd {

enum SectionID : std::uint32_t {
  OBJ_DATA = 0,
  CMD_DATA = 1,
  TARGETPOS_READY = 2,
  PREEXEC_OPMODE = 3,
  PREEXEC = 4,
  EXEC_OVERRIDE = 5,
  EXEC_DYNAMICS = 6,
  EXEC_FINAL = 7,
};
inline constexpr std::size_t SECTION_COUNT = 8;

enum HelperID : std::uint32_t {
  IPO_FACTORY = 0,
  UNIT_HELPER = 1,
  UNIT_HELPER_CMD = 2,
  POSITION_HELPER = 3,
  MODULO_HELPER = 4,
  PROVIDER_HELPER = 5,
  CMD_HELPER_PUBLIC = 6,
};
inline constexpr std::size_t HELPER_COUNT = 7;

// One step of the frame's start: its name for the failure trace and the step.
struct StartFun {
  std::string name;
  std::function<std::uint32_t()> fun;
};

namespace provider {
class ProviderMgr;
}

class Frame {
 public:
  static const std::array<std::pair<SectionID, const char*>, SECTION_COUNT> REQUIRED_SECTIONS;

  static Frame& getInstance();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  virtual ~Frame();
  virtual std::uint32_t init();
  virtual std::uint32_t start();
  virtual std::uint32_t stop();
  virtual std::uint32_t deinit() { return 0x100000; }
  virtual void setMotionCmdIF(MotionCmdIfT* t);
  virtual MotionCmdIfT* getMotionCmdIF() const { return m_cmdIf.load(std::memory_order_acquire); }
  virtual void setMotionCmdIF2(MotionCmdIf2T* t);
  virtual MotionCmdIf2T* getMotionCmdIF2() const { return m_cmdIf2.load(std::memory_order_acquire); }
  virtual void setMotionSysIF(MotionSysIfT* t);
  virtual MotionSysIfT* getMotionSysIF() const { return m_sysIf.load(std::memory_order_acquire); }
  virtual void setMotionSysIF2(MotionSysIf2T* t);
  virtual MotionSysIf2T* getMotionSysIF2() const { return m_sysIf2.load(std::memory_order_acquire); }
  virtual void setMotionDataIF(MotionDataIfT* t);
  virtual MotionDataIfT* getMotionDataIF() const { return m_dataIf.load(std::memory_order_acquire); }
  virtual void setMotionExtIF(core::IMotionExt* e);
  virtual core::IMotionExt* getMotionExtIF() const { return m_ext.load(std::memory_order_acquire); }
  virtual void setSchedulerIF(common::scheduler::IScheduler* s);
  virtual common::scheduler::IScheduler* getSchedulerIF() const { return m_scheduler.load(std::memory_order_acquire); }
  virtual void setExtCfgHandleProbe(std::uint64_t h) { m_extCfgHandleProbe.store(h, std::memory_order_release); }
  virtual std::uint64_t getExtCfgHandleProbe() const { return m_extCfgHandleProbe.load(std::memory_order_acquire); }
  virtual void setPersistenceHelper(PersistenceHelperItf* p) { m_persistence.store(p, std::memory_order_release); }
  virtual PersistenceHelperItf* getPersistenceHelper() const { return m_persistence.load(std::memory_order_acquire); }
  virtual provider::ProviderMgr* getProviderMgr() const { return m_providerMgr.get(); }
  virtual void setDatalayerFactory(comm::datalayer::IDataLayerFactory* f) {
    m_dlFactory.store(f, std::memory_order_release);
  }
  virtual comm::datalayer::IDataLayerFactory* getDatalayerFactory() const {
    return m_dlFactory.load(std::memory_order_acquire);
  }
  virtual void setTraceIF(common::log::trace::IRegistrationRealTime3* registration);
  virtual void removeTraceIF(common::log::trace::IRegistrationRealTime3* registration);
  virtual bool isSimulationMode() const { return getSchedulerIF() == nullptr; }
  virtual void setBundlePath(const std::string& path) { m_bundlePath = path; }
  virtual const std::string& getBundlePath() const { return m_bundlePath; }
  virtual void setBundleName(const std::string& name) { m_bundleName = name; }
  virtual const std::string& getBundleName() const { return m_bundleName; }
  virtual void setbfbsPath(const std::string& path) { m_bfbsPath = path; }
  virtual const std::string& getbfbsPath() const { return m_bfbsPath; }
  virtual const core::IAmCreatable* getIpoFactory() const { return helper(IPO_FACTORY); }
  virtual const core::IAmCreatable* getModulo() const { return helper(MODULO_HELPER); }
  virtual const core::IAmCreatable* getUnitHelper() const { return helper(UNIT_HELPER); }
  virtual const core::IAmCreatable* getUnitHelperCmd() const { return helper(UNIT_HELPER_CMD); }
  virtual const core::IAmCreatable* getPositionT() const { return helper(POSITION_HELPER); }
  virtual const core::IAmCreatable* getProviderHelper() const { return helper(PROVIDER_HELPER); }
  virtual const core::IAmCreatable* getCmdHelperPublic() const { return helper(CMD_HELPER_PUBLIC); }
  virtual const core::job::IJobSection* getSection(SectionID id) const;
  // Only while an extension interface is set.
  virtual core::data_mgr::IDataProviderMgr* getDataProviderIF() const;

  // Start steps and stop functions, each 0x100000 or a negative result.
  std::uint32_t createProviderMgr();
  std::uint32_t registerConfigOnMovKernel();
  std::uint32_t registerSharedHelpers();
  std::uint32_t getRequiredSectionPointers();
  std::uint32_t registerAllDatatypes();
  std::uint32_t registerAllJobObjs();
  std::uint32_t registerAllCmds();
  std::uint32_t initMotionCmdIfT();
  std::uint32_t initMotionDataIfT();
  std::uint32_t removeMotionCmdIfT();
  std::uint32_t removeMotionDataIfT();
  std::uint32_t unregisterAllCmds();
  std::uint32_t unregisterAllJobObjs();
  std::uint32_t unregisterConfigOnMovKernel();
  std::uint32_t clearSharedHelpers();

 private:
  static constexpr std::uint64_t NO_EXT_CFG_HANDLE = ~std::uint64_t{0};
  __attribute__((visibility("hidden"))) static const std::array<std::pair<HelperID, const char*>, HELPER_COUNT>
      SHARED_HELPERS;

  Frame();
  const core::IAmCreatable* helper(HelperID id) const { return m_helpers[id].load(std::memory_order_acquire); }
  __attribute__((visibility("hidden"))) void clearSections();

  // Written only on the host framework's thread before the kernel uses them.
  std::string m_bundleName;
  std::string m_bundlePath;
  std::string m_bfbsPath;
  std::atomic<MotionCmdIfT*> m_cmdIf{nullptr};
  std::atomic<MotionCmdIf2T*> m_cmdIf2{nullptr};
  std::atomic<MotionSysIfT*> m_sysIf{nullptr};
  std::atomic<MotionSysIf2T*> m_sysIf2{nullptr};
  std::atomic<MotionDataIfT*> m_dataIf{nullptr};
  std::atomic<core::IMotionExt*> m_ext{nullptr};
  std::atomic<common::scheduler::IScheduler*> m_scheduler{nullptr};
  DebugTrace m_trace;
  std::atomic<std::uint64_t> m_extCfgHandleProbe{NO_EXT_CFG_HANDLE};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dlFactory{nullptr};
  std::atomic<PersistenceHelperItf*> m_persistence{nullptr};
  std::unique_ptr<provider::ProviderMgr> m_providerMgr;
  std::array<std::atomic<const core::IAmCreatable*>, HELPER_COUNT> m_helpers{};
  std::array<std::atomic<const core::job::IJobSection*>, SECTION_COUNT> m_sections{};
  // Whether the probe configuration is registered under the stored handle
  // (the handle stays stored after it was unregistered): a second start
  // without a stop must not leave a creator of this library in the kernel.
  std::atomic<bool> m_extCfgProbeRegistered{false};
};

}  // namespace motion::drivecmd

// The library's frame for a peer that loads the library by name.
extern "C" motion::drivecmd::Frame* getFrame();
