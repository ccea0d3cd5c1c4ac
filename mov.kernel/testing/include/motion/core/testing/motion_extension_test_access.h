#pragma once
// For tests: the extension table of a kernel extension object that a test
// builds and initialises itself instead of the kernel component.

#include "motion/core/bundle_if/motion_ext.h"

namespace motion::core {

struct MotionExtensionTestAccess {
  static MotionExtensionIfT* table(MotionExtension& ext) { return &ext.m_extensionIf; }
};

}  // namespace motion::core
