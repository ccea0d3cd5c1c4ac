#pragma once
// Registration of the job library's prototypes in the kernel's object
// factory: the job objects, both job-list kinds and the job-data handler.

#include "motion/core/motion_result.h"

namespace motion::core {
class IObjFactory;
}

namespace motion::jobs {

class ObjRegister {
 public:
  // 0x150000 when every registration succeeded or found its ID registered;
  // else the code of the last failed one, or 0xF0150002 when a prototype
  // could not be created.
  static core::MotionResult registerAllObj(core::IObjFactory* factory);
};

}  // namespace motion::jobs
