#pragma once
// Command options: the behaviour an option class supplies
// (GenericCmdOption) and the option object the kernel and the option
// handler work with (CmdOption), which owns one behaviour.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core {
class IObjFactory;
}

namespace motion::core::cmd {

class GenericCmdOption {
 public:
  virtual ~GenericCmdOption() = default;
  // Once 1, PermOn 3, PermOff 0; ERR_OPTION for other values.
  virtual CmdResult getDuration(CmdOptPermType perm, CmdOptDuration& duration) const;
  virtual CmdResult prepareStackableCmdOption(IObj* obj, const ICmdOptHandler* handler, IContainer*& data,
                                              CmdOptPermType& perm, const dia::CmdSourceInfo& source) const;
  virtual CmdResult setParameter(const IContainer* data, IObjFactory& factory, const IObj& obj, dia::IDia& dia) = 0;
  virtual CmdResult getParameter(const IContainer*& data);
  // New job objects carrying the option's parameters; the caller owns them.
  virtual std::vector<job::IJobObject*> createJobs(IObjFactory* factory) const = 0;
  virtual IContainer* getEternalContainer(IObj* obj);
  virtual std::uint32_t getCmdOptExitStrategy() { return 0; }
};

class CmdOption : public ICmdOption {
 public:
  CmdOption(std::unique_ptr<GenericCmdOption>& option, const CmdTypeID& type, IObjFactory& factory,
            std::uint32_t permittedPermTypes);
  ~CmdOption() override = default;

  CmdResult setDuration(CmdOptPermType perm) override;
  CmdOptDuration getDuration() const override { return m_duration; }
  bool isRelevant(CmdUniqueTypeId type) const override;
  CmdResult addToCommand(ICmd* cmd, job::OptMetaInfo metaInfo) const override;
  CmdResult setParameter(const IContainer* data, const IObj* obj, dia::IDia* dia) override;
  CmdResult getParameter(const IContainer*& data) override;
  void createActivationString() override;
  const std::string& getActivationString() const override { return m_activation; }
  const CmdTypeID& getTypeId() const override { return m_type; }
  IContainer* getEternalContainer(IObj* obj) override;
  CmdResult prepareStackableCmdOption(IObj* obj, const ICmdOptHandler* handler, IContainer*& data,
                                      CmdOptPermType& perm, const dia::CmdSourceInfo& source) const override;
  std::uint32_t getCmdOptExitStrategy() override;


 private:
  // Tests read the behaviour and the permitted perm types.
  friend struct CmdOptionTestAccess;

  std::unique_ptr<GenericCmdOption> m_option;
  CmdOptDuration m_duration = CmdOptDuration::NO_CMD;
  std::uint32_t m_permitted;
  std::uint64_t m_uniqueId;
  CmdTypeID m_type;
  IObjFactory& m_factory;
  std::string m_activation;
};

}  // namespace motion::core::cmd
