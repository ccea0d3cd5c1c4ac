#pragma once
// The base of every built-in axis command: type and name, the
// pre-execution job list, the axis interfaces read from the job data, and
// the checks against the axis state machine at acceptance and start.

#include <cstdint>
#include <string>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/state/obj_stm_axs.h"

namespace motion::core {
namespace cfg {
class IAxsCfg;
}
namespace data {
class IAxsData;
}
}  // namespace motion::core

namespace motion::core::job {
using ObjAxsDataDatum = JobNamedType<data::IAxsData*, ObjAxsData___t>;
using ObjAxsCfgDatum = JobNamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>;
using ObjAxsStmDatum = JobNamedType<statemachine::axs::IStateAxs*, ObjAxsStm___t>;
}  // namespace motion::core::job

namespace motion::core::cmd::axs {

class AxsCmd : public Cmd, public IAxsCmd {
 public:
  AxsCmd(AxsCmdType type, bool buffered);
  // An extension command: type AXS_CMD_GENERIC_PROXY with its own name.
  AxsCmd(const std::string& name, bool buffered);
  ~AxsCmd() override;

  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult mayBeDeleted() const override { return isBuffered() ? STS_OK : ERR_NOK; }
  CmdResult isAllowed() override;
  CmdResult registerObjInterfaces() override;
  IAxsCmd* toIAxsCmd() override { return this; }
  const IAxsCmd* toIAxsCmd() const override { return this; }
  kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const kin::IKinCmd* toIKinCmd() const override { return nullptr; }
  const char* getCmdName() const override { return m_name.c_str(); }
  std::uint64_t getUniqueTypeId() const override { return m_uniqueTypeId; }
  CmdResult preExecute() override;
  CmdResult setCmdStatePrepared() override;

  // IAxsCmd; in the command's own table the type comes before the reset.
  std::uint32_t getCmdType() const override { return static_cast<std::uint32_t>(m_type); }
  CmdResult resetCmdState() override;
  ICmd* toICmd() override { return this; }
  const ICmd* toICmd() const override { return this; }
  bool deviceHasToFollow() const override { return true; }
  virtual statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const = 0;

 protected:
  [[gnu::visibility("hidden")]] const char* axsStateName() const;
  // Deletes the job objects a command created itself and takes them out of
  // the job-object list; what stays there was handed in (option jobs) and
  // is deleted with the command.
  [[gnu::visibility("hidden")]] void deleteOwnJobObjects(std::vector<IAmCreatable*>& own);
  // Creates the named job objects through the object factory, keeps them
  // in `own`, and binds every job object of the command to its
  // preparation, pre-execution and execution lists.
  [[gnu::visibility("hidden")]]
  CmdResult createOwnJobObjects(std::initializer_list<const char*> names, std::vector<IAmCreatable*>& own,
                                job::IJobDataHandler* handler);

  AxsCmdType m_type;
  job::IJobList* m_preExecJobList = nullptr;
  data::IAxsData* m_axsData = nullptr;
  const cfg::IAxsCfg* m_axsCfg = nullptr;
  statemachine::axs::IStateAxs* m_axsStm = nullptr;
  std::string m_name;
  std::uint64_t m_uniqueTypeId = 0;
};

}  // namespace motion::core::cmd::axs
