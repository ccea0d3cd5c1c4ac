/*
 * Declares a command whose only output to its jobs is an operation mode, together with the
 * functions that register it and start it.
 */
#pragma once
// The axis command "CyclicSetPoint": a client hands the axis a position
// set-point each cycle; velocity, acceleration and jerk follow by backward
// differences and are refused beyond the axis's limits.

#include <string>

#include "data/motion_cmd_defs.h"
#include "motion/core/bundle_if/motion_if_types_c.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IObjFactory;
}

namespace motion::drivecmd::cmd::axs {

// Key for registering, unregistering and starting the command, so all three must use this one
// constant.
inline constexpr const char* CYCLIC_SET_POINT_CMD_NAME = "CyclicSetPoint";

// Has no onSetCmdValues of its own, because the command takes no parameters; the set-points do not
// pass through this class.
class AxsExCmdCyclicSetPoint : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdCyclicSetPoint(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(CYCLIC_SET_POINT_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  std::int32_t onGetPlcOpenCmdType() const override { return 17; }

 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
  // Published to the jobs, with zero as a placeholder until onRegisterJobListsInputs has succeeded
  // and sets positioning.
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
};

// Accepts only a value with buffered=false and never writes `data`, so the caller must initialize
// that pointer.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalCyclicSetPoint(const comm::datalayer::Variant* value, core::IContainer*& data,
                                           bool& buffered);
// Returns STS_OK, ERR_INVALID_POINTER without a factory, or the factory's own failure code.
std::uint32_t registerCmdCyclicSetPoint(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdCyclicSetPoint(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

extern "C" MovResult MOV_KERNEL_CyclicSetPointCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                  uint64_t* id);
