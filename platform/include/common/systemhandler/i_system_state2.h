#pragma once
// The outside system handler: components register with a description
// (FlatBuffers, the component's name in field 0) and keep their state in
// the handle they get back. An empty handle means refused.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "comm/datalayer/variant.h"

namespace common::systemhandler {

inline constexpr const char* SYSTEM_STATE2_SERVICE_NAME = "com.velorkelvane.common.systemhandler.systemstate2";

class ComponentState {
 public:
  enum State : int32_t { NONE = 0, SERVICE = 1, SETUP = 2, OPERATING = 3 };
  ComponentState() = default;
  explicit ComponentState(int32_t state) : m_state(state) {}
  virtual ~ComponentState() = default;
  int32_t getState() const { return m_state; }
  void setState(int32_t state) { m_state = state; }

 private:
  int32_t m_state = NONE;
};

class IComponent {
 public:
  virtual ~IComponent() = default;
  virtual std::string getName() const = 0;
  virtual int32_t setState(const ComponentState& state) = 0;
  virtual ComponentState getState() = 0;
  virtual int32_t unregister() = 0;
};

class ISystemState2 {
 public:
  virtual ~ISystemState2() = default;
  virtual std::shared_ptr<IComponent> registerComponent(const comm::datalayer::Variant& description) = 0;
};

// A set of CPU core numbers.
struct CpuCoreSet {
  std::set<uint32_t> cores;
};

class ICpuCores {
 public:
  virtual ~ICpuCores() = default;
  virtual CpuCoreSet getIecCores() const = 0;
  virtual CpuCoreSet getTaskGroupCores() const = 0;
};

}  // namespace common::systemhandler
