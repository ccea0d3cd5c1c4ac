/*
 * Creates the whole prototype table first and then offers the objects to the factory one by one. A
 * refused object is traced and the loop goes on, while a prototype that is null ends it.
 */
#include "motion/jobs/obj_register.h"

#include <memory>
#include <new>
#include <vector>

#include "motion/core/debug_trace.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/job/job_list.h"
#include "motion/core/obj_factory.h"
#include "prototypes.h"

namespace motion::jobs {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/common/obj_register";
constexpr core::MotionResult FACTORY_OK = 0x150000u;
constexpr core::MotionResult FACTORY_E_CREATE = 0xF0150002u;
constexpr core::MotionResult FACTORY_E_ALREADY_REGISTERED = 0xF0150003u;

struct Prototype {
  std::unique_ptr<core::IAmCreatable> object;
  core::ObjFactoryType kind;
};
}  // namespace

core::MotionResult ObjRegister::registerAllObj(core::IObjFactory* factory) {
  if (factory == nullptr) {
    return 0xF0000008u;
  }
  std::vector<Prototype> prototypes;
  for (const PrototypeRow& row : prototypeTable()) {
    prototypes.push_back(Prototype{std::unique_ptr<core::IAmCreatable>(row.make()), row.kind});
  }
  core::MotionResult result = FACTORY_OK;
  for (Prototype& p : prototypes) {
    // Rows before this one have already gone to the factory and stay there; the vector frees
    // whatever it still owns.
    if (!p.object) {
      return FACTORY_E_CREATE;
    }
    const core::MotionResult r = factory->registerObj(p.object, p.kind);
    // An ID that is already known counts as success, so registering again is no error.
    if (r == FACTORY_OK || r == FACTORY_E_ALREADY_REGISTERED) {
      continue;
    }
    core::DebugTrace::doTrace(core::TraceType::TRACE_MESSAGE, TRACE_FILE, __func__, __LINE__,
                              "Could not register object %s at object factory!", "IAmCreatable");
    // A later failure overwrites an earlier one; a later success does not clear it.
    result = r;
  }
  return result;
}

}  // namespace motion::jobs
