#pragma once
// The generic command nodes at motion/axs/*/cmd/* and motion/kin/*/cmd/*:
// commands and options that extensions register at run time, served by
// name through the kernel's generic factories.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/provider_new/provider_mgr.h"
#include "provider/nodes/cmd/node_cmd_base.h"

namespace motion::core::cmd {
class IGenericCmdFactory;
class IGenericCmdOptionFactory;
}  // namespace motion::core::cmd

namespace motion::core::provider_new {

class NodeCmdGeneric : public NodeCmdBase {
 public:
  struct RegisteredCmd {
    std::string name;
    bool isOption = false;
  };
  enum NodeType : std::uint32_t { None = 0, Command = 1, CommandOption = 2 };

  NodeCmdGeneric(IProviderMgr* providerMgr, ObjectType type);

  std::string registerCmdOrCmdOption(const std::string& name, bool option);
  std::string unregisterCmdOrCmdOption(const std::string& name, bool option);

  static std::string getNodeAddress(ObjectType type);
  static std::string getDlName(const std::string& name, bool option);
  std::string getDlAddress(const std::string& dlName) const;
  static std::uint32_t getMainDiagCode(NodeType node, ObjectType type);

  void onCreate(const std::string& address, const Variant* data, const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;

 private:
  // Callers hold m_mutex.
  NodeType getCmdTypeID(const std::string& address, cmd::CmdTypeID& id) const;
  NodeType verifyAddress(const std::string& address, cmd::CmdTypeID& id, std::string& name,
                         const ResponseCallback& callback) const;
  void createCmd(const std::string& name, const cmd::CmdTypeID& id, const Variant* data, const std::string& address,
                 const ResponseCallback& callback);
  void createCmdOption(const std::string& name, const cmd::CmdTypeID& id, const Variant* data,
                       const std::string& address, const ResponseCallback& callback);
  // The kernel's generic command (option) factory; null after answering.
  template <typename Factory>
  Factory* getFactory(const std::string& address, const ResponseCallback& callback) const;
  template <typename Factory>
  void createMetaDataHelper(const std::string& address, const cmd::CmdTypeID& id, const ResponseCallback& callback);
  [[gnu::visibility("hidden")]] const std::vector<std::string>& builtInNames() const;

  ObjectType m_type;
  // Registrations come from the kernel's threads, requests from the
  // provider's: one lock for the map and every use of an entry, so an
  // entry that is gone is never marshalled again.
  mutable std::mutex m_mutex;
  std::map<std::string, RegisteredCmd> m_registered;
};

}  // namespace motion::core::provider_new
