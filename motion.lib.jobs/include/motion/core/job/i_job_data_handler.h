#pragma once
// The job-data handler of one command: job objects publish pointers to
// their own containers under a data id and a section, readers receive the
// publisher's container chosen by the section order.

#include <cstdint>

#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_result.h"
#include "motion/core/job/named_type.h"
#include "motion/core/motion_result.h"
#include "motion/core/obj_factory.h"

namespace motion::core::job {

enum SectionMatchMode : std::uint32_t {
  SECTION_MATCH_EARLIER = 0,  // latest publisher before the reader's section
  SECTION_MATCH_EXACT = 1,    // publisher of exactly the reader's section
};

class IJobDataHandler : public IAmCreatable {
 public:
  ~IJobDataHandler() override = default;
  IJobDataHandler* createNew() const override = 0;
  const char* getID() const override = 0;
  virtual MotionResult registerPublish(unsigned long dataId, const IJobSection* section, const char* publisher,
                                       const IContainer* container) = 0;
  virtual MotionResult registerRead(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                    const char* reader, const IContainer*& container) = 0;
  virtual MotionResult readWhenAvailable(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                         const IContainer*& container) = 0;
  virtual MotionResult registerPublishMutable(unsigned long dataId, const IJobSection* section,
                                              const char* publisher, IContainer& container) = 0;
  virtual MotionResult registerReadMutable(unsigned long dataId, const IJobSection* section, SectionMatchMode mode,
                                           const char* reader, IContainer*& container) = 0;
  virtual void clear() = 0;
};

// Typed helpers of the job objects: publish a container, read one of the
// expected type (a publication of another type reads as wrong type).
template <typename C>
MotionResult publishJobData(IJobDataHandler& handler, const IJobSection& section, const char* publisher,
                            const C& container) {
  return handler.registerPublish(C::getMyID(), &section, publisher, &container);
}
template <typename C>
[[gnu::visibility("hidden")]]
MotionResult readJobData(IJobDataHandler& handler, const IJobSection& section, SectionMatchMode mode,
                         const char* reader, const C*& out) {
  out = nullptr;
  const IContainer* found = nullptr;
  const MotionResult r = handler.registerRead(C::getMyID(), &section, mode, reader, found);
  if (r != 0) {
    return r;
  }
  out = containerCast<C>(found);
  return out == nullptr ? JOB_E_WRONG_TYPE : 0u;
}

}  // namespace motion::core::job
