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
#include "motion/core/i_obj.h"
#include "motion/core/motion_result.h"
#include "motion/somo/signals.h"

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
  static MotionResult setSignalCmd(void* h, const MovCmdSourceInfo* info, const char* name, std::uint32_t signalId,
                                   std::uint64_t* id);
  static MotionResult resetSignalCmd(void* h, const MovCmdSourceInfo* info, const char* name, std::uint32_t signalId,
                                     std::uint64_t* id);
  static MotionResult setSignalCmdOpt(void* h, const MovCmdSourceInfo* info, const char* name, std::uint32_t signalId);
  static MotionResult waitForSignalCmd(void* h, const MovCmdSourceInfo* info, const char* name, std::uint32_t signalId,
                                       std::uint8_t autoReset, std::uint64_t* id);
  static MotionResult waitForSignalResetCmd(void* h, const MovCmdSourceInfo* info, const char* name,
                                            std::uint32_t signalId, std::uint64_t* id);
  static MotionResult joinCmd(void* h, const MovCmdSourceInfo* info, const char* name,
                              const std::vector<std::string>& group, bool syncStartNextCmd, std::uint64_t* id);
  // Kinematics only; the target points to three values.
  static MotionResult kinSwitchOnPathCmdOpt(void* h, const MovCmdSourceInfo* info, std::int32_t perm,
                                            const char* kin, std::uint32_t mode, std::uint32_t signalId,
                                            std::uint32_t action, const double* target, double radius,
                                            double preTriggerTime);

 private:
  static std::atomic<MotionCmdIfT*> g_motionCmdIf;
  static std::atomic<MotionCmdIf2T*> g_motionCmdIf2;
};

}  // namespace motion::somo
