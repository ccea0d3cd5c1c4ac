#pragma once
// The execution and error states of one kinematics' belt synchronisation.
// Every state taken is written through into the kinematics' BeltSyncData,
// so that the next command starts where this one left off. Used from the
// real-time cycle of one kinematics; no locking.

#include <cstdint>

#include "motion/core/cfg/kin_belt_sync_cfg.h"
#include "motion/core/data/kin_data_types.h"
#include "motion/core/job/i_job_object.h"

namespace motion::robotics {

// The two state types belong to the kinematics data.
using motion::core::data::BeltSyncErrStateMachine;
using motion::core::data::BeltSyncExecStateMachine;
using enum motion::core::data::BeltSyncExecStateMachine;
using enum motion::core::data::BeltSyncErrStateMachine;

enum BeltSyncStateTrans : std::uint32_t {
  TRANS_WAIT_FOR_START_PLANE = 0,
  TRANS_SYNC = 1,
  TRANS_DECOUPLING_DONE = 2,
  TRANS_SYNC_DONE = 3,
  TRANS_DECOUPLE = 4,
  TRANS_DESYNC = 5,
  TRANS_DESYNC_DONE = 6,
};

enum BeltSyncErrStateTrans : std::uint32_t { TRANS_RETRACT_DONE = 0 };

enum BeltSyncResult : std::uint32_t {
  BELT_SYNC_OK = 0x00900000u,
  BELT_SYNC_TRANSITION_DONE = 0x00900001u,
  BELT_SYNC_RETRACT_RUNNING = 0x00900002u,
  BELT_SYNC_RETRACT_FINISHED = 0x00900003u,
  BELT_SYNC_ERR_GENERAL = 0xF0900001u,
  BELT_SYNC_ERR_INVALID_TRANSITION = 0xF0900002u,
  BELT_SYNC_ERR_PHASES = 0xF0900003u,
  BELT_SYNC_ERR_RETRACT_DIRECTION = 0xF0900004u,
  BELT_SYNC_ERR_INTERNAL = 0xF0900005u,
};

// Meta information of the belt-sync option that fires a transition.
inline constexpr std::uint32_t OPT_META_DECOUPLE = 2;
inline constexpr std::uint32_t OPT_META_DESYNC = 13;

// "DESYNCHRONIZED" and so on; empty for another value.
[[gnu::visibility("hidden")]] const char* beltSyncExecStateName(std::int32_t state);

class BeltSyncStatemachine {
 public:
  BeltSyncStatemachine() = default;
  virtual ~BeltSyncStatemachine() = default;

  virtual BeltSyncResult initStatemachine(motion::core::data::BeltSyncData* data,
                                          motion::core::job::OptMetaInfo optMetaInfo);
  virtual BeltSyncResult doTransition(BeltSyncStateTrans event);
  virtual BeltSyncExecStateMachine getState() const { return m_state; }
  virtual BeltSyncErrStateMachine getBeltSyncErrState() const { return m_errState; }
  virtual BeltSyncResult doErrTransition(BeltSyncErrStateTrans event);
  // Reaction 0 desynchronise, 1 retract and desynchronise together, 2
  // retract first.
  virtual BeltSyncResult startErrStateMachine(motion::core::cfg::KinBeltErrorReactionT reaction);

 private:
  void store();

  BeltSyncExecStateMachine m_state = DESYNCHRONIZED;
  motion::core::data::BeltSyncData* m_data = nullptr;
  BeltSyncErrStateMachine m_errState = NO_ERROR_STATE;
};

}  // namespace motion::robotics
