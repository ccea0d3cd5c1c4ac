#pragma once
// The command half of the signals extension: the signal store, the job
// data types, the signal commands and the SetSignal option registered with
// the kernel, and the C entries written into the kernel's command tables
// (MotionCmdIfT 43 to 47, MotionCmdIf2T general group 6 to 11 and kinematics
// option group 11) through the kernel's slot fill operation.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/cmd/cmd_types.h"
#include "motion/core/dia/i_dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/motion_result.h"
#include "motion/somo/signals.h"
#include "motion/somo/switch_on_path_mode.h"

namespace comm::datalayer {
class IDataLayerFactory;
}

namespace motion::somo {

inline constexpr MotionResult SOMO_ERR_NOT_READY = 0xF010000Eu;
inline constexpr MotionResult SOMO_ERR_NOT_FOUND = 0xF0100004u;
inline constexpr MotionResult SOMO_ERR_BAD_OBJECT = 0xF0100001u;
inline constexpr MotionResult SOMO_ERR_NOT_KIN = 0xF010000Du;

class MotionSomoCmd {
 public:
  MotionSomoCmd() = delete;
  static bool initialize(MotionCmdIfT& cmd, MotionCmdIf2T& cmd2, core::IMotionExt& ext,
                         comm::datalayer::IDataLayerFactory& factory, const std::string& bfbsPath);
  static void terminate(core::IMotionExt* ext);
  static MotionResult getObjectType(const char* name, core::ObjectType& type);

  // C entries; the signal id is checked by the command's validation.
  static MotionResult setSignalCmd(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                                   std::uint32_t signalId, unsigned long& cmdId);
  static MotionResult resetSignalCmd(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                                     std::uint32_t signalId, unsigned long& cmdId);
  static MotionResult setSignalCmdOpt(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                                      std::uint32_t signalId);
  static MotionResult waitForSignalCmd(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                                       std::uint32_t signalId, bool autoReset, unsigned long& cmdId);
  static MotionResult waitForSignalResetCmd(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                                            std::uint32_t signalId, unsigned long& cmdId);
  static MotionResult joinCmd(void* handle, const core::dia::CmdSourceInfo& source, const char* name,
                              const std::vector<std::string>& group, bool syncStartNextCmd, unsigned long& cmdId);
  // Kinematics only; the target points to three values.
  static MotionResult kinSwitchOnPathCmdOpt(void* handle, const core::dia::CmdSourceInfo& source,
                                            core::cmd::CmdOptPermType permanence, const char* kin,
                                            SwitchOnPathMode mode, std::uint32_t signalId, SwitchOnPathAction action,
                                            const double* targetPos, double radius, double preTriggerTime);

 private:
  static std::atomic<MotionCmdIfT*> g_motionCmdIf;
  static std::atomic<MotionCmdIf2T*> g_motionCmdIf2;
};

}  // namespace motion::somo
