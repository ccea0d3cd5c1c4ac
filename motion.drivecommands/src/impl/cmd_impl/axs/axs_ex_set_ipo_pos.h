#pragma once
// The axis command "SetIpoPosFromActPos": the interpolated position takes
// the actual position, velocity, acceleration and jerk become 0; on a
// drive only at stand-still.

#include <string>

#include "data/motion_cmd_defs.h"
#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IObjFactory;
}

namespace motion::drivecmd::cmd::axs {

inline constexpr const char* SET_IPO_POS_CMD_NAME = "SetIpoPosFromActPos";

class AxsExSetIpoPosFromActPos : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExSetIpoPosFromActPos(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(SET_IPO_POS_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  ~AxsExSetIpoPosFromActPos() override = default;
  const std::vector<std::string>& getJobNames() const override;
  core::cmd::CmdResult onRegisterJobListsInputs(core::job::IJobDataHandler& handler) override;
  void onCmdStateChanged(const core::cmd::ICmdFrame& frame, core::cmd::CmdState oldState) override;
  std::int32_t onGetPlcOpenCmdType() const override { return 39; }

 private:
  // What the kernel's base keeps for other commands: the creator's flag and factory.
  bool m_buffered;
  core::IObjFactory& m_objFactory;
  const ObjPtrDatum* m_obj = nullptr;
  TargetAxisOperationMode m_opModeOut{static_cast<core::MotionAxsOperationMode>(0)};
  std::string m_registrationName;
};

// The buffered flag of a verified table; no container is made.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalBufferType(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);
std::uint32_t registerCmdSetIpoPosFromActPos(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdSetIpoPosFromActPos(core::IMotionExt* ext);

}  // namespace motion::drivecmd::cmd::axs
