/*
 * Holds one process-wide MotionObjSeams value behind a mutex; setting copies in and getting copies
 * out, so callers keep no reference into the shared store.
 */
#include "motion/core/system/obj_seams.h"

#include <mutex>

namespace motion::core::system {

namespace {
std::mutex& seamMutex() {
  static std::mutex m;
  return m;
}
MotionObjSeams& seamStore() {
  static MotionObjSeams s;
  return s;
}
}  // namespace

void setMotionObjSeams(const MotionObjSeams& seams) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seamStore() = seams;
}
MotionObjSeams getMotionObjSeams() {
  std::lock_guard<std::mutex> lock(seamMutex());
  return seamStore();
}

}  // namespace motion::core::system

