/*
 * Supplies stub answers for the kinematics-command interface, so a test double derives from it,
 * must still implement the non-const toICmd, and overrides whichever other calls its test needs.
 */
#pragma once
// The kinematics-command operations a test double does not care about: the
// job lists answer "not supported", counters and flags stay zero.

#include <cstdint>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_type.h"

namespace kin_test {

inline constexpr std::uint32_t JOB_NOT_SUPPORTED = 0xF0000017;

class KinCmdDefaults : public motion::core::cmd::kin::IKinCmd {
 public:
  std::uint32_t runGeometryJobList(double) override { return JOB_NOT_SUPPORTED; }
  // Without the cast this call would pick the const overload again and recurse without end; with
  // it, the derived class's one override serves both forms.
  const motion::core::cmd::ICmd* toICmd() const override { return const_cast<KinCmdDefaults*>(this)->toICmd(); }
  motion::core::cmd::ICmd* toICmd() override = 0;
  unsigned int getGeometryJobListStart() const override { return 0; }
  // The pose argument stays as the caller passed it.
  std::uint32_t runGeometryJobListReentrant(double, motion::core::cmd::KinPose&, motion::core::cmd::CoordSys) override { return JOB_NOT_SUPPORTED; }
  motion::core::cmd::kin::COSChangeCounter getCOSChangeCounter() const override { return {}; }
  void setCOSChangeCounter(const motion::core::cmd::kin::COSChangeCounter&) override {}
  std::uint32_t runInsertCmdInitJobList() override { return JOB_NOT_SUPPORTED; }
  // Nulls the caller's pointer as well as failing, so no stale copy remains.
  motion::core::cmd::CmdResult createCopyWithCmdData(IKinCmd*& copy) override {
    copy = nullptr;
    return motion::core::cmd::ERR_NOT_IMPLEMENTED;
  }
  // Discards the value: after setting a flag to true, getCmdFlag still returns false.
  void setCmdFlag(motion::core::cmd::kin::CmdFlag, bool) override {}
  bool getCmdFlag(motion::core::cmd::kin::CmdFlag) const override { return false; }
};

}  // namespace kin_test
