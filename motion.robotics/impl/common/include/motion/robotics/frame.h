/*
 * Gives the rest of the library one place to fetch the kernel interfaces, job sections, helpers
 * and managers it works with. Setters publish plain pointers through atomics and getters read them
 * without a lock, so callers must expect null and test for it. The two managers are held by smart
 * pointers instead, with a mutex beside them. Sections depend on the motion extension, which is
 * why setMotionExtIF renews both together.
 */
#pragma once
// What the kernel handed to the robotics extension, the kernel objects the
// library looks up once per start (job sections, shared helpers) and the
// library's long-lived managers. Written on the bundle thread in start and
// stop, read from the kernel's threads and the provider thread: every
// pointer is an atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Forward declarations suffice because this header only handles pointers to these types; code that
// uses their members includes the full definitions.
struct MotionCmdIf2T;
struct MotionSysIf2T;
struct PersistenceHelperItf;

namespace comm::datalayer {
class IDataLayerFactory;
}
namespace motion::core {
class IAmCreatable;
class IMotionExt;
class IDiagCollector;
namespace job {
class IJobSection;
}
}  // namespace motion::core

namespace motion::robotics {

namespace point_collection {
class IPointCollectionManager;
}

namespace provider {
class ProviderManager;
}

// The values double as indexes into m_sections, so they must stay contiguous from 0. They are not
// the kernel's section ids, which come from the IJobSection object.
enum SectionID : std::uint32_t {
  OBJ_DATA = 0,
  CMD_DATA,
  START_POS_READY,
  INIT_PREPARATION,
  COMMON_PREP_DATA_READY,
  GET_ABS_END_POS,
  MODIFY_END_POS,
  POS_PCS_READY,
  PREP_MOVE_JUMP,
  POS_ACS_READY,
  GEOMETRY_ADD_PCS_GEO,
  GEOMETRY_PCS_READY,
  GEOMETRY_PCS_TRAFO,
  GEOMETRY_WCS_READY,
  GEOMETRY_TOOL_OFFSET,
  GEOMETRY_MCS_READY,
  GEOMETRY_ACS_READY,
  SAFE_ZONE_INIT,
  PREEXEC_OPMODE,
  PREEXEC,
  EXEC_PRE_PROCESS,
  EXEC_DYNAMICS,
  EXEC_GEOMETRY,
  EXEC_POST_PROCESS,
  EXEC_ACS_POS_FINAL,
  BWD_TRAFO_PCS_TO_TCP,
  FWD_TRAFO_TCP_TO_PCS,
  BWD_TRAFO2_CCS_TO_WCS,
  FWD_TRAFO2_WCS_TO_CCS,
  // Must remain last, as it sizes the section array. With OBJ_DATA at 0 and FWD_TRAFO2_WCS_TO_CCS
  // at 28, it is 29.
  SECTION_COUNT
};

// The private constructor and deleted copy operations leave getInstance as the way to reach the
// object.
class Frame {
 public:
  static Frame& getInstance();
  // Defined out of line, because destroying the unique_ptr member needs the complete
  // ProviderManager type, which is only declared here.
  virtual ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Stores the extension, clears the sections, and with a non-null one looks
  // the sections and the seven helpers up again (null clears the helpers).
  void setMotionExtIF(const motion::core::IMotionExt* ext);
  // The acquire load pairs with a release store, so a thread that sees a pointer stored that way
  // also sees what was written before the store.
  const motion::core::IMotionExt* getMotionExtIF() const { return m_ext.load(std::memory_order_acquire); }
  void setMotionSysIF(const MotionSysIf2T* t) { m_sys.store(t, std::memory_order_release); }
  const MotionSysIf2T* getMotionSysIF() const { return m_sys.load(std::memory_order_acquire); }
  void setMotionCmdIF(const MotionCmdIf2T* t) { m_cmd.store(t, std::memory_order_release); }
  const MotionCmdIf2T* getMotionCmdIF() const { return m_cmd.load(std::memory_order_acquire); }
  void setPersistenceHelper(const PersistenceHelperItf* p) { m_persistence.store(p, std::memory_order_release); }
  const PersistenceHelperItf* getPersistenceHelper() const { return m_persistence.load(std::memory_order_acquire); }

  void getRequiredSectionPointers();
  void deinitSectionPointers();
  // The id is used directly as an index and must be below SECTION_COUNT. The result is null while
  // the slot is empty.
  const motion::core::job::IJobSection* getSection(SectionID id) const {
    return m_sections[id].load(std::memory_order_acquire);
  }

  using Helper = const motion::core::IAmCreatable*;
  // The helper accessors use the default sequentially consistent order, which includes the acquire
  // and release guarantees used above. Users cast the base pointer to the type they need.
  void setUnitHelper(Helper h) { m_unitHelper.store(h); }
  Helper getUnitHelper() const { return m_unitHelper.load(); }
  void setBundleIfHelper(Helper h) { m_bundleIfHelper.store(h); }
  Helper getBundleIfHelper() const { return m_bundleIfHelper.load(); }
  void setProviderHelper(Helper h) { m_providerHelper.store(h); }
  Helper getProviderHelper() const { return m_providerHelper.load(); }
  void setParameterHelper(Helper h) { m_parameterHelper.store(h); }
  Helper getParameterHelper() const { return m_parameterHelper.load(); }
  // Has no matching getter; the stored object serves as the prototype for createDiagCollector.
  void setDiagCollector(Helper h) { m_diagCollector.store(h); }
  void setIntersectionAABox(Helper h) { m_intersection.store(h); }
  Helper getIntersectionAABox() const { return m_intersection.load(); }
  void setModulo(Helper h) { m_modulo.store(h); }
  Helper getModulo() const { return m_modulo.load(); }
  // A new collector from the kernel's prototype; empty without one.
  std::unique_ptr<motion::core::IDiagCollector> createDiagCollector() const;

  void setDatalayerFactory(comm::datalayer::IDataLayerFactory* f) { m_dlFactory.store(f); }
  comm::datalayer::IDataLayerFactory* getDatalayerFactory() const { return m_dlFactory.load(); }

  // The raw pointer returned is not the caller's to delete, since ownership lies with
  // m_providerManager.
  provider::ProviderManager* initProviderManager();
  void deinitProviderManager();
  provider::ProviderManager* getProviderManager() const;

  void setPointCollectionManager(std::shared_ptr<point_collection::IPointCollectionManager> mgr);
  // Returns a shared pointer by value, so a caller can finish its work with the manager even if
  // another one is set meanwhile.
  std::shared_ptr<point_collection::IPointCollectionManager> getPointCollectionManager() const;
  void registerExternalConfigs();
  void deregisterExternalConfigs();

 private:
  Frame() = default;

  std::atomic<const motion::core::IMotionExt*> m_ext{nullptr};
  std::atomic<const MotionSysIf2T*> m_sys{nullptr};
  std::atomic<const MotionCmdIf2T*> m_cmd{nullptr};
  std::atomic<const PersistenceHelperItf*> m_persistence{nullptr};
  // The empty braces start the slots at null, so a section reads as absent until it has been
  // looked up.
  std::array<std::atomic<const motion::core::job::IJobSection*>, SECTION_COUNT> m_sections{};
  std::atomic<Helper> m_unitHelper{nullptr};
  std::atomic<Helper> m_bundleIfHelper{nullptr};
  std::atomic<Helper> m_providerHelper{nullptr};
  std::atomic<Helper> m_diagCollector{nullptr};
  std::atomic<Helper> m_parameterHelper{nullptr};
  std::atomic<Helper> m_intersection{nullptr};
  std::atomic<Helper> m_modulo{nullptr};
  std::atomic<comm::datalayer::IDataLayerFactory*> m_dlFactory{nullptr};
  // Mutable so that const getters are able to lock it.
  mutable std::mutex m_managerMutex;
  std::unique_ptr<provider::ProviderManager> m_providerManager;
  std::shared_ptr<point_collection::IPointCollectionManager> m_pointCollectionManager;
};

}  // namespace motion::robotics
