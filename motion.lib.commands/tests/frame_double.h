/*
 * Gives tests a command frame that holds the links, flags, ids and source it is handed and passes
 * state changes on to its command. setCmdState reports to the command, while forceState places a
 * state silently, so a test can start a command in the middle of its life. Command and neighbours
 * are plain pointers that the frame does not delete.
 */
#pragma once
// A frame as the command buffer builds it: an id, a source and the state
// word, nothing else.

#include <atomic>
#include <cstdio>

#include "motion/core/cmd/i_cmd.h"

namespace cmdtest {

class FrameDouble : public motion::core::cmd::ICmdFrame {
 public:
  explicit FrameDouble(std::uint64_t id = 1, motion::core::cmd::ICmd* cmd = nullptr) : m_id(id), m_cmd(cmd) {}
  motion::core::cmd::ICmd* getCommand() override { return m_cmd; }
  std::uint64_t getId() const override { return m_id; }
  ICmdFrame* getNext() override { return m_next; }
  ICmdFrame* getPrev() override { return m_prev; }
  motion::core::dia::CmdSourceInfoInternal getSourceInfo() const override { return m_source; }
  motion::core::cmd::CmdState getCmdState() const override { return m_state.load(std::memory_order_acquire); }
  // The enumerator is a bit position, not a mask: value 3 tests 1ull << 3 = 8. The 64-bit one
  // keeps positions above 31 valid.
  bool getCmdFrameFlag(motion::core::cmd::CmdFrameFlags flag) const override { return (m_flags & (1ull << static_cast<std::uint32_t>(flag))) != 0; }
  void setCmdState(motion::core::cmd::CmdState state) override {
    // Exchanging instead of loading and then storing yields exactly the state this call replaced,
    // which the command is told.
    const auto previous = m_state.exchange(state, std::memory_order_acq_rel);
    // Without a command, for an unchanged state or for a return to CREATED, the state is stored
    // but nobody is told.
    if (m_cmd != nullptr && previous != state && state != motion::core::cmd::CmdState::CREATED) {
      m_cmd->onCmdStateChanged(*this, previous);
    }
  }

  void setSourceInfo(motion::core::dia::CmdSourceType type, const char* name, std::uint32_t number) override {
    m_source.type = type;
    m_source.number = number;
    // Cut to the record's size, always NUL-terminated.
    std::snprintf(m_source.name, sizeof(m_source.name), "%s", name != nullptr ? name : "");
  }
  void setCmdFrameFlag(motion::core::cmd::CmdFrameFlags flag, bool value) override {
    if (value) {
      m_flags |= (1ull << static_cast<std::uint32_t>(flag));
    } else {
      m_flags &= ~(1ull << static_cast<std::uint32_t>(flag));
    }
  }
  std::uint64_t getSubId() const override { return m_subId; }
  std::uint64_t getOtherParentCmdId() const override { return m_otherParent; }
  void setSubId(std::uint64_t id) override { m_subId = id; }
  void setOtherParentCmdId(std::uint64_t id) override { m_otherParent = id; }

  void setCommand(motion::core::cmd::ICmd* cmd) { m_cmd = cmd; }
  void setNext(ICmdFrame* next) { m_next = next; }
  void setPrev(ICmdFrame* prev) { m_prev = prev; }
  void setFlag(motion::core::cmd::CmdFrameFlags flag) { m_flags |= (1ull << static_cast<std::uint32_t>(flag)); }
  // Skips the command's callback, so the command does not learn of this change.
  void forceState(motion::core::cmd::CmdState state) { m_state.store(state, std::memory_order_release); }

 private:
  std::uint64_t m_id;
  motion::core::cmd::ICmd* m_cmd;
  ICmdFrame* m_next = nullptr;
  ICmdFrame* m_prev = nullptr;
  motion::core::dia::CmdSourceInfoInternal m_source{};
  std::atomic<motion::core::cmd::CmdState> m_state{motion::core::cmd::CmdState::CREATED};
  std::uint64_t m_flags = 0;
  std::uint64_t m_subId = 0;
  std::uint64_t m_otherParent = 0;
};

}  // namespace cmdtest
