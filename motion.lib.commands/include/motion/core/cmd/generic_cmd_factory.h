#pragma once
// The registry of extension commands. Lookups and creation share a
// reader-writer lock with registrations; the kernel's register callback
// runs outside it, so its node registration cannot deadlock with a
// creation.

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core::cmd {

class GenericCmdFactory final : public IGenericCmdFactory {
 public:
  struct RegisteredCmd {
    AxsCmdCreatorFn m_axsCreator;
    KinCmdCreatorFn m_kinCreator;
    CmdMarshallingFn m_marshalling;
    CmdRegBuffType m_bufferedType = CmdRegBuffType{};
    std::string m_bfbsFile;
    std::string m_description;
    std::string m_descriptionUrl;
    std::uint64_t m_relationId = 0;
  };

  // Commands still allocated are not deleted (their axes own the requests).
  ~GenericCmdFactory() override = default;

  CmdResult registerCmd(const CmdTypeID& type, AxsCmdCreatorFn creator, CmdMarshallingFn marshalling,
                        CmdRegBuffType bufferedType, const std::vector<std::string>& groups,
                        const std::string& schemaPath, const std::string& description,
                        const std::string& descriptionUrl) override;
  CmdResult registerCmd(const CmdTypeID& type, KinCmdCreatorFn creator, CmdMarshallingFn marshalling,
                        CmdRegBuffType bufferedType, const std::vector<std::string>& groups,
                        const std::string& schemaPath, const std::string& description,
                        const std::string& descriptionUrl) override;
  CmdResult createCmd(const CmdTypeID& type, IObj* obj, bool buffered, ICmd*& cmd,
                      std::string& error) const override;
  void deleteCmd(ICmd* cmd) const override;
  CmdResult getMarshalling(const CmdTypeID& type, CmdMarshallingFn& marshalling) const override;
  CmdResult getBfbs(const CmdTypeID& type, std::string& path) const override;
  CmdResult getDescription(const CmdTypeID& type, std::string& text) const override;
  CmdResult getDescriptionUrl(const CmdTypeID& type, std::string& text) const override;
  std::vector<std::string> getAllCmdNames(ObjectType type) const override;
  std::vector<CmdTypeID> getAllCmdsByBufferedType(CmdRegBuffType kind) const override;
  ICmd* allocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) override;
  void deAllocateNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) override;
  CmdResult unregisterCmd(const CmdTypeID& type) override;

  ICmd* getAllocatedNonBuffCmd(const CmdTypeID& type, const IObjAxs& axis) const;

 private:
  // Made only by IGenericCmdFactory::create.
  friend class IGenericCmdFactory;
  [[gnu::visibility("hidden")]] GenericCmdFactory(IObjFactory& objFactory, CmdRegisterCb callback);
  [[gnu::visibility("hidden")]]
  CmdResult registerRecord(const CmdTypeID& type, RegisteredCmd record, ObjectType expected,
                           const std::vector<std::string>& groups, const std::string& schemaPath);
  [[gnu::visibility("hidden")]] bool find(const CmdTypeID& type, RegisteredCmd& out) const;

  struct NonBuffKeyLess {
    bool operator()(const std::pair<const IObjAxs*, CmdTypeID>& a,
                    const std::pair<const IObjAxs*, CmdTypeID>& b) const {
      if (a.first != b.first) return std::less<const IObjAxs*>()(a.first, b.first);
      return CmdTypeIDLess()(a.second, b.second);
    }
  };

  mutable std::shared_mutex m_mutex;
  std::map<CmdTypeID, RegisteredCmd, CmdTypeIDLess> m_registeredCmds;
  std::map<std::pair<const IObjAxs*, CmdTypeID>, ICmd*, NonBuffKeyLess> m_nonBuffCmds;
  IObjFactory& m_objFactory;
  CmdRegisterCb m_registerCallback;
};

}  // namespace motion::core::cmd
