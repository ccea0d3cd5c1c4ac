#pragma once
// The base every command shares: states through the frame, the job data
// handler, the preparation and execution job lists, preparation by job
// sections, the job-object list, the options string and the trace.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/cmd_source.h"
#include "motion/core/cmd/cmd_trace.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core {
class IObjFactory;
}

// The job data every command publishes and reads, over the job library's tags.
namespace motion::core::job {
using IObjDatum = JobNamedType<IObj*, IObjPtr___t>;
using ICmdDatum = JobNamedType<cmd::ICmd*, ICmdPtr___t>;
using IInsertCmdHelperDatum = JobNamedType<cmd::IInsertCmdHelper*, IInsertCmdHelperPtr___t>;
using ISplitCmdHelperDatum = JobNamedType<cmd::ISplitCmdHelper*, ISplitCmdHelperPtr___t>;
}  // namespace motion::core::job

namespace motion::core::cmd {

// The object factory commands create their job objects, lists and data
// handler with; null while the kernel has none.
[[gnu::visibility("hidden")]] IObjFactory* getCmdObjFactory();

class Cmd : public ICmd {
 public:
  Cmd();
  explicit Cmd(bool buffered);
  ~Cmd() override;
  Cmd(const Cmd&) = delete;
  Cmd& operator=(const Cmd&) = delete;

  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult executeRecursive() override { return ERR_NOT_IMPLEMENTED; }
  CmdResult checkObjectState() override { return STS_OK; }
  CmdState getState() const override;
  CmdResult setCmdStateInBuffer() override;
  CmdResult setCmdStateDone() override;
  CmdResult setCmdStateAborted() override;
  CmdResult mayBeDeleted() const override { return STS_OK; }
  ICmdFrame* getFrame() const override { return m_frame.load(std::memory_order_acquire); }
  void setFrame(ICmdFrame* frame) override;
  bool isBuffered() const override { return m_buffered; }
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  job::IJobDataHandler* getJobDataHandler() const override { return m_jobDataHandler; }
  CmdResult addJob(job::IJobObject* object) override;
  bool isResetCmd() const override { return false; }
  bool isAbortCmd() const override { return false; }
  void setRecursiveCall() override { m_recursive = true; }
  bool isRecursiveCall() const override { return m_recursive; }
  std::vector<std::string> getJobObjectStrings() const override;
  job::IJobObject* getJobObject(const char* typeName) const override;
  const char* getPreparationLevel() const override;
  std::uint32_t getPrepLevel() const override;
  CmdResult onCmdExit() override { return STS_OK; }
  CmdResult onCmdActivate() override { return STS_OK; }
  bool isAdditional() const override { return getCmdSlotID() != 0xFFFFFFFFu; }
  CmdResult additionalExecute() override { return STS_OK; }
  std::string getCmdOptString() const override { return m_cmdOptString; }
  void setCmdOptString(const std::string& options) override { m_cmdOptString = options; }
  const std::vector<job::IJobObject*>& getJobObjectVec() const override { return m_jobObjects; }
  void onCmdStateChanged(const ICmdFrame& frame, CmdState previous) override;
  CmdResult setPrepLevel(std::uint32_t level, std::int32_t offset) override;
  std::uint32_t getCmdSlotID() const override { return 0xFFFFFFFFu; }
  job::IJobObject* getJobObjectWithIndex(const char* typeName, std::uint32_t index) const override;
  CmdResult setCmdStatePrepared() override;

  // Writes the state into the frame; nothing without a frame.
  void setCmdState(CmdState state);
  CmdResult setCmdStateActive();

  // The source the command gives diagnoses it raises outside a frame.
  const dia::CmdSourceInfo& getCmdSourceInfo() const { return m_cmdSource; }

 protected:
  CmdTrace* getTrace() const { return m_trace.get(); }
  IObj* getObj() const { return m_objDatum != nullptr ? m_objDatum->get() : nullptr; }
  dia::IDia* getDia() const { return m_dia; }
  job::IJobList* getPrepJobList() const { return m_prepJobList; }
  job::IJobList* getExecJobList() const { return m_execJobList; }

  // A job list from the object factory ("motion::core::JobList", kind 1);
  // the older list in 'list' is deleted first. ERR_OBJ_FACTORY on failure.
  [[gnu::visibility("hidden")]] static CmdResult createJobList(job::IJobList*& list);
  [[gnu::visibility("hidden")]] static void deleteJobList(job::IJobList*& list);
  // Traces a text of the command's trace with "%s".
  [[gnu::visibility("hidden")]]
  void traceMsg(TraceType type, const char* file, const char* function, std::uint32_t line, CmdResult result,
                const char* a = nullptr, const char* b = nullptr, const char* c = nullptr);
  [[gnu::visibility("hidden")]] const char* stateName() const;

  job::IJobDataHandler* m_jobDataHandler = nullptr;
  job::IJobList* m_prepJobList = nullptr;
  job::IJobList* m_execJobList = nullptr;
  std::vector<job::IJobObject*> m_jobObjects;
  const job::IObjDatum* m_objDatum = nullptr;
  CmdSourceCopy m_cmdSource{dia::CmdSourceType::KERNEL, 0, nullptr};
  bool m_preExecFinished = false;
  dia::IDia* m_dia = nullptr;
  std::unique_ptr<CmdTrace> m_trace;
  std::atomic<ICmdFrame*> m_frame{nullptr};
  job::ICmdDatum m_cmdDatum;
  bool m_recursive = false;
  std::string m_cmdOptString;
  bool m_buffered = false;
  IInsertCmdHelper* m_insertHelper = nullptr;
  job::IInsertCmdHelperDatum m_insertHelperDatum;
  ISplitCmdHelper* m_splitHelper = nullptr;
  job::ISplitCmdHelperDatum m_splitHelperDatum;
};

}  // namespace motion::core::cmd
