#pragma once
// The extension handle the signals extension's job objects reach the kernel
// through, and the job sections they place their jobs and data in; set by
// the component at start, cleared at stop. Every field is atomic: the C
// entries and the jobs read them from other threads.

#include <array>
#include <atomic>
#include <cstddef>

#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/job/i_job_section.h"

namespace motion::somo {

enum class SectionID : std::size_t {
  OBJ_DATA = 0,
  CMD_DATA = 1,
  PREEXEC_OPMODE = 2,
  PREEXEC = 3,
  EXEC_DYNAMICS = 4,
  EXEC_FINAL = 5,
  GEOMETRY_TOOL_OFFSET = 6,
};
inline constexpr std::size_t SECTION_COUNT = 7;

struct RequiredSectionEntry {
  SectionID id;
  const char* name;
};
inline constexpr std::array<RequiredSectionEntry, SECTION_COUNT> REQUIRED_SECTIONS{{
    {SectionID::OBJ_DATA, "OBJ_DATA"},
    {SectionID::CMD_DATA, "CMD_DATA"},
    {SectionID::PREEXEC_OPMODE, "PREEXEC_OPMODE"},
    {SectionID::PREEXEC, "PREEXEC"},
    {SectionID::EXEC_DYNAMICS, "EXEC_DYNAMICS"},
    {SectionID::EXEC_FINAL, "EXEC_FINAL"},
    {SectionID::GEOMETRY_TOOL_OFFSET, "GEOMETRY_TOOL_OFFSET"},
}};

class ExtDepMgr {
 public:
  static ExtDepMgr& getInstance();
  // Clears the sections; with a handle, looks them up again.
  void setMotionExtIF(const core::IMotionExt* ext);
  const core::IMotionExt* getMotionExtIF() const { return m_ext.load(std::memory_order_acquire); }
  // False when the handle, its section manager or a section is missing; the
  // sections after a missing one stay null.
  bool getRequiredSectionPointers();
  const core::job::IJobSection* getSection(SectionID id) const {
    const auto i = static_cast<std::size_t>(id);
    return i < SECTION_COUNT ? m_sections[i].load(std::memory_order_acquire) : nullptr;
  }
  void deinitSectionPointers();

 private:
  ExtDepMgr() = default;
  ~ExtDepMgr() { deinitSectionPointers(); }
  std::atomic<const core::IMotionExt*> m_ext{nullptr};
  std::array<std::atomic<const core::job::IJobSection*>, SECTION_COUNT> m_sections{};
};

}  // namespace motion::somo
