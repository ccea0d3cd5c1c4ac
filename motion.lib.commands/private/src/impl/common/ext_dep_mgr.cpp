/*
 * Supplies the one shared ExtDepMgr, built on the first getInstance call and reused afterwards.
 */
#include "motion/commands/ext_dep_mgr.h"

namespace motion::commands {

namespace {
class ExtDepMgrInstance final : public ExtDepMgr {};
}  // namespace

ExtDepMgr& ExtDepMgr::getInstance() {
  static ExtDepMgrInstance instance;
  return instance;
}

}  // namespace motion::commands
