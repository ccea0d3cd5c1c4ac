#pragma once
// The command buffer every motion object owns, and the frames its commands
// sit in. Three threads share it: callers queue at the front of the
// preparation list, the preparation thread prepares and collects garbage,
// the cycle takes commands over through atomic hand-over places.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <shared_mutex>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/semaphore.h"

namespace motion::core::cmd {

inline constexpr CmdResult CMD_STS_OK = 0x110000;
inline constexpr CmdResult CMD_STS_IN_WORK = 0x110001;
inline constexpr CmdResult CMD_STS_LOOKAHEAD_REQUIRED = 0x110002;
inline constexpr CmdResult CMD_STS_SWITCH_CMD = 0x110003;
inline constexpr CmdResult CMD_STS_PENDING = 0x110004;
inline constexpr CmdResult CMD_STS_PRE_WAIT_ACTIVE = 0x110005;
inline constexpr CmdResult CMD_STS_ADD_CMD_FINISHED = 0x110006;
inline constexpr CmdResult CMD_STS_INSERT_CMD = 0x110007;
inline constexpr CmdResult CMD_STS_MORE_CMDS_REQUIRED = 0x110008;
inline constexpr CmdResult CMD_ERR_NOK = 0xF0110004;
inline constexpr CmdResult CMD_ERR_UNKNOWNTYPE = 0xF0110006;
inline constexpr CmdResult CMD_ERR_INVALID_CMD_STATE = 0xF011000B;
inline constexpr CmdResult CMD_ERR_OUT_OF_MEMORY = 0xF0110010;
inline constexpr CmdResult CMD_ERR_INVALID_POINTER = 0xF0110011;
inline constexpr CmdResult CMD_ERR_CREATE_COMMAND = 0xF0110016;
inline constexpr CmdResult CMD_ERR_OPTION = 0xF011001A;
inline constexpr CmdResult CMD_ERR_OPTION_NOT_ACTIVE = 0xF011001F;

inline constexpr std::uint32_t CMD_ADDITIONAL_SLOTS = 5;
inline constexpr std::uint64_t CMD_FRAME_NO_ID = 0xFFFFFFFFFFFFULL;
inline constexpr std::uint64_t CMD_FRAME_FLAGGED_BIT = 1ULL << 63;

class CmdFrame final : public ICmdFrame {
 public:
  CmdFrame() = default;
  explicit CmdFrame(ICmd* cmd);
  ~CmdFrame() override = default;
  CmdFrame(const CmdFrame&) = delete;
  CmdFrame& operator=(const CmdFrame&) = delete;

  ICmd* getCommand() override { return m_cmd.load(std::memory_order_acquire); }
  std::uint64_t getId() const override { return m_id.load(std::memory_order_acquire); }
  ICmdFrame* getNext() override { return m_next.load(std::memory_order_acquire); }
  ICmdFrame* getPrev() override { return m_prev.load(std::memory_order_acquire); }
  void setSourceInfo(dia::CmdSourceType type, const char* name, std::uint32_t number) override;
  dia::CmdSourceInfoInternal getSourceInfo() const override;
  CmdState getCmdState() const override { return m_state.load(std::memory_order_acquire); }
  void setCmdState(CmdState state) override;
  bool getCmdFrameFlag(CmdFrameFlags flag) const override;
  void setCmdFrameFlag(CmdFrameFlags flag, bool value) override;
  std::uint64_t getSubId() const override { return m_subId.load(std::memory_order_relaxed); }
  std::uint64_t getOtherParentCmdId() const override { return m_otherParentId.load(std::memory_order_relaxed); }
  void setSubId(std::uint64_t id) override { m_subId.store(id, std::memory_order_relaxed); }
  void setOtherParentCmdId(std::uint64_t id) override { m_otherParentId.store(id, std::memory_order_relaxed); }

  void setNext(CmdFrame* f) { m_next.store(f, std::memory_order_release); }
  void setPrev(CmdFrame* f) { m_prev.store(f, std::memory_order_release); }
  void setId(std::uint64_t id) { m_id.store(id, std::memory_order_release); }
  void setCmd(ICmd* cmd) { m_cmd.store(cmd, std::memory_order_release); }

 private:
  // The lists, the ring and the buffer walk and hand out frames.
  friend struct CmdList;
  friend class GarbageList;
  friend class CircularBuffer;
  friend class CmdBuffer;
  CmdFrame* next() const { return m_next.load(std::memory_order_acquire); }
  CmdFrame* prev() const { return m_prev.load(std::memory_order_acquire); }
  // A ring frame is taken from its first hand-over until the garbage
  // collection unlinks it; links alone cannot tell, a list of one frame
  // has none.
  bool tryTake() {
    bool expected = false;
    return m_inUse.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
  }
  void release() { m_inUse.store(false, std::memory_order_release); }
  // A ring frame handed out again starts as a new one: no flags, sub id,
  // parent id or source of the command it held before.
  [[gnu::visibility("hidden")]] void resetAsCreated();

  // A reused frame gets its next command while callers may still ask the
  // frame they hold for its command.
  std::atomic<ICmd*> m_cmd{nullptr};
  // Links are read without lock by the preparation thread and the cycle.
  std::atomic<CmdFrame*> m_next{nullptr};
  std::atomic<CmdFrame*> m_prev{nullptr};
  std::atomic<std::uint64_t> m_id{CMD_FRAME_NO_ID};
  // The preparation thread may renumber or relate a frame that is already
  // linked, while the cycle walks the list and callers ask for the state
  // of the active frame. Each is a value of its own, publishing nothing.
  std::atomic<std::uint64_t> m_subId{0};
  std::atomic<std::uint64_t> m_otherParentId{0};
  // Written by the caller's thread after the frame is queued, while the
  // preparation's jobs may already read it.
  mutable InheritMutex m_sourceMutex;
  dia::CmdSourceInfoInternal m_source{};
  // Polled by other threads while the cycle changes it.
  std::atomic<CmdState> m_state{CmdState::CREATED};
  std::atomic<bool> m_flags[2] = {false, false};
  std::atomic<bool> m_inUse{false};
};

// The ends are read without lock by the other threads.
struct CmdList {
  std::atomic<CmdFrame*> first{nullptr};  // newest
  std::atomic<CmdFrame*> last{nullptr};   // oldest
  [[gnu::visibility("hidden")]] void pushFront(CmdFrame* f);
  [[gnu::visibility("hidden")]] CmdFrame* popBack();
  bool empty() const { return first.load(std::memory_order_acquire) == nullptr; }
};

class GarbageList {
 public:
  GarbageList();
  ~GarbageList();
  GarbageList(const GarbageList&) = delete;
  GarbageList& operator=(const GarbageList&) = delete;
  // Pushes a chain (newest..oldest, already linked) at the front.
  [[gnu::visibility("hidden")]] void pushChain(CmdFrame* newest, CmdFrame* oldest);
  void deleteCommands(std::uint32_t keep);
  [[gnu::visibility("hidden")]] void clearAll();
  CmdFrame* first() const { return m_first.load(std::memory_order_acquire); }

 private:
  std::atomic<CmdFrame*> m_first;
  CmdFrame* m_last;
  std::atomic<bool> m_changed{false};
};

class CircularBuffer {
 public:
  CircularBuffer() = default;
  ~CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

 private:
  friend class CmdBuffer;
  // Tests read the ring's size.
  friend struct CmdBufferTestAccess;
  // Only the buffer sizes the ring and takes frames from it.
  CmdResult resize(std::uint32_t capacity);
  CmdFrame* get();
  // Whether the frame is one of the ring's (never deleted on its own).
  [[gnu::visibility("hidden")]] bool owns(const ICmdFrame* f) const;

  CmdFrame* m_frames = nullptr;
  std::uint32_t m_capacity = 0;
  std::atomic<std::uint32_t> m_pos{0};
};

class CmdBuffer final : public ICmdBuffer {
 public:
  CmdBuffer();
  ~CmdBuffer() override;
  CmdBuffer(const CmdBuffer&) = delete;
  CmdBuffer& operator=(const CmdBuffer&) = delete;

  CmdResult init(std::uint32_t executedFramesKept) override;
  CmdResult addCommandToPreparation(ICmd* cmd) override;
  // The same with the caller's source written into the frame before the
  // preparation and the cycle can see it.
  CmdResult addCommandToPreparation(ICmd* cmd, const dia::CmdSourceInfo& source);
  CmdResult addCommandToExecution(ICmd* cmd, ICmdFrame*& frame) override;
  // The same with the caller's source written into the frame before the
  // cycle can take it over and show it as the executing command's.
  CmdResult addCommandToExecution(ICmd* cmd, const dia::CmdSourceInfo& source, ICmdFrame*& frame);
  CmdResult addCommandToExecutionWithFrame(ICmd* cmd, ICmdFrame* frame, bool keepId) override;
  ICmdFrame* addCommandToExecution(ICmdFrame* frame) override;
  ICmdFrame* getOldestUnprepared() override;
  bool applyChanges(ICmdFrame*& frame) override;
  ICmdFrame* getOlder(const ICmdFrame* frame) const override;
  ICmdFrame* getNewer(const ICmdFrame* frame) const override;
  void garbageCollection() override;
  void setGCTrigger(std::function<void()> trigger) override { m_gcTrigger = std::move(trigger); }
  ICmdFrame* getNextPrepared() const override;
  void movePreparedToExecList() override;
  bool gotNonBufferedCmd() override;
  CmdResult pushToGarbageList(ICmdFrame* frame) override;
  ICmdFrame* getFirstGarbageCmd() const override { return m_garbage.first(); }
  CmdResult insertBefore(ICmdFrame* frame, ICmd* cmd) override;
  // The oldest frame of the preparation list, whatever its state.
  ICmdFrame* getOldestPrepFrame() const { return m_prepList.last.load(std::memory_order_acquire); }
  ICmdFrame* getNewestPrepCmd() const override { return m_prepList.first.load(std::memory_order_acquire); }
  CmdResult addCommandToAdditionalExecution(ICmd* cmd, ICmdFrame* frame) override {
    return addCommandToAdditionalExecution(0, cmd, frame);
  }
  CmdResult applyAdditionalChanges(ICmdFrame*& frame) override { return applyAdditionalChanges(0, frame); }
  ICmd* getAdditionalCmdPrep() override { return getAdditionalCmdPrep(0); }
  CmdResult addCommandToAdditionalExecution(std::uint32_t slot, ICmd* cmd, ICmdFrame* frame) override;
  CmdResult applyAdditionalChanges(std::uint32_t slot, ICmdFrame*& frame) override;
  ICmd* getAdditionalCmdPrep(std::uint32_t slot) override;
  std::uint64_t getCmdCntInPrepBuffer() const override { return m_prepCount.load(std::memory_order_acquire); }

  // The frame at index i over the preparation list (newest first), then the
  // execution list; null past the end.
  ICmdFrame* getCmdByIdx(std::uint32_t index);

  // Builds the frame for the command (which then holds it) with the next
  // id, bit 63 set when flagged, and the source; CREATED.
  static CmdResult createFrame(ICmd* cmd, const dia::CmdSourceInfo& source, bool flagged);

  // Readers outside the kernel's threads (the diagnosis nodes) hold this
  // while they walk frames and their commands. The garbage collection
  // never waits for it: while a reader holds it, the collection deletes
  // nothing and does so at its next pass.
  std::shared_lock<std::shared_mutex> readGuard() const { return std::shared_lock<std::shared_mutex>(m_readGate); }

 private:
  // Tests read the counts and the ring's size.
  friend struct CmdBufferTestAccess;
  [[gnu::visibility("hidden")]] static std::uint64_t nextId(bool flagged);
  [[gnu::visibility("hidden")]] CmdResult addCommandToExecution(ICmd* cmd, const dia::CmdSourceInfo* source,
                                                                ICmdFrame*& frame);
  [[gnu::visibility("hidden")]] void checkForGarbageCollection();
  void clear();
  // Detaches the frame's command, deletes what may be deleted and the
  // frame unless the ring owns it.
  [[gnu::visibility("hidden")]] void disposeFrame(CmdFrame* f);
  [[gnu::visibility("hidden")]] void emptyList(CmdList& list);

  const std::uint32_t m_minChecksBetweenTriggers = 10;
  CmdList m_prepList;
  CmdList m_execList;
  mutable InheritMutex m_prepMutex;
  std::uint32_t m_historySize = 0;
  std::atomic<std::uint64_t> m_execCount{0};
  std::uint32_t m_checksSinceTrigger = 0;
  std::atomic<std::uint64_t> m_prepCount{0};
  CircularBuffer m_ring;
  std::atomic<CmdFrame*> m_pendingExec{nullptr};
  std::atomic<CmdFrame*> m_pendingAdditional[CMD_ADDITIONAL_SLOTS] = {};
  GarbageList m_garbage;
  std::function<void()> m_gcTrigger;
  std::atomic<bool> m_gotNonBuffered{false};
  mutable std::shared_mutex m_readGate;

  static std::atomic<std::uint64_t> s_cmdIdCounter;
};

}  // namespace motion::core::cmd

// The library's entries for the kernel: a buffer for each motion object, and
// a frame for an instant or non-buffered kinematics command.
extern "C" {
motion::core::cmd::ICmdBuffer* getCmdBuffer();
motion::core::cmd::CmdResult createFrame(motion::core::cmd::ICmd* cmd, const motion::core::dia::CmdSourceInfo& source,
                                         bool flagged);
}
