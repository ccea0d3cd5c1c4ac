#pragma once
// Registry of the motion objects, ordered by name.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "motion/core/i_obj.h"
#include "motion/core/motion_result.h"

namespace motion::core::obj_manager {

using ObjectMap = std::map<std::string, IObj*>;
using KinematicsVector = std::vector<std::pair<std::string, IObj*>>;

class IObjectManager {
 public:
  virtual ~IObjectManager() = default;
  // ObjectType::Undefined matches every kind.
  virtual IObj* findObject(const std::string& name, ObjectType type) = 0;
  virtual void getMotionObjectNames(std::vector<std::string>& names, ObjectType type) = 0;
  // True when every change of the registered objects is announced through
  // UnitHelperObject::configurationChanged, so that what a name found may
  // be kept until the next announcement.
  virtual bool announcesChanges() const { return false; }
};

// The full registry: adding, removing and renaming happen outside "Running".
class IObjectRegistry : public IObjectManager {
 public:
  virtual MotionResult addObject(const char* name, IObj* object, bool isKinematics) = 0;
  virtual MotionResult removeObject(const char* name) = 0;
  virtual const char* getObjectName(const IObj* object) const = 0;
  virtual MotionResult renameObject(const char* oldName, const char* newName) = 0;
  virtual const ObjectMap& getMotionObjectMap() const = 0;
  virtual const KinematicsVector& getKinematicsVector() const = 0;
  virtual void clearRTMemoryForAllObjects() const = 0;
  virtual MotionResult replaceObject(IObj* oldObject, IObj* newObject) = 0;
  virtual void clearAllObjects() = 0;
  // A walk over the map and the kinematics list without lock (cycle,
  // preparation). enterWalk never blocks; false means the registry is being
  // changed and the walk must be skipped this time.
  virtual bool enterWalk() = 0;
  virtual void exitWalk() = 0;
};

}  // namespace motion::core::obj_manager
