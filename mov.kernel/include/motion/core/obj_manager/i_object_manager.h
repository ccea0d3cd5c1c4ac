#pragma once
// Registry of the motion objects, ordered by name. Adding, removing,
// renaming and replacing happen outside "Running".

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/i_obj.h"
#include "motion/core/motion_result.h"

namespace motion::core::obj_manager {

// Byte-wise name order; a name is looked up without a copy of it.
using ObjectMap = std::map<std::string, IObj*, std::less<>>;
using KinematicsVector = std::vector<std::pair<std::string, IObj*>>;

class IObjectManager {
 public:
  virtual ~IObjectManager() = default;
  virtual MotionResult addObject(const char* name, IObj* object, bool isKinematics) = 0;
  virtual MotionResult removeObject(const char* name) = 0;
  // Null for a null or unknown name; ObjectType::Undefined matches every kind.
  virtual IObj* findObject(const char* name, ObjectType type) const = 0;
  virtual const char* getObjectName(const IObj* object) const = 0;
  virtual MotionResult renameObject(const char* oldName, const char* newName) = 0;
  virtual const ObjectMap& getMotionObjectMap() const = 0;
  // Appends the names of the objects of the type (Undefined: all) in name order.
  virtual void getMotionObjectNames(std::vector<std::string>& names, ObjectType type) const = 0;
  virtual const KinematicsVector& getKinematicsVector() const = 0;
  virtual void clearRTMemoryForAllObjects() const = 0;
  virtual MotionResult replaceObject(IObj* oldObject, IObj* newObject) = 0;
  virtual void clearAllObjects() = 0;
};

}  // namespace motion::core::obj_manager
