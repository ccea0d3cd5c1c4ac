/*
 * Passes command frames to a command buffer through one atomic slot that keeps just the newest:
 * addNewCommand() deletes a frame still waiting there. prepare() empties the slot, prepares the
 * command and hands its frame to the buffer.
 */
#include "motion/core/cmd_buffer/cmd_triple_slot.h"

#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

CmdTripleSlot::~CmdTripleSlot() { clear(); }

void CmdTripleSlot::deleteFrame(ICmdFrame* frame) {
  if (frame == nullptr) {
    return;
  }
  ICmd* cmd = frame->getCommand();
  if (cmd != nullptr) {
    cmd->setFrame(nullptr);
    delete cmd;
  }
  delete frame;
}

CmdResult CmdTripleSlot::addNewCommand(ICmdFrame* frame) {
  // The exchange hands the old frame to exactly one caller, so it cannot be deleted twice.
  deleteFrame(m_newSlot.exchange(frame, std::memory_order_acq_rel));
  return CMD_STS_OK;
}

CmdResult CmdTripleSlot::prepare() {
  ICmdFrame* frame = m_newSlot.exchange(nullptr, std::memory_order_acq_rel);
  if (frame == nullptr) {
    return CMD_STS_OK;
  }
  ICmd* cmd = frame->getCommand();
  if (cmd == nullptr) {
    deleteFrame(frame);
    return CMD_ERR_INVALID_POINTER;
  }
  (void)cmd->setCmdStateInBuffer();
  const CmdResult r = cmd->prepare(CMD_PREP_LEVEL_LAST_SECTION);
  // 0xF0000012 is returned unchanged; other results except CMD_STS_OK become
  // CMD_ERR_INVALID_CMD_STATE.
  if ((r & 0xF0000000u) == 0xF0000000u) {
    deleteFrame(frame);
    return r;
  }
  if (r != CMD_STS_OK) {
    MOV_TRACE_ERR("Prepare of command did not finish correct. Result: 0x0%x", r);
    deleteFrame(frame);
    return CMD_ERR_INVALID_CMD_STATE;
  }
  m_lastPreparedId.store(frame->getId(), std::memory_order_release);
  if (m_buffer == nullptr) {
    deleteFrame(frame);
    return CMD_ERR_INVALID_POINTER;
  }
  deleteFrame(m_buffer->addCommandToExecution(frame));
  // A frame that arrived meanwhile is still waiting, so CMD_STS_IN_WORK asks for another call.
  return m_newSlot.load(std::memory_order_acquire) != nullptr ? CMD_STS_IN_WORK : CMD_STS_OK;
}

void CmdTripleSlot::clear() { deleteFrame(m_newSlot.exchange(nullptr, std::memory_order_acq_rel)); }

}  // namespace motion::core::cmd
