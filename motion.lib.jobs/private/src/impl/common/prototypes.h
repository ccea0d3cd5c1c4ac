#pragma once
// The prototypes registerAllObj creates, in their order of registration.

#include <vector>

#include "motion/core/obj_factory.h"

namespace motion::jobs {

struct PrototypeRow {
  core::IAmCreatable* (*make)();
  core::ObjFactoryType kind;
};

[[gnu::visibility("hidden")]] const std::vector<PrototypeRow>& prototypeTable();

}  // namespace motion::jobs
