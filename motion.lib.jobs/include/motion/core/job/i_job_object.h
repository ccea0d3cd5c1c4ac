#pragma once
// Job objects: each puts its job functions into a command's job lists and
// exchanges data through the command's job-data handler. JobObjectBase
// gives the defaults.

#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_list.h"
#include "motion/core/joint_trafo/i_joint_trafo.h"
#include "motion/core/obj_factory.h"

namespace motion::core::dia {
class IDia;
}

namespace motion::core::job {

// What a job object of an option is told about the option's history; the
// command library sets it on every job it creates for an option.
enum OptMetaInfo : std::uint32_t {
  OPT_META_PERM_FIRST_CMD = 0,          // permanent or eternal, first command
  OPT_META_PERM_APPLIED_BEFORE = 1,     // permanent or eternal, applied before and stays
  OPT_META_PERM_REPLACED = 2,           // permanent, replaced an applied one of that name
  OPT_META_ONCE = 3,                    // once, nothing else of that name
  OPT_META_ONCE_SECOND_CMD = 4,         // once, second and last command
  OPT_META_ONCE_REPLACED_LAST = 5,      // once, replaced a once option in its last command
  OPT_META_ONCE_OVER_APPLIED_PERM = 6,  // once, over an applied permanent or eternal one
  OPT_META_PERM_AFTER_ONCE = 7,         // permanent or eternal, instead of a once option in its last command
  OPT_META_ONCE_REPLACED_LAST_OVER_PERM = 8,
  OPT_META_ONCE_OVER_NEW_PERM = 9,      // once, over a new permanent or eternal one
  // What a job copied into an inserted command gets instead of 0, 3 and 9.
  OPT_META_COPY_PERM_FIRST_CMD = 10,
  OPT_META_COPY_ONCE = 11,
  OPT_META_COPY_ONCE_OVER_NEW_PERM = 12,
  OPT_META_PERM_LAST_BEFORE_REMOVAL = 13,  // permanent, last command before a deferred removal
};

class IJobObject : public IAmCreatable {
 public:
  ~IJobObject() override = default;
  IJobObject* createNew() const override = 0;
  const char* getID() const override = 0;
  virtual std::uint32_t getType() const { return 0; }
  virtual MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) = 0;
  virtual MotionResult registerOutputs(IJobDataHandler* handler) = 0;
  virtual MotionResult registerInputs(IJobDataHandler* handler) = 0;
  virtual MotionResult setJobData(const IContainer* data) = 0;
  virtual MotionResult checkParameter(const IContainer* data, dia::IDia* dia) const = 0;
  virtual std::string getJobString() const = 0;
  virtual const IContainer* getJobData() const = 0;
  virtual bool copyToInsertCmd() const = 0;
  virtual MotionResult copyOutputs(IJobObject* other) const = 0;
  virtual MotionResult setCmdOptMetaInfo(OptMetaInfo info) = 0;
  virtual OptMetaInfo getCmdOptMetaInfo() const = 0;
};

class JobObjectBase : public IJobObject {
 public:
  ~JobObjectBase() override = default;
  MotionResult registerOutputs(IJobDataHandler* handler) override { return handler == nullptr ? JOB_E_NULL : 0; }
  MotionResult registerInputs(IJobDataHandler* handler) override { return handler == nullptr ? JOB_E_NULL : 0; }
  MotionResult setJobData(const IContainer*) override { return 0; }
  MotionResult checkParameter(const IContainer*, dia::IDia*) const override { return 0; }
  std::string getJobString() const override { return std::string(); }
  const IContainer* getJobData() const override { return nullptr; }
  bool copyToInsertCmd() const override { return true; }
  MotionResult copyOutputs(IJobObject*) const override { return 0; }
  MotionResult setCmdOptMetaInfo(OptMetaInfo) override { return 0; }
  OptMetaInfo getCmdOptMetaInfo() const override { return OPT_META_PERM_APPLIED_BEFORE; }
};

// The joint-transformation view of a job object.
class IJobObjMCS {
 public:
  virtual ~IJobObjMCS() = default;
  static IJobObjMCS* from(IJobObject* object) { return dynamic_cast<IJobObjMCS*>(object); }
  virtual std::uint32_t getPointOfWorkIndex() const = 0;  // 0, 1 or 2
  // The joint poses of an axis pose into a new array the caller owns;
  // 0x170000 on success. Without a transformation 0xF000000C.
  virtual MotionResult getAdditionalJointPoses(const cmd::KinPose& /*acs*/, std::unique_ptr<cmd::PoseT[]>& /*poses*/) {
    return 0xF000000Cu;
  }
  // A copy of the transformation's capabilities; negative on failure.
  virtual MotionResult getAllJointTrafoCapabilities(joint_trafo::CapabilityMap& /*caps*/) const { return 0xF000000Cu; }
  // For a command started outside the buffer: the start is taken anew from
  // the kinematics' interpolated position.
  virtual MotionResult reinitTrafoForUnbufferedCmd() { return 0xF000000Cu; }
};

}  // namespace motion::core::job
