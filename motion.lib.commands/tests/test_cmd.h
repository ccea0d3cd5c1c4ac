#pragma once
// The smallest concrete command over Cmd: what each command supplies is
// answered plainly, with switches for the views a test needs.

#include <string>

#include "motion/core/cmd/cmd.h"

namespace cmdtest {

class TestCmd : public motion::core::cmd::Cmd {
 public:
  explicit TestCmd(bool buffered = true) : Cmd(buffered) { getTrace()->init("TestCmd", buffered); }
  motion::core::cmd::CmdResult execute() override { return motion::core::cmd::STS_OK; }
  motion::core::cmd::CmdResult isAllowed() override { return motion::core::cmd::STS_OK; }
  motion::core::cmd::CmdResult registerObjInterfaces() override { return motion::core::cmd::STS_OK; }
  motion::core::cmd::axs::IAxsCmd* toIAxsCmd() override { return axisView ? &m_axs : nullptr; }
  const motion::core::cmd::axs::IAxsCmd* toIAxsCmd() const override { return axisView ? &m_axs : nullptr; }
  motion::core::cmd::kin::IKinCmd* toIKinCmd() override { return nullptr; }
  const motion::core::cmd::kin::IKinCmd* toIKinCmd() const override { return nullptr; }
  const char* getCmdName() const override { return "TestCmd"; }
  std::uint64_t getUniqueTypeId() const override { return 7; }
  motion::core::cmd::CmdResult preExecute() override { return motion::core::cmd::STS_OK; }
  std::uint32_t getCmdSlotID() const override { return slot; }
  void onCmdStateChanged(const motion::core::cmd::ICmdFrame&, motion::core::cmd::CmdState previous) override {
    changes.push_back(previous);
  }

  // What the base keeps for the commands, read by the tests.
  using Cmd::getDia;
  using Cmd::getExecJobList;
  using Cmd::getObj;
  using Cmd::getPrepJobList;
  using Cmd::getTrace;

  bool axisView = false;
  std::uint32_t slot = 0xFFFFFFFFu;
  std::vector<motion::core::cmd::CmdState> changes;

 private:
  struct AxsView : motion::core::cmd::axs::IAxsCmd {
    motion::core::cmd::CmdResult resetCmdState() override { return motion::core::cmd::ERR_NOK; }
    std::uint32_t getCmdType() const override { return 0; }
    motion::core::cmd::ICmd* toICmd() override { return nullptr; }
    const motion::core::cmd::ICmd* toICmd() const override { return nullptr; }
    bool deviceHasToFollow() const override { return true; }
  } m_axs;
};

// The trace of any command, for tests that read what a product command
// has set on it.
inline motion::core::cmd::CmdTrace* traceOf(motion::core::cmd::Cmd& cmd) {
  struct Reader : motion::core::cmd::Cmd {
    static motion::core::cmd::CmdTrace* of(motion::core::cmd::Cmd& c) { return (c.*(&Reader::getTrace))(); }
  };
  return Reader::of(cmd);
}

}  // namespace cmdtest
