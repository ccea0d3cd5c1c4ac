#pragma once
// Synchronisation state of one slave axis. The state lives in the axis'
// cyclic data; this machine moves it on the job object's events and
// handles a slave that cannot follow as the axis is configured to.

#include <cstdint>

#include "motion/core/data/axs_data_types.h"

namespace motion::core {
class IObjAxs;
namespace data {
class IAxsData;
}
namespace cmd {
class ICmdFrame;
}
}  // namespace motion::core

namespace motion::sync {

class ISyncAxsCfg;

enum SyncMotionStateValue : motion::core::data::SyncMotionState {
  NO_SYNC_MOTION = 0,
  SYNCHRONIZED = 1,
  INITIAL_DYN_SYNCHRONIZING = 2,
  DYN_SYNCHRONIZING = 3,
  SYNC_ERROR = 4,
};

enum SyncCmdState : std::uint32_t {
  STOP = 0,
  CHASING = 1,
  CHASING_DONE = 2,
  IN_SYNC = 3,
  LIMIT_EXCEEDED = 4,
  START_CHASING = 5,
  CHASING_FAILED = 6,
  PIPELINE_FAILED = 7,
  AXIS_ERROR = 8,
};

enum SyncStateResult : std::uint32_t {
  SYNC_STATE_OK = 0x00740000u,
  SYNC_STATE_LIMIT_EXCEEDED = 0xF0740001u,
  SYNC_STATE_CHASING_FAILED = 0xF0740002u,
  SYNC_STATE_PIPELINE_FAILED = 0xF0740003u,
  SYNC_STATE_FAILED = 0xF0740004u,
};

class SyncStatemachine {
 public:
  SyncStatemachine() = default;
  virtual ~SyncStatemachine() = default;
  void init(const ISyncAxsCfg* cfg, motion::core::IObjAxs* axs);
  void setCmdFrame(motion::core::cmd::ICmdFrame* frame) { m_cmdFrame = frame; }
  SyncStateResult setState(SyncCmdState event);
  static SyncStateResult getErrResultFromCmd(SyncCmdState event);

 private:
  SyncStateResult noSyncMotion(SyncCmdState event);
  SyncStateResult synchronized(SyncCmdState event);
  SyncStateResult initialChasing(SyncCmdState event);
  SyncStateResult chasing(SyncCmdState event);
  SyncStateResult handleLimitExceeded(SyncCmdState event);
  [[gnu::visibility("hidden")]] SyncStateResult toError(SyncCmdState event);
  [[gnu::visibility("hidden")]] void moveTo(SyncMotionStateValue s);

  motion::core::IObjAxs* m_axs = nullptr;
  motion::core::data::IAxsData* m_axsData = nullptr;
  const ISyncAxsCfg* m_syncAxsCfg = nullptr;
  motion::core::cmd::ICmdFrame* m_cmdFrame = nullptr;
  bool m_messageSent = false;
  bool m_warningSent = false;
};

}  // namespace motion::sync
