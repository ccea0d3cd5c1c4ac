// Accepting, preparing and executing the commands of a motion object.

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/cmd_buffer/cmd_opt_handler.h"
#include "motion/core/cmd_buffer/cmd_triple_slot.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_data_handler.h"
#include "motion/core/job/i_job_section.h"
#include "motion/core/job/job_result.h"
#include "motion/core/obj.h"
#include "motion/common/ext_dep_mgr.h"
#include "motion/core/testing/preparation_pause.h"

namespace motion::core {

namespace {

// Takes the commands of a motion object from acceptance to their end. addCommand registers,
// initialises and queues a command, prepare() works through that queue with a stack of look-ahead
// commands, and execute() runs the active frame and the additional slots once per call. The two
// sides share the command buffer, the error level and a set of atomic frame pointers and ids, from
// which getCmdState derives its answer for an id. Once an error level is set, preparation stands
// still and addCommand takes only a reset command, and that only after the error reaction has
// finished.
constexpr std::uint32_t kDiaAddCmdOutOfMemory = 0x0C560001;
constexpr std::uint32_t kDiaRegisterInterface = 0x0C570102;
constexpr std::uint32_t kDiaCmdInitFailed = 0x0C570103;
constexpr std::uint32_t kDiaErrorState = 0x0C570105;
constexpr std::uint32_t kDiaNotAllowed = 0x0C570107;
constexpr std::uint32_t kDiaNoFrame = 0x0C570108;
constexpr std::uint32_t kDiaPrepFailed = 0x0C570109;
constexpr std::uint32_t kDiaAddAdditional = 0x0C570150;
constexpr std::uint32_t kDiaFpuAdditional = 0x0C570153;
constexpr std::uint32_t kDiaWrongState = 0x0C570000;
constexpr std::uint32_t kDiaFinishedWithVel = 0x0C570008;
constexpr std::uint32_t kMainExec = 0x090F2001;
constexpr std::uint32_t kMainAddCmdKin = 0x090F2011;
constexpr std::uint32_t kMainAxis = 0x090F2002;

// A result is an error only when all four top bits are set: 0xF0000001 is one, 0x80000001 is not.
// Status values such as more pending therefore pass as no error.
bool isError(MotionResult r) { return (r & 0xF0000000u) == 0xF0000000u; }
// Removes the flag bit so that flagged and unflagged ids compare by their number alone.
std::uint64_t plainId(std::uint64_t id) { return id & ~cmd::CMD_FRAME_FLAGGED_BIT; }

// The command loses its pointer before the frame is deleted, so it is not left with a dangling
// one. The command itself stays alive, and both arguments may be null.
void deleteFrameAndDetach(cmd::ICmd* command, cmd::ICmdFrame* frame) {
  if (command != nullptr) {
    command->setFrame(nullptr);
  }
  delete frame;
}

}  // namespace

// A constructor has no return value, so a failed allocation is kept in m_constructionResult and
// handed out by init(), which has to be called and checked before the object is used.
Obj::Obj(ObjectType type) : m_type(type), m_optHandler(cmd::createCmdOptHandler()) {
  m_cmdBuffer.reset(::getCmdBuffer());
  if (!m_cmdBuffer || !m_optHandler) {
    m_constructionResult = OBJ_ERR_OUT_OF_MEMORY;
  }
}

// The commands copy what their options hold: the handler can go before the
// buffer that still links them.
Obj::~Obj() {
  deleteAdditionalExecCommands();
  m_lookAheadSet.clear();
  m_gcTrigger = nullptr;
  m_prepStack.clear();
  m_optHandler.reset();
  m_uri.clear();
  destroyCmdBuffer();
}

// The frame pointers and the stack refer to commands linked in the buffer, so they are cleared
// before the buffer goes. The slots are emptied by exchange, which makes the second call from the
// destructor find nothing left to delete.
void Obj::destroyCmdBuffer() {
  deleteAdditionalExecCommands();
  setActiveFrame(nullptr);
  m_prepareFrame.store(nullptr, std::memory_order_release);
  m_prepStack.clear();
  m_cmdBuffer.reset();
}

MotionResult Obj::init(std::function<void()> gcTrigger, cfg::RTDataMgr* rtDataMgr, cfg::SysCfgFlatItems* sysCfg,
                       cmd::IGenericCmdOptionFactory* optFactory) {
  (void)rtDataMgr;
  if (isError(m_constructionResult)) {
    return m_constructionResult;
  }
  if (m_cmdBuffer->init(20) != cmd::CMD_STS_OK) {
    return OBJ_ERR_GENERAL;
  }
  // The buffer gets its copy first; after the move in the next statement gcTrigger no longer holds
  // a usable function.
  m_cmdBuffer->setGCTrigger(gcTrigger);
  m_gcTrigger = std::move(gcTrigger);
  m_sysCfg = sysCfg;
  // Without a factory the handler stays empty; the object still runs.
  (void)m_optHandler->init(optFactory, this);
  return OBJ_OK;
}

void Obj::triggerCmdGarbargeCollection() {
  if (m_gcTrigger) {
    m_gcTrigger();
  }
}

// ---- accepting commands ---------------------------------------------------

MotionResult Obj::registerInterfaceOutputs(cmd::ICmd* command) {
  // A command without a data handler has nothing to publish and counts as registered. Otherwise
  // the object's own data has to be published before the command registers its interfaces.
  job::IJobDataHandler* handler = command->getJobDataHandler();
  if (handler == nullptr) {
    return OBJ_OK;
  }
  if (handler->registerPublish(job::IObjDatum::getMyID(), &job::SectionNameList::g_objData,
                               "Obj::registerInterfaceOutputs()", &m_objDatum) != 0) {
    return OBJ_ERR_GENERAL;
  }
  return command->registerObjInterfaces() == cmd::CMD_STS_OK ? OBJ_OK : OBJ_ERR_GENERAL;
}

// The steps build on each other: outputs are registered, then options are added, and init() comes
// last so that it finds both in place. The first failing step ends the sequence.
MotionResult Obj::initAndRegisterCmdToJdh(const dia::CmdSourceInfo& source, cmd::ICmd* command) {
  if (registerInterfaceOutputs(command) != OBJ_OK) {
    MOV_TRACE_ERR("Register interface error while adding command");
    m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaRegisterInterface, source, __FILE__, __func__, __LINE__,
                     "Register interface error while adding command");
    return OBJ_ERR_GENERAL;
  }
  const cmd::CmdResult o = m_optHandler->addToCommand(command);
  if (o != cmd::CMD_STS_OK) {
    return o == cmd::CMD_ERR_OUT_OF_MEMORY ? OBJ_ERR_OUT_OF_MEMORY : OBJ_ERR_GENERAL;
  }
  const cmd::CmdResult r = command->init(source);
  if (r != cmd::CMD_STS_OK) {
    if (r == cmd::CMD_ERR_OUT_OF_MEMORY) {
      m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaAddCmdOutOfMemory, source, __FILE__, __func__, __LINE__,
                       "add command is out of memory (%u)", r);
    } else {
      m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaCmdInitFailed, source, __FILE__, __func__, __LINE__,
                       "add command init failed, error: %u", r);
    }
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    // A command that cannot be initialised raises a LIGHT error on the whole object, so further
    // commands are refused until the error is cleared.
    setErrLevel(ErrLevel::LIGHT, false);
    return r == cmd::CMD_ERR_OUT_OF_MEMORY ? OBJ_ERR_OUT_OF_MEMORY : OBJ_ERR_GENERAL;
  }
  return OBJ_OK;
}

// Checks the error state, registers the command and queues it. cmdId is written only on success,
// and no branch here deletes a refused command.
MotionResult Obj::addCommand(const dia::CmdSourceInfo& source, cmd::ICmd* command, std::uint64_t& cmdId) {
  if (command == nullptr) {
    m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaPrepFailed, source, __FILE__, __func__, __LINE__,
                     "add command to preparation failed, error: %u", cmd::CMD_ERR_INVALID_POINTER);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_GENERAL;
  }
  // UNDEFINED stands for no error. With any other level a command passes only if the reaction has
  // finished and it is a reset command; during the reaction even a reset is refused.
  if (getErrLevel()->load() != ErrLevel::UNDEFINED && !(errorReactionFinished() && command->isResetCmd())) {
    m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaErrorState, source, __FILE__, __func__, __LINE__, "%s",
                     errorReactionFinished() ? "only RESET command allowed in ERRORSTOP state"
                                             : "add command during error reaction (stopping)");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_ERROR_STATE;
  }
  const MotionResult reg = initAndRegisterCmdToJdh(source, command);
  if (reg != OBJ_OK) {
    return reg;
  }
  // The source goes into the frame before the frame is published: the
  // preparation, the cycle and the readers of other threads take it from there.
  auto* own = dynamic_cast<cmd::CmdBuffer*>(m_cmdBuffer.get());
  const cmd::CmdResult r =
      own != nullptr ? own->addCommandToPreparation(command, source) : m_cmdBuffer->addCommandToPreparation(command);
  // The frame exists only once the buffer has accepted the command, so the id can be read here and
  // not earlier.
  if (r == cmd::CMD_STS_OK) {
    cmd::ICmdFrame* frame = command->getFrame();
    cmdId = frame->getId();
    setNewestAddedCmdID(cmdId);
    if (own == nullptr) {
      frame->setSourceInfo(source.type, source.name, source.number);
    }
    return OBJ_OK;
  }
  if (r == cmd::CMD_ERR_OUT_OF_MEMORY) {
    m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaAddCmdOutOfMemory, source, __FILE__, __func__, __LINE__,
                     "add command out of memory");
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    return OBJ_ERR_OUT_OF_MEMORY;
  }
  m_dia.setNewDiag(getMainDiagCodeAddCmd(), kDiaPrepFailed, source, __FILE__, __func__, __LINE__,
                   "add command to preparation failed, error: %u", r);
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  return OBJ_ERR_GENERAL;
}

// Does in one call what buffered commands go through in stages: frame, registration, init,
// permission check and full preparation. On success the prepared frame stays attached to the
// command for the caller to hand over. On a failure after the frame was made, the frame is deleted
// and the command is left without one.
MotionResult Obj::prepareInstantCmd(const dia::CmdSourceInfo& source, cmd::ICmd* command, const char* name,
                                    bool additional) {
  const std::uint32_t main = getMainDiagCodeAddCmd();
  const char* text = name != nullptr ? name : "";
  // A null command is turned into an error code here, so that it leaves through the same branch as
  // a failed frame creation, before command is dereferenced.
  const cmd::CmdResult c = command == nullptr ? cmd::CMD_ERR_INVALID_POINTER : ::createFrame(command, source, additional);
  cmd::ICmdFrame* f = command != nullptr ? command->getFrame() : nullptr;
  if (c != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("Non buffered command without frame!");
    m_dia.setNewDiag(main, kDiaNoFrame, source, __FILE__, __func__, __LINE__, "add command %s, error: 0x%x", text, c);
    return OBJ_ERR_GENERAL;
  }
  const MotionResult reg = registerInterfaceOutputs(command);
  if (reg != OBJ_OK) {
    MOV_TRACE_ERR("Register interface error while adding command with ID=%lu", static_cast<unsigned long>(f->getId()));
    m_dia.setNewDiag(main, kDiaRegisterInterface, source, __FILE__, __func__, __LINE__, "add command %s, error: 0x%x",
                     text, reg);
    deleteFrameAndDetach(command, f);
    return OBJ_ERR_GENERAL;
  }
  const cmd::CmdResult i = command->init(source);
  if (i != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("cmd->init() failed!");
    m_dia.setNewDiag(main, kDiaCmdInitFailed, source, __FILE__, __func__, __LINE__, "add command %s, error: 0x%x", text,
                     i);
    deleteFrameAndDetach(command, f);
    return OBJ_ERR_GENERAL;
  }
  const cmd::CmdResult a = command->isAllowed();
  if (a != cmd::CMD_STS_OK) {
    m_dia.setCmdSourceInfo(source.type, source.name, source.number);
    deleteFrameAndDetach(command, f);
    if (a == cmd::CMD_ERR_OUT_OF_MEMORY) {
      m_dia.setNewDiag(main, kDiaAddCmdOutOfMemory, source, __FILE__, __func__, __LINE__, "out of memory");
      return OBJ_ERR_OUT_OF_MEMORY;
    }
    // isAllowed() may have set a more exact diagnosis of its own. The general one is written only
    // when the main code is still 0, so it does not overwrite that reason.
    if (m_dia.getMainDiagCode() == 0) {
      m_dia.setNewDiag(main, kDiaNotAllowed, source, __FILE__, __func__, __LINE__, "error: 0x%x", a);
    }
    return OBJ_ERR_GENERAL;
  }
  (void)command->setCmdStateInBuffer();
  // Preparation runs to the last section at once, because this command does not pass through the
  // stack in prepareSingleCmd that would call it again.
  const cmd::CmdResult p = command->prepare(cmd::CMD_PREP_LEVEL_LAST_SECTION);
  if (p != cmd::CMD_STS_OK) {
    MOV_TRACE_ERR("cmd->prepare() failed!");
    m_dia.setNewDiag(main, kDiaPrepFailed, source, __FILE__, __func__, __LINE__, "add command %s, error: 0x%x", text,
                     p);
    deleteFrameAndDetach(command, f);
    return OBJ_ERR_GENERAL;
  }
  return OBJ_OK;
}

// OBJ_OK says only that the clean-up is done, not that the command was added; the failure itself
// is in the diagnosis.
MotionResult Obj::errorHandlingAddCmdToAdditionalExecution(cmd::ICmd* command, cmd::CmdResult r) {
  MOV_TRACE_ERR("addCommandToAdditionalExecution() failed!");
  cmd::ICmdFrame* f = command != nullptr ? command->getFrame() : nullptr;
  // The source is taken by value while the frame still exists, since the frame is deleted further
  // down.
  const dia::CmdSourceInfoInternal src = f != nullptr ? f->getSourceInfo() : dia::CmdSourceInfoInternal{};
  m_dia.setNewDiag(kMainAddCmdKin, kDiaAddAdditional, src, __FILE__, __func__, __LINE__,
                   "add additional command, error: 0x%x", r);
  // The frame was made here; the command stays its caller's, which deletes
  // it (or keeps it for its factory) on the refusal.
  deleteFrameAndDetach(command, f);
  return OBJ_OK;
}

// Ends one additional command: finds its slot, empties it, runs the exit hook and passes the frame
// to the garbage list. A null frame or one that is in no slot gives OBJ_ERR_GENERAL. The object
// argument serves only to name the object in the trace.
MotionResult Obj::pushAdditionalCmdToGarbageList(cmd::ICmdFrame* frame, IObj* object) {
  for (std::uint32_t i = 0; i < OBJ_ADDITIONAL_SLOTS; ++i) {
    if (frame == nullptr || m_additional[i].load(std::memory_order_acquire) != frame) {
      continue;
    }
    // The slot is emptied first, so readers that load it from now on no longer get a frame that is
    // on its way to collection.
    m_additional[i].store(nullptr, std::memory_order_release);
    cmd::ICmd* c = frame->getCommand();
    if (c != nullptr) {
      // A failing exit hook is only traced. The frame still goes to the garbage list, as it has
      // already left its slot and would otherwise be lost.
      const cmd::CmdResult r = c->onCmdExit();
      if (r != cmd::CMD_STS_OK) {
        const dia::IDia* named = object != nullptr ? object->getDiagnosis() : nullptr;
        MOV_TRACE_ERR("AddCmd onCmdExit() failed on %s at slot %d, cmdID: %d, error: 0x%x.",
                      named != nullptr ? named->getObjNameRef().c_str() : "", static_cast<int>(c->getCmdSlotID()),
                      static_cast<int>(frame->getId()), r);
      }
    }
    (void)m_cmdBuffer->pushToGarbageList(frame);
    return OBJ_OK;
  }
  return OBJ_ERR_GENERAL;
}

// Unlike deleteFrameAndDetach, this deletes the command as well as the frame.
void Obj::deleteAdditionalExecCommands() {
  for (auto& slot : m_additional) {
    cmd::ICmdFrame* f = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (f == nullptr) {
      continue;
    }
    // The command is read before its frame is deleted, and its frame pointer is cleared before the
    // command is deleted, so that its destructor does not meet the deleted frame.
    cmd::ICmd* c = f->getCommand();
    delete f;
    if (c != nullptr) {
      c->setFrame(nullptr);
      delete c;
    }
  }
}

// Aborts the additional commands and clears what blocks the preparation. The state is set to
// aborted before the frame moves to the garbage list, where getCmdState can still find it and
// report how it ended.
MotionResult Obj::reset() {
  for (auto& slot : m_additional) {
    cmd::ICmdFrame* f = slot.load(std::memory_order_acquire);
    if (f != nullptr) {
      if (f->getCommand() != nullptr) {
        (void)f->getCommand()->setCmdStateAborted();
      }
      (void)pushAdditionalCmdToGarbageList(f, this);
    }
  }
  // The object's diagnoses still pending in the controller go with the reset.
  const PendingDiagnosticsItf* pending = motion::common::ExtDepMgr::getInstance().getPendingDiagIF();
  // The pattern is the object's uri followed by a star. With an empty uri only the star would
  // remain and the reset would no longer be limited to this object.
  if (pending != nullptr && pending->resetPendingOfEntity != nullptr && !m_uri.empty()) {
    (void)pending->resetPendingOfEntity(pending->handle, (m_uri + "*").c_str());
  }
  // Only the preparation flag is cleared here. The error level is not touched, and
  // prepareSingleCmd does no work until that is UNDEFINED again.
  m_prepError.store(false, std::memory_order_release);
  m_prepStack.clear();
  return OBJ_OK;
}

// ---- queries ----------------------------------------------------------------

std::vector<cmd::ICmdFrame*> Obj::getActiveAdditionalExecCmds() const {
  std::vector<cmd::ICmdFrame*> out;
  out.reserve(OBJ_ADDITIONAL_SLOTS);
  for (const auto& slot : m_additional) {
    out.push_back(slot.load(std::memory_order_acquire));
  }
  return out;
}

cmd::ICmdFrame* Obj::getActiveAdditionalExecCmdFromSlot(std::uint32_t slot) const {
  return slot < OBJ_ADDITIONAL_SLOTS ? m_additional[slot].load(std::memory_order_acquire) : nullptr;
}

cmd::ICmdFrame* Obj::getNextPrepared() const { return m_cmdBuffer->getNextPrepared(); }
cmd::ICmdFrame* Obj::getNewestCmdInPrepBuffer() const { return m_cmdBuffer->getNewestPrepCmd(); }
// After destroyCmdBuffer there is no buffer; the count is then 0 instead of a null access.
std::uint64_t Obj::getNumberOfPrepBufferCmds() const { return m_cmdBuffer ? m_cmdBuffer->getCmdCntInPrepBuffer() : 0; }

// Sets the diagnosis but does not send it; that is left to the caller.
bool Obj::prepBufferEmptyForStop(std::uint32_t mainCode) {
  const std::uint64_t pending = getNumberOfPrepBufferCmds();
  if (pending == 0) return true;
  m_dia.setNewDiag(mainCode, 0x0C560277, __FILE__, __func__, __LINE__, "Cmds in prepBuffer: %u",
                   static_cast<unsigned>(pending));
  return false;
}
MotionResult Obj::insertBefore(cmd::ICmdFrame* frame, cmd::ICmd* command) {
  return m_cmdBuffer->insertBefore(frame, command);
}

// A cmd::CmdBuffer takes the source together with the command. With another buffer it can be
// written only after the hand-over has succeeded and returned a frame.
cmd::CmdResult Obj::handOverNonBuffered(const dia::CmdSourceInfo& source, cmd::ICmd* command,
                                        cmd::ICmdFrame*& frame) {
  if (auto* own = dynamic_cast<cmd::CmdBuffer*>(m_cmdBuffer.get())) {
    return own->addCommandToExecution(command, source, frame);
  }
  const cmd::CmdResult r = m_cmdBuffer->addCommandToExecution(command, frame);
  if (r == cmd::CMD_STS_OK && frame != nullptr) {
    frame->setSourceInfo(source.type, source.name, source.number);
  }
  return r;
}

void Obj::setActiveFrame(cmd::ICmdFrame* frame) {
  if (frame != nullptr) {
    // The source is stored apart from the frame and before it. The three getters below answer from
    // m_execSource and do not follow the frame pointer, so they do not depend on how long the
    // frame lives.
    const dia::CmdSourceInfoInternal source = frame->getSourceInfo();
    m_execSource.store(&source);
  } else {
    m_execSource.store(nullptr);
  }
  m_activeFrame.store(frame, std::memory_order_release);
}
dia::CmdSourceType Obj::getExecCmdSrcType() const {
  dia::CmdSourceInfoInternal source{};
  return m_execSource.load(source) ? source.type : dia::CmdSourceType::NOT_INIT;
}
std::uint32_t Obj::getExecCmdSrcLine() const {
  dia::CmdSourceInfoInternal source{};
  return m_execSource.load(source) ? source.number : 0;
}
const char* Obj::getExecCmdSrcName() const {
  // One buffer per thread: the returned text stays valid until the same thread calls again, and
  // threads do not overwrite each other's. The length is cut to one less than the field, which
  // leaves room for the terminator.
  thread_local char name[sizeof(dia::CmdSourceInfoInternal::name)];
  dia::CmdSourceInfoInternal source{};
  if (!m_execSource.load(source)) return "NO_CMD";
  const std::size_t length = strnlen(source.name, sizeof(source.name) - 1);
  std::memcpy(name, source.name, length);
  name[length] = '\0';
  return name;
}

// Keeps the latest failed ids in a ring in which a new entry replaces the oldest. A command that
// fails in every cycle would soon fill it, so an id equal to the last entry is skipped: failures
// of 7, 7 and 8 store 7 and 8.
void Obj::noteExecFailure(std::uint64_t id) {
  // The size is added before subtracting 1 so that the unsigned index does not wrap below zero;
  // with m_execFailedNext at 0 this gives the last entry.
  const std::size_t last = (m_execFailedNext + EXEC_FAILED_IDS - 1) % EXEC_FAILED_IDS;
  if (id == 0 || m_execFailedIds[last].load(std::memory_order_relaxed) == id) return;
  m_execFailedIds[m_execFailedNext].store(id, std::memory_order_release);
  m_execFailedNext = (m_execFailedNext + 1) % EXEC_FAILED_IDS;
}

bool Obj::execFailed(std::uint64_t id) const {
  for (const auto& failed : m_execFailedIds) {
    if (failed.load(std::memory_order_acquire) == id) return true;
  }
  return false;
}

// A command whose execution failed is no success, however it ended.
cmd::CmdState Obj::reported(const cmd::ICmdFrame& frame) const {
  const cmd::CmdState s = frame.getCmdState();
  return s == cmd::CmdState::DONE && execFailed(frame.getId()) ? cmd::CmdState::ABORTED : s;
}

// Derives the state from where the id stands relative to the active command. The order of the
// checks matters: the active frame first, then flagged ids in the slots and lists, then plain ids
// by number. Id 0 names no command and counts as done, so waiting for it ends at once.
cmd::CmdState Obj::getCmdState(std::uint64_t id) const {
  using cmd::CmdState;
  if (id == 0) {
    return CmdState::DONE;
  }
  cmd::ICmdFrame* active = getActiveCommand();
  if (active != nullptr && active->getId() == id) {
    return reported(*active);
  }
  // An inserted frame (a rounded corner) runs the start of its newer parent
  // too. Done, it stays the active frame until the next cycle hands over to
  // that parent's own frame: the parent is still running, not done.
  if (active != nullptr && active->getOtherParentCmdId() == id) {
    const CmdState s = reported(*active);
    return s == CmdState::DONE ? CmdState::ACTIVE : s;
  }
  // Flagged ids are looked up by the full id in the slots, then among the first ten garbage
  // frames, then in ten frames behind the active one. The limit keeps the search short however
  // long the lists are.
  if ((id & cmd::CMD_FRAME_FLAGGED_BIT) != 0) {
    for (const auto& slot : m_additional) {
      cmd::ICmdFrame* f = slot.load(std::memory_order_acquire);
      if (f != nullptr && f->getId() == id) {
        return reported(*f);
      }
    }
    cmd::ICmdFrame* g = m_cmdBuffer->getFirstGarbageCmd();
    for (int i = 0; i < 10 && g != nullptr; ++i, g = g->getNext()) {
      if (g->getId() == id) {
        return reported(*g);
      }
    }
    cmd::ICmdFrame* e = active != nullptr ? active->getNext() : nullptr;
    for (int i = 0; i < 10 && e != nullptr; ++i, e = e->getNext()) {
      if (e->getId() == id) {
        return reported(*e);
      }
    }
    // Found nowhere, the id is compared with the additional command executed last. A higher number
    // has not run yet; a lower or equal one ran and its frame is gone.
    return plainId(id) > plainId(m_execAddCmdId.load(std::memory_order_relaxed)) ? CmdState::INBUFFER
                                                                                 : CmdState::OUTDATED;
  }
  // Without an active command the value is 0, so any non-zero plain id is treated as newer and
  // judged by the preparation marks.
  const std::uint64_t activeId = active != nullptr ? plainId(active->getId()) : 0;
  if (plainId(id) > activeId) {
    // Discarded and failed commands are tested before the preparation mark; otherwise a poller
    // would see such an id as prepared or waiting and never learn that it ended.
    if (plainId(id) <= m_discardedUpToCmdId.load(std::memory_order_relaxed) ||
        plainId(id) == m_prepFailedCmdId.load(std::memory_order_relaxed)) {
      return CmdState::ABORTED;
    }
    if (const cmd::CmdTripleSlot* slot = const_cast<Obj*>(this)->getCmdTripleSlot();
        slot != nullptr && plainId(id) == plainId(slot->getLastPreparedCmdID())) {
      return CmdState::PREPARED;
    }
    // With command 12 active and preparation finished up to 15, id 14 is reported as PREPARED and
    // id 17 as INBUFFER.
    return plainId(id) > m_prepFinishCmdId.load(std::memory_order_relaxed) ? CmdState::INBUFFER
                                                                          : CmdState::PREPARED;
  }
  cmd::ICmdFrame* e = active != nullptr ? active->getNext() : nullptr;
  // Walks from the active frame to older ones, whose ids fall. Meeting a smaller id means the
  // wanted one is not in its place and was never executed: with 12 active and 10 behind it, a
  // query for 11 meets 10 and gives ABORTED. If ten frames or the end of the list pass without a
  // decision, the id is OUTDATED.
  for (int i = 0; i < 10 && e != nullptr; ++i, e = e->getNext()) {
    if (e->getId() == id) {
      return reported(*e);
    }
    if (plainId(e->getId()) < plainId(id)) {
      return CmdState::ABORTED;
    }
  }
  return CmdState::OUTDATED;
}

// ---- preparation ------------------------------------------------------------

MotionResult Obj::addToPrepareList(const std::vector<cmd::ICmd*>& cmds, std::uint32_t level) {
  m_prepStack.reserve(m_prepStack.size() + cmds.size());
  for (cmd::ICmd* c : cmds) {
    m_lookAheadSet.insert(c);
    m_prepStack.emplace_back(c, level);
  }
  return OBJ_OK;
}

// Used when a command has to wait until it is active. With a single entry nothing else can go on,
// and the caller ends its pass. Otherwise the newer entries are dropped, then the top one left: a
// stack of ids 5, 6 and 7 with cmdId 6 loses 7, then 6, and goes on with 5.
MotionResult Obj::clearFollowLookAheadCmd(std::uint64_t cmdId) {
  if (m_prepStack.size() == 1) {
    m_prepStack.clear();
    return OBJ_STS_PRE_WAIT_ONLY;
  }
  std::erase_if(m_prepStack, [cmdId](const auto& e) {
    return e.first->getFrame() != nullptr && e.first->getFrame()->getId() > cmdId;
  });
  if (!m_prepStack.empty()) {
    m_prepStack.pop_back();
  }
  return OBJ_OK;
}

// One preparation pass. It collects garbage, picks the frame to work on and prepares it;
// OBJ_STS_MORE_PENDING tells the caller that more can be done at once.
MotionResult Obj::prepare() {
  m_prepTick.fetch_add(1, std::memory_order_relaxed);
  m_prepTickLH.fetch_add(1, std::memory_order_relaxed);
  // Collection comes before the check of the kept frame, so a frame removed by it is no longer
  // found in the list.
  m_cmdBuffer->garbageCollection();
  (void)m_optHandler->gcTrigger();
  // The frame kept from the last pass may have left the preparation list
  // (taken over by a non-buffered command, collected since); it is used
  // again only while it is still there, compared by address only.
  const bool nonBuffered = m_cmdBuffer->gotNonBufferedCmd();
  cmd::ICmdFrame* prepare = m_prepareFrame.load(std::memory_order_relaxed);
  // A non-buffered command changes what is due next, so the frame is then chosen anew even if the
  // kept one is still listed.
  if (nonBuffered || prepare == nullptr || !isInPrepList(prepare)) {
    prepare = m_cmdBuffer->getOldestUnprepared();
    m_prepareFrame.store(prepare, std::memory_order_release);
  }
  if (prepare == nullptr) {
    return OBJ_OK;
  }
  // Both conditions are needed to stop: after a failed preparation nothing is tried again while
  // the error stands, and clearing either the flag or the level ends the wait here.
  if (m_prepError.load(std::memory_order_acquire) && getErrLevel()->load() != ErrLevel::UNDEFINED) {
    return OBJ_OK;
  }
  MOV_TRACE_MSG("Prepare command with ID=%lu (%lu)", static_cast<unsigned long>(prepare->getId()),
                static_cast<unsigned long>(prepare->getSubId()));
  m_prepStartCmdId.store(prepare->getId(), std::memory_order_relaxed);
  // The preparation moves the frame on.
  const MotionResult result = prepareSingleCmd(prepare);
  m_prepareFrame.store(prepare, std::memory_order_release);
  return result;
}

// Walks from the newest frame to the older ones. The argument is not dereferenced, so it may point
// to a frame that has already been deleted.
bool Obj::isInPrepList(const cmd::ICmdFrame* frame) const {
  for (cmd::ICmdFrame* f = m_cmdBuffer->getNewestPrepCmd(); f != nullptr; f = f->getNext()) {
    if (f == frame) {
      return true;
    }
  }
  return false;
}

// Works the stack until the frame and the look-ahead commands it asked for are prepared, then
// moves the caller's pointer to the next newer frame. An error level, also one set elsewhere
// meanwhile, ends the loop before the next step.
MotionResult Obj::prepareSingleCmd(cmd::ICmdFrame*& frame) {
  using cmd::CmdState;
  const CmdState fs = frame->getCmdState();
  // A frame already prepared, perhaps as look-ahead of an older one, is not pushed again. With an
  // empty stack the loop then steps straight on to the next frame.
  if (fs == CmdState::CREATED || fs == CmdState::INBUFFER) {
    m_prepStack.emplace_back(frame->getCommand(), cmd::CMD_PREP_LEVEL_LAST_SECTION);
  }
  m_lookAheadSet.clear();
  int steps = 200;
  while (getErrLevel()->load() == ErrLevel::UNDEFINED) {
    if (m_prepStack.empty()) {
      m_prepFinishCmdId.store(frame->getId(), std::memory_order_relaxed);
      cmd::ICmdFrame* newer = frame->getPrev();
      // getPrev() leads to the newer neighbour. Without one the buffer is asked again, since a
      // command may have been added meanwhile; only if that gives nothing is the result OBJ_OK.
      frame = newer != nullptr ? newer : m_cmdBuffer->getOldestUnprepared();
      (void)testLookaheadThreshold(m_lookAheadSet.size());
      return frame != nullptr ? OBJ_STS_MORE_PENDING : OBJ_OK;
    }
    m_prepTickLH.fetch_add(1, std::memory_order_relaxed);
    // The index is remembered because prepare() may push look-ahead commands on top, after which
    // this entry is no longer the last.
    const std::size_t index = m_prepStack.size() - 1;
    // The pair is copied, not referenced: a push during prepare() can reallocate the vector and
    // would leave a reference dangling.
    const auto [command, level] = m_prepStack[index];
    const cmd::CmdResult r = command->prepare(level);
    if (isError(r)) {
      cmd::ICmdFrame* cf = command->getFrame();
      MOV_TRACE_MSG("Prepare command with ID=%lu (%lu) and preparation level=%u returns error %s",
                    static_cast<unsigned long>(cf != nullptr ? cf->getId() : 0),
                    static_cast<unsigned long>(cf != nullptr ? cf->getSubId() : 0), command->getPrepLevel(),
                    cmd::cmdResultToString(r));
      // The diagnosis is sent only if no error was set before, so it has to come ahead of
      // setErrLevel below, which ends the UNDEFINED state.
      if (getErrLevel()->load() == ErrLevel::UNDEFINED) {
        m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      // The command that failed ends here: a caller polling its id sees it
      // aborted (its error is in the diagnosis), not waiting in the buffer.
      (void)command->setCmdStateAborted();
      if (cf != nullptr) {
        m_prepFailedCmdId.store(plainId(cf->getId()), std::memory_order_relaxed);
      }
      setErrLevel(ErrLevel::LIGHT, false);
      m_prepError.store(true, std::memory_order_release);
      break;
    }
    if (r == cmd::CMD_STS_OK || r == cmd::CMD_STS_IN_WORK) {
      // The entry is removed by position, and only if it still holds this command, since prepare()
      // may have changed the stack. An in-work result also removes it, which ends its turn in this
      // pass.
      if (index < m_prepStack.size() && m_prepStack[index].first == command) {
        m_prepStack.erase(m_prepStack.begin() + static_cast<std::ptrdiff_t>(index));
      }
    } else if (r == cmd::CMD_STS_PRE_WAIT_ACTIVE) {
      cmd::ICmdFrame* cf = command->getFrame();
      // If older entries remain, the loop goes on with them; only a command that waits alone ends
      // the pass.
      if (clearFollowLookAheadCmd(cf != nullptr ? cf->getId() : 0) == OBJ_STS_PRE_WAIT_ONLY) {
        return OBJ_STS_PRE_WAIT_ONLY;
      }
    } else if (r == cmd::CMD_STS_INSERT_CMD) {
      // The insertion has changed the list, so the stack no longer fits it. The null frame makes
      // the next prepare() start from the oldest unprepared frame.
      m_prepStack.clear();
      frame = nullptr;
      return OBJ_STS_MORE_PENDING;
    } else if (r == cmd::CMD_STS_MORE_CMDS_REQUIRED) {
      // The stack is dropped here too, but the different result tells the caller that another pass
      // helps only when further commands arrive.
      m_prepStack.clear();
      frame = nullptr;
      return OBJ_STS_MORE_CMDS_REQUIRED;
    } else if (r != cmd::CMD_STS_LOOKAHEAD_REQUIRED) {
      // A command that requires look-ahead stays on the stack: the commands it added above are
      // prepared first, then it is called again. Any other status not handled above is unexpected
      // and stops the object with a CRITICAL error.
      setErrLevel(ErrLevel::CRITICAL, false);
      break;
    }
    // After 200 steps the thread pauses for a millisecond, so a long look-ahead chain does not
    // hold the processor throughout. A set seam that returns true takes the place of the sleep.
    if (--steps == 0) {
      if (mov_kernel_preparation_pause_seam == nullptr || !mov_kernel_preparation_pause_seam(this)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      steps = 200;
    }
  }
  // Reached only through an error. The caller learns of it from the error level, not from the
  // result, and the stack is emptied so that no half-prepared command is resumed later.
  m_prepStack.clear();
  return OBJ_OK;
}

// ---- execution --------------------------------------------------------------

MotionResult Obj::determineState() {
  cmd::ICmdFrame* f = getActiveCommand();
  if (f != nullptr && f->getCommand() != nullptr) {
    (void)f->getCommand()->checkObjectState();
  }
  return OBJ_OK;
}

// Makes a pending non-buffered command the active one. applyChanges replaces the local pointer and
// returns false when nothing is to be taken over, in which case no state is changed.
bool Obj::takeOverPendingFrame() {
  cmd::ICmdFrame* active = getActiveCommand();
  if (!m_cmdBuffer->applyChanges(active)) {
    return false;
  }
  setActiveFrame(active);
  // Commands added after the hand-over are kept by the buffer: only what
  // is older than the new active frame counts as discarded.
  const std::uint64_t activeId = plainId(active->getId());
  const std::uint64_t newest = plainId(getNewestAddedCmdID());
  // If 20 becomes active and 22 was already added, the mark is 20, so 21 and 22 stay valid. If
  // nothing newer than 20 was added, the newest id becomes the mark and is then reset to 0.
  if (newest > activeId) {
    m_discardedUpToCmdId.store(activeId, std::memory_order_relaxed);
  } else {
    m_discardedUpToCmdId.store(getNewestAddedCmdID(), std::memory_order_relaxed);
    setNewestAddedCmdID(0);
  }
  initActivatedCmd();
  return true;
}

// One execution cycle. Pending frames are taken over first, so that new commands run in this same
// cycle, and the data is copied last, when the primary and additional commands have both run.
MotionResult Obj::execute() {
  advanceExecTick();
  (void)takeOverPendingFrame();
  for (std::uint32_t i = 0; i < OBJ_ADDITIONAL_SLOTS; ++i) {
    cmd::ICmdFrame* f = m_additional[i].load(std::memory_order_acquire);
    (void)m_cmdBuffer->applyAdditionalChanges(i, f);
    m_additional[i].store(f, std::memory_order_release);
  }
  const MotionResult r1 = executePrimaryCmd();
  // The additional commands run even if the primary one failed. Of two errors the primary one is
  // returned; without errors its status is the result.
  const MotionResult r2 = executeAdditionalCmds();
  copyRTData();
  if (isError(r1)) {
    return r1;
  }
  return isError(r2) ? r2 : r1;
}

// Activates the next prepared command, or returns false and leaves the active frame as it was. The
// trace text is used as a format and must take three unsigned longs: tick, new id and old id.
bool Obj::switchCmd(const char* traceText) {
  cmd::ICmdFrame* next = m_cmdBuffer->getNextPrepared();
  if (next == nullptr) {
    // A command whose preparation failed stays aborted at the old end of
    // the list; it passes to the executed ones so the commands behind it
    // can follow once the object was reset.
    auto* buffer = dynamic_cast<cmd::CmdBuffer*>(m_cmdBuffer.get());
    bool skipped = false;
    // The oldest frame is read again after each move. With 5 and 6 aborted and 7 prepared, both
    // are passed on and 7 becomes the next command.
    for (cmd::ICmdFrame* oldest = buffer != nullptr ? buffer->getOldestPrepFrame() : nullptr;
         oldest != nullptr && oldest->getCmdState() == cmd::CmdState::ABORTED; oldest = buffer->getOldestPrepFrame()) {
      buffer->movePreparedToExecList();
      skipped = true;
    }
    next = skipped ? m_cmdBuffer->getNextPrepared() : nullptr;
  }
  if (next == nullptr) {
    return false;
  }
  cmd::ICmdFrame* old = getActiveCommand();
  MOV_TRACE_MSG(traceText, static_cast<unsigned long>(getExecTick()), static_cast<unsigned long>(next->getId()),
                static_cast<unsigned long>(old != nullptr ? old->getId() : 0));
  setActiveFrame(next);
  m_cmdBuffer->movePreparedToExecList();
  initActivatedCmd();
  return true;
}

// Runs the active command and, when it finishes early, its successors within the same cycle, until
// a result other than OBJ_REPEAT_IN_CYCLE comes back.
MotionResult Obj::executePrimaryCmd() {
  cmd::ICmdFrame* active = getActiveCommand();
  // A finished command stays active when no successor was ready or the cycle time was used up, so
  // the switch is tried again here before anything runs.
  if (active == nullptr || active->getCmdState() == cmd::CmdState::DONE) {
    (void)switchCmd("Tick %lu: Switch to command with ID=%lu because command with ID=%lu was already done");
  }
  m_remainingTimeSet.store(false, std::memory_order_relaxed);
  // Each cycle starts with the full cycle time and the flag cleared, so a remainder from the last
  // cycle is not taken for one of this cycle.
  m_remainingCycleTime.store(getCycleTime(), std::memory_order_relaxed);
  MotionResult result = OBJ_OK;
  do {
    active = getActiveCommand();
    if (active == nullptr || active->getCommand() == nullptr) {
      return OBJ_OK;
    }
    setExecCmdID(active->getId());
    const cmd::CmdResult r = active->getCommand()->execute();
    // The state is read after execute(), because the call itself can move the command on, for
    // example to DONE.
    const cmd::CmdState s = active->getCmdState();
    result = isError(r) ? handleCmdError(r, s) : handleCmdState(r, s);
  } while (result == OBJ_REPEAT_IN_CYCLE);
  return result;
}

// Decides from the command's state whether the cycle ends, repeats with a successor or fails. The
// cases that break out share the wrong-state diagnosis at the end.
MotionResult Obj::handleCmdState(cmd::CmdResult r, cmd::CmdState s) {
  using cmd::CmdState;
  cmd::ICmdFrame* active = getActiveCommand();
  switch (s) {
    case CmdState::ACTIVE:
      // An early switch changes the active frame, but the new command first runs in the next
      // cycle, since the result does not ask for a repeat.
      if (r == cmd::CMD_STS_SWITCH_CMD) {
        (void)switchCmd("Tick % lu: Switch to command with ID=%lu after command with ID=%lu because of early command switch");
      }
      return OBJ_STS_MORE_PENDING;
    case CmdState::DONE: {
      // With less than 1e-8 of the cycle left, a successor would have no time to use; the switch
      // is then left to the start of the next cycle.
      if (!hasRemainingCycleTime() || getRemainingCycleTime() < 1e-8) {
        return OBJ_OK;
      }
      if (switchCmd("Tick %lu: Switch to command with ID=%lu after command with ID=%lu was finished")) {
        // The flag belongs to the command that just ended. If it stayed set, the successor would
        // seem to have reported a remainder of its own.
        m_remainingTimeSet.store(false, std::memory_order_relaxed);
        return OBJ_REPEAT_IN_CYCLE;
      }
      const double vel = getIpoVel();
      // Nothing follows although the object still moves, which would mean an abrupt stop. A
      // velocity of 0.01 is an error, while 0.0000005 counts as standstill. The stored velocity is
      // cleared after it has been reported.
      if (std::fabs(vel) > 1e-6) {
        m_dia.setNewDiag(kMainExec, kDiaFinishedWithVel, active->getSourceInfo(), __FILE__, __func__, __LINE__,
                         "Command with ID=%lu finished with vel=%0.4f", static_cast<unsigned long>(getExecCmdID()), vel);
        m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
        setErrLevel(ErrLevel::SEVERE, true);
        clearIpoVel();
        return OBJ_ERR_GENERAL;
      }
      return OBJ_OK;
    }
    case CmdState::PREPARED:
      return OBJ_STS_MORE_PENDING;
    case CmdState::ABORTED: {
      const ErrLevel lvl = getErrLevel()->load();
      // An aborted reset command, or an abort under a LIGHT error, is an expected end and raises
      // nothing further.
      if (active->getCommand()->isResetCmd() || lvl == ErrLevel::LIGHT) {
        return OBJ_OK;
      }
      // Beyond SEVERE the error has already been raised, so it is returned without a second
      // diagnosis; this also keeps the CRITICAL branch below from repeating itself in each cycle.
      if (static_cast<int>(lvl) > static_cast<int>(ErrLevel::SEVERE)) {
        return OBJ_ERR_GENERAL;
      }
      break;
    }
    default:
      if (static_cast<int>(getErrLevel()->load()) > static_cast<int>(ErrLevel::SEVERE)) {
        return OBJ_ERR_GENERAL;
      }
      break;
  }
  m_dia.setNewDiag(kMainExec, kDiaWrongState, active->getSourceInfo(), __FILE__, __func__, __LINE__,
                   "Execution of command with ID=%lu is not in [PREPARED, ACTIVE, DONE] but %s; cmdType %s",
                   static_cast<unsigned long>(getExecCmdID()), cmd::cmdStateToString(s),
                   active->getCommand()->getCmdName());
  m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  setErrLevel(ErrLevel::CRITICAL, true);
  return OBJ_ERR_GENERAL;
}

// Records the failure and raises the error level. The result is not an error, so the caller sees
// work still pending and has to read the level to learn of the failure.
MotionResult Obj::handleCmdError(cmd::CmdResult r, cmd::CmdState s) {
  if (cmd::ICmdFrame* failed = getActiveCommand()) {
    // Noted before anything else, so that getCmdState reports ABORTED for this id even if the
    // command later reaches DONE.
    noteExecFailure(failed->getId());
  }
  // The diagnosis goes out only with the first error; while a level is set, a command that keeps
  // failing does not send it again.
  if (getErrLevel()->load() == ErrLevel::UNDEFINED) {
    if (m_dia.getMainDiagCode() == 0) {
      cmd::ICmdFrame* active = getActiveCommand();
      MOV_TRACE_ERR("Tick %lu: Diagnosis data has not been set! cmdID=%lu; cmdRes=0x0%x; cmdState %s; cmdType %s",
                    static_cast<unsigned long>(getExecTick()), static_cast<unsigned long>(getExecCmdID()), r,
                    cmd::cmdStateToString(s), active->getCommand()->getCmdName());
    }
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
  }
  setErrLevel(ErrLevel::SEVERE, false);
  return OBJ_STS_MORE_PENDING;
}

// Runs the slots in order. An error ends the pass, so the slots behind it do not run in this
// cycle.
MotionResult Obj::executeAdditionalCmds() {
  for (std::uint32_t i = 0; i < OBJ_ADDITIONAL_SLOTS; ++i) {
    cmd::ICmdFrame* f = m_additional[i].load(std::memory_order_acquire);
    if (f == nullptr || f->getCommand() == nullptr) {
      continue;
    }
    // getCmdState uses this id to tell additional commands still waiting from those already gone.
    m_execAddCmdId.store(f->getId(), std::memory_order_relaxed);
    const cmd::CmdResult r = f->getCommand()->additionalExecute();
    if (isError(r)) {
      noteExecFailure(f->getId());
      if (getErrLevel()->load() == ErrLevel::UNDEFINED) {
        m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      setErrLevel(ErrLevel::LIGHT, false);
      return OBJ_ERR_GENERAL;
    }
    // A command can return success and still have computed rubbish, so the floating-point flags
    // are tested too: 1.0/0.0 raises the division flag, 0.0/0.0 the invalid one.
    const int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (flags == 0) {
      continue;
    }
    // The flags stay set until they are cleared; without this the next slot would be blamed for
    // the same fault.
    std::feclearexcept(FE_ALL_EXCEPT);
    const char* text = "unknown FPU error";
    // Several flags can be set at once, but only one text is reported: division by zero comes
    // before invalid number, and that before overflow.
    if ((flags & FE_DIVBYZERO) != 0) {
      text = "division by zero";
    } else if ((flags & FE_INVALID) != 0) {
      text = "invalid number";
    } else if ((flags & FE_OVERFLOW) != 0) {
      text = "overflow";
    }
    // An error of at least SEVERE is already being handled, so the fault is not reported again and
    // the remaining slots still run. Under a LIGHT error it is reported and the level goes up.
    if (static_cast<int>(getErrLevel()->load()) >= static_cast<int>(ErrLevel::SEVERE)) {
      continue;
    }
    m_dia.setNewDiag(kMainAxis, kDiaFpuAdditional, f->getSourceInfo(), __FILE__, __func__, __LINE__,
                     "FPU error during additional command %s, error: %s", f->getCommand()->getCmdName(), text);
    m_dia.sendDiagnosis(__FILE__, __func__, __LINE__);
    setErrLevel(ErrLevel::SEVERE, false);
    return OBJ_ERR_GENERAL;
  }
  return OBJ_OK;
}

}  // namespace motion::core
