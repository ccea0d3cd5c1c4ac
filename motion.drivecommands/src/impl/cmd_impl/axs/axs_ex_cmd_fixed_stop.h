/*
 * Declares two axis commands for the generic command layer, together with the functions that turn
 * a data-layer value into their data, the functions that register and unregister them, and a C
 * entry for each. FixedStop has parameters, so it overrides the steps that take values, register
 * job data and validate, and it keeps what passes between those steps in its members.
 * ResetFixedStop keeps no command values and overrides only the job names and a type number,
 * leaving the rest to the generic base.
 */
#pragma once
// The axis commands "FixedStop" (press against a mechanical stop with a
// limited torque and stay there) and "ResetFixedStop" (release the drive
// from that operation).

#include <string>
#include <vector>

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

inline constexpr const char* FIXED_STOP_CMD_NAME = "FixedStop";
inline constexpr const char* RESET_FIXED_STOP_CMD_NAME = "ResetFixedStop";

class AxsExCmdFixedStop : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  // The factory is held by reference, so it has to outlive the command; the reference also makes
  // the class non-assignable.
  AxsExCmdFixedStop(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(FIXED_STOP_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onSetCmdValues(const core::IContainer* data, const core::dia::CmdSourceInfo& source,
                                      core::IObj* obj, bool buffered) override;
  std::uint32_t onGetCmdType() const override { return 1; }
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  core::cmd::CmdResult onValidate(const core::dia::CmdSourceInfo& source, core::dia::IDia* dia) override;
  bool onDeviceHasToFollow() override { return false; }
  std::int32_t onGetPlcOpenCmdType() const override { return 17; }


 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
  AxsCmdFixedStopData m_values{};
  // These three pointers start null and give read-only access, so each needs a check before it is
  // followed.
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsStmDatum* m_stm = nullptr;
  CmdAxisPosition m_positionOut{core::cmd::CmdAxisPositionT{0.0, 1}};
  DynamicLimitsDatum m_limitsOut{};
  FSMaxTorque m_torqueOut{0.0};
  // A start value only; an integer does not convert to the enum by itself, hence the cast.
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  std::string m_registrationName;
};

class AxsExCmdResetFixedStop : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdResetFixedStop(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(RESET_FIXED_STOP_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  const std::vector<std::string>& getJobNames() const override;
  std::int32_t onGetPlcOpenCmdType() const override { return 39; }

 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
};

// Hidden visibility keeps this symbol out of the exported ones, so other libraries cannot link to
// it by name.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalFixedStop(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalResetFixedStop(const comm::datalayer::Variant* value, core::IContainer*& data,
                                           bool& buffered);
std::uint32_t registerCmdFixedstop(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdFixedstop(core::IMotionExt* ext);
std::uint32_t registerCmdResetFixedstop(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdResetFixedstop(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs

// targetPos and maxTorque are neighbouring doubles, so the compiler does not notice a call that
// swaps them.
extern "C" MovResult MOV_KERNEL_AxsFixedStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                const MovDynamicLimits* lim, uint8_t buffered,
                                                uint64_t* id, double targetPos, double maxTorque);
extern "C" MovResult MOV_KERNEL_AxsResetFixedStopCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                     uint8_t buffered, uint64_t* id);
