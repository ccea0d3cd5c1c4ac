#pragma once
// The registry of every command-option type: the built-in kinematics
// options and those that motion extensions register with a parameter
// schema. Lookups share a reader-writer lock with registrations; the
// register callback runs outside it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_option.h"

namespace motion::core::cmd {

struct CmdTypeIDLess {
  bool operator()(const CmdTypeID& a, const CmdTypeID& b) const {
    if (a.kind != b.kind) return static_cast<std::int32_t>(a.kind) < static_cast<std::int32_t>(b.kind);
    return a.name < b.name;
  }
};

class GenericCmdOptionFactory : public IGenericCmdOptionFactory {
 public:
  struct RegisteredCmdOption {
    CreateCmdOptionFn create;
    CmdOptionMarshallingFn marshalling;
    std::string schemaPath;
    std::string description;
    std::string descriptionUrl;
    std::uint64_t relationId = 0;
    std::uint32_t permTypes = 0;
  };

  // ERR_INVALID_PARAMS for a null object factory or an empty callback.
  static CmdResult create(IObjFactory* objFactory, CmdOptionRegisterCb registerCb,
                          IGenericCmdOptionFactory*& factory);
  ~GenericCmdOptionFactory() override = default;

  CmdResult registerCmdOption(const CmdTypeID& type, CreateCmdOptionFn create, CmdOptionMarshallingFn marshalling,
                              const std::vector<std::string>& groups, const std::string& schemaPath,
                              const std::string& description, const std::string& descriptionUrl) override;
  CmdResult unregisterCmdOption(const CmdTypeID& type) override;
  CmdResult createCmdOption(const CmdTypeID& type, ICmdOption*& option, std::string& error) const override;
  CmdResult getMarshalling(const CmdTypeID& type, CmdOptionMarshallingFn& marshalling) const override;
  CmdResult getBfbs(const CmdTypeID& type, std::string& path) const override;
  CmdResult getDescription(const CmdTypeID& type, std::string& text) const override;
  CmdResult getDescriptionUrl(const CmdTypeID& type, std::string& text) const override;
  std::vector<std::string> getAllCmdOptionNames(ObjectType type) const override;
  CmdResult registerCoreCmdOpt() override;
  CmdResult registerCmdOption2(const CmdTypeID& type, CreateCmdOptionFn create, CmdOptionMarshallingFn marshalling,
                               const std::vector<std::string>& groups, const std::string& schemaPath,
                               const std::string& description, const std::string& descriptionUrl,
                               const std::vector<CmdOptPermType>& permTypes) override;
  std::vector<std::string> getAllCmdOptionNames(ObjectType type, CmdOptPermType perm) const override;

  // The built-in options' path: no schema, no callback, no name checks.
  CmdResult registerLocalCmdOption(const CmdTypeID& type, CreateCmdOptionFn create,
                                   const std::vector<std::string>& groups,
                                   const std::vector<CmdOptPermType>& permTypes);

 private:
  // "Kinematics::Blend": the name the factory's messages print.
  static std::string getCmdOptionName(const CmdTypeID& type);
  [[gnu::visibility("hidden")]] GenericCmdOptionFactory(IObjFactory& objFactory, CmdOptionRegisterCb registerCb);
  // Under the shared lock: a copy of the registration, or false with the trace.
  [[gnu::visibility("hidden")]] bool find(const CmdTypeID& type, RegisteredCmdOption& out) const;

  mutable std::shared_mutex m_mutex;
  std::map<CmdTypeID, RegisteredCmdOption, CmdTypeIDLess> m_registry;
  IObjFactory& m_objFactory;
  CmdOptionRegisterCb m_registerCb;
};

}  // namespace motion::core::cmd

namespace motion::core::cmd::kin {

enum class KinCmdOptType : std::uint32_t {
  UNDEF = 0,
  BLEND = 1,
  PCS = 2,
  PCS_TOOL = 3,
  MCS_BASE = 4,
  MCS_ORI = 5,
  MCS_ADD = 6,
  SAFE_ZONES = 7,
  CONT_MOTION = 8,
  KIN_AXS_DYN_LIM = 9,
  POLY_TRANS = 10,
  FEED_GROUP = 11,
  ACTIVE_PLANE = 12,
  TOOL_LENGTHS = 13,
  UNDEF_END = 14,
};

[[gnu::visibility("hidden")]] const char* getKinCmdOptTypeName(std::uint32_t type);
CmdTypeID buildCmdType(KinCmdOptType type);

}  // namespace motion::core::cmd::kin
