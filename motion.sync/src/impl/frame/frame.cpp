/*
 * Keeps the process-wide state that the library needs from the kernel: the provider manager, the
 * helper objects, the job sections and the cam table manager. The expected order is init, start,
 * stop, deinit: init builds the manager, start fetches helpers and sections through the motion
 * extension interface, stop clears those pointers again and deinit deletes the manager. Pointers
 * that other threads may read are atomics, while the shared cam table manager sits behind a mutex.
 * A failed lookup is traced and leaves a null or unchanged pointer, so readers have to test what
 * they get.
 */
#include "motion/sync/frame.h"

#include "frame/ext_system.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/job/i_job.h"
#include "motion/core/job/section_manager.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/system/i_motion_sys.h"
#include "motion/core/i_system.h"
#include "motion/core/obj_manager/object_manager.h"
#include "motion/core/state/state_machine.h"
#include "motion/core/system/boot_mgr.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/debug_trace.h"
#include "provider/provider_mgr.h"

namespace motion::sync {

// The id is used as index into m_sections, the name for the lookup in the section manager. The
// order matters too, because the lookup ends at the first name it can't find.
const std::array<std::pair<SectionID, const char*>, SECTION_COUNT> Frame::REQUIRED_SECTIONS{{
    {OBJ_DATA, "OBJ_DATA"},
    {CMD_DATA, "CMD_DATA"},
    {PREEXEC_OPMODE, "PREEXEC_OPMODE"},
    {PREEXEC, "PREEXEC"},
    {EXEC_DYNAMICS, "EXEC_DYNAMICS"},
}};

motion::core::ISystem* extSystem() {
  // The system table's handle is the kernel's motion system interface.
  const MotionSysIfT* table = Frame::getInstance().getSysIF();
  // The first word is cast without a check, so it has to hold exactly an IMotionSys pointer or
  // null.
  auto* sys = table != nullptr ? static_cast<motion::core::IMotionSys*>(table->words[0]) : nullptr;
  return sys != nullptr ? sys->getSystem() : nullptr;
}

Frame& Frame::getInstance() {
  // Built on the first call, which the language makes thread-safe, and destroyed at program exit,
  // where the destructor runs deinit.
  static Frame frame;
  return frame;
}

Frame::~Frame() { deinit(); }

void Frame::init(const std::string& bundlePath) {
  // The position in this list becomes the index in m_cmdTypeIds, so reordering the names changes
  // which type an index stands for.
  const char* names[10] = {GEAR_IN_POS_EX_NAME, GEAR_IN_POS_NAME,  SYNC_POS_CMD_GENERIC, GEAR_IN_VEL_EX_NAME,
                           GEAR_IN_VEL_NAME,    SYNC_VEL_CMD_GENERIC, FLEXPROFILE_NAME,  FLEXPROFILE_EX_NAME,
                           CAMIN_NAME,          CAMIN_EX_NAME};
  for (std::size_t i = 0; i < 10; ++i) m_cmdTypeIds[i] = motion::core::cmd::CmdTypeID{motion::core::ObjectType::Axis, names[i]};
  // Without memory for the manager the frame keeps none: the kernel
  // registration then reports the missing manager.
  provider::ProviderMgr* fresh = nullptr;
  try {
    fresh = new provider::ProviderMgr();
  } catch (...) {
    fresh = nullptr;
  }
  // The swap comes before the delete, so the member doesn't point to the deleted manager. A
  // repeated init thus replaces the old manager instead of leaking it.
  delete m_providerMgr.exchange(fresh, std::memory_order_acq_rel);
  if (fresh != nullptr) fresh->init(bundlePath);
}

// The two steps are independent: missing helpers don't keep the sections from being looked up.
// Failures show up in the trace alone, as there is no return value.
void Frame::start() {
  registerHelper();
  getRequiredSectionPointers();
}

// Returns false also when there is no manager. The manager is stopped but not deleted here; that
// is left to deinit or to a later init.
bool Frame::stop() {
  m_dataProviderIF.store(nullptr, std::memory_order_release);
  provider::ProviderMgr* mgr = getProviderMgr();
  const bool result = mgr != nullptr && mgr->stop();
  // From here on getSection returns null until start has filled the pointers again.
  for (auto& s : m_sections) s.store(nullptr, std::memory_order_release);
  m_ipoFactory.store(nullptr);
  m_unitHelper.store(nullptr);
  m_moduloHelper.store(nullptr);
  m_providerHelper.store(nullptr);
  return result;
}

// The member is null after the swap, so a second call, such as the one from the destructor,
// deletes null and does nothing.
void Frame::deinit() { delete m_providerMgr.exchange(nullptr, std::memory_order_acq_rel); }

void Frame::registerHelper() {
  motion::core::IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("creation of helper classes failed, because %s is not set", "motion extension interface");
    return;
  }
  motion::core::IObjFactory* factory = ext->getObjFactory();
  if (factory == nullptr) {
    SYNC_TRACE_ERR("creation of helper classes failed, because %s is not set", "object factory");
    return;
  }
  // Pairs the factory's name for a helper with the slot that receives it. A new helper needs its
  // slot cleared in stop as well.
  const std::pair<const char*, std::atomic<const motion::core::IAmCreatable*>*> helpers[] = {
      {"motion::core::ipo::IpoFactoryT", &m_ipoFactory},
      {"motion::core::UnitHelperT", &m_unitHelper},
      {"motion::core::modulo::ModuloT", &m_moduloHelper},
      {"motion::core::provider_new::ProviderHelperT", &m_providerHelper},
  };
  for (const auto& [name, slot] : helpers) {
    const motion::core::IAmCreatable* obj = nullptr;
    const motion::core::MotionResult r = factory->getConstObj(name, motion::core::ObjFactoryType::HELPER, obj);
    if (motion::core::isMotionFailure(r)) {
      SYNC_TRACE_ERR("creation of helper %s failed with error code 0x%08X.", name, r);
      // One failed helper doesn't hold up the others; its slot keeps the value it had, which is
      // null after stop.
      continue;
    }
    slot->store(obj, std::memory_order_release);
  }
}

void Frame::getRequiredSectionPointers() {
  // Clearing first means that an early return below leaves null pointers and not those of a
  // previous start.
  for (auto& s : m_sections) s.store(nullptr, std::memory_order_release);
  motion::core::IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr) {
    SYNC_TRACE_ERR("get of required sections failed, because %s is not set", "motion extension interface");
    return;
  }
  const motion::core::job::SectionManager* mgr = ext->getSectionMgr();
  if (mgr == nullptr) {
    SYNC_TRACE_ERR("get of required sections failed, because %s is not set", "section manager");
    return;
  }
  for (const auto& [id, name] : REQUIRED_SECTIONS) {
    const motion::core::job::IJobSection* section = mgr->findSection(name);
    if (section == nullptr) {
      SYNC_TRACE_ERR("section %s could not be found!", name);
      // Sections after the missing one stay null. If PREEXEC is missing, for example, the three
      // before it are set and EXEC_DYNAMICS is not.
      return;
    }
    m_sections[id].store(section, std::memory_order_release);
  }
}

const motion::core::job::IJobSection* Frame::getSection(SectionID id) const {
  // The unsigned cast turns a negative id into a large number, so this one comparison guards both
  // ends of the array.
  if (static_cast<std::uint32_t>(id) >= SECTION_COUNT) return nullptr;
  return m_sections[id].load(std::memory_order_acquire);
}

void Frame::setCamTableMgr(std::shared_ptr<ICamTableMgr> mgr) {
  std::lock_guard<std::mutex> lock(m_camMutex);
  // If this drops the last reference to the old manager, its destructor runs with the mutex held
  // and must not call back into the cam table accessors.
  m_camTableMgr = std::move(mgr);
}

std::shared_ptr<ICamTableMgr> Frame::getCamTableMgr() const {
  std::lock_guard<std::mutex> lock(m_camMutex);
  // The copy is made under the lock, so the caller's manager stays alive even if another one is
  // set right afterwards.
  return m_camTableMgr;
}

// Asks the factory for a new object on each call, and the caller becomes its owner;
// createLinearizer puts it into a LinearizePtr for that. Null means that the interface, the
// factory or the creation failed, and the trace tells which.
motion::core::modulo::ILinearize* Frame::createLinearizeInstance() const {
  motion::core::IMotionExt* ext = getMotionExtIF();
  motion::core::IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    SYNC_TRACE_ERR("creation of helper classes failed, because %s is not set",
                   ext == nullptr ? "motion extension interface" : "object factory");
    return nullptr;
  }
  motion::core::IAmCreatable* obj = nullptr;
  const motion::core::MotionResult r = factory->createObj("motion::core::modulo::Linearize", motion::core::ObjFactoryType::HELPER, obj);
  if (motion::core::isMotionFailure(r)) {
    SYNC_TRACE_ERR("creation of helper motion::core::modulo::Linearize failed with error code 0x%08X.", r);
    return nullptr;
  }
  auto* lin = static_cast<motion::core::modulo::ILinearize*>(obj);
  return lin;
}

motion::core::IAmCreatable* Frame::createDiagCollectorInstance() const {
  motion::core::IMotionExt* ext = getMotionExtIF();
  motion::core::IObjFactory* factory = ext != nullptr ? ext->getObjFactory() : nullptr;
  if (factory == nullptr) {
    SYNC_TRACE_ERR("creation of helper classes failed, because %s is not set",
                   ext == nullptr ? "motion extension interface" : "object factory");
    return nullptr;
  }
  motion::core::IAmCreatable* obj = nullptr;
  const motion::core::MotionResult r = factory->createObj("motion::core::DiagCollector", motion::core::ObjFactoryType::HELPER, obj);
  if (motion::core::isMotionFailure(r)) {
    SYNC_TRACE_ERR("creation of helper motion::core::DiagCollector failed with error code 0x%08X.", r);
    return nullptr;
  }
  return obj;
}

}  // namespace motion::sync
