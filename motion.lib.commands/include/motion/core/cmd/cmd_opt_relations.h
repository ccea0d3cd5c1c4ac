#pragma once
// Which command options take effect on which commands: commands and options
// sit in named groups, and an option is relevant for a command when they
// share a group. One process-wide table; command constructors of every
// thread enter their type, so the table and its id map carry a lock
// (shared for lookups, exclusive for inserts).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"

namespace motion::core::cmd {

// "Cmd::<object-type word>::<name>" and "CmdOpt::<object-type word>::<name>".
std::string getFullCmdName(const CmdTypeID& type);
std::string getFullCmdOptName(const CmdTypeID& type);

inline constexpr std::uint64_t UNIQUE_ID_SEED = 0xC70F6907u;

class UniqueIdMap {
 public:
  virtual ~UniqueIdMap() = default;
  static std::uint64_t getIdForCommand(const CmdTypeID& type);
  static std::uint64_t getIdForCommandOption(const CmdTypeID& type);
  std::uint64_t addIdForCommand(const CmdTypeID& type);
  std::uint64_t addIdForCommandOption(const CmdTypeID& type);
  std::optional<std::string> getMappedId(std::uint64_t id) const;
  void clear();

 private:
  // The table takes the ids of what it removes out of the map.
  friend class CmdOptRelations;
  [[gnu::visibility("hidden")]] void erase(std::uint64_t id);
  [[gnu::visibility("hidden")]] std::uint64_t add(std::uint64_t id, std::string name);
  mutable std::shared_mutex m_mutex;
  std::map<std::uint64_t, std::string> m_names;
};

// Group names the library defines.
inline constexpr const char* ALL_AXS_COMMANDS_GROUP = "AllAxsCommandsGroup";
inline constexpr const char* AXS_NON_MOTION_COMMANDS_GROUP = "AxsNonMotionCommandsGroup";
inline constexpr const char* AXS_MOTION_COMMANDS_GROUP = "AxsMotionCommandsGroup";
inline constexpr const char* ALL_KIN_COMMANDS_GROUP = "AllKinCommandsGroup";
inline constexpr const char* KIN_MOTION_PCS_COMMANDS_GROUP = "KinMotionPCSCommandsGroup";
inline constexpr const char* KIN_MOTION_COORDS_COMMANDS_GROUP = "KinMotionCoordsCommandsGroup";
inline constexpr const char* KIN_MOTION_COORDS_ASYNC_COMMANDS_GROUP = "KinMotionCoordsAsyncCommandsGroup";
inline constexpr const char* KIN_MOTION_JOG_COMMANDS_GROUP = "KinMotionJogCommandsGroup";
inline constexpr const char* KIN_NON_MOTION_COMMANDS_GROUP = "KinNonMotionCommandsGroup";
inline constexpr const char* KIN_MOTION_COMMANDS_GROUP = "KinMotionCommandsGroup";
inline constexpr const char* ALL_KIN_MCS_COMMANDS_GROUP = "AllKinMCSCommandsGroup";

class CmdOptRelations {
 public:
  struct SafeUniqueCmdID {
    std::uint64_t id = 0;
    auto operator<=>(const SafeUniqueCmdID&) const = default;
  };
  struct SafeUniqueCmdOptID {
    std::uint64_t id = 0;
    auto operator<=>(const SafeUniqueCmdOptID&) const = default;
  };
  struct CommandGroupContents {
    std::set<SafeUniqueCmdID> commands;
    std::set<SafeUniqueCmdOptID> options;
  };

  virtual ~CmdOptRelations() = default;

  // The table; the first call enters the built-in axis and kinematics commands.
  static CmdOptRelations& getInstance();
  static std::string getGroupName(bool option, const CmdTypeID& type);

  std::uint64_t addCommand(const CmdTypeID& type, const std::vector<std::string>& groups);
  std::uint64_t addCmdOption(const CmdTypeID& type, const std::vector<std::string>& groups);
  bool isRelated(std::uint64_t cmdId, std::uint64_t optionId) const;
  void removeCmdOption(std::uint64_t optionId);
  void removeCommand(std::uint64_t cmdId);
  bool isGroupAdded(const std::string& name) const;
  void clear();

 protected:
  // The one instance is of a class local to getInstance.
  CmdOptRelations() = default;

 private:
  [[gnu::visibility("hidden")]] void addCommandToGroup(const std::string& group, SafeUniqueCmdID id);
  [[gnu::visibility("hidden")]] void addOptionToGroup(const std::string& group, SafeUniqueCmdOptID id);

  UniqueIdMap m_idMap;
  std::map<SafeUniqueCmdOptID, std::set<SafeUniqueCmdID>> m_relations;
  std::map<std::string, CommandGroupContents> m_groups;
  mutable std::shared_mutex m_mutex;
};

}  // namespace motion::core::cmd
