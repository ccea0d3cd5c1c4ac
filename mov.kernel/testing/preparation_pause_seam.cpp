/*
 * Maps an object's address to the function that replaces its sleep; the hook's result tells the
 * preparation loop whether a pause was taken.
 */
#include "motion/core/testing/preparation_pause.h"

#include <map>
#include <mutex>

namespace {
using motion::core::Obj;

struct Settings {
  std::mutex mutex;
  std::map<const Obj*, std::function<void()>> byObject;
};
Settings& settings() {
  static Settings s;
  return s;
}
}  // namespace

extern "C" bool mov_kernel_preparation_pause_seam(const Obj* object) {
  std::function<void()> pause;
  {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.byObject.find(object);
    if (it == s.byObject.end()) {
      return false;
    }
    // Copied so that it runs after the lock is released: a pause may itself call
    // setPreparationPause, which takes the same non-recursive mutex.
    pause = it->second;
  }
  pause();
  return true;
}

namespace motion::core::testing {

void setPreparationPause(const Obj& object, std::function<void()> pause) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (pause) {
    s.byObject[&object] = std::move(pause);
  } else {
    s.byObject.erase(&object);
  }
}

}  // namespace motion::core::testing
