/*
 * Keeps one creator per system in a mutex-guarded map and answers the kernel's hook from it. Each
 * question with a non-null own also refreshes the pointer through which kernelObjects() forwards
 * to the kernel's creator. The hook hands out raw pointers, so the map and the replaced list hold
 * the ownership that keeps them valid after the lock is released.
 */
#include "motion/core/testing/obj_creator.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {
using motion::core::IMotionSys;
using motion::core::IObj;
using motion::core::ISystem;
using motion::core::MotionResult;
using motion::core::testing::IMotionObjCreator;

// The kernel hands its own creator with every question; it is one object for
// the process.
std::atomic<IMotionObjCreator*> g_own{nullptr};

// Reads g_own on each call, so an instance fetched before the kernel's first question starts
// working once that question has come. Until then both create calls give null and initObject gives
// 0xF0100006.
class KernelOwn : public IMotionObjCreator {
 public:
  IObj* createAxis(ISystem* sys, const char* name, std::uint32_t category) override {
    IMotionObjCreator* own = g_own.load();
    return own != nullptr ? own->createAxis(sys, name, category) : nullptr;
  }
  IObj* createKinematic(ISystem* sys, const char* name) override {
    IMotionObjCreator* own = g_own.load();
    return own != nullptr ? own->createKinematic(sys, name) : nullptr;
  }
  MotionResult initObject(ISystem* sys, IObj* object) override {
    IMotionObjCreator* own = g_own.load();
    return own != nullptr ? own->initObject(sys, object) : 0xF0100006;
  }
};

struct Creators {
  std::mutex mutex;
  std::map<const IMotionSys*, std::shared_ptr<IMotionObjCreator>> bySystem;
  // A creator replaced while the kernel may still be using it stays alive.
  std::vector<std::shared_ptr<IMotionObjCreator>> replaced;
};
Creators& creators() {
  static Creators c;
  return c;
}
}  // namespace

extern "C" IMotionObjCreator* mov_kernel_obj_creator_seam(const IMotionSys* sys, IMotionObjCreator* own) {
  Creators& c = creators();
  std::lock_guard<std::mutex> lock(c.mutex);
  const auto it = c.bySystem.find(sys);
  if (own == nullptr) {
    if (it != c.bySystem.end()) {
      c.replaced.push_back(std::move(it->second));
      c.bySystem.erase(it);
    }
    return nullptr;
  }
  // Stored even when a test's creator is found below, because that creator may fall back on
  // kernelObjects().
  g_own.store(own);
  return it != c.bySystem.end() ? it->second.get() : nullptr;
}

namespace motion::core::testing {

std::shared_ptr<IMotionObjCreator> kernelObjects() {
  static const auto own = std::make_shared<KernelOwn>();
  return own;
}

void setObjCreator(const IMotionSys& sys, std::shared_ptr<IMotionObjCreator> creator) {
  Creators& c = creators();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Indexing adds an empty slot for an unknown system. A null creator therefore has to erase it
  // again below, so that an entry found by the lookups is never null.
  auto& slot = c.bySystem[&sys];
  if (slot != nullptr) c.replaced.push_back(std::move(slot));
  slot = std::move(creator);
  if (slot == nullptr) c.bySystem.erase(&sys);
}

std::shared_ptr<IMotionObjCreator> getObjCreator(const IMotionSys& sys) {
  Creators& c = creators();
  std::lock_guard<std::mutex> lock(c.mutex);
  const auto it = c.bySystem.find(&sys);
  return it != c.bySystem.end() ? it->second : kernelObjects();
}

}  // namespace motion::core::testing
