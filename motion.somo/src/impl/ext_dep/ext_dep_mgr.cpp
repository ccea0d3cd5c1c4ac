#include "motion/somo/ext_dep_mgr.h"

namespace motion::somo {

ExtDepMgr& ExtDepMgr::getInstance() {
  static ExtDepMgr instance;
  return instance;
}

}  // namespace motion::somo
