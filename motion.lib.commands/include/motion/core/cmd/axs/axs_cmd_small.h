#pragma once
// The small axis commands: the dummy the axis runs when it has nothing
// else, and interrupt and continue in additional slot 0.

#include "motion/core/cmd/axs/axs_cmd.h"

namespace motion::core::cmd::axs {

// Always allowed, done in its first cycle.
class AxsCmdDummy : public AxsCmd {
 public:
  AxsCmdDummy() : AxsCmd(AxsCmdType::AXS_CMD_DUMMY, false) {}
  CmdResult prepare(std::uint32_t) override { return ERR_NOK; }
  CmdResult execute() override;
  CmdResult isAllowed() override { return STS_OK; }
  CmdResult preExecute() override { return STS_OK; }
  bool deviceHasToFollow() const override { return false; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::DUMMY; }
};

// Sets the axis' interrupt flag and is done once the axis has come to rest;
// the flag stays until the command leaves its slot.
class AxsCmdInterrupt : public AxsCmd {
 public:
  AxsCmdInterrupt() : AxsCmd(AxsCmdType::AXS_CMD_INTERRUPT, true) {}
  CmdResult execute() override { return STS_OK; }
  CmdResult mayBeDeleted() const override { return STS_OK; }
  CmdResult onCmdExit() override;
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  std::uint32_t getCmdSlotID() const override { return 0; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::INTERRUPT; }
};

// Clears the interrupt flag and leaves its slot in its first cycle without error.
class AxsCmdContinue : public AxsCmd {
 public:
  AxsCmdContinue() : AxsCmd(AxsCmdType::AXS_CMD_CONTINUE, true) {}
  CmdResult execute() override { return STS_OK; }
  CmdResult mayBeDeleted() const override { return STS_OK; }
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  std::uint32_t getCmdSlotID() const override { return 0; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::CONTINUE; }
};

}  // namespace motion::core::cmd::axs
