/*
 * Hands out one shared dependency manager, a function-local static constructed on the first call.
 */
#include "motion/core/provider_new/ext_dep_mgr.h"

namespace motion::core::provider_new {

namespace {
class ExtDepMgrInstance final : public ExtDepMgr {};
}  // namespace

ExtDepMgr* ExtDepMgr::getInstance() {
  static ExtDepMgrInstance instance;
  return &instance;
}

}  // namespace motion::core::provider_new
