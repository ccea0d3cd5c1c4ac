#pragma once
// The one job an option carries into a command, and the test job that
// checks a record before it is taken.

#include <memory>
#include <vector>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::builtin_opt {

enum class JobFailure { NONE, CREATE, DATA };

// A job of the type, given the container when there is one; null when it
// cannot be made or refuses the data (then why says which).
inline job::IJobObject* createJobObj(IObjFactory* factory, const char* type, const IContainer* data,
                                     JobFailure* why = nullptr) {
  IAmCreatable* created = nullptr;
  job::IJobObject* job = nullptr;
  if (factory != nullptr && factory->createObj(type, ObjFactoryType::JOB_OBJECT, created) == result::OBJ_FACTORY_OK &&
      created != nullptr) {
    job = dynamic_cast<job::IJobObject*>(created);
    if (job == nullptr) {
      delete created;
    }
  }
  if (job == nullptr) {
    if (why != nullptr) *why = JobFailure::CREATE;
    return nullptr;
  }
  if (data != nullptr && isMotionFailure(job->setJobData(data))) {
    if (why != nullptr) *why = JobFailure::DATA;
    delete job;
    return nullptr;
  }
  if (why != nullptr) *why = JobFailure::NONE;
  return job;
}

// The jobs of createJobs: the one job, or none.
inline std::vector<job::IJobObject*> jobsOf(job::IJobObject* job) {
  std::vector<job::IJobObject*> jobs;
  if (job != nullptr) {
    jobs.push_back(job);
  }
  return jobs;
}

// ERR_NOK without a job, ERR_INVALID_PARAMS when the job refuses the record.
inline CmdResult checkWithTestJob(IObjFactory& factory, const char* type, const IContainer* data, dia::IDia& dia,
                                  JobFailure* why = nullptr) {
  std::unique_ptr<job::IJobObject> job(createJobObj(&factory, type, data, why));
  if (!job) {
    return ERR_NOK;
  }
  return isMotionFailure(job->checkParameter(data, &dia)) ? ERR_INVALID_PARAMS : STS_OK;
}

}  // namespace motion::core::cmd::builtin_opt
