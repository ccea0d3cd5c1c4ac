/*
 * Keeps commands in frames and passes each frame from stage to stage: queued for preparation,
 * executed, then collected. Queued commands enter the preparation list, move oldest first to the
 * execution list and are freed by garbageCollection once enough newer ones exist. Non-buffered
 * commands skip the queue: they wait in one atomic pending pointer until applyChanges puts them at
 * the head of the execution list and drops older queued frames into the garbage list. Additional
 * commands wait in slots of their own. In the lists next() leads to the older frame and prev() to
 * the newer one. Frames come either from the heap or from the ring, and CircularBuffer::owns
 * decides whether one is deleted or released.
 */
#include "motion/core/cmd_buffer/cmd_buffer.h"

#include <cstring>
#include <mutex>
#include <new>

#include "impl/cmd/new_or_null.h"
#include "motion/core/cmd/insert_cmd_helper.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {

const char* const kSlotText = "Slot Id of should less than maximum number of slot";

// Scope guard for the preparation mutex, so that it is unlocked on each way out of the block.
// Copying is disabled because a copy would unlock a second time.
class PrepLock {
 public:
  explicit PrepLock(InheritMutex& m) : m_m(m) { m_m.lock(); }
  ~PrepLock() { m_m.unlock(); }
  PrepLock(const PrepLock&) = delete;
  PrepLock& operator=(const PrepLock&) = delete;

 private:
  InheritMutex& m_m;
};

// A null command counts as not deletable, so callers may pass the result of getCommand() directly.
// A command that refuses belongs to someone else, and then just its link to the frame may be cut.
bool mayDelete(ICmd* cmd) { return cmd != nullptr && cmd->mayBeDeleted() == CMD_STS_OK; }

}  // namespace

// ---- frame ----------------------------------------------------------------

CmdFrame::CmdFrame(ICmd* cmd) : m_cmd(cmd) {
  if (cmd != nullptr) {
    // Links both directions at once: the frame knows its command and the command can report the
    // state stored in this frame.
    cmd->setFrame(this);
  }
}

// With a null name just the type changes; the old name and number stay as they were.
void CmdFrame::setSourceInfo(dia::CmdSourceType type, const char* name, std::uint32_t number) {
  std::lock_guard<InheritMutex> lock(m_sourceMutex);
  m_source.type = type;
  if (name != nullptr) {
    std::strncpy(m_source.name, name, dia::CMD_SOURCE_NAME_SIZE - 1);
    // strncpy writes no terminator when the name fills the buffer, so the last byte is set by
    // hand. Longer names are cut.
    m_source.name[dia::CMD_SOURCE_NAME_SIZE - 1] = '\0';
    m_source.number = number;
  }
}

dia::CmdSourceInfoInternal CmdFrame::getSourceInfo() const {
  std::lock_guard<InheritMutex> lock(m_sourceMutex);
  // Returns a copy made under the lock, so type, name and number belong together even if another
  // thread sets them.
  return m_source;
}

// The command is told after the new state is stored, and just for a real change. Setting CREATED
// is silent, because it starts a frame's life instead of reporting progress of the command.
void CmdFrame::setCmdState(CmdState state) {
  const CmdState old = m_state.exchange(state, std::memory_order_acq_rel);
  ICmd* const cmd = m_cmd.load(std::memory_order_acquire);
  if (cmd != nullptr && state != CmdState::CREATED && state != old) {
    cmd->onCmdStateChanged(*this, old);
  }
}

bool CmdFrame::getCmdFrameFlag(CmdFrameFlags flag) const {
  const auto index = static_cast<std::uint32_t>(flag);
  // The bound matches the two stored flags; an unknown flag reads as false, and setting one does
  // nothing.
  return index < 2 && m_flags[index].load(std::memory_order_acquire);
}

void CmdFrame::setCmdFrameFlag(CmdFrameFlags flag, bool value) {
  const auto index = static_cast<std::uint32_t>(flag);
  if (index < 2) {
    m_flags[index].store(value, std::memory_order_release);
  }
}

// Clears what a reused ring frame still carries from its previous command. Id, state, command and
// list links are not touched here; addCommandToExecution sets the first three and pushFront the
// links.
void CmdFrame::resetAsCreated() {
  for (auto& flag : m_flags) {
    flag.store(false, std::memory_order_release);
  }
  m_subId.store(0, std::memory_order_relaxed);
  m_otherParentId.store(0, std::memory_order_relaxed);
  {
    std::lock_guard<InheritMutex> lock(m_sourceMutex);
    m_source = dia::CmdSourceInfoInternal{};
  }
}

// ---- lists ----------------------------------------------------------------

void CmdList::pushFront(CmdFrame* f) {
  // The links of the new frame are complete before first is stored with release order, so a reader
  // starting at first never sees a half-linked frame. The list takes no lock itself; for the
  // preparation list the callers hold PrepLock.
  CmdFrame* oldFirst = first.load(std::memory_order_acquire);
  f->setPrev(nullptr);
  f->setNext(oldFirst);
  if (oldFirst != nullptr) {
    oldFirst->setPrev(f);
  } else {
    last.store(f, std::memory_order_release);
  }
  first.store(f, std::memory_order_release);
}

// Takes out the oldest frame, or answers null for an empty list. Its links are cleared because the
// caller owns it from here on and may push it into another list.
CmdFrame* CmdList::popBack() {
  CmdFrame* f = last.load(std::memory_order_acquire);
  if (f == nullptr) {
    return nullptr;
  }
  CmdFrame* newer = f->prev();
  if (newer != nullptr) {
    newer->setNext(nullptr);
    last.store(newer, std::memory_order_release);
  } else {
    last.store(nullptr, std::memory_order_release);
    first.store(nullptr, std::memory_order_release);
  }
  f->setNext(nullptr);
  f->setPrev(nullptr);
  return f;
}

// Starts with a placeholder frame that has no command, so m_first and m_last are valid from the
// beginning. It is marked DONE so that deleteCommands does not turn it into an aborted one.
GarbageList::GarbageList() : m_first(new CmdFrame()), m_last(nullptr) {
  m_last = m_first.load();
  m_last->setCmdState(CmdState::DONE);
}

GarbageList::~GarbageList() { clearAll(); }

// Puts a chain that is already linked from newest to oldest in front of the list; a single frame
// is passed as both ends. Frames in here end in delete, so they must come from the heap and not
// from the ring, and they must have left their former list because the outer links are
// overwritten.
void GarbageList::pushChain(CmdFrame* newest, CmdFrame* oldest) {
  CmdFrame* oldFirst = m_first.load(std::memory_order_acquire);
  newest->setPrev(nullptr);
  oldest->setNext(oldFirst);
  if (oldFirst != nullptr) {
    oldFirst->setPrev(oldest);
  } else {
    // Reached after clearAll, which removes the placeholder as well: the chain then forms the
    // whole list.
    m_last = oldest;
  }
  m_first.store(newest, std::memory_order_release);
  m_changed.store(true, std::memory_order_release);
}

// Deletes the oldest frames until keep are left. Without a push since the last pass it returns at
// once. With 14 frames and keep 10, the four oldest go.
void GarbageList::deleteCommands(std::uint32_t keep) {
  if (!m_changed.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  std::uint64_t count = 0;
  for (CmdFrame* f = m_last; f != nullptr; f = f->prev()) {
    ++count;
    // Relies on the numeric order of CmdState: a frame up to and including ACTIVE was dropped
    // before it finished, so it becomes ABORTED and its command is notified before it can be
    // deleted.
    if (static_cast<std::uint32_t>(f->getCmdState()) <= static_cast<std::uint32_t>(CmdState::ACTIVE)) {
      f->setCmdState(CmdState::ABORTED);
    }
  }
  const std::uint64_t bound = keep > 1 ? keep : 1;
  // The frame at m_first is never removed, because pushChain may be linking a new chain to it at
  // that moment.
  while (count > bound && m_last != m_first.load(std::memory_order_acquire)) {
    CmdFrame* f = m_last;
    CmdFrame* newer = f->prev();
    newer->setNext(nullptr);
    m_last = newer;
    f->setPrev(nullptr);
    ICmd* cmd = f->getCommand();
    if (cmd != nullptr) {
      // The link is cut first, since a command that may not be deleted lives on after its frame.
      cmd->setFrame(nullptr);
      if (mayDelete(cmd)) {
        delete cmd;
      }
    }
    delete f;
    --count;
  }
}

// Frees the whole list regardless of count or state, the placeholder included. Commands that
// refuse deletion lose just their frame.
void GarbageList::clearAll() {
  CmdFrame* f = m_first.exchange(nullptr, std::memory_order_acq_rel);
  m_last = nullptr;
  while (f != nullptr) {
    CmdFrame* older = f->next();
    ICmd* cmd = f->getCommand();
    if (cmd != nullptr) {
      cmd->setFrame(nullptr);
      if (mayDelete(cmd)) {
        delete cmd;
      }
    }
    delete f;
    f = older;
  }
}

// ---- ring -----------------------------------------------------------------

CircularBuffer::~CircularBuffer() { delete[] m_frames; }

// Replaces the array and with it each frame in it, so no ring frame may still be in use. Pointer
// and capacity are reset before the allocation: if it fails, get() answers null and owns() answers
// false.
CmdResult CircularBuffer::resize(std::uint32_t capacity) {
  delete[] m_frames;
  m_frames = nullptr;
  m_capacity = 0;
  m_frames = new (std::nothrow) CmdFrame[capacity];
  if (m_frames == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  m_pos.store(0, std::memory_order_relaxed);
  m_capacity = capacity;
  return CMD_STS_OK;
}

// Tries each frame at most once, starting after the last position handed out, and answers null
// when all are taken. fetch_add gives concurrent callers different positions; with capacity 32,
// position 33 means frame 1.
CmdFrame* CircularBuffer::get() {
  for (std::uint32_t i = 0; i < m_capacity; ++i) {
    const std::uint32_t pos = m_pos.fetch_add(1, std::memory_order_acq_rel);
    CmdFrame* f = &m_frames[pos % m_capacity];
    if (f->tryTake()) {
      return f;
    }
  }
  return nullptr;
}

// Decides how a frame is disposed of: true means release(), false means delete. The end of the
// range is exclusive.
bool CircularBuffer::owns(const ICmdFrame* f) const {
  if (m_frames == nullptr || f == nullptr) {
    return false;
  }
  // Compared through integers: the frame may belong to another array.
  const auto p = reinterpret_cast<std::uintptr_t>(f);
  const auto lo = reinterpret_cast<std::uintptr_t>(m_frames);
  const auto hi = reinterpret_cast<std::uintptr_t>(m_frames + m_capacity);
  return p >= lo && p < hi;
}

// ---- buffer ---------------------------------------------------------------

std::atomic<std::uint64_t> CmdBuffer::s_cmdIdCounter{1};

// Ids rise across all buffers because the counter is static. The flag bit is masked out of the
// number and then added on request, so comparisons by age must mask it again, as applyChanges
// does.
std::uint64_t CmdBuffer::nextId(bool flagged) {
  const std::uint64_t id = s_cmdIdCounter.fetch_add(1, std::memory_order_relaxed) & ~CMD_FRAME_FLAGGED_BIT;
  return flagged ? (id | CMD_FRAME_FLAGGED_BIT) : id;
}

CmdBuffer::CmdBuffer() {
  // A buffer without its ring is not made: getCmdBuffer answers null.
  if (m_ring.resize(32) != CMD_STS_OK) {
    throw std::bad_alloc();
  }
}

// clear() does not touch the additional slots, so they are emptied here. A frame still waiting in
// a slot is deleted together with its command, without asking mayBeDeleted.
CmdBuffer::~CmdBuffer() {
  clear();
  for (auto& slot : m_pendingAdditional) {
    CmdFrame* f = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (f != nullptr) {
      ICmd* cmd = f->getCommand();
      if (cmd != nullptr) {
        cmd->setFrame(nullptr);
        delete cmd;
      }
      delete f;
    }
  }
}

// Makes a heap frame that is in no list yet. The caller hands it over later, for example through
// addCommandToExecutionWithFrame or addCommandToAdditionalExecution.
CmdResult CmdBuffer::createFrame(ICmd* cmd, const dia::CmdSourceInfo& source, bool flagged) {
  // The command is where the caller finds its frame.
  if (cmd == nullptr) {
    return CMD_ERR_INVALID_POINTER;
  }
  auto* f = new (std::nothrow) CmdFrame(cmd);
  if (f == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  f->setId(nextId(flagged));
  f->setSourceInfo(source.type, source.name, source.number);
  f->setCmdState(CmdState::CREATED);
  return CMD_STS_OK;
}

// Sets how much history is kept and sizes the ring to match. It has to run while no ring frame is
// in the execution list, because resize deletes the old array. At least 2 is required:
// garbageCollection keeps one frame less than this number, and the newest must survive.
CmdResult CmdBuffer::init(std::uint32_t executedFramesKept) {
  if (executedFramesKept < 2) {
    return CMD_ERR_NOK;
  }
  CmdFrame* pending = m_pendingExec.exchange(nullptr, std::memory_order_acq_rel);
  // A pending ring frame disappears with the old array; a heap frame would be lost, so it is
  // disposed of here.
  if (pending != nullptr && !m_ring.owns(pending)) {
    disposeFrame(pending);
  }
  m_historySize = executedFramesKept;
  m_execCount.store(0, std::memory_order_release);
  // 2 << ceil(log2(2n))
  std::uint32_t log = 0;
  // For 10 kept frames, 2n is 20, the loop ends with log 5 and the ring gets 64 frames. The size
  // is a power of two, so the position in get() stays continuous when its 32-bit counter wraps.
  while ((1ULL << log) < 2ULL * executedFramesKept) {
    ++log;
  }
  return m_ring.resize(2u << log);
}

CmdResult CmdBuffer::addCommandToPreparation(ICmd* cmd) { return addCommandToPreparation(cmd, dia::CmdSourceInfo{}); }

// Queues a command as the newest one. The state change comes before the push, so a command that
// refuses it never shows up in the list; its frame is deleted and the command stays with the
// caller.
CmdResult CmdBuffer::addCommandToPreparation(ICmd* cmd, const dia::CmdSourceInfo& source) {
  if (cmd == nullptr) {
    return CMD_ERR_INVALID_POINTER;
  }
  auto* f = new (std::nothrow) CmdFrame(cmd);
  if (f == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  f->setId(nextId(false));
  f->setSourceInfo(source.type, source.name, source.number);
  const CmdResult r = cmd->setCmdStateInBuffer();
  if (r != CMD_STS_OK) {
    cmd->setFrame(nullptr);
    delete f;
    return r;
  }
  PrepLock lock(m_prepMutex);
  m_prepList.pushFront(f);
  m_prepCount.fetch_add(1, std::memory_order_acq_rel);
  return CMD_STS_OK;
}

// Links a new frame on the newer side of the given one, so it is executed directly after it. Both
// carry the same id and differ in their sub-id. The given frame must be in the preparation list.
CmdResult CmdBuffer::insertBefore(ICmdFrame* frame, ICmd* cmd) {
  if (frame == nullptr || cmd == nullptr) {
    return CMD_ERR_INVALID_POINTER;
  }
  auto* f = new (std::nothrow) CmdFrame(cmd);
  if (f == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  auto* older = static_cast<CmdFrame*>(frame);
  f->setId(older->getId());
  // The parent keeps the lower half of its sub-id range, the new frame
  // takes the upper half.
  (void)InsertCmdHelper::createAndSetSubCmdId(older, f);
  {
    PrepLock lock(m_prepMutex);
    CmdFrame* newer = older->prev();
    f->setNext(older);
    f->setPrev(newer);
    older->setPrev(f);
    if (newer != nullptr) {
      // Just first may need an update: the given frame is already in the list, so the new one
      // never becomes the oldest.
      newer->setNext(f);
    } else {
      m_prepList.first.store(f, std::memory_order_release);
    }
    (void)cmd->setCmdStateInBuffer();
  }
  if (m_gcTrigger) {
    MOV_TRACE_MSG("trigger garbage collector in insertBefore() to wakeup preparation task");
    m_gcTrigger();
  }
  m_prepCount.fetch_add(1, std::memory_order_acq_rel);
  return CMD_STS_OK;
}

// Walks from newest to oldest and remembers the last match, which is the oldest frame still to be
// prepared. For INBUFFER, INBUFFER, PREPARED, seen from the newest, it answers the second. Null
// means there is nothing to prepare.
ICmdFrame* CmdBuffer::getOldestUnprepared() {
  CmdFrame* found = nullptr;
  for (CmdFrame* f = m_prepList.first.load(std::memory_order_acquire); f != nullptr; f = f->next()) {
    if (f->getCommand() == nullptr || static_cast<std::uint32_t>(f->getCmdState()) > 2u) {
      break;
    }
    const CmdState s = f->getCmdState();
    if (s == CmdState::CREATED || s == CmdState::INBUFFER) {
      found = f;
    }
  }
  return found;
}

ICmdFrame* CmdBuffer::getOlder(const ICmdFrame* frame) const {
  return frame == nullptr ? nullptr : static_cast<const CmdFrame*>(frame)->next();
}

ICmdFrame* CmdBuffer::getNewer(const ICmdFrame* frame) const {
  return frame == nullptr ? nullptr : static_cast<const CmdFrame*>(frame)->prev();
}

// Reading clears the mark, so several applyChanges calls between two reads are reported once.
bool CmdBuffer::gotNonBufferedCmd() { return m_gotNonBuffered.exchange(false, std::memory_order_acq_rel); }

// Looks at the oldest frame alone: as long as that one is not PREPARED, newer prepared frames wait
// behind it, which keeps the execution order. The frame stays in the list until
// movePreparedToExecList.
ICmdFrame* CmdBuffer::getNextPrepared() const {
  CmdFrame* f = m_prepList.last.load(std::memory_order_acquire);
  if (f == nullptr) {
    return nullptr;
  }
  // The oldest command is in a wait before preparation, so the callback is used to wake the
  // preparation task.
  if (f->getCmdFrameFlag(CmdFrameFlags::PRE_WAIT_ACTIVE) && m_gcTrigger) {
    m_gcTrigger();
  }
  return f->getCmdState() == CmdState::PREPARED ? f : nullptr;
}

// Moves the oldest frame without checking its state, so call it after getNextPrepared has answered
// a frame. An empty list is accepted.
void CmdBuffer::movePreparedToExecList() {
  CmdFrame* f = nullptr;
  {
    PrepLock lock(m_prepMutex);
    f = m_prepList.popBack();
  }
  if (f == nullptr) {
    return;
  }
  m_prepCount.fetch_sub(1, std::memory_order_acq_rel);
  m_execList.pushFront(f);
  m_execCount.fetch_add(1, std::memory_order_acq_rel);
}

CmdResult CmdBuffer::addCommandToExecution(ICmd* cmd, ICmdFrame*& frame) {
  return addCommandToExecution(cmd, nullptr, frame);
}

CmdResult CmdBuffer::addCommandToExecution(ICmd* cmd, const dia::CmdSourceInfo& source, ICmdFrame*& frame) {
  return addCommandToExecution(cmd, &source, frame);
}

// Parks the command in a ring frame until applyChanges takes it over. If no ring frame is free,
// frame is set to null and the error is returned.
CmdResult CmdBuffer::addCommandToExecution(ICmd* cmd, const dia::CmdSourceInfo* source, ICmdFrame*& frame) {
  CmdFrame* f = m_ring.get();
  frame = f;
  if (f == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  // The previous command is detached first, so that it has no part in the reset of the reused
  // frame.
  f->setCmd(nullptr);
  f->resetAsCreated();
  f->setCmdState(CmdState::CREATED);
  f->setCmd(cmd);
  f->setId(nextId(false));
  if (source != nullptr) {
    f->setSourceInfo(source->type, source->name, source->number);
  }
  // There is one pending place, so a later call replaces a command that has not been taken over
  // yet. The displaced frame goes back to where it came from.
  CmdFrame* displaced = m_pendingExec.exchange(f, std::memory_order_acq_rel);
  if (displaced != nullptr && m_ring.owns(displaced)) {
    // Never taken over: free in the ring again.
    displaced->release();
  } else if (displaced != nullptr) {
    disposeFrame(displaced);
  }
  return CMD_STS_OK;
}

CmdResult CmdBuffer::addCommandToExecutionWithFrame(ICmd* cmd, ICmdFrame* frame, bool keepId) {
  if (frame == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  auto* f = static_cast<CmdFrame*>(frame);
  if (cmd != nullptr) {
    cmd->setFrame(f);
  }
  if (!keepId) {
    // The frame gets a fresh id, which makes it newer than everything queued so far, but keeps its
    // flag bit. With keepId its old id decides in applyChanges which queued frames are dropped.
    f->setId(nextId(false) | (f->getId() & CMD_FRAME_FLAGGED_BIT));
  }
  CmdFrame* displaced = m_pendingExec.exchange(f, std::memory_order_acq_rel);
  if (displaced != nullptr && m_ring.owns(displaced)) {
    displaced->release();
  } else if (displaced != nullptr) {
    disposeFrame(displaced);
  }
  return CMD_STS_OK;
}

// Here the displaced frame is not disposed of but returned, and the caller becomes responsible for
// it.
ICmdFrame* CmdBuffer::addCommandToExecution(ICmdFrame* frame) {
  return m_pendingExec.exchange(static_cast<CmdFrame*>(frame), std::memory_order_acq_rel);
}

// Takes over the pending command: it becomes the newest executed one, running older ones are
// aborted and commands queued before it are discarded. Without a pending frame it returns false
// and leaves frame unchanged.
bool CmdBuffer::applyChanges(ICmdFrame*& frame) {
  CmdFrame* f = m_pendingExec.exchange(nullptr, std::memory_order_acq_rel);
  if (f == nullptr) {
    return false;
  }
  m_execList.pushFront(f);
  m_execCount.fetch_add(1, std::memory_order_acq_rel);
  if (f->getCommand() != nullptr) {
    f->getCommand()->setFrame(f);
  }
  checkForGarbageCollection();
  // Read after the collection on purpose, since a direct run may have deleted older frames. Of
  // those left, the three next older ones are checked for ACTIVE.
  CmdFrame* older = f->next();
  for (int i = 0; i < 3 && older != nullptr; ++i, older = older->next()) {
    if (older->getCmdState() == CmdState::ACTIVE) {
      older->setCmdState(CmdState::ABORTED);
    }
  }
  frame = f;
  m_gotNonBuffered.store(true, std::memory_order_release);
  if (!m_prepList.empty()) {
    // The hand-over replaces what was queued before it; frames added after
    // it (a move sent once a reset reported done) are newer and stay.
    const std::uint64_t handOverId = f->getId() & ~CMD_FRAME_FLAGGED_BIT;
    CmdFrame* newest = nullptr;
    CmdFrame* oldest = nullptr;
    {
      PrepLock lock(m_prepMutex);
      CmdFrame* keptOldest = nullptr;
      CmdFrame* drop = m_prepList.first.load(std::memory_order_acquire);
      std::size_t kept = 0;
      // Ids fall from first to last, so the first one not above the hand-over id starts the part
      // to drop. With queued ids 12, 11, 9, 8 and hand-over id 10, frames 12 and 11 stay, kept is
      // 2, and the chain 9 to 8 goes to the garbage list.
      while (drop != nullptr && (drop->getId() & ~CMD_FRAME_FLAGGED_BIT) > handOverId) {
        keptOldest = drop;
        drop = drop->next();
        ++kept;
      }
      if (drop != nullptr) {
        newest = drop;
        oldest = m_prepList.last.load(std::memory_order_acquire);
        if (keptOldest != nullptr) {
          keptOldest->setNext(nullptr);
          m_prepList.last.store(keptOldest, std::memory_order_release);
        } else {
          m_prepList.first.store(nullptr, std::memory_order_release);
          m_prepList.last.store(nullptr, std::memory_order_release);
        }
        m_prepCount.store(kept, std::memory_order_release);
      }
    }
    if (newest != nullptr && oldest != nullptr) {
      m_garbage.pushChain(newest, oldest);
    }
  }
  return true;
}

// Spreads out the triggers instead of firing on each command. With a history of 10 and a minimum
// of 5 checks, t is 15: it fires at 15 and 18 frames, and above 30 once 5 checks have passed since
// the last trigger.
void CmdBuffer::checkForGarbageCollection() {
  const auto c = static_cast<std::uint32_t>(m_execCount.load(std::memory_order_acquire));
  const std::uint32_t t = m_historySize + m_minChecksBetweenTriggers;
  const bool trigger =
      c == t || c == (5 * t) / 4 || (c > 2 * t && m_checksSinceTrigger >= m_minChecksBetweenTriggers);
  if (!trigger) {
    ++m_checksSinceTrigger;
    return;
  }
  m_checksSinceTrigger = 0;
  if (m_gcTrigger) {
    m_gcTrigger();
  } else {
    MOV_TRACE_MSG("Run garbage collection directly (test mode)");
    garbageCollection();
  }
  ++m_checksSinceTrigger;
}

// Ends a frame that is in no list any more. The command is deleted if it allows that; otherwise it
// stays with its owner.
void CmdBuffer::disposeFrame(CmdFrame* f) {
  ICmd* cmd = f->getCommand();
  f->setCmd(nullptr);
  const bool deletable = mayDelete(cmd);
  // The command may have been linked to another frame meanwhile, and that link must survive.
  if (cmd != nullptr && cmd->getFrame() == f) {
    cmd->setFrame(nullptr);
  }
  if (deletable) {
    delete cmd;
  }
  if (m_ring.owns(f)) {
    f->setNext(nullptr);
    f->setPrev(nullptr);
    f->release();
  } else {
    delete f;
  }
}

void CmdBuffer::garbageCollection() {
  // A reader walks the frames: defer everything to the next pass.
  std::unique_lock<std::shared_mutex> gate(m_readGate, std::try_to_lock);
  if (!gate.owns_lock()) {
    return;
  }
  const std::uint32_t n = m_historySize;
  while (n > 0 && m_execCount.load(std::memory_order_acquire) >= n) {
    const std::uint64_t c = m_execCount.load(std::memory_order_acquire);
    // Leaves the newest n - 1 frames: with n = 10 and 12 executed frames, 3 are taken and 9 stay.
    const std::uint64_t toTake = c - (n - 1);
    std::uint64_t taken = 0;
    bool stop = false;
    for (; taken < toTake; ++taken) {
      CmdFrame* f = m_execList.popBack();
      if (f == nullptr) {
        MOV_TRACE_ERR("Sanity check - Garbage collection called without any command in execution buffer!");
        stop = true;
        break;
      }
      ICmd* cmd = f->getCommand();
      if (cmd == nullptr) {
        MOV_TRACE_ERR("Delete command with ID %lu was called but cmd was already deleted without permission!",
                      static_cast<unsigned long>(f->getId()));
        if (m_ring.owns(f)) {
          f->release();
        } else {
          delete f;
        }
      } else if (mayDelete(cmd)) {
        cmd->setFrame(nullptr);
        delete cmd;
        f->setCmd(nullptr);
        if (m_ring.owns(f)) {
          f->release();
        } else {
          delete f;
        }
      } else if (m_ring.owns(f)) {
        // A non-buffered command stays with its factory; its frame is free again.
        f->release();
      }
    }
    // Subtracts what was taken instead of storing a value, because new frames may have been
    // counted meanwhile. The loop then looks at the count again.
    m_execCount.fetch_sub(taken, std::memory_order_acq_rel);
    if (stop) {
      // The count disagrees with the list: nothing more is collected in
      // this pass, the garbage list neither.
      return;
    }
  }
  m_garbage.deleteCommands(n);
}

// Hands the frame over to the garbage list, which deletes it later. It must be a heap frame that
// is in no other list.
CmdResult CmdBuffer::pushToGarbageList(ICmdFrame* frame) {
  if (frame == nullptr) {
    return CMD_ERR_NOK;
  }
  auto* f = static_cast<CmdFrame*>(frame);
  m_garbage.pushChain(f, f);
  return CMD_STS_OK;
}

// Parks a heap frame in a slot until applyAdditionalChanges. A frame still waiting there is
// replaced and deleted with its command.
CmdResult CmdBuffer::addCommandToAdditionalExecution(std::uint32_t slot, ICmd* cmd, ICmdFrame* frame) {
  if (frame == nullptr) {
    return CMD_ERR_OUT_OF_MEMORY;
  }
  if (slot >= CMD_ADDITIONAL_SLOTS) {
    MOV_TRACE_ERR("%s: %d", kSlotText, static_cast<int>(CMD_ADDITIONAL_SLOTS));
    return CMD_ERR_OUT_OF_MEMORY;
  }
  auto* f = static_cast<CmdFrame*>(frame);
  f->setId(nextId(false) | (f->getId() & CMD_FRAME_FLAGGED_BIT));
  if (cmd != nullptr) {
    cmd->setFrame(f);
  }
  CmdFrame* dropped = m_pendingAdditional[slot].exchange(f, std::memory_order_acq_rel);
  if (dropped != nullptr) {
    ICmd* old = dropped->getCommand();
    if (old != nullptr) {
      old->setFrame(nullptr);
      delete old;
    }
    delete dropped;
  }
  return CMD_STS_OK;
}

// On entry frame is the command running in this slot, or null; on return it is the new one. With
// nothing pending it stays as it is. The old command leaves before the new one is activated, and
// the result is that of the activation.
CmdResult CmdBuffer::applyAdditionalChanges(std::uint32_t slot, ICmdFrame*& frame) {
  if (slot >= CMD_ADDITIONAL_SLOTS) {
    MOV_TRACE_ERR("%s: %d", kSlotText, static_cast<int>(CMD_ADDITIONAL_SLOTS));
    return CMD_STS_OK;
  }
  CmdFrame* f = m_pendingAdditional[slot].exchange(nullptr, std::memory_order_acq_rel);
  if (f == nullptr) {
    return CMD_STS_OK;
  }
  if (frame != nullptr) {
    auto* old = static_cast<CmdFrame*>(frame);
    // Read before onCmdExit, so a command that was active on entry ends as ABORTED whatever state
    // its exit sets.
    const CmdState s = old->getCmdState();
    if (old->getCommand() != nullptr) {
      (void)old->getCommand()->onCmdExit();
    }
    if (s == CmdState::ACTIVE) {
      old->setCmdState(CmdState::ABORTED);
    }
    m_garbage.pushChain(old, old);
  }
  frame = f;
  return f->getCommand() != nullptr ? f->getCommand()->onCmdActivate() : CMD_STS_OK;
}

// Looks into the slot without taking the frame out, so applyAdditionalChanges still finds it.
ICmd* CmdBuffer::getAdditionalCmdPrep(std::uint32_t slot) {
  if (slot >= CMD_ADDITIONAL_SLOTS) {
    MOV_TRACE_ERR("%s: %d", kSlotText, static_cast<int>(CMD_ADDITIONAL_SLOTS));
    return nullptr;
  }
  CmdFrame* f = m_pendingAdditional[slot].load(std::memory_order_acquire);
  return f == nullptr ? nullptr : f->getCommand();
}

// One index runs through both lists, newest first. With 3 queued frames, index 0 is the newest
// queued one and index 4 the second newest executed one.
ICmdFrame* CmdBuffer::getCmdByIdx(std::uint32_t index) {
  std::uint32_t i = 0;
  for (CmdFrame* f = m_prepList.first.load(std::memory_order_acquire); f != nullptr; f = f->next(), ++i) {
    if (i == index) {
      return f;
    }
  }
  for (CmdFrame* f = m_execList.first.load(std::memory_order_acquire); f != nullptr; f = f->next(), ++i) {
    if (i == index) {
      return f;
    }
  }
  return nullptr;
}

// Detaches the whole chain first and then frees frame by frame; the older link must be read before
// the frame is gone.
void CmdBuffer::emptyList(CmdList& list) {
  CmdFrame* f = list.first.exchange(nullptr, std::memory_order_acq_rel);
  list.last.store(nullptr, std::memory_order_release);
  while (f != nullptr) {
    CmdFrame* older = f->next();
    f->setNext(nullptr);
    f->setPrev(nullptr);
    ICmd* cmd = f->getCommand();
    if (cmd == nullptr || mayDelete(cmd)) {
      disposeFrame(f);
    } else {
      // A non-buffered command stays with its owner; only its link goes.
      cmd->setFrame(nullptr);
      if (m_ring.owns(f)) {
        f->setCmd(nullptr);
        f->release();
      } else {
        f->setCmd(nullptr);
        delete f;
      }
    }
    f = older;
  }
}

// Empties both lists, the garbage list and the pending place. The count of the preparation list is
// reset under the same lock as the list, so the two stay in step.
void CmdBuffer::clear() {
  {
    PrepLock lock(m_prepMutex);
    emptyList(m_prepList);
    m_prepCount.store(0, std::memory_order_release);
  }
  emptyList(m_execList);
  m_execCount.store(0, std::memory_order_release);
  m_garbage.clearAll();
  // As in the lists: the frame goes, a non-buffered command stays with its
  // owner.
  CmdFrame* pending = m_pendingExec.exchange(nullptr, std::memory_order_acq_rel);
  if (pending != nullptr) {
    disposeFrame(pending);
  }
}

}  // namespace motion::core::cmd

extern "C" {

// C linkage keeps the plain function name, so the buffer can be made without knowing its class.
motion::core::cmd::ICmdBuffer* getCmdBuffer() { return motion::core::cmd::newOrNull<motion::core::cmd::CmdBuffer>(); }

motion::core::cmd::CmdResult createFrame(motion::core::cmd::ICmd* cmd, const motion::core::dia::CmdSourceInfo& source,
                                         bool flagged) {
  return motion::core::cmd::CmdBuffer::createFrame(cmd, source, flagged);
}

}
