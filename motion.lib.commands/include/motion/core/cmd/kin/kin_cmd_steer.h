#pragma once
// Commands that steer a kinematics' motion instead of describing a path:
// abort (7) and interrupt (10) brake the running interpolator with a brake
// limit, continue (11) lets an interrupted motion go on; the three run in
// additional slot 0. The contour (19) holds the kinematics in standby until
// enough of the commands behind it are prepared.

#include <cstdint>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/kin/kin_cmd.h"

namespace motion::core::cmd::kin {

using KinCmdAbortDatum = bundle_if::KinCmdAbortDatum;
using KinCmdInterruptDatum = bundle_if::KinCmdInterruptDatum;
using KinCmdContourDatum = bundle_if::KinCmdContourDatum;

class KinCmdAbort : public KinCmd {
 public:
  KinCmdAbort() : KinCmd(KinCmdType::ABORT, true) {}
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  bool isAbortCmd() const override { return true; }
  std::uint32_t getCmdSlotID() const override { return 0; }
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  CmdResult execute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 private:
  friend struct KinCmdSteerTestAccess;  // the tests read what the command keeps
  ipo::IVAJBrakeLimit m_brakeLimit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
};

class KinCmdInterrupt : public KinCmd {
 public:
  KinCmdInterrupt() : KinCmd(KinCmdType::INTERRUPT, true) {}
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  std::uint32_t getCmdSlotID() const override { return 0; }
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  CmdResult onCmdExit() override;
  CmdResult execute() override { return STS_OK; }
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 private:
  friend struct KinCmdSteerTestAccess;
  ipo::IVAJBrakeLimit m_brakeLimit = ipo::BRAKE_WITH_COMMANDED_LIMITS;
};

class KinCmdContinue : public KinCmd {
 public:
  KinCmdContinue() : KinCmd(KinCmdType::CONTINUE, true) {}
  std::uint32_t getCmdSlotID() const override { return 0; }
  CmdResult onCmdActivate() override;
  CmdResult additionalExecute() override;
  CmdResult execute() override { return STS_OK; }
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
};

class KinCmdContour : public KinCmd {
 public:
  KinCmdContour() : KinCmd(KinCmdType::CONTOUR, true) {}
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  CmdResult execute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  CmdResult finishCmd();
  CmdResult checkForPreparedCmds();

 private:
  friend struct KinCmdSteerTestAccess;
  std::uint32_t m_maxFrames = 200;
  std::uint32_t m_waitFor = 0;
  // The frames behind an active contour stay: the buffer drops prepared
  // frames only on a hand-over, which ends the contour first.
  ICmdFrame* m_cursor = nullptr;
  std::uint32_t m_framesPassed = 0;
};

}  // namespace motion::core::cmd::kin
