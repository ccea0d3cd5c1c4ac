#pragma once
// Axis command doubles and a factory that hands each axis one non-buffered
// command per type, as the command library's factory will.

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "motion/core/obj_axs.h"
#include "test_cmd.h"

namespace kernel_test {

class TestAxsCmd : public TestCmd, public motion::core::cmd::axs::IAxsCmd {
 public:
  TestAxsCmd(std::uint32_t type, bool buffered) : TestCmd(buffered, "axs" + std::to_string(type)), m_type(type) {
    reset = type == 5;
  }
  motion::core::cmd::ICmd* toICmd() override { return this; }
  std::uint32_t getCmdType() const override { return m_type; }
  bool deviceHasToFollow() const override { return followRequired; }
  motion::core::cmd::axs::IAxsCmd* toIAxsCmd() override { return this; }
  bool followRequired = true;

 private:
  std::uint32_t m_type;
};

// A buffered move of the axis' interpolated position to a target at a
// constant velocity; DONE in the cycle it arrives.
inline TestAxsCmd* makeMove(motion::core::ObjAxs& axis, double target, double velPerCycle) {
  auto* c = new TestAxsCmd(1, true);
  c->onExecute = [&axis, target, velPerCycle](TestCmd& self) {
    auto* d = axis.getData();
    const double pos = d->getIpoPos();
    const double step = target - pos;
    if (std::fabs(step) <= velPerCycle) {
      d->setIpoPos(target);
      d->setIpoVel(0.0);
      self.setState(motion::core::cmd::CmdState::DONE);
    } else {
      d->setIpoPos(pos + (step > 0 ? velPerCycle : -velPerCycle));
      d->setIpoVel(step > 0 ? velPerCycle : -velPerCycle);
      self.setState(motion::core::cmd::CmdState::ACTIVE);
    }
    return motion::core::cmd::CmdResult{0x110000};
  };
  return c;
}

class TestAxsFactory : public motion::core::cmd::axs::IAxsCmdFactory {
 public:
  using Key = std::pair<const motion::core::IObjAxs*, std::uint32_t>;
  motion::core::cmd::axs::IAxsCmd* createCommand(std::uint32_t type, const motion::core::IObjAxs*,
                                                 bool buffered) override {
    return new TestAxsCmd(type, buffered);
  }
  void deleteCommand(motion::core::cmd::axs::IAxsCmd* cmd) override { delete static_cast<TestAxsCmd*>(cmd); }
  motion::core::cmd::axs::IAxsCmd* allocateNonBuffCmd(std::uint32_t type,
                                                      const motion::core::IObjAxs& axis) override {
    if (missing.count(type) != 0 || cmds.count({&axis, type}) != 0) return nullptr;
    auto cmd = std::make_unique<TestAxsCmd>(type, false);
    // Internal commands finish at once unless a test scripts them.
    cmd->onExecute = [](TestCmd& self) {
      self.setState(motion::core::cmd::CmdState::DONE);
      return motion::core::cmd::CmdResult{0x110000};
    };
    auto* raw = cmd.get();
    cmds[{&axis, type}] = std::move(cmd);
    return raw;
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const motion::core::IObjAxs& axis) override {
    cmds.erase({&axis, type});
  }
  TestAxsCmd* get(const motion::core::IObjAxs& axis, std::uint32_t type) {
    auto it = cmds.find({&axis, type});
    return it == cmds.end() ? nullptr : it->second.get();
  }
  std::set<std::uint32_t> missing;
  std::map<Key, std::unique_ptr<TestAxsCmd>> cmds;
};

}  // namespace kernel_test
