#pragma once
// Registry of the job sections: each section's ID (order of registration)
// and its sequence number (its place in the running order; equal to the ID
// until the kernel reads its explicit sequence).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/id_manager.h"
#include "motion/core/motion_result.h"

namespace motion::core::job {

inline constexpr MotionResult JOB_E_SECTION_UNKNOWN = 0xF0000005u;
inline constexpr MotionResult JOB_E_SECTION_NOT_SEQUENCED = 0xF0000006u;

// Defined by unit tests only (a manager of their own sections).
struct SectionManagerTestAccess;

class SectionManager : public IDManager<unsigned int> {
 public:
  [[gnu::visibility("hidden")]] static constexpr std::uint32_t SEQ_NONE = 0xFFFFFFFFu;

  struct Data {
    std::string name;
    std::uint32_t id = 0;
    std::uint32_t seqNr = SEQ_NONE;
  };

  static SectionManager* getMgr();

  ~SectionManager() override = default;

  virtual MotionResult getSeqNr(unsigned int sectId, unsigned int& seqNr) const;
  virtual MotionResult getSectId(unsigned int seqNr, unsigned int& sectId) const;
  virtual MotionResult readSectionSequence(const char* text);
  virtual MotionResult readSectionSequence(const std::vector<std::string>& names);
  virtual void registerSection(IJobSection* section);
  virtual const IJobSection* findSection(const char* name) const;
  virtual const IJobSection* findBySeq(unsigned int seqNr) const;
  virtual std::string toString(bool sortBySeq) const;
  virtual std::vector<std::string> toStringVec(bool sortBySeq, bool onlyInSequence) const;
  virtual bool isSectionEarlier(unsigned int sectA, unsigned int sectB) const;
  using IDManager<unsigned int>::toString;

  std::vector<Data> toDataVec(bool sortBySeq, bool onlyInSequence) const;
  static void splitString(const char* text, const char* separator, std::vector<std::string>& out);

 private:
  friend struct SectionManagerTestAccess;
  using Sequence = std::vector<std::uint32_t>;

  SectionManager() = default;
  [[gnu::visibility("hidden")]] std::uint32_t seqOf(std::uint32_t id, const Sequence& seq) const;
  const Sequence& sequence() const { return *m_sequence.load(std::memory_order_acquire); }
  // Puts a sequence in force; every one put in force before stays readable.
  [[gnu::visibility("hidden")]] void install(Sequence&& seq);

  // The sequence in force, read without a lock by every job list's run (the
  // motion cycle among them): it is replaced as a whole, only at kernel
  // start and stop, and a sequence once in force is never freed, so a
  // reader still holding the one before reads valid numbers. An empty
  // sequence stands for "sequence number equals the ID".
  std::mutex m_writeMutex;
  std::vector<std::unique_ptr<const Sequence>> m_kept;
  [[gnu::visibility("hidden")]] static inline const Sequence kNoSequence{};
  std::atomic<const Sequence*> m_sequence{&kNoSequence};
  std::map<std::uint32_t, IJobSection*> m_sections;
  // The singleton, set once by getMgr and never deleted.
  static inline SectionManager* s_manager = nullptr;
};

}  // namespace motion::core::job

extern "C" {
// The job library's section manager.
motion::core::job::SectionManager* getSectionMgr();
}
