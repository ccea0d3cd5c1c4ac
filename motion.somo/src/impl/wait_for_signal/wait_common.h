/*
 * Holds what does not depend on the signal state a wait looks for. registerWait registers the job
 * prototype and then the command, and unregisterWait removes them in the same order. For a single
 * command, create makes the object, bindRead connects the job to the record the command publishes
 * in the command data section, and addToList places the job's step in that same section.
 */
#pragma once
// Pieces both wait commands share: creation, the validation of the signal
// id, the execution-list step and the registration with both factories.

#include <new>
#include <utility>

#include "cmd/flatbuffer_bytes.h"
#include "cmd/signal_cmds.h"
#include "comm/datalayer/variant.h"
#include "motion/core/job/i_job_list.h"
#include "motion/somo/debug_trace.h"

namespace motion::somo::cmd::wait_detail {

using cmd::flatbufferBytes;

// Only buffered creation succeeds. A refusal leaves `out` untouched and puts the traced text into
// `error`; on success the caller receives a newly allocated command.
template <core::ObjectType OT, typename C>
[[gnu::visibility("hidden")]] core::cmd::CmdResult create(bool buffered, core::cmd::CmdGeneric<OT>*& out, std::string& error) {
  if (!buffered) {
    error = "this command can not be used as a non - buffered command";
    SOMO_TRACE_ERR("%s", error.c_str());
    return core::cmd::ERR_INVALID_PARAMS;
  }
  out = new (std::nothrow) C();
  if (out == nullptr) return core::cmd::ERR_OUT_OF_MEMORY;
  error.clear();
  return core::cmd::STS_OK;
}

// `step` is the job's own step, which stays private to the job.
template <typename Step>
core::MotionResult addToList(Step step, const char* name, core::job::IJobList* list, core::job::JobListTypes type) {
  // Checked before the pointers, so for another kind of list the answer is "no jobs" even when
  // `list` is null.
  if (type != core::job::JOBLIST_EXECUTION) return JOB_NO_JOBS_FOR_LIST;
  const core::job::IJobSection* section = cmdDataSection();
  if (list == nullptr || section == nullptr) return JOB_ERR_OWN;
  return list->addJob(std::move(step), name, section->id);
}

// `out` is cleared first, so after a failed read the job sees null and not the record of an
// earlier registration.
template <typename R>
core::MotionResult bindRead(core::job::IJobDataHandler* handler, const R*& out) {
  out = nullptr;
  if (handler == nullptr) return JOB_ERR_OWN;
  const core::IContainer* found = nullptr;
  const core::MotionResult r =
      handler->registerRead(R::getMyID(), cmdDataSection(), core::job::SECTION_MATCH_EXACT, "registerInputs", found);
  if (static_cast<std::int32_t>(r) < 0) {
    SOMO_TRACE_ERR("Failed to register the read of job data (%d)", static_cast<int>(r));
    return r;
  }
  out = core::containerCast<R>(found);
  return 0;
}

template <core::ObjectType OT, typename C, typename Job>
[[gnu::visibility("hidden")]] core::cmd::CmdResult registerWait(const core::IMotionExt& ext, const std::string& schema,
                                                                const char* description) {
  using namespace core::cmd;
  core::IObjFactory* objFactory = ext.getObjFactory();
  IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (objFactory == nullptr || cmdFactory == nullptr) {
    SOMO_TRACE_ERR("%s", objFactory == nullptr ? "objFactory is null" : "cmdFactory is null");
    return ERR_INVALID_POINTER;
  }
  const core::MotionResult r = registerPrototype(*objFactory, new (std::nothrow) Job());
  // The Axis and Kinematics variants register the same job, so a result other than 0 is not
  // expected merely because the other variant came first.
  if (r != 0) {
    SOMO_TRACE_ERR("objFactory->registerObj() failed: %d", static_cast<int>(r));
    return ERR_JOB_REGISTER;
  }
  const std::vector<std::string> groups{
      "SyncOnSignalGroup", OT == core::ObjectType::Axis ? "AxsNonMotionCommandsGroup" : "KinNonMotionCommandsGroup"};
  auto create = [](core::IObjFactory& f, bool b, CmdGeneric<OT>*& out, std::string& e) {
    return C::onCreate(f, b, out, e);
  };
  // Only the branch for OT is instantiated, since a creator taking CmdGeneric<OT> fits only one of
  // the two function types.
  if constexpr (OT == core::ObjectType::Axis) {
    return cmdFactory->registerCmd(C::getCmdId(), AxsCmdCreatorFn(create), CmdMarshallingFn(&C::onMarshall),
                                   IGenericCmdFactory::CmdRegBuffered, groups, schema, description, "");
  } else {
    return cmdFactory->registerCmd(C::getCmdId(), KinCmdCreatorFn(create), CmdMarshallingFn(&C::onMarshall),
                                   IGenericCmdFactory::CmdRegBuffered, groups, schema, description, "");
  }
}

// The result of removing the job is ignored because both object types share it: the first call
// removes it and the second finds it gone. The caller gets the command's result.
template <typename C>
[[gnu::visibility("hidden")]] core::cmd::CmdResult unregisterWait(const core::IMotionExt& ext, const char* jobName) {
  core::IObjFactory* objFactory = ext.getObjFactory();
  core::cmd::IGenericCmdFactory* cmdFactory = ext.getGenericCmdFactory();
  if (objFactory == nullptr || cmdFactory == nullptr) {
    SOMO_TRACE_ERR("%s", objFactory == nullptr ? "objFactory is null" : "cmdFactory is null");
    return core::cmd::ERR_INVALID_POINTER;
  }
  (void)objFactory->unregisterObj(jobName, core::ObjFactoryType::JOB_OBJECT);
  return cmdFactory->unregisterCmd(C::getCmdId());
}

}  // namespace motion::somo::cmd::wait_detail
