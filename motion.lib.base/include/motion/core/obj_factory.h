#pragma once
// Object factory: the motion libraries register shareable prototypes and
// function tables here by ID text and category, and fetch or copy them
// without linking against each other.
//
// Ownership: the factory owns every registered object from a successful
// registerObj until unregisterObj, clear or its own destruction. Pointers
// from getConstObj stay valid that long; objects from createObj belong to
// the caller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/motion_result.h"

namespace motion::core {

// Every object the factory can hold. Interfaces that extend it keep these
// operations first and append their own.
class IAmCreatable {
public:
  virtual ~IAmCreatable() = default;
  // New object of the same class in its default state (not a copy); owned
  // by the caller; null when allocation fails.
  virtual IAmCreatable* createNew() const = 0;
  // Static NUL-terminated ID text: the fully qualified class name.
  virtual const char* getID() const = 0;
};

// Category of a registered object; the factory uses it only as an index.
enum class ObjFactoryType : std::uint32_t {
  JOB_OBJECT = 0,
  JOB_LIST = 1,
  JOB_DATA_HANDLER = 2,
  JOINT_TRANSFORMATION = 3,
  CALCULATION_STEP = 4,
  HELPER = 5,  // function tables and helper prototypes
};

class IObjFactory {
public:
  virtual ~IObjFactory() = default;
  // Takes the object over on success (obj becomes empty). A duplicate ID
  // text in the category answers OBJ_FACTORY_E_ALREADY_REGISTERED and
  // leaves obj untouched. May grow the table of categories even on failure.
  virtual MotionResult registerObj(std::unique_ptr<IAmCreatable>& obj, ObjFactoryType type) = 0;
  // out = new object from the registered prototype's createNew (caller owns).
  virtual MotionResult createObj(const char* id, ObjFactoryType type, IAmCreatable*& out) const = 0;
  // Deletes every registered object and empties the table; always succeeds.
  virtual MotionResult clear() = 0;
  // out = the registered object itself (factory keeps ownership).
  virtual MotionResult getConstObj(const char* id, ObjFactoryType type, const IAmCreatable*& out) const = 0;
  // ID texts of a category in ascending byte order; empty when unknown.
  virtual std::vector<std::string> browseObj(ObjFactoryType type) const = 0;
  virtual MotionResult unregisterObj(const char* id, ObjFactoryType type) = 0;
};

}  // namespace motion::core

extern "C" {
// New, empty factory owned by the caller (delete through the destructor).
motion::core::IObjFactory* getObjFactory();
}
