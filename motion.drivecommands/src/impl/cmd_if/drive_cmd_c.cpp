/*
 * Turns C calls from the kernel's command tables into generic motion commands: each entry builds a
 * type identifier from an object type and a command name, then hands it to MOV_KERNEL_GenericCmd,
 * whose result is returned unchanged. Homing and set-position always address an axis, while the
 * wait first looks its object up to learn the type. No state is kept here between calls.
 */
#include "cmd_if/drive_cmd_c.h"
#include "frame/motion_object.h"

#include "cmd_impl/axs/axs_ex_cmd_homing.h"
#include "cmd_impl/axs/axs_ex_cmd_wait.h"
#include "motion/core/bundle_if/motion_ext.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_manager/i_object_manager.h"
#include "motion/drivecmd/frame.h"
#include "cmd_impl/axs/axs_ex_set_ipo_pos.h"
#include "motion/core/bundle_if/motion_cmd_if_c.h"
#include "motion/drivecmd/debug_trace.h"

namespace {
constexpr MovResult SYS_ERR_FAILED = 0xF0100001;
constexpr MovResult SYS_ERR_INVALID = 0xF010000C;
}  // namespace

extern "C" MovResult MOV_KERNEL_AxsHomingCmd(void* h, const MovCmdSourceInfo* info, const char* axis,
                                             uint8_t buffered, uint64_t* id, double newRefPos) {
  if (h == nullptr) return SYS_ERR_FAILED;
  // The kernel refuses a missing source, name or id with its own answer.
  using motion::drivecmd::cmd::axs::HOMING_CMD_NAME;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", HOMING_CMD_NAME, motion::drivecmd::traceText(axis));
  // Lives on this stack frame and is passed by address, so it exists only until the call below
  // returns.
  const motion::drivecmd::AxsCmdHomingData data(newRefPos);
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, HOMING_CMD_NAME};
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, &data, buffered, id);
}

extern "C" MovResult MOV_KERNEL_AxsSetIpoPosFromActPos(void* h, const MovCmdSourceInfo* info, const char* axis,
                                                       uint8_t buffered, uint64_t* id) {
  if (h == nullptr) return SYS_ERR_FAILED;
  using motion::drivecmd::cmd::axs::SET_IPO_POS_CMD_NAME;
  DRVCMD_TRACE_MSG("new command %s will be create on %s.", SET_IPO_POS_CMD_NAME, motion::drivecmd::traceText(axis));
  const motion::core::cmd::CmdTypeID type{motion::core::ObjectType::Axis, SET_IPO_POS_CMD_NAME};
  // The null data pointer means that this command carries no values; the type identifier and the
  // axis name say everything.
  return MOV_KERNEL_GenericCmd(h, info, axis, &type, nullptr, buffered, id);
}

// The caller passes only a name, but the command type needs the object's type too, so the object
// is resolved before anything is created. The frame's motion system is checked ahead of the
// lookup, which gives "not ready" its own result, distinct from an unknown name.
extern "C" MovResult MOV_KERNEL_WaitPrepareCmd(void* h, const MovCmdSourceInfo* info, const char* name, uint64_t* id) {
  if (h == nullptr) return SYS_ERR_FAILED;
  motion::drivecmd::Frame& frame = motion::drivecmd::Frame::getInstance();
  if (frame.getMotionSysIF() == nullptr) {
    DRVCMD_TRACE_ERR("%s", "motion extension system is not ready.");
    return 0xF010000B;
  }
  motion::core::IObj* obj = motion::drivecmd::findMotionObject(frame, name);
  if (obj == nullptr) {
    DRVCMD_TRACE_ERR("motion object %s not found.", motion::drivecmd::traceText(name));
    return SYS_ERR_INVALID;
  }
  const motion::core::ObjectType type = obj->getObjectType();
  if (type == motion::core::ObjectType::Undefined) {
    DRVCMD_TRACE_ERR("motion object %s not is %s.", name, "Undefined");
    return SYS_ERR_INVALID;
  }
  const motion::core::cmd::CmdTypeID cmdType{type, motion::drivecmd::cmd::WAIT_CMD_NAME};
  // The 1 is the buffered argument, fixed here because this entry offers its caller no choice.
  return MOV_KERNEL_GenericCmd(h, info, name, &cmdType, nullptr, 1, id);
}
