#pragma once
// The extension handle the signals extension's job objects reach the kernel
// through; set by the component at start, cleared at stop.

#include <atomic>

#include "motion/core/bundle_if/motion_ext.h"

namespace motion::somo {

class ExtDepMgr {
 public:
  static ExtDepMgr& getInstance();
  void setMotionExtIF(const core::IMotionExt* ext) { m_ext.store(ext, std::memory_order_release); }
  const core::IMotionExt* getMotionExtIF() const { return m_ext.load(std::memory_order_acquire); }

 private:
  ExtDepMgr() = default;
  std::atomic<const core::IMotionExt*> m_ext{nullptr};
};

}  // namespace motion::somo
