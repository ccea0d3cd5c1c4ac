/*
 * Registers one prototype of each of two helper classes with the object factory. The prototypes go
 * into a list with their factory type, and one loop hands them over. Running it again is harmless,
 * because an already registered answer is not counted as an error.
 */
#include "motion/core/provider_new/obj_register.h"

#include <memory>
#include <utility>
#include <vector>

#include "motion/core/debug_trace.h"
#include "motion/core/obj_factory.h"
#include "motion/core/provider_new/nodes/cmd/parameter_helper.h"
#include "motion/core/provider_new/provider_helper.h"

namespace motion::provider {

namespace {
constexpr core::MotionResult FACTORY_OK = 0x00150000;
constexpr core::MotionResult FACTORY_NULL_OBJECT = 0xF0150002;
constexpr core::MotionResult FACTORY_ALREADY_REGISTERED = 0xF0150003;
}  // namespace

// The provider helper and the command-parameter converters, one prototype
// each.
core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  if (factory == nullptr) {
    return FACTORY_NULL_OBJECT;
  }
  std::vector<std::pair<std::unique_ptr<core::IAmCreatable>, core::ObjFactoryType>> objects;
  // The nothrow form of new yields null when memory runs out, which the loop below turns into
  // FACTORY_NULL_OBJECT.
  objects.emplace_back(
      std::unique_ptr<core::IAmCreatable>(new (std::nothrow) core::provider_new::ParameterHelperT()),
      core::ObjFactoryType::HELPER);
  objects.emplace_back(std::unique_ptr<core::IAmCreatable>(new (std::nothrow) core::provider_new::ProviderHelperT()),
                       core::ObjFactoryType::HELPER);
  core::MotionResult result = FACTORY_OK;
  for (auto& [object, type] : objects) {
    if (!object) {
      result = FACTORY_NULL_OBJECT;
      break;
    }
    // The ID is read before the call because the factory may take the object, leaving nothing to
    // ask when the trace needs it.
    const std::string id = object->getID();
    const core::MotionResult r = factory->registerObj(object, type);
    // The top bit marks failure: 0xF0150002 has it, 0x00150000 does not.
    if ((r & 0x80000000u) != 0 && r != FACTORY_ALREADY_REGISTERED) {
      MOV_TRACE_MSG("Could not register object %s (%s) at object factory!", "IAmCreatable", id.c_str());
      // The loop goes on, so a later failure replaces this one.
      result = r;
    }
    // An object the factory did not take is freed with `object`.
  }
  return result;
}

}  // namespace motion::provider
