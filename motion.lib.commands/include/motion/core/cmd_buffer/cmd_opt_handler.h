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
  // The once option, else the permanent one, of a slot that holds one; else
  // the eternal option.
  [[gnu::visibility("hidden")]] ICmdOption* inForce(const std::string& name) const {
    const auto it = m_options.find(name);
    if (it == m_options.end()) {
      return nullptr;
    }
    const OptionData& d = it->second;
    if (holds(d.once)) {
      return d.once->option.get();
    }
    if (holds(d.perm)) {
      return d.perm->option.get();
    }
    return d.eternal.has_value() ? d.eternal->option.get() : nullptr;
  }
  [[gnu::visibility("hidden")]] static bool holds(const std::optional<Slot>& s) { return s.has_value() && s->state != -1 && s->option; }
  // Places an option by its duration; the option it replaces goes at once.
  void addCmdOptionToMap(const std::string& name, std::unique_ptr<ICmdOption>& option, std::uint32_t duration);
  static job::OptMetaInfo getMetaInfo(const OptionData& d);
  // Applies the option when it is relevant for the command; true if it was.
  static bool tryToApplyCmdOption(const ICmdOption* option, ICmd* cmd, job::OptMetaInfo metaInfo);
  // Advance a slot after an application; true when the slot was emptied.
  static bool switchOnceState(OptionData& d);
  static bool switchPermState(OptionData& d);
  static void switchEternalState(OptionData& d);
  CmdResult removeOptLogic(const std::string& name, bool withoutExit);
  void updateCmdOptString();
  CmdResult insertEternalOpt(IGenericCmdOptionFactory* factory, IObj* obj, ObjectType type);
  [[gnu::visibility("hidden")]] void countCOSChange(kin::CmdTargetCOS cos);  // the lock held
  [[gnu::visibility("hidden")]] static std::unique_ptr<ICmdOption> createOption(IGenericCmdOptionFactory& factory, ObjectType type,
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
