#pragma once
// Gear-in and generic synchronisation commands: one class template family
// driven by the kernel's generic command library. A command checks its
// values, finds (gear-in: builds) its pipeline and publishes the job data
// its sync job object reads every cycle.

#include <array>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "cmd/sync_cmd_helper.h"
#include "cmd/sync_cmd_params.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/cmd/proxy_gen_cmd.h"
#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/sync/calc_step_param.h"
#include "motion/sync/diag_collector.h"

namespace comm::datalayer {
class Variant;
}

namespace motion::core::statemachine::axs {
class IStateAxs;
}

namespace motion::sync {

class SyncAxsCfg;

inline constexpr std::size_t MAX_CONTEXT_VALUES = 128;

// What the family's operations share beyond the record's type.
namespace sync_cmd_detail {
[[gnu::visibility("hidden")]] SyncAxsCfg* syncCfgOf(motion::core::IObj* obj);
[[gnu::visibility("hidden")]] CmdResult registerJobData(motion::core::job::IJobDataHandler& handler, const std::string& requester,
                          SyncCmdContainer& cmdParam,
                          motion::core::job::JobNamedType<std::uint32_t, motion::core::CmdMainDiagnosis___t>& mainDiag,
                          motion::core::job::JobNamedType<motion::core::MotionAxsOperationMode,
                                                          motion::core::TargetAxisOperationMode___t>& opMode,
                          motion::core::data::IAxsData*& axsData, const motion::core::cfg::IAxsCfg*& axsCfg,
                          motion::core::statemachine::axs::IStateAxs*& axsStm, motion::core::IObj*& obj);
[[gnu::visibility("hidden")]] void abortPipelineJob(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::axs::IAxsCmd* proxy,
                      const std::string& pipelineName);
// Steps 1 to 5 of the pipeline check; the context size when they pass.
CmdResult findPipeline(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                       const std::string& name, SyncAxsCfg* cfg, std::uint32_t main,
                       std::shared_ptr<ICalculationPipeline>& out);
[[gnu::visibility("hidden")]] void traceTooLarge(std::size_t n);
}  // namespace sync_cmd_detail

// The record a parameter container holds.
template <typename Container>
struct RecordOf;
template <typename Record, typename Tag>
struct RecordOf<motion::core::NamedType<Record, Tag>> {
  using type = Record;
};

// Container: the command's parameter container; JobData: the job data
// container of the record the job object reads.
template <typename Container, typename JobData>
class SyncCmdGeneric : public motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis> {
 public:
  using P = typename RecordOf<Container>::type;
  static constexpr const char* CMD_NAME = "sync_generic";
  static constexpr const char* BFBS_FILE = "axsCmdSyncGenericData.bfbs";

  struct ContextValuesData {
    std::uint64_t count = 0;
    std::array<Context::Entry, MAX_CONTEXT_VALUES> entries;
    ContextValuesData() { entries.fill(Context::Entry{0.0, NO_UNIT}); }
    bool resize(std::size_t n) {
      if (n > MAX_CONTEXT_VALUES) {
        count = 0;
        return false;
      }
      count = n;
      for (std::size_t i = 0; i < n; ++i) entries[i] = Context::Entry{0.0, NO_UNIT};
      return true;
    }
  };

  // Reads the data layer's command table into the record's container (on
  // the heap, the caller's); the buffered flag from the table.
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
  SyncCmdGeneric(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                 const std::string& pipelineName)
      : CmdGeneric(name),
        m_buffered(buffered),
        m_objFactory(&factory),
        m_pipelineName(pipelineName),
        m_jobNames{"motion::sync::JobObjGeneric", "motion::core::opmode::JobObjOpMode"} {}
  ~SyncCmdGeneric() override = default;

  const std::vector<std::string>& getJobNames() const override { return m_jobNames; }

  CmdResult onSetCmdValues(const motion::core::IContainer* params, const motion::core::dia::CmdSourceInfo& source,
                           motion::core::IObj* axis, bool buffered) override {
    using namespace motion::core::cmd;
    if (params == nullptr || axis == nullptr) return ERR_INVALID_POINTER;
    // Another record in the container would be read as this one.
    const Container* c = motion::core::containerCast<Container>(params);
    if (c == nullptr) return ERR_WRONG_DATA_ID;
    bindAxis(axis);
    motion::core::dia::IDia* dia = axis->getDiagnosis();
    const P& rec = c->get();
    CmdResult r = checkParameters(dia, source, rec);
    if (isCmdFailure(r)) return r;
    motion::core::IObj* master = nullptr;
    r = SyncCmdHelper::getAxisObjByName(rec.masterName, master, true);
    if (isCmdFailure(r)) return r;
    r = SyncCmdHelper::checkSyncSourceCapability(dia, source, master, m_mainDiag.get(), rec.syncSource, m_dataId);
    if (isCmdFailure(r)) return r;
    return setCmdValues(rec, dia, source, buffered);
  }

  std::uint32_t onGetCmdType() const override { return 34; }

  CmdResult onRegisterJobListsInputs(motion::core::job::IJobDataHandler& handler) override {
    if (m_jobString.empty()) m_jobString = m_cmdName + "::onRegisterJobListsInputs()";
    const CmdResult r = sync_cmd_detail::registerJobData(handler, m_jobString, m_cmdParam, m_mainDiag, m_targetOpMode,
                                                         m_axsData, m_axsCfg, m_axsStm, m_obj);
    if (motion::core::cmd::isCmdFailure(r)) return r;
    m_syncAxsCfg = sync_cmd_detail::syncCfgOf(m_obj);
    (void)registerPipeline();
    return r;
  }

  void onCmdStateChanged(const motion::core::cmd::ICmdFrame& frame, motion::core::cmd::CmdState) override {
    if (frame.getCmdState() != motion::core::cmd::CmdState::ABORTED) return;
    sync_cmd_detail::abortPipelineJob(frame, m_proxyCmd, m_pipelineName);
  }

  std::int32_t onGetPlcOpenCmdType() const override { return 265; }
  virtual const char* getPipelineName() const { return m_pipelineName.c_str(); }
  virtual std::shared_ptr<ICalculationPipeline> getPipeline() const { return m_pipeline; }
  virtual bool registerPipeline() { return true; }

  virtual CmdResult setAndValidatePipelineSteps(motion::core::dia::IDia*, const motion::core::dia::CmdSourceInfo&,
                                                DiagCollector&, const P&, motion::core::IObj*&) {
    return motion::core::cmd::STS_OK;
  }

  // Generic velocity: the record's pipeline, no operation-mode check.
  virtual CmdResult setCmdValues(const P& rec, motion::core::dia::IDia* dia,
                                 const motion::core::dia::CmdSourceInfo& source, bool) {
    using namespace motion::core::cmd;
    motion::core::IObj* master = nullptr;
    CmdResult r = setCommonCmdValues(rec, dia, source, master, rec.pipelineName);
    if (isCmdFailure(r)) return r;
    DiagCollector collector;
    r = setAndValidatePipelineSteps(dia, source, collector, rec, master);
    if (isCmdFailure(r)) return r;
    m_paramSets.clear();
    publish(rec.masterName, master, rec.syncSource, cmd::SYNC_ABSOLUTE, cmd::SHORTEST_WAY, false);
    return STS_OK;
  }

  virtual CmdResult checkParameters(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                                    const P& rec) {
    CmdResult r = SyncCmdHelper::checkSyncSource(dia, source, rec.syncSource, m_mainDiag.get(), 0x0C570101u);
    if (motion::core::cmd::isCmdFailure(r)) return r;
    return SyncCmdHelper::checkMaster(dia, source, rec.masterName, m_obj, m_mainDiag.get());
  }

  CmdResult checkPipeline(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                          const std::string& name) {
    std::shared_ptr<ICalculationPipeline> p;
    const CmdResult r = sync_cmd_detail::findPipeline(dia, source, name, m_syncAxsCfg, m_mainDiag.get(), p);
    if (motion::core::cmd::isCmdFailure(r)) return r;
    const std::size_t n = p->getContextContainerCnt();
    if (!m_contextValues.resize(n)) {
      sync_cmd_detail::traceTooLarge(n);
      return motion::core::cmd::ERR_NOK;
    }
    m_pipeline = std::move(p);
    m_pipelineName = name;
    return motion::core::cmd::STS_OK;
  }

 protected:
  CmdResult setCommonCmdValues(const P& rec, motion::core::dia::IDia* dia,
                               const motion::core::dia::CmdSourceInfo& source, motion::core::IObj*& master,
                               const std::string& name) {
    const CmdResult r = checkPipeline(dia, source, name);
    if (motion::core::cmd::isCmdFailure(r)) return r;
    return SyncCmdHelper::getAxisObjByName(rec.masterName, master, true);
  }
  CmdResult setCommonGenericCmdValues(const P& rec, motion::core::dia::IDia* dia,
                                      const motion::core::dia::CmdSourceInfo& source, motion::core::IObj*& master,
                                      const std::string& name) {
    CmdResult r = setCommonCmdValues(rec, dia, source, master, name);
    if (motion::core::cmd::isCmdFailure(r)) return r;
    r = SyncCmdHelper::checkOpModeCapability(dia, source, m_obj, m_mainDiag.get(), m_targetOpMode.get());
    if (motion::core::cmd::isCmdFailure(r)) return r;
    DiagCollector collector;
    return setAndValidatePipelineSteps(dia, source, collector, rec, master);
  }
  // Rebinds the axis interfaces from the object the kernel hands in.
  void bindAxis(motion::core::IObj* axis) {
    m_obj = axis;
    motion::core::IObjAxs* axs = axis != nullptr ? axis->toIObjAxs() : nullptr;
    m_axsCfg = axs != nullptr ? axs->getAxsCfg() : nullptr;
    m_axsData = axs != nullptr ? axs->getData() : nullptr;
    m_syncAxsCfg = sync_cmd_detail::syncCfgOf(axis);
  }
  void publish(const std::string& masterName, motion::core::IObj* master, cmd::SyncSource source, cmd::SyncMode mode,
               cmd::DynSyncDirection direction, bool gearIn) {
    SyncCmdParameterT p;
    p.masters[0].obj = master;
    p.masters[0].name = masterName;
    p.pipelineName = m_pipelineName;
    p.pipeline = m_pipeline;
    if (gearIn) p.stepParameters = m_paramSets;
    p.lockPipelineForRun = !gearIn;
    p.contextValues = m_contextValues.entries.data();
    p.syncSource = source;
    p.syncMode = mode;
    p.dynSyncDirection = direction;
    p.mainDiagCode = m_mainDiag.get();
    p.keepHistory = false;
    p.syncMotionState = 0;
    m_cmdParam.set(std::move(p));
  }

  friend struct SyncCmdGenericAccess;

  // The library's generic command holds only the name.
  bool m_buffered = false;
  motion::core::IObjFactory* m_objFactory = nullptr;
  DataID m_dataId = static_cast<DataID>(7);
  std::string m_pipelineName;
  std::shared_ptr<ICalculationPipeline> m_pipeline;
  motion::core::job::JobNamedType<motion::core::MotionAxsOperationMode, motion::core::TargetAxisOperationMode___t>
      m_targetOpMode{motion::core::MOTION_AXS_OPMODE_UNDEFINED};
  std::vector<std::string> m_jobNames;
  motion::core::job::JobNamedType<std::uint32_t, motion::core::CmdMainDiagnosis___t> m_mainDiag{0x090F2502u};
  JobData m_cmdParam;
  SyncAxsCfg* m_syncAxsCfg = nullptr;
  motion::core::data::IAxsData* m_axsData = nullptr;
  const motion::core::cfg::IAxsCfg* m_axsCfg = nullptr;
  motion::core::statemachine::axs::IStateAxs* m_axsStm = nullptr;
  motion::core::IObj* m_obj = nullptr;
  std::string m_jobString;
  std::vector<SingleParameterSet> m_paramSets;
  std::vector<std::unique_ptr<CalcStepParam>> m_stepParams;
  ContextValuesData m_contextValues;
};

template <typename Container, typename JobData>
class SyncCmdGenericPos : public SyncCmdGeneric<Container, JobData> {
 public:
  using P = typename SyncCmdGeneric<Container, JobData>::P;
  static constexpr const char* CMD_NAME = "sync_pos_generic";
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
    out = new (std::nothrow) SyncCmdGenericPos(CMD_NAME, buffered, f, "");
    error.clear();
    return out != nullptr ? motion::core::cmd::STS_OK : motion::core::cmd::ERR_OUT_OF_MEMORY;
  }
  static constexpr const char* BFBS_FILE = "axsCmdSyncGenericGearInPosData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a SyncPosGeneric command for the axis";
  static constexpr const char* DL_URI = "";
  // Reads the data layer's command table into the record's container (on
  // the heap, the caller's); the buffered flag from the table.
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
  SyncCmdGenericPos(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                    const std::string& pipelineName)
      : SyncCmdGeneric<Container, JobData>(name, buffered, factory, pipelineName) {
    this->m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_POSITIONING);
    this->m_jobNames = {"motion::sync::JobObjGenericPosition", "motion::core::opmode::JobObjOpMode"};
    this->m_mainDiag.set(0x090F2501u);
    this->m_dataId = REF_POS;
  }

  CmdResult checkParameters(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                            const P& rec) override {
    using motion::core::cmd::isCmdFailure;
    const std::uint32_t main = this->m_mainDiag.get();
    CmdResult r = SyncCmdHelper::checkSyncMode(dia, source, rec.syncMode, main, 0x0C550500u);
    if (isCmdFailure(r)) return r;
    r = SyncCmdHelper::checkDynSyncDirection(dia, source, rec.dynSyncDirection, main, 0x0C570101u);
    if (isCmdFailure(r)) return r;
    r = SyncCmdHelper::checkSyncSource(dia, source, rec.syncSource, main, 0x0C570101u);
    if (isCmdFailure(r)) return r;
    return SyncCmdHelper::checkMaster(dia, source, rec.masterName, this->m_obj, main);
  }

  CmdResult setCmdValues(const P& rec, motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                         bool) override {
    using namespace motion::core::cmd;
    motion::core::IObj* master = nullptr;
    CmdResult r = this->setCommonCmdValues(rec, dia, source, master, rec.pipelineName);
    if (isCmdFailure(r)) return r;
    r = SyncCmdHelper::checkOpModeCapability(dia, source, this->m_obj, this->m_mainDiag.get(),
                                             motion::core::MOTION_AXS_OPMODE_POSITIONING);
    if (isCmdFailure(r)) return r;
    this->m_paramSets.clear();
    this->publish(rec.masterName, master, rec.syncSource, rec.syncMode, rec.dynSyncDirection, false);
    return STS_OK;
  }
};

template <typename Container, typename JobData>
class SyncCmdGenericVel : public SyncCmdGeneric<Container, JobData> {
 public:
  using P = typename SyncCmdGeneric<Container, JobData>::P;
  static constexpr const char* CMD_NAME = "sync_vel_generic";
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error) {
    out = new (std::nothrow) SyncCmdGenericVel(CMD_NAME, buffered, f, "");
    error.clear();
    return out != nullptr ? motion::core::cmd::STS_OK : motion::core::cmd::ERR_OUT_OF_MEMORY;
  }
  static constexpr const char* BFBS_FILE = "axsCmdSyncGenericGearInVelData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a SyncVelGeneric command for the axis";
  static constexpr const char* DL_URI = "";
  // Reads the data layer's command table into the record's container (on
  // the heap, the caller's); the buffered flag from the table.
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
  SyncCmdGenericVel(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                    const std::string& pipelineName)
      : SyncCmdGeneric<Container, JobData>(name, buffered, factory, pipelineName) {
    this->m_targetOpMode.set(motion::core::MOTION_AXS_OPMODE_VELOCITY);
    this->m_jobNames = {"motion::sync::JobObjGenericVelocity", "motion::core::opmode::JobObjOpMode"};
    this->m_mainDiag.set(0x090F2504u);
    this->m_dataId = REF_VEL;
  }
};

using SyncCmdGenericCmd = SyncCmdGeneric<GenericSyncParam, SyncCmdContainer>;
using SyncCmdGenericPosCmd = SyncCmdGenericPos<GenericGearInPosParam, SyncCmdContainer>;
using SyncCmdGenericVelCmd = SyncCmdGenericVel<GenericSyncParam, SyncCmdContainer>;
template <>
CmdResult SyncCmdGenericCmd::marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data,
                                         bool& buffered);
template <>
CmdResult SyncCmdGenericPosCmd::marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data,
                                            bool& buffered);
template <>
CmdResult SyncCmdGenericVelCmd::marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data,
                                            bool& buffered);

// The gear-in commands are class templates over their parameter container
// and the job data, as the generic ones; each is made for its own record.
template <typename Container, typename JobData>
class SyncCmdGearInPos;
template <typename Container, typename JobData>
class SyncCmdGearInPosEx;
template <typename Container, typename JobData>
class SyncCmdGearInVel;
template <typename Container, typename JobData>
class SyncCmdGearInVelEx;

template <>
class SyncCmdGearInPos<GearInPosParam, SyncCmdContainer>
    : public SyncCmdGenericPos<GearInPosParam, SyncCmdContainer> {
 public:
  static constexpr const char* CMD_NAME = "gear_in_pos";
  static constexpr const char* PIPELINE_NAME = "gear_in_pos";
  static constexpr const char* BFBS_FILE = "axsCmdGearInPosData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a GearInPos command for the axis";
  static constexpr const char* DL_URI = "";
  static constexpr std::size_t STEP_COUNT = 8;
  SyncCmdGearInPos(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                   const std::string& pipelineName);
  bool registerPipeline() override;
  CmdResult setAndValidatePipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                                        DiagCollector& collector, const GearInPosParamT& rec,
                                        motion::core::IObj*& master) override;
  CmdResult setCmdValues(const GearInPosParamT& rec, motion::core::dia::IDia* dia,
                         const motion::core::dia::CmdSourceInfo& source, bool buffered) override;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

using SyncCmdGearInPosCmd = SyncCmdGearInPos<GearInPosParam, SyncCmdContainer>;

template <>
class SyncCmdGearInPosEx<GearInPosParam, SyncCmdContainer> : public SyncCmdGearInPosCmd {
 public:
  static constexpr const char* CMD_NAME = "gear_in_pos_ex";
  static constexpr const char* BFBS_FILE = "axsCmdGearInPosExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a GearInPosEx command for the axis";
  static constexpr const char* DL_URI = "";
  using SyncCmdGearInPos<GearInPosParam, SyncCmdContainer>::SyncCmdGearInPos;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

using SyncCmdGearInPosExCmd = SyncCmdGearInPosEx<GearInPosParam, SyncCmdContainer>;

template <>
class SyncCmdGearInVel<GearInVelParam, SyncCmdContainer>
    : public SyncCmdGenericVel<GearInVelParam, SyncCmdContainer> {
 public:
  static constexpr const char* CMD_NAME = "gear_in_vel";
  static constexpr const char* PIPELINE_NAME = "gear_in_vel";
  static constexpr const char* BFBS_FILE = "axsCmdGearInVelData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a GearInVel command for the axis";
  static constexpr const char* DL_URI = "";
  static constexpr std::size_t STEP_COUNT = 8;
  SyncCmdGearInVel(const std::string& name, bool buffered, motion::core::IObjFactory& factory,
                   const std::string& pipelineName);
  bool registerPipeline() override;
  CmdResult setAndValidatePipelineSteps(motion::core::dia::IDia* dia, const motion::core::dia::CmdSourceInfo& source,
                                        DiagCollector& collector, const GearInVelParamT& rec,
                                        motion::core::IObj*& master) override;
  CmdResult setCmdValues(const GearInVelParamT& rec, motion::core::dia::IDia* dia,
                         const motion::core::dia::CmdSourceInfo& source, bool buffered) override;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

using SyncCmdGearInVelCmd = SyncCmdGearInVel<GearInVelParam, SyncCmdContainer>;

template <>
class SyncCmdGearInVelEx<GearInVelParam, SyncCmdContainer> : public SyncCmdGearInVelCmd {
 public:
  static constexpr const char* CMD_NAME = "gear_in_vel_ex";
  static constexpr const char* BFBS_FILE = "axsCmdGearInVelExData.bfbs";
  static constexpr const char* DL_DESCRIPTION = "Create a GearInVelEx command for the axis";
  static constexpr const char* DL_URI = "";
  using SyncCmdGearInVel<GearInVelParam, SyncCmdContainer>::SyncCmdGearInVel;
  static CmdResult create(motion::core::IObjFactory& f, bool buffered,
                          motion::core::cmd::CmdGeneric<motion::core::ObjectType::Axis>*& out, std::string& error);
  static CmdResult marshalling(const comm::datalayer::Variant* value, motion::core::IContainer*& data, bool& buffered);
};

using SyncCmdGearInVelExCmd = SyncCmdGearInVelEx<GearInVelParam, SyncCmdContainer>;

}  // namespace motion::sync
