/*
 * Holds what the rest of the library needs from the kernel in one process-wide object: the
 * extension, its job sections, helper prototypes, and the provider and point collection managers.
 * Setting the extension drives the lookups, so it has to come before the external configurations
 * are registered, and these have to be deregistered before it is cleared. Sections and helpers are
 * published through atomics, while the two managers are guarded by one mutex that is held just
 * long enough to copy or exchange a pointer.
 */
#include "motion/robotics/frame.h"

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/diag_collector.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/obj_factory.h"
#include "motion/robotics/debug_trace.h"
#include "motion/robotics/point_collection/point_collection_manager.h"
#include "motion/robotics/provider/provider_manager.h"

namespace motion::robotics {

namespace {
// The position in this table is the section's index in m_sections, so entries must keep the order
// of the section indices used elsewhere. Inserting a name in the middle shifts each later one.
constexpr const char* SECTION_NAMES[SECTION_COUNT] = {
    "OBJ_DATA",           "CMD_DATA",           "START_POS_READY",      "INIT_PREPARATION",
    "COMMON_PREP_DATA_READY", "GET_ABS_END_POS", "MODIFY_END_POS",       "POS_PCS_READY",
    "PREP_MOVE_JUMP",     "POS_ACS_READY",      "GEOMETRY_ADD_PCS_GEO", "GEOMETRY_PCS_READY",
    "GEOMETRY_PCS_TRAFO", "GEOMETRY_WCS_READY", "GEOMETRY_TOOL_OFFSET", "GEOMETRY_MCS_READY",
    "GEOMETRY_ACS_READY", "SAFE_ZONE_INIT",     "PREEXEC_OPMODE",       "PREEXEC",
    "EXEC_PRE_PROCESS",   "EXEC_DYNAMICS",      "EXEC_GEOMETRY",        "EXEC_POST_PROCESS",
    "EXEC_ACS_POS_FINAL", "BWD_TRAFO_PCS_TO_TCP", "FWD_TRAFO_TCP_TO_PCS", "BWD_TRAFO2_CCS_TO_WCS",
    "FWD_TRAFO2_WCS_TO_CCS",
};
}  // namespace

// Built on first use; the language makes this initialisation thread-safe, so concurrent first
// callers get the same object.
Frame& Frame::getInstance() {
  static Frame frame;
  return frame;
}

Frame::~Frame() {
  deinitSectionPointers();
  std::lock_guard<std::mutex> lock(m_managerMutex);
  m_pointCollectionManager.reset();
  m_providerManager.reset();
}

// Null detaches: sections and helpers are all cleared. Otherwise the sections are looked up again
// and each helper prototype is fetched from the extension's object factory by name.
void Frame::setMotionExtIF(const motion::core::IMotionExt* ext) {
  // Stored before the section lookup, because getRequiredSectionPointers reads the extension back
  // from the frame and not from a parameter.
  m_ext.store(ext, std::memory_order_release);
  deinitSectionPointers();
  // Runs parallel to names below: helpers[4] is m_diagCollector and names[4] is the DiagCollector
  // class. A new helper needs an entry at the same position in both arrays and a higher loop
  // bound.
  std::atomic<Helper>* helpers[] = {&m_unitHelper,      &m_bundleIfHelper, &m_providerHelper, &m_parameterHelper,
                                    &m_diagCollector,   &m_intersection,   &m_modulo};
  if (ext == nullptr) {
    for (auto* h : helpers) h->store(nullptr);
    return;
  }
  getRequiredSectionPointers();
  motion::core::IObjFactory* factory = ext->getObjFactory();
  const char* names[] = {"motion::core::UnitHelperT",
                         "motion::core::BundleIFHelperT",
                         "motion::core::provider_new::ProviderHelperT",
                         "motion::core::provider_new::ParameterHelperT",
                         "motion::core::DiagCollector",
                         "motion::core::safe_zones::IntersectionAABoxT",
                         "motion::core::modulo::ModuloT"};
  for (std::size_t i = 0; i < 7; ++i) {
    const motion::core::IAmCreatable* out = nullptr;
    // A missing factory is turned into a failure code, so it takes the same trace path as a failed
    // lookup, once for each name.
    const motion::core::MotionResult r = factory != nullptr
                                             ? factory->getConstObj(names[i], motion::core::ObjFactoryType::HELPER, out)
                                             : motion::core::result::OBJ_FACTORY_E_FAILED;
    if (motion::core::isMotionFailure(r)) {
      ROBOTICS_TRACE_ERR("Failed to get %s from objFactory: 0x%08X", names[i], r);
      // One helper that can't be found doesn't keep the remaining ones from being fetched.
      continue;
    }
    helpers[i]->store(out);
  }
}

// Fills m_sections by name. It relies on setMotionExtIF having emptied the array first: the loop
// ends at the first unknown name, so if index 5 is missing, 0 to 4 are set and 5 onwards stay
// null.
void Frame::getRequiredSectionPointers() {
  const motion::core::IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr) {
    ROBOTICS_TRACE_ERR("get of required sections failed, because %s is not set", "motion extension interface");
    return;
  }
  const motion::core::job::SectionManager* mgr = ext->getSectionMgr();
  if (mgr == nullptr) {
    ROBOTICS_TRACE_ERR("get of required sections failed, because %s is not set", "section manager");
    return;
  }
  for (std::uint32_t i = 0; i < SECTION_COUNT; ++i) {
    const motion::core::job::IJobSection* section = mgr->findSection(SECTION_NAMES[i]);
    if (section == nullptr) {
      ROBOTICS_TRACE_ERR("section %s could not be found!", SECTION_NAMES[i]);
      return;
    }
    m_sections[i].store(section, std::memory_order_release);
  }
}

void Frame::deinitSectionPointers() {
  for (auto& s : m_sections) s.store(nullptr, std::memory_order_release);
}

// Clones the prototype fetched in setMotionExtIF; the caller owns the result. Empty when no
// prototype is held or when the clone is not an IDiagCollector.
std::unique_ptr<motion::core::IDiagCollector> Frame::createDiagCollector() const {
  Helper prototype = m_diagCollector.load();
  if (prototype == nullptr) return {};
  motion::core::IAmCreatable* made = prototype->createNew();
  auto* collector = dynamic_cast<motion::core::IDiagCollector*>(made);
  if (collector == nullptr) {
    // The failed cast leaves the clone without an owner, so it is deleted through its creatable
    // base; deleting null, if nothing was made, has no effect.
    delete made;
    return {};
  }
  return std::unique_ptr<motion::core::IDiagCollector>(collector);
}

provider::ProviderManager* Frame::initProviderManager() {
  comm::datalayer::IDataLayerFactory* factory = getDatalayerFactory();
  if (factory == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Cannot initialize ProviderManager without an existing DatalayerFactory!");
  }
  if (getProviderManager() != nullptr) {
    ROBOTICS_TRACE_ERR("%s", "It is not allowed to overwrite an existing ProviderManager!");
  }
  // Made outside the lock: the manager reads the frame while it is built.
  auto fresh = std::make_unique<provider::ProviderManager>(factory);
  // Taken before the swap, since afterwards fresh holds the previous manager and no longer the new
  // one.
  provider::ProviderManager* result = fresh.get();
  {
    // The inner scope releases the mutex before fresh is destroyed. The previous manager's
    // destructor therefore runs unlocked and may call getProviderManager, which takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_managerMutex);
    fresh.swap(m_providerManager);
  }
  return result;  // the previous manager goes with `fresh`
}

void Frame::deinitProviderManager() {
  // Stopped without the lock: the provider's thread reads the frame while
  // its requests end.
  provider::ProviderManager* current = getProviderManager();
  if (current == nullptr) return;
  current->stop();
  // Declared outside the locked scope so that the manager is destroyed after the mutex is
  // released.
  std::unique_ptr<provider::ProviderManager> old;
  {
    std::lock_guard<std::mutex> lock(m_managerMutex);
    old = std::move(m_providerManager);
  }
}

provider::ProviderManager* Frame::getProviderManager() const {
  std::lock_guard<std::mutex> lock(m_managerMutex);
  return m_providerManager.get();
}

void Frame::setPointCollectionManager(std::shared_ptr<point_collection::IPointCollectionManager> mgr) {
  std::lock_guard<std::mutex> lock(m_managerMutex);
  m_pointCollectionManager = std::move(mgr);
}

// Hands out a shared reference, so the manager stays alive for the caller even if the frame drops
// its own meanwhile.
std::shared_ptr<point_collection::IPointCollectionManager> Frame::getPointCollectionManager() const {
  std::lock_guard<std::mutex> lock(m_managerMutex);
  return m_pointCollectionManager;
}

// Creates the point collection manager on first use and keeps one that was set beforehand, then
// lets it register with the extension's configuration manager.
void Frame::registerExternalConfigs() {
  const motion::core::IMotionExt* ext = getMotionExtIF();
  motion::core::cfg::IExtCfgMgr* cfgs = ext != nullptr ? ext->getExtCfgMgr() : nullptr;
  if (cfgs == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Failed to get external config manager from extension interface");
    return;
  }
  std::shared_ptr<point_collection::IPointCollectionManager> mgr = getPointCollectionManager();
  if (!mgr) {
    mgr = std::make_shared<point_collection::PointCollectionManager>();
    setPointCollectionManager(mgr);
  }
  mgr->registerExternalConfig(cfgs);
}

// Needs the extension still set, because the configuration manager is reached through it; without
// one the point collection manager is kept. Afterwards the frame gives up its reference, and the
// next registration creates a new manager.
void Frame::deregisterExternalConfigs() {
  const motion::core::IMotionExt* ext = getMotionExtIF();
  motion::core::cfg::IExtCfgMgr* cfgs = ext != nullptr ? ext->getExtCfgMgr() : nullptr;
  if (cfgs == nullptr) {
    ROBOTICS_TRACE_ERR("%s", "Failed to get external config manager from extension interface");
    return;
  }
  std::shared_ptr<point_collection::IPointCollectionManager> mgr = getPointCollectionManager();
  if (!mgr) return;
  mgr->deregisterExternalConfig(cfgs);
  setPointCollectionManager(nullptr);
}

}  // namespace motion::robotics
