#pragma once
// "WaitPrepare" for axes and kinematics: moves nothing, holds back the
// preparation of the commands behind it until the one before it has
// progressed far enough, then finishes.

#include <string>
#include <vector>

#include "motion/core/cmd/proxy_gen_cmd.h"

namespace comm::datalayer {
class Variant;
}
namespace motion::core {
class IMotionExt;
class IObjFactory;
}

namespace motion::drivecmd::cmd {

inline constexpr const char* WAIT_CMD_NAME = "WaitPrepare";
[[gnu::visibility("hidden")]] const std::vector<std::string>& waitJobNames();
// No value or a verified command-buffer-type table: buffered, no container.
[[gnu::visibility("hidden")]] core::cmd::CmdResult marshalWait(const comm::datalayer::Variant* value, core::IContainer*& data, bool& buffered);

namespace axs {
class AxsExCmdWait : public core::cmd::CmdGeneric<core::ObjectType::Axis> {
 public:
  AxsExCmdWait(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(WAIT_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  const std::vector<std::string>& getJobNames() const override { return waitJobNames(); }
  std::int32_t onGetPlcOpenCmdType() const override { return 39; }

 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
};
std::uint32_t registerCmdAxsWait(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdAxsWait(core::IMotionExt* ext);
}  // namespace axs

namespace kin {
class KinExCmdWait : public core::cmd::CmdGeneric<core::ObjectType::Kinematics> {
 public:
  KinExCmdWait(bool buffered, core::IObjFactory& objFactory)
      : CmdGeneric(WAIT_CMD_NAME), m_buffered(buffered), m_objFactory(objFactory) {}
  const std::vector<std::string>& getJobNames() const override { return waitJobNames(); }
  std::int32_t onGetPlcOpenCmdType() const override { return 4108; }

 private:
  bool m_buffered;
  core::IObjFactory& m_objFactory;
};
std::uint32_t registerCmdKinWait(const std::string& bfbsPath, core::IMotionExt* ext);
std::uint32_t unregisterCmdKinWait(core::IMotionExt* ext);
}  // namespace kin

}  // namespace motion::drivecmd::cmd
