#pragma once
// Single-entry hand-over of non-buffered kinematics commands: the caller
// puts a frame into the new slot, the high-priority preparation prepares
// it and hands it to the buffer's execution slot, the cycle activates it.
// A frame replaced before it was prepared is deleted by the thread that
// replaced it.

#include <atomic>
#include <cstdint>

#include "motion/core/cmd/i_cmd.h"

namespace motion::core::cmd {

class CmdTripleSlot {
 public:
  explicit CmdTripleSlot(ICmdBuffer* buffer) : m_buffer(buffer) {}
  virtual ~CmdTripleSlot();
  CmdTripleSlot(const CmdTripleSlot&) = delete;
  CmdTripleSlot& operator=(const CmdTripleSlot&) = delete;

  CmdResult addNewCommand(ICmdFrame* frame);
  CmdResult prepare();
  void clear();
  std::uint64_t getLastPreparedCmdID() const { return m_lastPreparedId.load(std::memory_order_acquire); }
  void deleteFrame(ICmdFrame* frame);

 private:
  std::atomic<ICmdFrame*> m_newSlot{nullptr};
  ICmdBuffer* m_buffer;
  std::atomic<std::uint64_t> m_lastPreparedId{0};
};

}  // namespace motion::core::cmd
