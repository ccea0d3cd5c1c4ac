#pragma once
// Couple an axis to a kinematics or a gantry master, or uncouple it: the
// commands check whether it is allowed, switch the axis to position mode
// before coupling it and report why a coupling is refused; the axis object
// couples. The master is found through the object manager by name.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core::obj_manager {
class IObjectManager;
}

namespace motion::core::cmd::axs {

class IAxsCouplingView;

using AxsCmdAddToKinDatum = job::JobNamedType<MotionObjNameT, AxsCmdAddToKinData___t>;
using AxsCmdAddToGantryDatum = job::JobNamedType<MotionObjNameT, AxsCmdAddToGantryData___t>;

class AxsCmdCoupling : public AxsCmd {
 public:
  AxsCmdCoupling(AxsCmdType type, bool buffered, std::uint32_t mainDiag);
  CmdResult execute() override;
  CmdResult preExecute() override;
  CmdResult isAllowed() override;
  // add false: test only.
  virtual CmdResult checkPreCondition(IObj& master, bool add) = 0;

 protected:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  // The master's name for this request, or null when it has none.
  virtual bool masterName(std::string& name) const = 0;
  virtual ObjectType masterType() const = 0;
  virtual void reportNotFound(const std::string& name, bool withSource) = 0;
  virtual const char* masterMember() const = 0;
  virtual CmdResult afterCheck() { return STS_OK; }
  IAxsCouplingView* view() const;
  const char* objNameOf(const IObj* obj) const;
  // A diagnosis with the frame's source in the cycle, without in the caller's thread.
  void diag(bool withSource, std::uint32_t mainCode, std::uint32_t detailed, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  obj_manager::IObjectManager* m_objMgr;
  std::uint32_t m_mainDiag;
  IObj* m_master = nullptr;  // the cycle's
  // The master isAllowed found in the caller's thread, taken over by the
  // cycle when the command starts afresh.
  std::mutex m_stageMutex;
  IObj* m_stagedMaster = nullptr;
  std::string m_stagedName;
  std::atomic<bool> m_hasStaged{false};
  std::string m_masterName;  // the cycle's
  opmode::OpModeSwitchHelper::Context m_opModeContext{};
};

class AxsCmdAddToGantry : public AxsCmdCoupling {
 public:
  explicit AxsCmdAddToGantry(bool buffered);
  CmdResult prepare(std::uint32_t level) override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::GANTRY_ADD; }
  CmdResult checkPreCondition(IObj& master, bool add) override;
  CmdResult checkMultiBrakeDynConfig(IObj& master);

 protected:
  bool masterName(std::string& name) const override;
  ObjectType masterType() const override { return ObjectType::Axis; }
  void reportNotFound(const std::string& name, bool withSource) override;
  const char* masterMember() const override { return "m_masterObj"; }

 private:
  mutable std::mutex m_nameMutex;
  std::string m_requestedName;
};

class AxsCmdRemoveFromGantry : public AxsCmdCoupling {
 public:
  AxsCmdRemoveFromGantry();
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override {
    return statemachine::PlcOpenCmdAxis::GANTRY_REMOVE;
  }
  CmdResult checkPreCondition(IObj& master, bool add) override;

 protected:
  bool masterName(std::string& name) const override;
  ObjectType masterType() const override { return ObjectType::Axis; }
  void reportNotFound(const std::string& name, bool withSource) override;
  const char* masterMember() const override { return "m_master"; }
  CmdResult afterCheck() override;
};

class AxsCmdAddToKin : public AxsCmdCoupling {
 public:
  explicit AxsCmdAddToKin(bool buffered);
  CmdResult prepare(std::uint32_t level) override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::KIN_ADD; }
  CmdResult checkPreCondition(IObj& master, bool add) override;

 protected:
  bool masterName(std::string& name) const override;
  ObjectType masterType() const override { return ObjectType::Kinematics; }
  void reportNotFound(const std::string& name, bool withSource) override;
  const char* masterMember() const override { return "m_kinObject"; }

 private:
  mutable std::mutex m_nameMutex;
  std::string m_requestedName;
};

class AxsCmdRemoveFromKin : public AxsCmdCoupling {
 public:
  AxsCmdRemoveFromKin();
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::KIN_REMOVE; }
  CmdResult checkPreCondition(IObj& master, bool add) override;

 protected:
  bool masterName(std::string& name) const override;
  ObjectType masterType() const override { return ObjectType::Kinematics; }
  void reportNotFound(const std::string& name, bool withSource) override;
  const char* masterMember() const override { return "m_kinObject"; }
  CmdResult afterCheck() override;
};

}  // namespace motion::core::cmd::axs
