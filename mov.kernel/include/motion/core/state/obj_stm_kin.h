/*
 * Defines the group counterpart of the axis machine, with its own states, commands and events and
 * the result codes of the axis header. Command codes are mapped to start and end events for the
 * inherited table. The reported state depends on two atomics, the table's state word and the stop
 * flag, so getState and getTableState can differ while a stop or abort runs.
 */
#pragma once
// PLCopen group state machine of a kinematics. Stop and abort are an
// overlay: while one runs the machine reports STOPPING without leaving its
// table state, and its end forces STANDBY.

#include <atomic>
#include <cstdint>

#include "motion/core/state/lockfree_stm.h"
#include "motion/core/state/obj_stm_axs.h"

namespace motion::core::statemachine {

// Table rows, dense from 0. The numbers differ from the axis states: ERRORSTOP is 4 here but 10
// there, where 4 is DISCRETE_MOTION.
enum class PlcOpenStateGroup : std::int32_t {
  DISABLED = 0,
  STANDBY = 1,
  MOVING = 2,
  STOPPING = 3,
  ERRORSTOP = 4,
  OUTDATED = 5,
};
inline constexpr std::uint32_t KIN_STATE_COUNT = 6;

const char* toString(PlcOpenStateGroup state);

// Some numbers also occur in PlcOpenCmdAxis with another meaning: 4096 is RESET here and KIN_ADD
// there. A raw integer therefore does not tell which command is meant.
enum class PlcOpenCmdGroup : std::int32_t {
  NONE = 1,  // dummy command, and no command remembered
  RESET = 4096,
  MOTION = 4097,
  STOP = 4098,
  DISABLE = 4103,
  ENABLE = 4104,
  ABORT = 4105,
  INTERRUPT = 4106,
  CONTINUE = 4107,
  CONTOUR = 4108,
  ADDITIONAL_EXT = 4109,
};

namespace kin {

// Table columns, dense from 0. There is no event of its own for CONTINUE, unlike in the axis
// machine.
enum class KinSTMEvent : std::int32_t {
  UNDEFINED = 0,
  ERROR_EVENT = 1,
  ENABLE_START = 2,
  ENABLE_END = 3,
  DISABLE_START = 4,
  DISABLE_END = 5,
  STANDBY_CMD_START = 6,
  STANDBY_CMD_END = 7,
  MOTION_CMD_START = 8,
  MOTION_CMD_END = 9,
  INTERRUPT_CMD_START = 10,
  INTERRUPT_CMD_END = 11,
  ABORT_CMD_START = 12,
  ABORT_CMD_END = 13,
  STOP_CMD_START = 14,
  STOP_CMD_END = 15,
  RESET_CMD_START = 16,
  RESET_CMD_END = 17,
  ADDITIONAL_CMD_START = 18,
  ADDITIONAL_CMD_END = 19,
};
inline constexpr std::uint32_t KIN_EVENT_COUNT = 20;

const char* toString(KinSTMEvent event);

class IStateKin {
 public:
  virtual ~IStateKin() = default;
  virtual MotionResult iErrorReaction() = 0;
  virtual MotionResult iCmdDone() = 0;
  virtual MotionResult iNewCmd(PlcOpenCmdGroup code) = 0;
  virtual MotionResult iTestNewCmd(PlcOpenCmdGroup code) const = 0;
  virtual MotionResult iCheckState() = 0;
  virtual PlcOpenStateGroup getState() const = 0;
  virtual MotionResult iCmdDoneCmd(PlcOpenCmdGroup code) = 0;
};

class ObjStmKinPlcOpen : public LockfreeSTM<PlcOpenStateGroup, KIN_STATE_COUNT, KinSTMEvent, KIN_EVENT_COUNT>,
                         public IStateKin {
 public:
  explicit ObjStmKinPlcOpen(IObj* owner);

  static KinSTMEvent getEventFromCmdStart(PlcOpenCmdGroup code);
  static KinSTMEvent getEventFromCmdEnd(PlcOpenCmdGroup code);

  MotionResult iErrorReaction() override;
  MotionResult iCmdDone() override;
  MotionResult iNewCmd(PlcOpenCmdGroup code) override;
  MotionResult iTestNewCmd(PlcOpenCmdGroup code) const override;
  MotionResult iCheckState() override { return STM_OK; }
  PlcOpenStateGroup getState() const override;
  // Takes the finished command from the caller, whereas iCmdDone is given no code.
  MotionResult iCmdDoneCmd(PlcOpenCmdGroup code) override;
  void setState(PlcOpenStateGroup state);

 private:
  friend struct StmTestAccess;
  // The table state, without the overlay.
  PlcOpenStateGroup getTableState() const { return static_cast<PlcOpenStateGroup>(loadState()); }
  // Takes the raw state number, so a value already loaded can be tested without reading the state
  // word a second time.
  [[gnu::visibility("hidden")]] static bool stopOverlayAllowed(std::int32_t state);

  std::atomic<PlcOpenCmdGroup> m_lastCmd{PlcOpenCmdGroup::NONE};
  IObj* m_owner;
  // The overlay flag. It changes independently of the state word, so code that reads both may
  // combine values from different moments.
  std::atomic<bool> m_stopping{false};
};

}  // namespace kin
}  // namespace motion::core::statemachine
