#pragma once
// "Join": each member of a group gets a buffered join command naming the
// whole group; the commands stay active until every member's join is
// active, then all finish in the same cycle, so the commands behind them
// start together. One job object per command meets the others in a shared
// join context.

#include "motion/core/job/job_data_id_mgr.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "join/join_cmd_global_context.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/named_type.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::somo {
namespace cmd {
struct CmdJoinParsT {
  std::vector<std::string> group;
  bool syncStartNextCmd = false;
};
struct CmdJoinPars___t {};
}  // namespace cmd
namespace job {
struct JoinJobParsT {
  std::vector<const core::IObj*> group;
  bool syncStartNextCmd = false;
};
struct JoinJobPars___t {};
}  // namespace job
}  // namespace motion::somo

MOTION_TYPE_NAME(motion::somo::cmd::CmdJoinParsT);
MOTION_TYPE_NAME(motion::somo::job::JoinJobParsT);
MOTION_DATA_TAG(motion::somo::cmd::CmdJoinPars___t, "motion::somo::cmd::CmdJoinParsT");
MOTION_DATA_TAG(motion::somo::job::JoinJobPars___t, "motion::somo::job::JoinJobParsT");

namespace motion::somo {
namespace cmd {
using CmdJoinPars = core::job::JobNamedType<CmdJoinParsT, CmdJoinPars___t>;
}
namespace job {
using JoinJobPars = core::job::JobNamedType<JoinJobParsT, JoinJobPars___t>;
}

namespace cmd {

void registerJoinDataTypes(core::job::IJobDataIDMgr& mgr);

template <core::ObjectType OT>
class CmdJoin : public core::cmd::CmdGeneric<OT> {
 public:
  CmdJoin() : core::cmd::CmdGeneric<OT>(getStaticName()) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool flag) override;
  std::uint32_t onGetCmdType() const override { return OT == core::ObjectType::Axis ? 35u : 18u; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState previous) override;
  std::int32_t onGetPlcOpenCmdType() const override { return OT == core::ObjectType::Axis ? 39 : 4108; }

  static const char* getStaticName() { return "Join"; }
  static core::cmd::CmdTypeID getCmdId() { return core::cmd::CmdTypeID{OT, getStaticName()}; }
  static core::cmd::CmdResult onCreate(core::IObjFactory& factory, bool buffered, core::cmd::CmdGeneric<OT>*& out,
                                       std::string& error);
  static core::cmd::CmdResult onMarshall(const comm::datalayer::Variant* value, core::IContainer*& out,
                                         bool& buffered);
  static core::cmd::CmdResult registerCmd(const core::IMotionExt& ext, const std::string& bfbsPath);
  static core::cmd::CmdResult unregisterCmd(const core::IMotionExt& ext);

 private:
  job::JoinJobPars m_jobPars;
  const core::job::IObjDatum* m_objPtr = nullptr;
};

}  // namespace cmd

namespace job {

class JobObjJoin : public core::job::JobObjectBase {
 public:
  JobObjJoin() = default;
  core::job::IJobObject* createNew() const override;
  const char* getID() const override { return "somo_job_join"; }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  std::string getJobString() const override;

  core::job::JobResult registerForJoin();
  core::job::JobResult joinPreExecute();
  core::job::JobResult joinAndWait();
  void onAbort();
  const core::IObj* getMotionObj() const;
  std::uint64_t getCmdId() const;
  core::MotionResult initObjectNamesList();

 private:
  // The context reads the member list of the job's parameters.
  friend class JoinCmdGlobalContext;
  const JoinJobPars* getJobPars() const { return m_jobPars; }
  // The context once linked (preparation), or null.
  JoinCmdGlobalContext* context() const { return m_ctxView.load(std::memory_order_acquire); }
  std::int32_t index() const { return m_index.load(std::memory_order_acquire); }
  [[gnu::visibility("hidden")]] bool nextCmdPending() const;

  const JoinJobPars* m_jobPars = nullptr;
  const core::job::IObjDatum* m_objPtr = nullptr;
  const core::job::ICmdDatum* m_joinCmdPtr = nullptr;
  std::string m_group;
  // Keeps the context alive; written once in preparation, before the
  // release store of m_ctxView that the cycle and the abort path read.
  std::shared_ptr<JoinCmdGlobalContext> m_ctx;
  std::atomic<JoinCmdGlobalContext*> m_ctxView{nullptr};
  std::atomic<std::int32_t> m_index{-1};
  std::atomic<bool> m_waitNextPrepared{true};
  const char* m_objName = "<?>";
};

}  // namespace job
}  // namespace motion::somo
