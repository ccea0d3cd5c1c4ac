#pragma once
// Couple an axis to a kinematics or a gantry master, or uncouple it: the
// commands check whether it is allowed, switch the axis to position mode
// before coupling it and report why a coupling is refused; the axis object
// couples. The master is found through the object manager by name.

#include <atomic>
#include <cstdint>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core {
class IObjAxs;
class IObjKin;
namespace obj_manager {
class IObjectManager;
}
}  // namespace motion::core

namespace motion::core::cmd::axs {

using AxsCmdAddToKinDatum = job::JobNamedType<MotionObjNameT, AxsCmdAddToKinData___t>;
using AxsCmdAddToGantryDatum = job::JobNamedType<MotionObjNameT, AxsCmdAddToGantryData___t>;

// The master found by isAllowed (in the caller's thread) or prepare is
// read by the cycle: the master members are atomics.

class AxsCmdAddToGantry : public AxsCmd {
 public:
  AxsCmdAddToGantry(bool buffered, obj_manager::IObjectManager* objMgr);
  ~AxsCmdAddToGantry() override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::GANTRY_ADD; }

  // add false: test only.
  CmdResult checkPreCondition(bool add);
  CmdResult checkMultiBrakeDynConfig();
  CmdResult compareMultiBrakeDynConfig(IObjAxs* master, IObjAxs* slave);
  bool compareEstopDynLimts(IObjAxs* lhs, IObjAxs* rhs, cfg::DeviceErrType type);

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  obj_manager::IObjectManager* m_objMgr;
  AxsCmdAddToGantryDatum m_params;
  std::atomic<IObjAxs*> m_masterObj{nullptr};
  opmode::OpModeSwitchHelper::Context m_opModeContext{};
};

class AxsCmdRemoveFromGantry : public AxsCmd {
 public:
  explicit AxsCmdRemoveFromGantry(obj_manager::IObjectManager* objMgr);
  ~AxsCmdRemoveFromGantry() override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override {
    return statemachine::PlcOpenCmdAxis::GANTRY_REMOVE;
  }

  CmdResult checkPreCondition();

 private:
  friend struct AxsCmdTestAccess;
  obj_manager::IObjectManager* m_objMgr;
  std::atomic<IObjAxs*> m_master{nullptr};
};

class AxsCmdAddToKin : public AxsCmd {
 public:
  AxsCmdAddToKin(bool buffered, obj_manager::IObjectManager* objMgr);
  ~AxsCmdAddToKin() override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::KIN_ADD; }

  // add false: test only.
  CmdResult checkPreCondition(bool add);

 private:
  friend struct AxsCmdTestAccess;
  obj_manager::IObjectManager* m_objMgr;
  AxsCmdAddToKinDatum m_params;
  std::atomic<IObjKin*> m_kinObject{nullptr};
  opmode::OpModeSwitchHelper::Context m_opModeContext{};
};

class AxsCmdRemoveFromKin : public AxsCmd {
 public:
  explicit AxsCmdRemoveFromKin(obj_manager::IObjectManager* objMgr);
  ~AxsCmdRemoveFromKin() override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::KIN_REMOVE; }

  CmdResult checkPreCondition();

 private:
  friend struct AxsCmdTestAccess;
  obj_manager::IObjectManager* m_objMgr;
  std::atomic<IObjKin*> m_kinObject{nullptr};
};

}  // namespace motion::core::cmd::axs
