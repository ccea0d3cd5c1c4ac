#pragma once
// Job objects, job lists, the job data of a command and the job sections,
// as the kernel calls them. The job library implements them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/job/named_type.h"
#include "motion/core/motion_result.h"

namespace motion::core::job {

class ISection;

enum class SectionMatchMode : std::uint32_t { EXACT = 0, AT_LEAST = 1 };

class IJobDataHandler {
 public:
  virtual ~IJobDataHandler() = default;
  virtual MotionResult registerPublish(std::uint64_t dataId, const ISection* section, const char* publisher,
                                       cmd::IContainer* container) = 0;
  virtual MotionResult registerRead(std::uint64_t dataId, const ISection* section, const char* reader) = 0;
  virtual MotionResult readWhenAvailable(std::uint64_t dataId, const ISection* section, SectionMatchMode mode,
                                         const cmd::IContainer*& datum) = 0;
  virtual void clear() = 0;
};

class IJobObject {
 public:
  virtual ~IJobObject() = default;
  virtual const char* getName() const = 0;
  virtual std::string getCmdOptMetaInfo() const = 0;
  virtual MotionResult setJobData(IJobDataHandler* handler) = 0;
};

// The joint-transformation view of a job object.
class IJobObjMCS {
 public:
  virtual ~IJobObjMCS() = default;
  static IJobObjMCS* from(IJobObject* object) { return dynamic_cast<IJobObjMCS*>(object); }
  virtual std::uint32_t getPointOfWorkIndex() const = 0;  // 0, 1 or 2
};

class IJobList {
 public:
  virtual ~IJobList() = default;
  virtual MotionResult addJob(const std::function<MotionResult()>& job, const char* name, std::uint32_t flags) = 0;
};

class ISectionMgr {
 public:
  virtual ~ISectionMgr() = default;
  virtual MotionResult getSeqNr(const ISection* section, std::uint32_t& seqNr) const = 0;
  virtual const ISection* findSection(const char* name) const = 0;
  virtual MotionResult readSectionSequence(const char* text) = 0;
};

// The names of the job sections, in the job library's order.
struct SectionNameList {
  static std::vector<std::string> getSectionNameList();
  static const ISection* g_objData;
  static const ISection* g_cmdData;
  static const ISection* g_geometryPCSReady;
  static const ISection* g_geometryACSReady;
};
struct BwdTrafoSectionNameList {
  static std::vector<std::string> getSectionNameList();
};
struct FwdTrafoSectionNameList {
  static std::vector<std::string> getSectionNameList();
};
struct BwdTrafo2SectionNameList {
  static std::vector<std::string> getSectionNameList();
};
struct FwdTrafo2SectionNameList {
  static std::vector<std::string> getSectionNameList();
};

// The job library's process-wide section manager.
ISectionMgr* getSectionMgr();

}  // namespace motion::core::job
