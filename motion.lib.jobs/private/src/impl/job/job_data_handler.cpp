/*
 * Connects producers and consumers of job data by data id and section, handing out pointers to
 * containers that stay owned by their publishers. Publications are kept per data id in a map
 * ordered by section key, so a read can ask for exactly one section or for the latest one before
 * the reader. The public methods funnel into publish and readInternal, and named reads are also
 * recorded in m_readers. A publication must be registered before the read that needs it, and its
 * container must outlive the use of the pointer.
 */
#include "motion/core/job/job_data_handler.h"

#include <new>

#include "motion/core/job/i_job_list.h"
#include "motion/core/job/section_manager.h"

namespace motion::core::job {

// The new handler starts empty and takes over nothing from this one. It is null when memory runs
// out, so the caller must check it.
JobDataHandler* JobDataHandler::createNew() const { return new (std::nothrow) JobDataHandler(); }

JobDataHandler::MapKey JobDataHandler::makeKey(const IJobSection& section) {
  MapKey key;
  key.sectId = section.id;
  unsigned int seq = SectionManager::SEQ_NONE;
  // A section without a known sequence number gets SEQ_NONE, whatever the failed lookup left in
  // seq.
  if (SectionManager::getMgr()->getSeqNr(section.id, seq) != 0) {
    seq = SectionManager::SEQ_NONE;
  }
  key.seqNr = seq;
  return key;
}

// At least one of readOnly and writable is null, and a null writable marks the datum as read-only
// for getContainerForRead.
MotionResult JobDataHandler::publish(unsigned long dataId, const IJobSection* section, const char* publisher,
                                     const IContainer* readOnly, IContainer* writable) {
  if (section == nullptr) {
    return JOB_E_NULL;
  }
  const MapKey key = makeKey(*section);
  auto& perId = m_publishers[dataId];
  // A data id can be published once per section. Read-only and mutable publications share this
  // slot, so one of each is refused as well, and the first one stays in place.
  if (perId.count(key) != 0) {
    return JOB_E_SECOND_PUBLICATION;
  }
  perId.emplace(key, JobDataEntry{publisher, readOnly, writable});
  return 0;
}

MotionResult JobDataHandler::registerPublish(unsigned long dataId, const IJobSection* section,
                                             const char* publisher, const IContainer* container) {
  return publish(dataId, section, publisher, container, nullptr);
}

MotionResult JobDataHandler::registerPublishMutable(unsigned long dataId, const IJobSection* section,
                                                    const char* publisher, IContainer& container) {
  return publish(dataId, section, publisher, nullptr, &container);
}

MotionResult JobDataHandler::registerRead(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                          const char* reader, const IContainer*& container) {
  return readInternal(dataId, section, mode, reader, &container, nullptr);
}

// Passes no reader name, so this access leaves no entry in m_readers.
MotionResult JobDataHandler::readWhenAvailable(unsigned long dataId, const IJobSection* section,
                                               SectionMatchMode mode, const IContainer*& container) {
  return readInternal(dataId, section, mode, nullptr, &container, nullptr);
}

MotionResult JobDataHandler::registerReadMutable(unsigned long dataId, const IJobSection* section,
                                                 SectionMatchMode mode, const char* reader, IContainer*& container) {
  return readInternal(dataId, section, mode, reader, nullptr, &container);
}

// Callers pass either readOut or writeOut, and this choice decides between read and write access.
// The output is cleared first, so it is null after a failure.
MotionResult JobDataHandler::readInternal(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                          const char* reader, const IContainer** readOut, IContainer** writeOut) {
  if (readOut != nullptr) {
    *readOut = nullptr;
  }
  if (writeOut != nullptr) {
    *writeOut = nullptr;
  }
  if (section == nullptr) {
    return JOB_E_NULL;
  }
  // Uses find because operator[] would create an empty entry for an id that was merely asked for.
  const auto perId = m_publishers.find(dataId);
  if (perId == m_publishers.end() || perId->second.empty()) {
    return JOB_E_DATUM_NOT_PUBLISHED;
  }
  const MapKey key = makeKey(*section);
  const auto& entries = perId->second;
  if (mode == SECTION_MATCH_EXACT) {
    const auto it = entries.find(key);
    if (it == entries.end()) {
      return JOB_E_NO_EXACT_PUBLICATION;
    }
    return getContainerForRead(it->second, section->id, *section, reader, readOut, writeOut);
  }
  // Latest publication before the reader; a reader without sequence number
  // (key 0xFFFFFFFF) gets the last one.
  auto it = key.seqNr == SectionManager::SEQ_NONE ? entries.end() : entries.lower_bound(key);
  // With publications at 10 and 30, a reader at 30 finds 30 as lower bound and steps back to 10,
  // so it never gets its own section's data. A reader at 40 gets 30, and one at 10 stands at begin
  // and fails. This check also makes the decrement below valid.
  if (it == entries.begin()) {
    return JOB_E_NO_EARLIER_PUBLICATION;
  }
  --it;
  return getContainerForRead(it->second, it->first.sectId, *section, reader, readOut, writeOut);
}

MotionResult JobDataHandler::getContainerForRead(const JobDataEntry& entry, std::uint32_t publisherSect,
                                                 const IJobSection& readerSect, const char* reader,
                                                 const IContainer** readOut, IContainer** writeOut) {
  const IContainer* handedOut = nullptr;
  bool forWriting = false;
  if (writeOut != nullptr) {
    // A datum published as read-only is never handed out for writing.
    if (entry.mutableContainer == nullptr) {
      return JOB_E_READ_ONLY;
    }
    *writeOut = entry.mutableContainer;
    handedOut = entry.mutableContainer;
    forWriting = true;
  } else {
    // A mutable publication also serves plain readers, who then see it through a const pointer.
    handedOut = entry.readOnly != nullptr ? entry.readOnly : entry.mutableContainer;
    *readOut = handedOut;
  }
  // Only successful accesses get this far, so m_readers holds no failed attempts.
  if (reader != nullptr) {
    m_readers.push_back(ReaderRecord{publisherSect, readerSect.id, reader, handedOut, forWriting});
  }
  return 0;
}

// Forgets the registrations but deletes no containers, and pointers handed out earlier are not
// reset.
void JobDataHandler::clear() {
  m_publishers.clear();
  m_readers.clear();
}

}  // namespace motion::core::job
