#pragma once
// Registry of the motion objects, ordered by name.

#include <string>
#include <vector>

#include "motion/core/i_obj.h"

namespace motion::core::obj_manager {

class IObjectManager {
 public:
  virtual ~IObjectManager() = default;
  // ObjectType::Undefined matches every kind.
  virtual IObj* findObject(const std::string& name, ObjectType type) = 0;
  virtual void getMotionObjectNames(std::vector<std::string>& names, ObjectType type) = 0;
};

}  // namespace motion::core::obj_manager
