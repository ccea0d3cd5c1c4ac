#pragma once
// An object built on first use and never destroyed: loggers, sinks and
// queues that static destructors and still-running threads may reach while
// the process ends. Its memory stays valid until the process is gone; what
// it holds stays reachable, so no leak is reported.

#include <new>
#include <utility>

namespace common::log {

template <typename T>
class Immortal {
 public:
  template <typename... Args>
  explicit Immortal(Args&&... args) {
    ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& get() noexcept { return *std::launder(reinterpret_cast<T*>(m_storage)); }
  T* operator->() noexcept { return &get(); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace common::log
