/*
 * Defines the states, commands and events of an axis and two interchangeable machines behind
 * IStateAxs. For ObjStmAxsPlcOpen a command code is mapped to a start or end event, and the
 * inherited table, indexed by state and event number, holds the next state or a refusal.
 * ObjStmAxsEncoder has no table: it keeps one of two states and answers commands without changing
 * it. Both keep their state in an atomic, so a state that was read may be outdated by the time the
 * reader acts on it.
 */
#pragma once
// PLCopen state machine of an axis and the small machine of an encoder axis.

#include <atomic>
#include <cstdint>

#include "motion/core/motion_result.h"
#include "motion/core/state/lockfree_stm.h"

namespace motion::core {
class IObj;
}

namespace motion::core::statemachine {

// Success is not zero here, while state::STM_OK of the global state machine is 0. Compare with the
// constant of the right namespace.
inline constexpr MotionResult STM_OK = 0x400000;
inline constexpr MotionResult STM_ERR_REFUSED = 0xF0400001;
inline constexpr MotionResult STM_ERR_ENCODER_CMD = 0xF0400014;
inline constexpr MotionResult STM_ERR_ENCODER_ERROR = 0xF0400016;

// The values are row numbers of the transition table and must stay dense from 0. setEntry does no
// range check, so a new state also needs a larger AXS_STATE_COUNT.
enum class PlcOpenStateAxis : std::int32_t {
  DISABLED = 0,
  STANDSTILL_PENDING = 1,
  STANDSTILL = 2,
  HOMING = 3,
  DISCRETE_MOTION = 4,
  CONTINUOUS_MOTION = 5,
  COORDINATED_MOTION = 6,
  SYNCHRONIZED_MOTION = 7,
  STOPPING = 8,
  ABORTING = 9,
  ERRORSTOP = 10,
  OUTDATED = 11,
  GANTRY_SLAVE = 12,
  STOPPED = 13,
};
inline constexpr std::uint32_t AXS_STATE_COUNT = 14;

const char* toString(PlcOpenStateAxis state);

enum class PlcOpenCmdAxis : std::int32_t {
  DUMMY = 0,
  POS_KIND1 = 17,
  POS_KIND2 = 18,
  POS_KIND3 = 19,
  HOMING = 20,
  POWER_ON = 21,
  POWER_OFF = 22,
  RESET = 23,
  STOP = 24,
  ABORT = 25,
  VELOCITY = 26,
  ESTOP = 27,
  TORQUE = 32,
  INTERRUPT = 37,
  CONTINUE = 38,
  WAIT = 39,
  PROBE = 40,
  SET_ABS_POS = 41,
  UNSTOP = 42,
  ADDITIONAL_EXT = 43,
  GANTRY_ADD = 263,
  GANTRY_REMOVE = 264,
  SYNC = 265,
  KIN_ADD = 4096,
  KIN_REMOVE = 4097,
  NO_PLCOPEN = 0x7FFF,
};

namespace axs {

// The values are column numbers of the table. An end event is not always its start plus one:
// INTERRUPT_START is 28, and 29 is CONTINUE_START. UNKNOWN is a real column, so it is refused only
// while its entries stay at REFUSED.
enum class AxsSTMEvent : std::int32_t {
  UNKNOWN = 0,
  ERROR_EVENT = 1,
  POWER_OFF_START = 2,
  POWER_OFF_END = 3,
  POWER_ON_START = 4,
  POWER_ON_END = 5,
  STANDSTILL_CMD_START = 6,
  STANDSTILL_CMD_END = 7,
  DISCRETE_MOT_CMD_START = 8,
  DISCRETE_MOT_CMD_END = 9,
  CONTINOUS_MOT_CMD_START = 10,
  CONTINOUS_MOT_CMD_END = 11,
  SYNCHRONIZED_MOT_CMD_START = 12,
  SYNCHRONIZED_MOT_CMD_END = 13,
  GROUP_CMD_START = 14,
  GROUP_CMD_END = 15,
  UNGROUP_CMD_START = 16,
  UNGROUP_CMD_END = 17,
  STOP_CMD_START = 18,
  STOP_CMD_END = 19,
  ABORT_CMD_START = 20,
  ABORT_CMD_END = 21,
  HOMING_CMD_START = 22,
  HOMING_CMD_END = 23,
  GANTRY_SLAVE_CMD_START = 24,
  GANTRY_SLAVE_CMD_END = 25,
  GANTRY_UNSLAVE_CMD_START = 26,
  GANTRY_UNSLAVE_CMD_END = 27,
  INTERRUPT_START = 28,
  CONTINUE_START = 29,
  RESET_CMD_START = 30,
  RESET_CMD_END = 31,
  UNSTOP_CMD_START = 32,
  UNSTOP_CMD_END = 33,
  ADDITIONAL_CMD_START = 34,
  ADDITIONAL_CMD_END = 35,
};
inline constexpr std::uint32_t AXS_EVENT_COUNT = 36;

const char* toString(AxsSTMEvent event);

// Encoder axis states use the numbers of PlcOpenStateAxis.
enum class StateEncoderAxis : std::int32_t {
  RUNNING = 5,
  ERROR = 10,
};

class IStateAxs {
 public:
  virtual ~IStateAxs() = default;
  virtual MotionResult iErrorReaction() = 0;
  virtual MotionResult iCmdDone() = 0;
  virtual MotionResult iNewCmd(PlcOpenCmdAxis code) = 0;
  virtual MotionResult iTestNewCmd(PlcOpenCmdAxis code) const = 0;
  virtual MotionResult iCheckState() = 0;
  virtual PlcOpenStateAxis getState() const = 0;
};

class ObjStmAxsPlcOpen : public LockfreeSTM<PlcOpenStateAxis, AXS_STATE_COUNT, AxsSTMEvent, AXS_EVENT_COUNT>,
                         public IStateAxs {
 public:
  explicit ObjStmAxsPlcOpen(IObj* owner);

  // Command codes are sparse and reach 0x7FFF, so they cannot index the 36 event columns
  // themselves.
  static AxsSTMEvent getEventFromCmdStart(PlcOpenCmdAxis code);
  static AxsSTMEvent getEventFromCmdEnd(PlcOpenCmdAxis code);

  MotionResult iErrorReaction() override;
  MotionResult iCmdDone() override;
  MotionResult iNewCmd(PlcOpenCmdAxis code) override;
  // Const, so it cannot apply an event. Another thread may change the state before iNewCmd
  // follows, whose own result therefore still counts.
  MotionResult iTestNewCmd(PlcOpenCmdAxis code) const override;
  MotionResult iCheckState() override { return STM_OK; }
  PlcOpenStateAxis getState() const override { return static_cast<PlcOpenStateAxis>(loadState()); }
  void setState(PlcOpenStateAxis state);

 private:
  friend struct StmTestAccess;
  // Separate from the state word: the two cannot be read or changed together in one atomic step.
  std::atomic<PlcOpenCmdAxis> m_lastCmd{PlcOpenCmdAxis::DUMMY};
  IObj* m_owner;
};

class ObjStmAxsEncoder : public IStateAxs {
 public:
  explicit ObjStmAxsEncoder(IObj* owner) : m_owner(owner) {}

  MotionResult iErrorReaction() override { return STM_OK; }
  MotionResult iCmdDone() override { return STM_OK; }
  // Accepting a command leaves m_state as it is, so there is nothing for iCmdDone to undo.
  MotionResult iNewCmd(PlcOpenCmdAxis code) override { return iTestNewCmd(code); }
  MotionResult iTestNewCmd(PlcOpenCmdAxis code) const override;
  MotionResult iCheckState() override { return STM_OK; }
  PlcOpenStateAxis getState() const override;
  void setState(StateEncoderAxis state);

 private:
  IObj* m_owner;
  std::atomic<std::int32_t> m_state{static_cast<std::int32_t>(StateEncoderAxis::RUNNING)};
};

}  // namespace axs
}  // namespace motion::core::statemachine
