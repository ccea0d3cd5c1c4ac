/*
 * Defines how extensions add their own data to an object. An extension registers a creator
 * function and gets a handle, the manager builds an IExtData for an object or the system, and the
 * extension later fetches its part from that container with the handle.
 */
#pragma once
// Run-time data parts that extensions attach to the system, axes and
// kinematics; one part per registered creator, addressed by its handle.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "motion/core/object_type.h"

namespace motion::core {
class IObj;
class ISystem;
}  // namespace motion::core

namespace motion::core::data {

// Extensions derive from this class and cast the pointer from get back to their own type; the
// virtual destructor lets the container destroy a part without knowing that type.
class IExtDataPart {
 public:
  virtual ~IExtDataPart() = default;
  virtual void reset(IObj* obj) = 0;
};

class IExtData {
 public:
  virtual ~IExtData() = default;
  virtual void reset(IObj* obj) = 0;
  // The container keeps ownership, so the returned pointer must not be deleted.
  virtual IExtDataPart* get(std::uint64_t handle) = 0;
  virtual const IExtDataPart* get(std::uint64_t handle) const = 0;
};

using ExtObjDataCreatorFct = std::function<std::unique_ptr<IExtDataPart>(IObj*)>;
using ExtSysDataCreatorFct = std::function<std::unique_ptr<IExtDataPart>(ISystem*)>;

class IExtDataMgr {
 public:
  virtual ~IExtDataMgr() = default;
  // The creator is stored for later use, so everything it captures must outlive its registration.
  virtual std::uint64_t registerDataCreator(ObjectType type, const ExtObjDataCreatorFct& creator) = 0;
  virtual std::uint64_t registerDataCreator(const ExtSysDataCreatorFct& creator) = 0;
  virtual std::unique_ptr<IExtData> createExtData(IObj* obj) = 0;
  virtual std::unique_ptr<IExtData> createExtData(ISystem* system) = 0;
  // The type is needed along with the handle because creators are kept separately for each object
  // type, and equal handles may occur under different types.
  virtual bool unregisterDataCreator(ObjectType type, std::uint64_t handle) = 0;
  virtual bool unregisterDataCreator(std::uint64_t handle) = 0;
};

}  // namespace motion::core::data
