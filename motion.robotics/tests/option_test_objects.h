#pragma once
// The factory, object and diagnosis an option's setParameter needs in unit
// tests that have no kernel: an empty product factory (no job registered)
// and a bare kinematics object without an option handler.

#include <atomic>
#include <memory>

#include "motion/core/dia/dia.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"

namespace option_test {

class BareKin : public motion::core::IObj {
 public:
  BareKin() { dia.init("Robot", motion::core::ObjectType::Kinematics); }
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Kinematics; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return &dia; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override { return &level; }
  bool setErrLevel(motion::core::ErrLevel l, bool) override {
    level = l;
    return true;
  }
  motion::core::dia::Dia dia;
  std::atomic<motion::core::ErrLevel> level{motion::core::ErrLevel::NONE};
};

struct Targets {
  std::unique_ptr<motion::core::IObjFactory> factory{getObjFactory()};
  BareKin kin;
};

}  // namespace option_test
