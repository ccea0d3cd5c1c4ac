#pragma once
// Configuration parts that extensions attach to the system, axes and
// kinematics; one part per registration, addressed by its handle.

#include <cstdint>

namespace motion::core {
class IObj;
class ISystem;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::core::cfg {

class IExtCfgBase {
 public:
  virtual ~IExtCfgBase() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual IExtCfgBase& operator=(const IExtCfgBase& other) = 0;
};

class IExtCfg {
 public:
  virtual ~IExtCfg() = default;
  virtual bool getDirtyFlag() const = 0;
  virtual void clearDirtyFlag() = 0;
  virtual IExtCfgBase* get(std::uint64_t handle) = 0;
  virtual const IExtCfgBase* get(std::uint64_t handle) const = 0;
  virtual bool validate(IObj* obj, dia::IDia* dia) = 0;
  virtual bool validate(ISystem* system, dia::IDia* dia) = 0;
  virtual IExtCfg& operator=(const IExtCfg& other) = 0;
};

}  // namespace motion::core::cfg
