#pragma once
// The kernel's entry to the library's command factories.

#include <functional>
#include <string>

#include "motion/core/cmd/cmd_result.h"
#include "motion/core/cmd/i_cmd.h"

namespace motion::core {
class IObjFactory;
namespace cmd::axs {
class AxsCmdFactory;
}
namespace cmd::kin {
class KinCmdFactory;
}

class CmdFactories {
 public:
  virtual ~CmdFactories() = default;
  static CmdFactories& getInstance();

  cmd::axs::AxsCmdFactory* getAxsCmdFactory();
  cmd::kin::KinCmdFactory* getKinCmdFactory();
  // ERR_INVALID_PARAMS for a null object factory or an empty callback.
  cmd::CmdResult createGenericCmdOptionFactory(
      IObjFactory* objFactory,
      std::function<cmd::CmdResult(const cmd::CmdTypeID&, const std::string&, bool)> registerCallback,
      cmd::IGenericCmdOptionFactory*& factory);

 protected:
  CmdFactories() = default;
};

}  // namespace motion::core

namespace motion::cmd {

class ObjRegister {
 public:
  // Registers the library's helper objects (kind 5); 0x150000, or the
  // result of the last refused registration. One already there counts as success.
  static core::MotionResult registerAllObj(core::IObjFactory* factory);
};

}  // namespace motion::cmd
