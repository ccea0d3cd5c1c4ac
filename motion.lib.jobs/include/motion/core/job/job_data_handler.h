/*
 * Declares a store through which job objects pass data containers to each other, filed first by
 * data id and then by section sequence. Publishing and reading each have a read-only and a
 * writable form, and the private helpers take both forms in one signature with a separate pointer
 * for each. The store holds raw container pointers and its defaulted destructor frees none of
 * them, so a publisher must keep its container alive for as long as the entry can be read.
 */
#pragma once
// The job-data handler: publications keyed by data id and sequence number,
// and the record of every named read.

#include <cstdint>
#include <map>
#include <vector>

#include "motion/core/job/i_job_data_handler.h"

namespace motion::core::job {

class JobDataHandler : public IJobDataHandler {
 public:
  static constexpr const char* ID = "motion::core::JobDataHandler";

  struct MapKey {
    std::uint32_t sectId = 0;
    std::uint32_t seqNr = 0;
    // Only seqNr takes part in the order, so {3, 10} and {7, 10} are the same key in the inner
    // map, and one data id holds at most one entry per sequence number.
    bool operator<(const MapKey& other) const { return seqNr < other.seqNr; }
  };
  struct JobDataEntry {
    // Kept as a bare pointer, so the text must outlive the entry.
    const char* publisher = nullptr;
    const IContainer* readOnly = nullptr;
    IContainer* mutableContainer = nullptr;
  };
  struct ReaderRecord {
    std::uint32_t publisherSectId = 0;
    std::uint32_t readerSectId = 0;
    const char* reader = nullptr;
    const IContainer* container = nullptr;
    bool forWriting = false;
  };
  using PublisherMap = std::map<std::uint64_t, std::map<MapKey, JobDataEntry>>;

  JobDataHandler() = default;
  ~JobDataHandler() override = default;
  JobDataHandler* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult registerPublish(unsigned long dataId, const IJobSection* section, const char* publisher,
                               const IContainer* container) override;
  MotionResult registerRead(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                            const char* reader, const IContainer*& container) override;
  MotionResult readWhenAvailable(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                 const IContainer*& container) override;
  MotionResult registerPublishMutable(unsigned long dataId, const IJobSection* section, const char* publisher,
                                      IContainer& container) override;
  MotionResult registerReadMutable(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                   const char* reader, IContainer*& container) override;
  void clear() override;

  const PublisherMap& getMap() const { return m_publishers; }
  // Refers to the live vector: growth invalidates references to single records, so copy whatever
  // must be kept.
  const std::vector<ReaderRecord>& getReaders() const { return m_readers; }

 private:
  [[gnu::visibility("hidden")]] static MapKey makeKey(const IJobSection& section);
  [[gnu::visibility("hidden")]] MotionResult publish(unsigned long dataId, const IJobSection* section, const char* publisher,
                       const IContainer* readOnly, IContainer* writable);
  MotionResult readInternal(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                            const char* reader, const IContainer** readOut, IContainer** writeOut);
  MotionResult getContainerForRead(const JobDataEntry& entry, std::uint32_t publisherSect,
                                   const IJobSection& readerSect, const char* reader, const IContainer** readOut,
                                   IContainer** writeOut);

  PublisherMap m_publishers;
  std::vector<ReaderRecord> m_readers;
};

}  // namespace motion::core::job
