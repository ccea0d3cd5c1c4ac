/*
 * Gives access to the command factories and registers the helper objects at an object factory.
 * Each factory getter returns one shared instance, while registerAllObj creates new helpers on
 * each call and offers them one by one.
 */
#include <memory>
#include <new>
#include <utility>

#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/cmd/generic_cmd_option_factory.h"
#include "motion/core/debug_trace.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit_helper_cmd.h"
#include "motion/core/unit_helper_obj.h"

namespace motion::core {

CmdFactories& CmdFactories::getInstance() {
  static CmdFactories instance;
  return instance;
}

cmd::axs::AxsCmdFactory* CmdFactories::getAxsCmdFactory() {
  // Built on the first call and kept until the program ends; callers get a pointer to it but must
  // not delete it.
  static cmd::axs::AxsCmdFactory factory;
  return &factory;
}

cmd::kin::KinCmdFactory* CmdFactories::getKinCmdFactory() {
  static cmd::kin::KinCmdFactory factory;
  return &factory;
}

cmd::CmdResult CmdFactories::createGenericCmdOptionFactory(
    IObjFactory* objFactory,
    std::function<cmd::CmdResult(const cmd::CmdTypeID&, const std::string&, bool)> registerCallback,
    cmd::IGenericCmdOptionFactory*& factory) {
  return cmd::GenericCmdOptionFactory::create(objFactory, std::move(registerCallback), factory);
}

}  // namespace motion::core

namespace motion::cmd {

core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  using namespace core;
  if (factory == nullptr) {
    return result::OBJ_FACTORY_E_FAILED;
  }
  // The nothrow form gives null instead of an exception, which the loop below turns into an error
  // code. If one allocation fails, none is registered and the others are freed on return.
  std::unique_ptr<IAmCreatable> objects[] = {
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::cmd::CmdHelperPublicT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::UnitHelperCmdT()),
      std::unique_ptr<IAmCreatable>(new (std::nothrow) core::UnitHelperObjectT()),
  };
  // All three are made before the first is handed over.
  for (const std::unique_ptr<IAmCreatable>& object : objects) {
    if (!object) {
      return result::OBJ_FACTORY_E_CREATE_FAILED;
    }
  }
  MotionResult answer = result::OBJ_FACTORY_OK;
  for (std::unique_ptr<IAmCreatable>& object : objects) {
    // Read before the hand-over, since the pointer may be empty afterwards and the trace needs the
    // id.
    const std::string id = object->getID();
    const MotionResult r = factory->registerObj(object, ObjFactoryType::HELPER);
    // An object the factory did not take is deleted with the unique_ptr.
    if (isMotionFailure(r) && r != result::OBJ_FACTORY_E_ALREADY_REGISTERED) {
      DebugTrace::doTrace(TraceType::TRACE_MESSAGE, __FILE__, __func__, __LINE__,
                          "Could not register object %s (%s) at object factory!", "IAmCreatable", id.c_str());
      // The loop goes on after a failure; with two failures the later code is returned.
      answer = r;
    }
  }
  return answer;
}

}  // namespace motion::cmd
