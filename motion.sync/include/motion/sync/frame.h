/*
 * Holds the one object through which the extension's code reaches the kernel. Service callbacks
 * store interface pointers and handles in it, and commands, jobs and nodes fetch them when needed,
 * so a reader has to expect null or 0 before a service arrives and after it goes. The bundle
 * drives init, start, stop and deinit in that order; job sections can be read only between start
 * and stop. The cam table manager is the exception among the handles: it is a shared pointer under
 * a mutex, so a reader shares its ownership.
 */
#pragma once
// Process-wide handles of the synchronised-motion extension on the motion
// kernel and its services. Every handle is one atomic word: set by the
// bundle's service callbacks, read by commands, jobs and nodes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "motion/core/cmd/cmd_types.h"

// Known here by name only: the frame passes these interface tables on as pointers and never looks
// inside them.
struct MotionCmdIfT;
struct MotionSysIfT;
struct MotionCmdIf2T;
struct MotionSysIf2T;
struct MotionDataIfT;
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace motion::core {
class IAmCreatable;
class IMotionExt;
class UnitHelperT;
namespace modulo {
class ModuloT;
class ILinearize;
}
namespace data_mgr {
class IDataProviderMgr;
}
namespace job {
class IJobSection;
}
}  // namespace motion::core

namespace motion::sync {

class ICamTableMgr;
namespace provider {
class ProviderMgr;
}

// The values double as indexes into the section array, so they have to stay gapless from 0.
enum SectionID : std::uint32_t {
  OBJ_DATA = 0,
  CMD_DATA = 1,
  PREEXEC_OPMODE = 2,
  PREEXEC = 3,
  EXEC_DYNAMICS = 4,
};
// Sizes both REQUIRED_SECTIONS and m_sections; a new SectionID needs this raised and a row added
// to the table.
inline constexpr std::size_t SECTION_COUNT = 5;

class Frame {
 public:
  // Ten command names in all, the same number as the entries of m_cmdTypeIds; a further command
  // needs both extended.
  static constexpr const char* GEAR_IN_POS_EX_NAME = "GearInPosEx";
  static constexpr const char* GEAR_IN_POS_NAME = "GearInPos";
  static constexpr const char* SYNC_POS_CMD_GENERIC = "SyncPosCmdGeneric";
  static constexpr const char* GEAR_IN_VEL_EX_NAME = "GearInVelEx";
  static constexpr const char* GEAR_IN_VEL_NAME = "GearInVel";
  static constexpr const char* SYNC_VEL_CMD_GENERIC = "SyncVelCmdGeneric";
  static constexpr const char* FLEXPROFILE_NAME = "Flexprofile";
  static constexpr const char* FLEXPROFILE_EX_NAME = "FlexprofileEx";
  static constexpr const char* CAMIN_NAME = "CamIn";
  static constexpr const char* CAMIN_EX_NAME = "CamInEx";
  static const std::array<std::pair<SectionID, const char*>, SECTION_COUNT> REQUIRED_SECTIONS;

  static Frame& getInstance();
  virtual ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  void init(const std::string& bundlePath);
  void start();
  bool stop();
  void deinit();
  void registerHelper();
  // Returns nothing despite its name: what it finds is read afterwards through getSection.
  void getRequiredSectionPointers();

  // The release store pairs with the acquire load of the getter: whoever sees the new pointer also
  // sees everything written to the object before it was set. This holds for all the atomic handles
  // below.
  void setCmdIF(const MotionCmdIfT* v) { m_cmdIF.store(v, std::memory_order_release); }
  // Fetch once into a local, test that for null and use the local. A second call may already
  // return null because the service went away in between. The raw pointer does not keep the object
  // alive.
  const MotionCmdIfT* getCmdIF() const { return m_cmdIF.load(std::memory_order_acquire); }
  void setSysIF(const MotionSysIfT* v) { m_sysIF.store(v, std::memory_order_release); }
  const MotionSysIfT* getSysIF() const { return m_sysIF.load(std::memory_order_acquire); }
  void setCmdIF2(const MotionCmdIf2T* v) { m_cmdIF2.store(v, std::memory_order_release); }
  const MotionCmdIf2T* getCmdIF2() const { return m_cmdIF2.load(std::memory_order_acquire); }
  void setSysIF2(const MotionSysIf2T* v) { m_sysIF2.store(v, std::memory_order_release); }
  const MotionSysIf2T* getSysIF2() const { return m_sysIF2.load(std::memory_order_acquire); }
  void setDataIF(const MotionDataIfT* v) { m_dataIF.store(v, std::memory_order_release); }
  const MotionDataIfT* getDataIF() const { return m_dataIF.load(std::memory_order_acquire); }
  void setMotionExtIF(motion::core::IMotionExt* v) { m_motionExtIF.store(v, std::memory_order_release); }
  motion::core::IMotionExt* getMotionExtIF() const { return m_motionExtIF.load(std::memory_order_acquire); }
  // Configuration handles are plain numbers and start at 0, not at a null pointer.
  void setExtCfgHandleAxs(std::uint64_t v) { m_extCfgHandleAxs.store(v, std::memory_order_release); }
  std::uint64_t getExtCfgHandleAxs() const { return m_extCfgHandleAxs.load(std::memory_order_acquire); }
  void setExtCfgHandlePipelines(std::uint64_t v) { m_extCfgHandlePipelines.store(v, std::memory_order_release); }
  std::uint64_t getExtCfgHandlePipelines() const { return m_extCfgHandlePipelines.load(std::memory_order_acquire); }
  void setExtCfgHandleCam(std::uint64_t v) { m_extCfgHandleCam.store(v, std::memory_order_release); }
  std::uint64_t getExtCfgHandleCam() const { return m_extCfgHandleCam.load(std::memory_order_acquire); }
  void setExtCfgHandleFlex(std::uint64_t v) { m_extCfgHandleFlex.store(v, std::memory_order_release); }
  std::uint64_t getExtCfgHandleFlex() const { return m_extCfgHandleFlex.load(std::memory_order_acquire); }
  void setExtDataHandleFlex(std::uint64_t v) { m_extDataHandleFlex.store(v, std::memory_order_release); }
  std::uint64_t getExtDataHandleFlex() const { return m_extDataHandleFlex.load(std::memory_order_acquire); }
  void setDatalayerFactory(comm::datalayer::IDataLayerFactory* v) { m_datalayerFactory.store(v, std::memory_order_release); }
  comm::datalayer::IDataLayerFactory* getDatalayerFactory() const { return m_datalayerFactory.load(std::memory_order_acquire); }
  void setPersistenceHelper(const PersistenceHelperItf* v) { m_persistenceHelper.store(v, std::memory_order_release); }
  const PersistenceHelperItf* getPersistenceHelper() const { return m_persistenceHelper.load(std::memory_order_acquire); }
  void setDataProviderIF(motion::core::data_mgr::IDataProviderMgr* v) { m_dataProviderIF.store(v, std::memory_order_release); }
  motion::core::data_mgr::IDataProviderMgr* getDataProviderIF() const { return m_dataProviderIF.load(std::memory_order_acquire); }
  void setIpoFactory(const motion::core::IAmCreatable* v) { m_ipoFactory.store(v, std::memory_order_release); }
  const motion::core::IAmCreatable* getIpoFactory() const { return m_ipoFactory.load(std::memory_order_acquire); }
  // Read back through getModulo; the names of setter and getter differ for this handle.
  void setModuloHelper(const motion::core::IAmCreatable* v) { m_moduloHelper.store(v, std::memory_order_release); }
  const motion::core::IAmCreatable* getModulo() const { return m_moduloHelper.load(std::memory_order_acquire); }
  void setUnitHelper(const motion::core::IAmCreatable* v) { m_unitHelper.store(v, std::memory_order_release); }
  const motion::core::IAmCreatable* getUnitHelper() const { return m_unitHelper.load(std::memory_order_acquire); }
  void setProviderHelper(const motion::core::IAmCreatable* v) { m_providerHelper.store(v, std::memory_order_release); }
  const motion::core::IAmCreatable* getProviderHelper() const { return m_providerHelper.load(std::memory_order_acquire); }
  // The provider manager of the extension's data-layer nodes; owned from
  // init until deinit, null when its creation failed.
  provider::ProviderMgr* getProviderMgr() const { return m_providerMgr.load(std::memory_order_acquire); }
  // Taken by value, so a caller can move its pointer in; an empty pointer drops the frame's share.
  void setCamTableMgr(std::shared_ptr<ICamTableMgr> mgr);
  // Returns an owning copy: a caller that keeps it can go on using that manager even if
  // setCamTableMgr replaces it meanwhile. Keep the copy in a local for the whole operation, so
  // that all its steps work on the same manager.
  std::shared_ptr<ICamTableMgr> getCamTableMgr() const;

  // Null outside 0 to 4, before start, after stop or when not found.
  const motion::core::job::IJobSection* getSection(SectionID id) const;
  // The index is not checked: it has to be 0 to 9, as anything beyond is undefined behaviour for
  // std::array. The reference points into the frame itself.
  const motion::core::cmd::CmdTypeID& getCmdTypeId(std::size_t index) const { return m_cmdTypeIds[index]; }

  motion::core::modulo::ILinearize* createLinearizeInstance() const;
  motion::core::IAmCreatable* createDiagCollectorInstance() const;

 private:
  // Private, so that getInstance is the only way to the object and all users share the same
  // handles.
  Frame() = default;
  // Not atomic, unlike the handles: the entries have to be written before other threads start to
  // read them.
  std::array<motion::core::cmd::CmdTypeID, 10> m_cmdTypeIds{};
  std::atomic<const MotionCmdIfT*> m_cmdIF{nullptr};
  std::atomic<const MotionSysIfT*> m_sysIF{nullptr};
  std::atomic<const MotionCmdIf2T*> m_cmdIF2{nullptr};
  std::atomic<const MotionSysIf2T*> m_sysIF2{nullptr};
  std::atomic<const MotionDataIfT*> m_dataIF{nullptr};
  std::atomic<motion::core::IMotionExt*> m_motionExtIF{nullptr};
  std::atomic<std::uint64_t> m_extCfgHandleAxs{0};
  std::atomic<std::uint64_t> m_extCfgHandlePipelines{0};
  std::atomic<std::uint64_t> m_extCfgHandleCam{0};
  std::atomic<std::uint64_t> m_extCfgHandleFlex{0};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_datalayerFactory{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistenceHelper{nullptr};
  std::atomic<provider::ProviderMgr*> m_providerMgr{nullptr};
  // A plain shared_ptr must not be read while another thread assigns it, since its object pointer
  // and its control block are two words; go through the setter and getter.
  std::shared_ptr<ICamTableMgr> m_camTableMgr;
  // The shared pointer is copied and replaced by several threads.
  mutable std::mutex m_camMutex;
  std::atomic<const motion::core::IAmCreatable*> m_ipoFactory{nullptr};
  std::atomic<const motion::core::IAmCreatable*> m_moduloHelper{nullptr};
  std::atomic<const motion::core::IAmCreatable*> m_unitHelper{nullptr};
  std::atomic<const motion::core::IAmCreatable*> m_providerHelper{nullptr};
  // The empty braces matter: before C++20 a default-initialised atomic has no defined value, while
  // this form starts every section at null.
  std::array<std::atomic<const motion::core::job::IJobSection*>, SECTION_COUNT> m_sections{};
  std::atomic<std::uint64_t> m_extDataHandleFlex{0};
  std::atomic<motion::core::data_mgr::IDataProviderMgr*> m_dataProviderIF{nullptr};
};

}  // namespace motion::sync
