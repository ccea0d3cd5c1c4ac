#pragma once
// The kernel hands the robotics frame its modulo helper when the extension
// starts; these tests run without a kernel, so a global environment puts
// one in for every test, and a test that needs the frame without it takes
// it out for its own scope.

#include <gtest/gtest.h>

#include "motion/core/modulo/modulo.h"
#include "motion/robotics/frame.h"

namespace joint_trafo_test {

class WithoutFrameModulo {
 public:
  WithoutFrameModulo() : m_before(motion::robotics::Frame::getInstance().getModulo()) {
    motion::robotics::Frame::getInstance().setModulo(nullptr);
  }
  ~WithoutFrameModulo() { motion::robotics::Frame::getInstance().setModulo(m_before); }
  WithoutFrameModulo(const WithoutFrameModulo&) = delete;
  WithoutFrameModulo& operator=(const WithoutFrameModulo&) = delete;

 private:
  motion::robotics::Frame::Helper m_before;
};

}  // namespace joint_trafo_test
