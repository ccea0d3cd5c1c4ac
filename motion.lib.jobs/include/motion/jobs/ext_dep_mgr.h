#pragma once
// The job library's process-wide dependency manager: the object manager,
// the object factory and the preparation trigger the kernel sets at
// start-up and clears at stop. The trigger is copied under a short lock,
// so a copy taken while the kernel clears it is never torn.

#include <atomic>
#include <functional>
#include <mutex>

namespace motion::core {
class IObjFactory;
namespace obj_manager {
class IObjectManager;
}
}  // namespace motion::core

namespace motion::jobs {

class ExtDepMgr {
 public:
  static ExtDepMgr& getInstance() {
    static ExtDepMgr instance;
    return instance;
  }

  void setObjectManager(core::obj_manager::IObjectManager* manager) {
    m_objectManager.store(manager, std::memory_order_release);
  }
  core::obj_manager::IObjectManager* getObjectManager() const {
    return m_objectManager.load(std::memory_order_acquire);
  }
  void setObjFactory(core::IObjFactory* factory) { m_objFactory.store(factory, std::memory_order_release); }
  core::IObjFactory* getObjFactory() const { return m_objFactory.load(std::memory_order_acquire); }

  void setPreparationTrigger(std::function<void()> trigger) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trigger = std::move(trigger);
  }
  // A copy; empty when none was set, and then not to be called.
  std::function<void()> getPreparationTrigger() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trigger;
  }
 private:
  ExtDepMgr() = default;
  std::atomic<core::obj_manager::IObjectManager*> m_objectManager{nullptr};
  std::atomic<core::IObjFactory*> m_objFactory{nullptr};
  mutable std::mutex m_mutex;
  std::function<void()> m_trigger;
};

}  // namespace motion::jobs
