/*
 * Builds axis commands and owns the non-buffered ones, holding at most one per pair of axis and
 * type in a map guarded by a shared mutex. Buffered commands are built on request and handed to
 * the caller. Non-buffered ones must be allocated first; createCommand then only looks them up,
 * and the pointer it returns is valid until deAllocateNonBuffCmd or the destructor deletes the
 * command.
 */
#include "motion/core/cmd/axs/axs_cmd_factory.h"

#include <mutex>
#include <new>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/cmd_result.h"
#include "impl/cmd/axs/axs_cmd_built.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd::axs {

namespace {

// States which buffering a type may be built with; NONE marks a type this factory refuses.
enum class Kind { NONE, BOTH, BUFFERED_ONLY, NON_BUFFERED_ONLY };

struct Row {
  Kind kind;
  bool manager;  // needs the object manager of the dependency holder
};

// Works on the numeric command type. A value without a case is refused, so a new type needs a row
// here before it can be built. Type 13 with buffered=false, for example, gives nullptr.
Row rowOf(std::uint32_t type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 15:
      return {Kind::BOTH, false};
    case 6: case 8:
      return {Kind::BOTH, true};
    case 5: case 10: case 11: case 12: case 19: case 20: case 30: case 31: case 32: case 33:
      return {Kind::NON_BUFFERED_ONLY, false};
    case 7: case 9:
      return {Kind::NON_BUFFERED_ONLY, true};
    case 13: case 14:
      return {Kind::BUFFERED_ONLY, false};
    case 16: case 17:
      return {Kind::BUFFERED_ONLY, true};
    default:
      return {Kind::NONE, false};
  }
}

}  // namespace

AxsCmdFactory::~AxsCmdFactory() {
  std::unique_lock lock(m_mutex);
  for (auto& entry : m_nonBuffered) {
    delete entry.second->toICmd();
  }
  m_nonBuffered.clear();
}

IAxsCmd* AxsCmdFactory::createNewCommand(AxsCmdType type, bool buffered) {
  const std::uint32_t value = static_cast<std::uint32_t>(type);
  if (type == AxsCmdType::AXS_CMD_GENERIC_PROXY) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Should not create a AXS_CMD_GENERIC_PROXY from the command factory!");
    return nullptr;
  }
  const Row row = rowOf(value);
  if (row.kind == Kind::NONE || (row.kind == Kind::BUFFERED_ONLY && !buffered) ||
      (row.kind == Kind::NON_BUFFERED_ONLY && buffered)) {
    return nullptr;
  }
  // Tested before building, so a command of such a type is not constructed while the manager is
  // absent.
  if (row.manager && motion::commands::ExtDepMgr::getInstance().getObjectManager() == nullptr) {
    return nullptr;
  }
  return buildAxsCmd(type, buffered);
}

IAxsCmd* AxsCmdFactory::getAllocatedNonBuffCmd(AxsCmdType type, const IObjAxs* axis) const {
  std::shared_lock lock(m_mutex);
  const auto it = m_nonBuffered.find(Key{axis, static_cast<std::uint32_t>(type)});
  return it != m_nonBuffered.end() ? it->second : nullptr;
}

// The axis matters only for non-buffered commands; a null axis there gives nullptr, as does a pair
// that was not allocated.
IAxsCmd* AxsCmdFactory::createCommand(AxsCmdType type, const IObjAxs* axis, bool buffered) {
  if (buffered) {
    return createNewCommand(type, true);
  }
  return axis != nullptr ? getAllocatedNonBuffCmd(type, axis) : nullptr;
}

IAxsCmd* AxsCmdFactory::allocateNonBuffCmd(AxsCmdType type, const IObjAxs& axis) {
  const Key key{&axis, static_cast<std::uint32_t>(type)};
  {
    std::shared_lock lock(m_mutex);
    if (m_nonBuffered.count(key) != 0) {
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "Non-buffered command %s already allocated", getAxsCmdTypeName(type));
      return nullptr;
    }
  }
  // Built without holding the lock, so lookups are not blocked meanwhile. Two callers can
  // therefore both pass the first check, and emplace below decides which command stays.
  IAxsCmd* cmd = createNewCommand(type, false);
  if (cmd == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Call to createNewCommand returned nullptr for Non-buffered command %s",
                        getAxsCmdTypeName(type));
    return nullptr;
  }
  std::unique_lock lock(m_mutex);
  bool stored = false;
  try {
    stored = m_nonBuffered.emplace(key, cmd).second;
  } catch (const std::bad_alloc&) {
    // No room for the entry: the command is not kept half-registered.
    lock.unlock();
    delete cmd->toICmd();
    return nullptr;
  }
  if (!stored) {
    // Another caller allocated the same pair meanwhile; keep the first.
    lock.unlock();
    delete cmd->toICmd();
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Non-buffered command %s already allocated", getAxsCmdTypeName(type));
    return nullptr;
  }
  return cmd;
}

// The entry is removed under the lock and deleted after it, so no lookup can find a command that
// is being destroyed and its destructor runs without the mutex. An unknown pair is ignored.
void AxsCmdFactory::deAllocateNonBuffCmd(AxsCmdType type, const IObjAxs& axis) {
  IAxsCmd* cmd = nullptr;
  {
    std::unique_lock lock(m_mutex);
    const auto it = m_nonBuffered.find(Key{&axis, static_cast<std::uint32_t>(type)});
    if (it == m_nonBuffered.end()) {
      return;
    }
    cmd = it->second;
    m_nonBuffered.erase(it);
  }
  delete cmd->toICmd();
}

// Deletes only if the command agrees through mayBeDeleted; otherwise it stays alive. The map is
// not updated here, so registered commands leave through deAllocateNonBuffCmd.
void AxsCmdFactory::deleteCommand(IAxsCmd* cmd) {
  if (cmd == nullptr) {
    return;
  }
  ICmd* base = cmd->toICmd();
  if (base != nullptr && base->mayBeDeleted() == STS_OK) {
    delete base;
  }
}

}  // namespace motion::core::cmd::axs
