#pragma once
// The objects of a test's own functions for the system functions to build,
// handed to one system: a kind the test gives no function for is built as
// that system built it before.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "motion/core/testing/obj_creator.h"

namespace systest {

using motion::core::IObj;
using motion::core::ISystem;
using motion::core::testing::IMotionObjCreator;

using AxisFn = std::function<IObj*(ISystem* sys, const char* name, std::uint32_t category)>;
using KinFn = std::function<IObj*(ISystem* sys, const char* name)>;

// The objects of a test's own functions; a kind without one is built by
// `rest` (nothing at all without it).
class FnObjCreator : public IMotionObjCreator {
 public:
  FnObjCreator(AxisFn axis, KinFn kin, std::shared_ptr<IMotionObjCreator> rest = nullptr)
      : m_axis(std::move(axis)), m_kin(std::move(kin)), m_rest(std::move(rest)) {}
  IObj* createAxis(ISystem* sys, const char* name, std::uint32_t category) override {
    if (m_axis) return m_axis(sys, name, category);
    return fromRest(m_rest != nullptr ? m_rest->createAxis(sys, name, category) : nullptr);
  }
  IObj* createKinematic(ISystem* sys, const char* name) override {
    if (m_kin) return m_kin(sys, name);
    return fromRest(m_rest != nullptr ? m_rest->createKinematic(sys, name) : nullptr);
  }
  // The test's functions hand over objects set up; what `rest` built, `rest`
  // sets up.
  motion::core::MotionResult initObject(ISystem* sys, IObj* object) override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_built.erase(object) == 0) return 0x100000;
    }
    return m_rest->initObject(sys, object);
  }

 private:
  IObj* fromRest(IObj* object) {
    if (object != nullptr) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_built.insert(object);
    }
    return object;
  }

  const AxisFn m_axis;
  const KinFn m_kin;
  const std::shared_ptr<IMotionObjCreator> m_rest;
  std::mutex m_lock;
  std::set<IObj*> m_built;
};

// The system functions build their axes with `axis` from now on, their
// kinematics as before.
inline void useAxes(const motion::core::IMotionSys& sys, AxisFn axis) {
  motion::core::testing::setObjCreator(
      sys, std::make_shared<FnObjCreator>(std::move(axis), KinFn{}, motion::core::testing::getObjCreator(sys)));
}
// Their kinematics with `kin`, their axes as before.
inline void useKinematics(const motion::core::IMotionSys& sys, KinFn kin) {
  motion::core::testing::setObjCreator(
      sys, std::make_shared<FnObjCreator>(AxisFn{}, std::move(kin), motion::core::testing::getObjCreator(sys)));
}

}  // namespace systest
