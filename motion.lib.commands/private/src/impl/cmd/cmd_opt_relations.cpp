/*
 * Records which command options may be applied to which commands. Commands and options join named
 * groups, and sharing a group relates them; the resulting pairs are stored per option, so the
 * query is a plain lookup. Both are identified by a 64-bit hash of their full name, which
 * UniqueIdMap can turn back into text for traces. The shared instance registers the built-in axis
 * and kinematics commands when it is first requested. Readers share the table's lock, while
 * changes take it exclusively.
 */
#include "motion/core/cmd/cmd_opt_relations.h"

#include <cstring>
#include <mutex>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/debug_trace.h"

namespace motion::core::cmd {

namespace {

// 64-bit MurmurHash64A of the bytes.
std::uint64_t murmurHash64A(const void* key, std::size_t length, std::uint64_t seed) {
  constexpr std::uint64_t m = 0xC6A4A7935BD1E995ull;
  constexpr int r = 47;
  const auto* data = static_cast<const unsigned char*>(key);
  std::uint64_t h = seed ^ (static_cast<std::uint64_t>(length) * m);
  const std::size_t blocks = length / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t k = 0;
    // Copying the block avoids a misaligned read, as the key may start at any address.
    std::memcpy(&k, data + i * 8, 8);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  const unsigned char* tail = data + blocks * 8;
  // Folds in the bytes after the last full block. The 15 characters of "Cmd::Axis::Stop" make one
  // block and 7 tail bytes, so all cases run from 7 down to 1. A length divisible by 8 skips the
  // extra multiplication.
  switch (length & 7u) {
    case 7: h ^= static_cast<std::uint64_t>(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= static_cast<std::uint64_t>(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= static_cast<std::uint64_t>(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= static_cast<std::uint64_t>(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= static_cast<std::uint64_t>(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<std::uint64_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      h ^= static_cast<std::uint64_t>(tail[0]);
      h *= m;
      break;
    default:
      break;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

// "Axis", "Kinematics", "Undefined"; the empty word for other types.
const char* getObjectTypeWord(ObjectType type) {
  switch (static_cast<std::uint32_t>(type)) {
    case 0: return "Undefined";
    case 1: return "Axis";
    case 2: return "Kinematics";
    default: return "";
  }
}

}  // namespace

// Axis type PosAbs becomes "Cmd::Axis::PosAbs". This text is what gets hashed, so changing a
// prefix or a name changes the id.
std::string getFullCmdName(const CmdTypeID& type) {
  return std::string("Cmd::") + getObjectTypeWord(type.kind) + "::" + type.name;
}

// The separate prefix keeps a command and an option of the same kind and name from hashing the
// same text.
std::string getFullCmdOptName(const CmdTypeID& type) {
  return std::string("CmdOpt::") + getObjectTypeWord(type.kind) + "::" + type.name;
}

// ---- UniqueIdMap

std::uint64_t UniqueIdMap::getIdForCommand(const CmdTypeID& type) {
  const std::string name = getFullCmdName(type);
  return murmurHash64A(name.data(), name.size(), UNIQUE_ID_SEED);
}

std::uint64_t UniqueIdMap::getIdForCommandOption(const CmdTypeID& type) {
  const std::string name = getFullCmdOptName(type);
  return murmurHash64A(name.data(), name.size(), UNIQUE_ID_SEED);
}

// Adding a type twice is harmless: the same text gives the same id and overwrites its own entry.
std::uint64_t UniqueIdMap::add(std::uint64_t id, std::string name) {
  std::unique_lock lock(m_mutex);
  m_names[id] = std::move(name);
  return id;
}

std::uint64_t UniqueIdMap::addIdForCommand(const CmdTypeID& type) {
  return add(getIdForCommand(type), getFullCmdName(type));
}

std::uint64_t UniqueIdMap::addIdForCommandOption(const CmdTypeID& type) {
  return add(getIdForCommandOption(type), getFullCmdOptName(type));
}

// Returns a copy, because another thread may erase the entry as soon as the shared lock is gone.
std::optional<std::string> UniqueIdMap::getMappedId(std::uint64_t id) const {
  std::shared_lock lock(m_mutex);
  const auto it = m_names.find(id);
  if (it == m_names.end()) {
    return std::nullopt;
  }
  return it->second;
}

void UniqueIdMap::erase(std::uint64_t id) {
  std::unique_lock lock(m_mutex);
  m_names.erase(id);
}

void UniqueIdMap::clear() {
  std::unique_lock lock(m_mutex);
  m_names.clear();
}

// ---- CmdOptRelations

namespace {

struct BuiltInRow {
  const char* name;
  std::vector<std::string> groups;
};

// The four helpers differ only in their first group; the two wider groups are common to them, so
// an option registered for KIN_MOTION_COMMANDS_GROUP reaches the commands of all four.
std::vector<std::string> kinPcs() {
  return {KIN_MOTION_PCS_COMMANDS_GROUP, KIN_MOTION_COMMANDS_GROUP, ALL_KIN_MCS_COMMANDS_GROUP};
}
std::vector<std::string> kinCoords() {
  return {KIN_MOTION_COORDS_COMMANDS_GROUP, KIN_MOTION_COMMANDS_GROUP, ALL_KIN_MCS_COMMANDS_GROUP};
}
std::vector<std::string> kinAsync() {
  return {KIN_MOTION_COORDS_ASYNC_COMMANDS_GROUP, KIN_MOTION_COMMANDS_GROUP, ALL_KIN_MCS_COMMANDS_GROUP};
}
std::vector<std::string> kinJog() {
  return {KIN_MOTION_JOG_COMMANDS_GROUP, KIN_MOTION_COMMANDS_GROUP, ALL_KIN_MCS_COMMANDS_GROUP};
}

// Rows with an empty list still get their own group and the group of all kinematics commands from
// addCommand. The order of the rows has no effect, as ids come from the names.
const std::vector<BuiltInRow>& kinRows() {
  static const std::vector<BuiltInRow> rows = {
      {"undef", {}},
      {"Dummy", {KIN_NON_MOTION_COMMANDS_GROUP, ALL_KIN_MCS_COMMANDS_GROUP}},
      {"MoveAbs", kinPcs()},
      {"MoveRel", kinPcs()},
      {"GroupEna", {KIN_NON_MOTION_COMMANDS_GROUP}},
      {"GroupDis", {KIN_NON_MOTION_COMMANDS_GROUP}},
      {"Reset", {KIN_NON_MOTION_COMMANDS_GROUP}},
      {"Abort", {}},
      {"JogAbs", kinJog()},
      {"JogRel", kinJog()},
      {"Interrupt", {}},
      {"Continue", {}},
      {"MoveDirectAbs", kinCoords()},
      {"MoveDirectRel", kinCoords()},
      {"KinCmdGenericProxy", {}},
      {"MoveDirectAsyncAbs", kinAsync()},
      {"MoveDirectAsyncRel", kinAsync()},
      {"KinCmdInsertPoly", kinPcs()},
      {"KinCmdStandby", {}},
      {"KinCmdContour", {KIN_NON_MOTION_COMMANDS_GROUP}},
      {"KinCmdCircle3D", kinPcs()},
      {"KinCmdCircle2D_CW", kinPcs()},
      {"KinCmdCircle2D_CCW", kinPcs()},
      {"KinCmdMoveEx", kinPcs()},
      {"KinCmdMoveDirectEx", kinCoords()},
      {"KinCmdMoveDirectAsyncEx", kinAsync()},
      {"KinCmdMoveJump", {}},
      {"KinCmdPathSmooth", {}},
  };
  return rows;
}

// Types without a group, such as 0, 10, 13, 14, 21 to 29 and 35, yield null and are then reachable
// only through their own group and the one for all axis commands.
const char* axsGroupOf(std::uint32_t type) {
  switch (type) {
    case 1: case 2: case 3: case 11: case 12: case 15: case 18: case 19: case 20: case 31:
      return AXS_MOTION_COMMANDS_GROUP;
    case 4: case 5: case 6: case 7: case 8: case 9: case 16: case 17: case 30: case 32: case 33: case 34: case 36:
      return AXS_NON_MOTION_COMMANDS_GROUP;
    default:
      return nullptr;
  }
}

void addBuiltInCommands(CmdOptRelations& table) {
  // The numbers 0 and 21 to 29 share the name "undef", so they collapse into one id. The upper
  // bound has to follow when a new type number is added.
  for (std::uint32_t type = 0; type <= 36; ++type) {
    std::vector<std::string> groups;
    if (const char* group = axsGroupOf(type)) {
      groups.emplace_back(group);
    }
    table.addCommand(CmdTypeID{ObjectType::Axis, axs::getAxsCmdTypeName(type)}, groups);
  }
  for (const BuiltInRow& row : kinRows()) {
    table.addCommand(CmdTypeID{ObjectType::Kinematics, row.name}, row.groups);
  }
}

class CmdOptRelationsInstance final : public CmdOptRelations {
 public:
  // The base part is fully constructed when this body runs, so its lock and containers are ready
  // for addCommand.
  CmdOptRelationsInstance() { addBuiltInCommands(*this); }
};

}  // namespace

CmdOptRelations& CmdOptRelations::getInstance() {
  // Initialised once even when several threads ask first, and filled before any of them gets the
  // reference.
  static CmdOptRelationsInstance instance;
  return instance;
}

// Gives "Axis::Stop" for a command and "Axis::opt-" plus the name for an option. Listing
// "Axis::Stop" among an option's groups ties it to that one command.
std::string CmdOptRelations::getGroupName(bool option, const CmdTypeID& type) {
  return std::string(getObjectTypeWord(type.kind)) + (option ? "::opt-" : "::") + type.name;
}

// Relates the command to the options already in the group, while addOptionToGroup does the
// reverse. Together they make the order of registration irrelevant. Both need the exclusive lock
// held by the caller.
void CmdOptRelations::addCommandToGroup(const std::string& group, SafeUniqueCmdID id) {
  CommandGroupContents& contents = m_groups[group];
  contents.commands.insert(id);
  for (const SafeUniqueCmdOptID& option : contents.options) {
    m_relations[option].insert(id);
  }
}

void CmdOptRelations::addOptionToGroup(const std::string& group, SafeUniqueCmdOptID id) {
  CommandGroupContents& contents = m_groups[group];
  contents.options.insert(id);
  // An option whose groups hold no command yet gets no entry in m_relations; the entry appears
  // once a command joins.
  for (const SafeUniqueCmdID& command : contents.commands) {
    m_relations[id].insert(command);
  }
}

std::uint64_t CmdOptRelations::addCommand(const CmdTypeID& type, const std::vector<std::string>& groups) {
  const std::string own = getGroupName(false, type);
  std::unique_lock lock(m_mutex);
  // UniqueIdMap takes its own lock inside the table's lock. It never calls back into the table, so
  // this nesting cannot deadlock, and that order must be kept.
  const SafeUniqueCmdID id{m_idMap.addIdForCommand(type)};
  addCommandToGroup(own, id);
  for (const std::string& group : groups) {
    if (!group.empty()) {
      addCommandToGroup(group, id);
    }
  }
  if (type.kind == ObjectType::Axis) {
    addCommandToGroup(ALL_AXS_COMMANDS_GROUP, id);
  } else if (type.kind == ObjectType::Kinematics) {
    addCommandToGroup(ALL_KIN_COMMANDS_GROUP, id);
  }
  return id.id;
}

std::uint64_t CmdOptRelations::addCmdOption(const CmdTypeID& type, const std::vector<std::string>& groups) {
  const std::string own = getGroupName(true, type);
  std::unique_lock lock(m_mutex);
  const SafeUniqueCmdOptID id{m_idMap.addIdForCommandOption(type)};
  for (const std::string& group : groups) {
    if (!group.empty()) {
      addOptionToGroup(group, id);
    }
  }
  addOptionToGroup(own, id);
  return id.id;
}

// A known option without this command is a quiet no; an option with no relations at all also
// leaves an error trace. The inner scope ends the shared lock before the name lookup and the
// trace.
bool CmdOptRelations::isRelated(std::uint64_t cmdId, std::uint64_t optionId) const {
  {
    std::shared_lock lock(m_mutex);
    const auto it = m_relations.find(SafeUniqueCmdOptID{optionId});
    if (it != m_relations.end()) {
      return it->second.count(SafeUniqueCmdID{cmdId}) != 0;
    }
  }
  if (const auto name = m_idMap.getMappedId(optionId)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Option id %s not found in command-option relations table!", name->c_str());
  } else {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                        "Unique command option id %p not found command-option relations table!",
                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(optionId)));
  }
  return false;
}

void CmdOptRelations::removeCmdOption(std::uint64_t optionId) {
  std::unique_lock lock(m_mutex);
  const SafeUniqueCmdOptID id{optionId};
  // Groups keep no index by member, so each one is searched. A group left without options and
  // commands is erased, and isGroupAdded then no longer reports it.
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    it->second.options.erase(id);
    if (it->second.options.empty() && it->second.commands.empty()) {
      it = m_groups.erase(it);
    } else {
      ++it;
    }
  }
  m_relations.erase(id);
  m_idMap.erase(optionId);
}

void CmdOptRelations::removeCommand(std::uint64_t cmdId) {
  std::unique_lock lock(m_mutex);
  const SafeUniqueCmdID id{cmdId};
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    it->second.commands.erase(id);
    if (it->second.options.empty() && it->second.commands.empty()) {
      it = m_groups.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_relations.begin(); it != m_relations.end();) {
    it->second.erase(id);
    // An option that loses its last command loses its entry as well, so isRelated treats it as not
    // found until another command joins one of its groups.
    if (it->second.empty()) {
      it = m_relations.erase(it);
    } else {
      ++it;
    }
  }
  m_idMap.erase(cmdId);
}

bool CmdOptRelations::isGroupAdded(const std::string& name) const {
  std::shared_lock lock(m_mutex);
  return m_groups.count(name) != 0;
}

// The built-in commands go too, and they are registered only in the constructor of the shared
// instance.
void CmdOptRelations::clear() {
  std::unique_lock lock(m_mutex);
  m_groups.clear();
  m_relations.clear();
  m_idMap.clear();
}

}  // namespace motion::core::cmd
