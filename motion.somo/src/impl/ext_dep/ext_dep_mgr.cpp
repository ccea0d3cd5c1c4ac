/*
 * Keeps the current motion extension and a table of section pointers looked up by name through its
 * section manager. Setting an extension clears the table and refills it, and setting null just
 * clears it.
 */
#include "motion/somo/ext_dep_mgr.h"

#include "motion/core/job/section_manager.h"
#include "motion/somo/debug_trace.h"

namespace motion::somo {

ExtDepMgr& ExtDepMgr::getInstance() {
  static ExtDepMgr instance;
  return instance;
}

void ExtDepMgr::setMotionExtIF(const core::IMotionExt* ext) {
  m_ext.store(ext, std::memory_order_release);
  // Clearing first keeps pointers of the previous extension from surviving a lookup that fails.
  deinitSectionPointers();
  if (ext != nullptr) (void)getRequiredSectionPointers();
}

bool ExtDepMgr::getRequiredSectionPointers() {
  const core::IMotionExt* ext = getMotionExtIF();
  if (ext == nullptr) {
    SOMO_TRACE_ERR("get of required sections failed, because %s is not set", "motion extension interface");
    return false;
  }
  core::job::SectionManager* sections = ext->getSectionMgr();
  if (sections == nullptr) {
    SOMO_TRACE_ERR("get of required sections failed, because %s is not set", "section manager");
    return false;
  }
  for (const RequiredSectionEntry& e : REQUIRED_SECTIONS) {
    const core::job::IJobSection* s = sections->findSection(e.name);
    // The first missing section ends the search; those found before it stay stored, so false does
    // not mean an empty table.
    if (s == nullptr) {
      SOMO_TRACE_ERR("section %s could not be found!", e.name);
      return false;
    }
    m_sections[static_cast<std::size_t>(e.id)].store(s, std::memory_order_release);
  }
  return true;
}

void ExtDepMgr::deinitSectionPointers() {
  for (auto& s : m_sections) s.store(nullptr, std::memory_order_release);
}

}  // namespace motion::somo
