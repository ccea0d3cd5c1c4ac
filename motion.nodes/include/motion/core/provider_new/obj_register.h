#pragma once
// Puts this library's helper objects into the kernel's object factory.

#include "motion/core/motion_result.h"

namespace motion::core {
class IObjFactory;
}

namespace motion::provider {

class ObjRegister {
 public:
  static core::MotionResult registerAllObj(core::IObjFactory* factory);
};

}  // namespace motion::provider
