/*
 * Creates kinematics commands by type and deletes them again. Creation first checks whether the
 * type needs the object manager, then constructs the matching class, and any failure ends in a
 * null pointer instead of an exception for lack of memory. Null therefore covers a missing
 * manager, exhausted memory and a type that cannot be built here, and the caller has to check for
 * it. Commands handed out belong to the caller until they are given back for deletion.
 */
#include <new>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/kin/kin_cmd_group.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/cmd/kin/kin_cmd_reset.h"
#include "motion/core/cmd/kin/kin_cmd_steer.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd::kin {

namespace {

IKinCmd* buildKinCmd(KinCmdType type, bool buffered) {
  // Fetched once for all types, but a null manager only blocks those that check it; DUMMY or
  // ABORT, for example, are still built without one.
  obj_manager::IObjectManager* manager = motion::commands::ExtDepMgr::getInstance().getObjectManager();
  // The path commands find their axes and coordinate systems by name.
  switch (type) {
    case KinCmdType::MOVE_ABS:
    case KinCmdType::MOVE_REL:
    case KinCmdType::MOVE_EX:
    case KinCmdType::MOVE_DIRECT_ABS:
    case KinCmdType::MOVE_DIRECT_REL:
    case KinCmdType::MOVE_DIRECT_EX:
    case KinCmdType::MOVE_DIRECT_ASYNC_ABS:
    case KinCmdType::MOVE_DIRECT_ASYNC_REL:
    case KinCmdType::MOVE_DIRECT_ASYNC_EX:
    case KinCmdType::CIRCLE_3D:
    case KinCmdType::CIRCLE_2D_CW:
    case KinCmdType::CIRCLE_2D_CCW:
      // Checked ahead of construction, because these constructors are not handed the manager and
      // so the requirement would not show in the calls below.
      if (manager == nullptr) {
        return nullptr;
      }
      break;
    default:
      break;
  }
  switch (type) {
    case KinCmdType::DUMMY:
      return new (std::nothrow) KinCmdDummy();
    case KinCmdType::MOVE_ABS:
    case KinCmdType::MOVE_REL:
      // The nothrow form covers only the storage of the object itself; a bad_alloc thrown inside
      // the constructor still leaves this function and is caught in createCommand.
      return new (std::nothrow) KinCmdMove(type, buffered);
    case KinCmdType::MOVE_EX:
      return new (std::nothrow) KinCmdMoveEx(KinCmdType::MOVE_EX, buffered);
    case KinCmdType::MOVE_DIRECT_ABS:
    case KinCmdType::MOVE_DIRECT_REL:
      return new (std::nothrow) KinCmdMoveDirect(type, buffered);
    case KinCmdType::MOVE_DIRECT_EX:
      return new (std::nothrow) KinCmdMoveDirectEx(KinCmdType::MOVE_DIRECT_EX, buffered);
    case KinCmdType::MOVE_DIRECT_ASYNC_ABS:
    case KinCmdType::MOVE_DIRECT_ASYNC_REL:
      return new (std::nothrow) KinCmdMoveDirectAsync(type, buffered);
    case KinCmdType::MOVE_DIRECT_ASYNC_EX:
      return new (std::nothrow) KinCmdMoveDirectAsyncEx(KinCmdType::MOVE_DIRECT_ASYNC_EX, buffered);
    case KinCmdType::INSERT_POLY:
      return new (std::nothrow) KinCmdInsertPoly();
    case KinCmdType::ABORT:
      return new (std::nothrow) KinCmdAbort();
    case KinCmdType::INTERRUPT:
      return new (std::nothrow) KinCmdInterrupt();
    case KinCmdType::CONTINUE:
      return new (std::nothrow) KinCmdContinue();
    case KinCmdType::CONTOUR:
      return new (std::nothrow) KinCmdContour();
    case KinCmdType::CIRCLE_3D:
      // The buffered flag is not passed on here, so a caller's choice has no effect for circles,
      // nor for jog, group, reset and the other types built without it.
      return new (std::nothrow) KinCmdMoveCircle3D(KinCmdType::CIRCLE_3D);
    case KinCmdType::CIRCLE_2D_CW:
    case KinCmdType::CIRCLE_2D_CCW:
      return new (std::nothrow) KinCmdMoveCircle2D(type);
    case KinCmdType::JOG_ABS:
    case KinCmdType::JOG_REL:
      if (manager == nullptr) {
        return nullptr;
      }
      return new (std::nothrow) KinCmdJog(type);
    case KinCmdType::GROUP_ENA:
    case KinCmdType::GROUP_DIS:
      if (manager == nullptr) {
        return nullptr;
      }
      return new (std::nothrow) KinCmdGroup(type, manager);
    case KinCmdType::RESET:
      if (manager == nullptr) {
        return nullptr;
      }
      return new (std::nothrow) KinCmdReset(manager);
    case KinCmdType::GENERIC_PROXY:
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "Should not create a KIN_CMD_GENERIC_PROXY from the command factory!");
      // The proxy type leaves an error trace, whereas an unknown type below yields null silently.
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

IKinCmd* KinCmdFactory::createCommand(KinCmdType type, bool buffered) {
  // The command's own parts (name, trace, job data) allocate while it is
  // built: a failed allocation there answers null like the object's own.
  try {
    return buildKinCmd(type, buffered);
  } catch (const std::bad_alloc&) {
    // The language has already released the storage of an object whose constructor threw, so
    // nothing is left to delete.
    return nullptr;
  }
}

void KinCmdFactory::deleteCommand(IKinCmd* cmd) {
  if (cmd != nullptr) {
    // Deletion goes through the ICmd interface of the command, and null is accepted, so a failed
    // createCommand result can be passed in directly.
    delete cmd->toICmd();
  }
}

}  // namespace motion::core::cmd::kin
