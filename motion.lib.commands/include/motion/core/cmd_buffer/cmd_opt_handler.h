#pragma once
// The command options in force on one motion object: at most one once,
// one permanent and one eternal option per name, attached to every
// command added to the object.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "motion/core/cmd/i_cmd.h"
#include "motion/core/semaphore.h"

namespace motion::core::cmd {

class CmdOptHandler final : public ICmdOptHandler {
 public:
  struct Slot {
    std::unique_ptr<ICmdOption> option;
    std::int32_t state = 0;
  };
  struct OptionData {
    std::optional<Slot> perm;
    std::optional<Slot> once;
    std::optional<Slot> eternal;
  };

  CmdOptHandler() = default;
  ~CmdOptHandler() override = default;
  CmdOptHandler(const CmdOptHandler&) = delete;
  CmdOptHandler& operator=(const CmdOptHandler&) = delete;

  // Takes the option over on success; on a refusal it stays with the caller.
  CmdResult insertOption(const std::string& name, std::unique_ptr<ICmdOption>& option) override;
  CmdResult removeOption(const std::string& name) override;
  CmdResult addToCommand(ICmd* cmd) override;
  CmdResult resetAllCmdOptions() override;
  CmdResult getDataOfOption(const std::string& name, const IContainer*& data) override;
  CmdResult getDataOfOption(const std::string& name, const IContainer*& data, CmdOptPermType type) override;
  std::string getCmdOptString() const override;
  void increaseCOSVersion(kin::CmdTargetCOS cos) override;
  CmdResult init(IGenericCmdOptionFactory* factory, IObj* obj) override;
  CmdResult gcTrigger() override;
  CmdResult prepareAllEternalCmdOptBeforeRunning() override;
  CmdResult removeOptionWithoutExit(const std::string& name) override;


 private:
  // Tests read the counter, the garbage list and the option in force.
  friend struct CmdOptHandlerTestAccess;
  ICmdOption* inForce(const std::string& name) const;
  static std::uint32_t getMetaInfo(const OptionData& d);
  CmdResult removeOptLogic(const std::string& name, bool withoutExit);
  void updateCmdOptString();
  CmdResult insertEternalOpt(IGenericCmdOptionFactory* factory, IObj* obj, ObjectType type);
  [[gnu::visibility("hidden")]]
  void countCOSChange(kin::CmdTargetCOS cos);  // the lock held
  [[gnu::visibility("hidden")]]
  static std::unique_ptr<ICmdOption> createOption(IGenericCmdOptionFactory& factory, ObjectType type,
                                                  const std::string& name);

  std::map<std::string, OptionData> m_options;
  mutable InheritMutex m_mutex;
  std::string m_optString;
  std::string m_eternalOptString;
  kin::COSChangeCounter m_cosCounter;
  IGenericCmdOptionFactory* m_factory = nullptr;
  IObj* m_obj = nullptr;
  std::map<std::string, std::unique_ptr<ICmdOption>> m_eternalPrototypes;
  std::vector<std::unique_ptr<ICmdOption>> m_garbage;
};

ICmdOptHandler* createCmdOptHandler();

}  // namespace motion::core::cmd
