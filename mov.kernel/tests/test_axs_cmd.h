/*
 * Supplies axis and kinematics commands that take their bookkeeping from TestCmd and differ in the
 * onPrepare and onExecute closures put into them. A move command reads and writes the axis data
 * directly, one step per execute(), and reports its progress by setting the state on its frame.
 * Commands from createCommand() are raw pointers that go back through deleteCommand(), while the
 * axis factory's map owns the non-buffered ones until deAllocateNonBuffCmd(). A test reaches such
 * a pooled command with get() and can replace its script.
 */
#pragma once
// Axis command doubles and a factory that hands each axis one non-buffered
// command per type, as the command library's factory will.

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "motion/core/ipo/i_ipo.h"
#include "kin_cmd_defaults.h"
#include "motion/core/ipo/ipo_factory.h"
#include "motion/core/obj_axs.h"
#include "test_cmd.h"

namespace kernel_test {

class TestAxsCmd : public TestCmd, public motion::core::cmd::axs::IAxsCmd {
 public:
  // The buffered flag also decides what mayBeDeleted() answers. Type 5 is named "axs5" and is the
  // one type that starts out reporting itself as a reset command; the flag is public, so a test
  // can still change it.
  TestAxsCmd(std::uint32_t type, bool buffered) : TestCmd(buffered, "axs" + std::to_string(type)), m_type(type) {
    reset = type == 5;
  }
  motion::core::cmd::ICmd* toICmd() override { return this; }
  const motion::core::cmd::ICmd* toICmd() const override { return this; }
  std::uint32_t getCmdType() const override { return m_type; }
  bool deviceHasToFollow() const override { return followRequired; }
  motion::core::cmd::axs::IAxsCmd* toIAxsCmd() override { return this; }
  const motion::core::cmd::axs::IAxsCmd* toIAxsCmd() const override { return this; }
  motion::core::cmd::CmdResult resetCmdState() override { return 0xF0110005; }
  bool followRequired = true;

 private:
  std::uint32_t m_type;
};

// A buffered move of the axis' interpolated position to a target at a
// constant velocity; DONE in the cycle it arrives.
inline TestAxsCmd* makeMove(motion::core::ObjAxs& axis, double target, double velPerCycle) {
  // The closure holds a reference to the axis, so the axis must outlive the command. No onPrepare
  // is set, so the default preparation marks the move PREPARED at once.
  auto* c = new TestAxsCmd(1, true);
  c->onExecute = [&axis, target, velPerCycle](TestCmd& self) {
    auto* d = axis.getData();
    const double pos = d->getIpoPos();
    const double step = target - pos;
    // The last step is cut to the remaining distance, so the axis lands exactly on the target
    // without overshoot. From 0 to 2.5 at 1 per cycle the positions are 1, 2 and 2.5, and the
    // third cycle sets velocity 0 and DONE. The velocity must be positive, as the direction comes
    // from the sign of the step.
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

// A buffered absolute move over the jerk-limited interpolator: planned in
// its preparation, evaluated once per cycle.
class IpoMoveCmd : public TestAxsCmd {
 public:
  IpoMoveCmd(motion::core::ObjAxs& axis, double target, double cycleTime)
      : TestAxsCmd(1, true), m_axis(axis), m_target(target), m_cycle(cycleTime), m_ipo(getIpo(1)) {
    // Both closures capture this, which holds because the command owns them and cannot be copied.
    onPrepare = [this](TestCmd& self, std::uint32_t level) {
      // The start is read at preparation and not at the first execution, so the axis must already
      // stand where the move is to begin.
      m_start = m_axis.getData()->getIpoPos();
      const double dist = m_target - m_start;
      // The interpolator plans an unsigned distance, and the sign is kept apart for execution.
      // From 5 to 2 the distance is -3, so m_dir is -1 and a distance of 3 is planned; a profile
      // position of 1 then gives 5 - 1 = 4.
      m_dir = dist < 0 ? -1.0 : 1.0;
      m_ipo->setCmdMaxVelocity(1.0);
      m_ipo->setActCmdVelocity(1.0);
      m_ipo->setCmdMaxAcceleration(10.0);
      m_ipo->setCmdMaxDeceleration(10.0);
      m_ipo->setCmdMaxJerkAcc(1000.0);
      m_ipo->setCmdMaxJerkDec(1000.0);
      m_ipo->setTargetIpoDistance(std::fabs(dist));
      m_ipo->setStartVelocity(0.0);
      m_ipo->setEndVelocity(0.0);
      m_ipo->setStartAcceleration(0.0);
      m_ipo->setEndAcceleration(0.0);
      m_ipo->activateRecalculation();
      // A result with all four top bits set counts as a failure. The command then keeps its state
      // and preparation level, because both are set only after this check.
      if ((m_ipo->prepare() & 0xF0000000u) == 0xF0000000u) return motion::core::cmd::CmdResult{0xF0110019};
      prepLevel = level;
      self.setState(motion::core::cmd::CmdState::PREPARED);
      return motion::core::cmd::CmdResult{0x110000};
    };
    onExecute = [this](TestCmd& self) {
      // Time advances before the evaluation, so the first cycle already moves the axis. With a
      // cycle of 0.004 and a total time of 0.01, the times are 0.004, 0.008 and 0.012, and the
      // third one gives DONE. Nothing sets m_time back, so one instance serves one run.
      m_time += m_cycle;
      double pos = 0, vel = 0, acc = 0, jrk = 0;
      (void)m_ipo->execute(m_time, &pos, &vel, &acc, &jrk);
      auto* d = m_axis.getData();
      d->setIpoPos(m_start + m_dir * pos);
      d->setIpoVel(m_dir * vel);
      d->setIpoAcc(m_dir * acc);
      self.setState(m_time >= m_ipo->getTotalTime() ? motion::core::cmd::CmdState::DONE
                                                     : motion::core::cmd::CmdState::ACTIVE);
      return motion::core::cmd::CmdResult{0x110000};
    };
  }
  // Reads the plan made by the preparation, so call it after prepare() has succeeded.
  double totalTime() const { return m_ipo->getTotalTime(); }

 private:
  motion::core::ObjAxs& m_axis;
  double m_target;
  double m_cycle;
  std::unique_ptr<motion::core::ipo::IIpo> m_ipo;
  double m_start = 0.0;
  double m_dir = 1.0;
  double m_time = 0.0;
};

class TestAxsFactory : public motion::core::cmd::axs::IAxsCmdFactory {
 public:
  using Key = std::pair<const motion::core::IObjAxs*, std::uint32_t>;
  motion::core::cmd::axs::IAxsCmd* createCommand(std::uint32_t type, const motion::core::IObjAxs*,
                                                 bool buffered) override {
    return new TestAxsCmd(type, buffered);
  }
  // The downcast holds for TestAxsCmd and classes derived from it, such as IpoMoveCmd. Do not pass
  // a command from the pool, because cmds still owns that one.
  void deleteCommand(motion::core::cmd::axs::IAxsCmd* cmd) override { delete static_cast<TestAxsCmd*>(cmd); }
  motion::core::cmd::axs::IAxsCmd* allocateNonBuffCmd(std::uint32_t type,
                                                      const motion::core::IObjAxs& axis) override {
    // A second request for the same axis and type is refused until the first command is given
    // back; otherwise the assignment below would destroy a command that its holder still uses.
    if (missing.count(type) != 0 || cmds.count({&axis, type}) != 0) return nullptr;
    auto cmd = std::make_unique<TestAxsCmd>(type, false);
    // Internal commands finish at once unless a test scripts them.
    cmd->onExecute = [](TestCmd& self) {
      self.setState(motion::core::cmd::CmdState::DONE);
      return motion::core::cmd::CmdResult{0x110000};
    };
    // The pointer must be taken before the move, which leaves cmd empty.
    auto* raw = cmd.get();
    cmds[{&axis, type}] = std::move(cmd);
    return raw;
  }
  void deAllocateNonBuffCmd(std::uint32_t type, const motion::core::IObjAxs& axis) override {
    // Erasing destroys the command, so pointers from allocateNonBuffCmd() or get() dangle
    // afterwards. An unknown key is ignored.
    cmds.erase({&axis, type});
  }
  TestAxsCmd* get(const motion::core::IObjAxs& axis, std::uint32_t type) {
    auto it = cmds.find({&axis, type});
    return it == cmds.end() ? nullptr : it->second.get();
  }
  // Types a test puts in here make allocateNonBuffCmd() return null, for the failure path of the
  // caller.
  std::set<std::uint32_t> missing;
  std::map<Key, std::unique_ptr<TestAxsCmd>> cmds;
};

}  // namespace kernel_test

namespace kernel_test {

class TestKinCmd : public TestCmd, public kin_test::KinCmdDefaults {
 public:
  explicit TestKinCmd(std::uint32_t type, bool buffered = true)
      : TestCmd(buffered, "kin" + std::to_string(type)), m_type(type) {}
  motion::core::cmd::ICmd* toICmd() override { return this; }
  motion::core::cmd::kin::KinCmdType getCmdType() const override { return static_cast<motion::core::cmd::kin::KinCmdType>(m_type); }
  motion::core::cmd::kin::IKinCmd* toIKinCmd() override { return this; }
  const motion::core::cmd::kin::IKinCmd* toIKinCmd() const override { return this; }
  motion::core::cmd::CmdResult runFwdTrafoJobList(const motion::core::cmd::KinPose& in, motion::core::cmd::KinPose& out,
                                                  motion::core::cmd::CoordSys from,
                                                  motion::core::cmd::CoordSys to) override {
    return onFwdTrafo ? onFwdTrafo(in, out, from, to) : motion::core::cmd::CmdResult{0xF0110005};
  }
  // Without it the forward transformations fail.
  std::function<motion::core::cmd::CmdResult(const motion::core::cmd::KinPose&, motion::core::cmd::KinPose&,
                                             motion::core::cmd::CoordSys, motion::core::cmd::CoordSys)>
      onFwdTrafo;
  motion::core::cmd::CmdResult runBwdTrafoJobList(const motion::core::cmd::KinPose&, motion::core::cmd::KinPose&,
                                                  motion::core::cmd::CoordSys, motion::core::cmd::CoordSys) override {
    return 0xF0110005;
  }

 private:
  std::uint32_t m_type;
};

class TestKinFactory : public motion::core::cmd::kin::IKinCmdFactory {
 public:
  motion::core::cmd::kin::IKinCmd* createCommand(motion::core::cmd::kin::KinCmdType kind, bool buffered) override {
    if (!available) return nullptr;
    const auto type = static_cast<std::uint32_t>(kind);
    // The kinematics keeps its dummy and reuses it: the buffer must never delete it.
    auto* c = new TestKinCmd(type, type == 1 ? false : buffered);
    c->onExecute = [](TestCmd& self) {
      self.setState(motion::core::cmd::CmdState::DONE);
      return motion::core::cmd::CmdResult{0x110000};
    };
    return c;
  }
  void deleteCommand(motion::core::cmd::kin::IKinCmd* cmd) override { delete static_cast<TestKinCmd*>(cmd); }
  // Set to false, it makes createCommand() return null for every type.
  bool available = true;
};

}  // namespace kernel_test
