#pragma once
// The component's one mutex with priority inheritance, so a PLC task that
// waits for it lifts the holder's priority, and the counting semaphore
// built on it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plc::cmp::datalayer {

class InheritMutex : public std::mutex {
 public:
  InheritMutex();
  virtual ~InheritMutex() = default;
};

class Semaphore {
 public:
  virtual ~Semaphore() = default;
  void post();
  void wait();

 private:
  InheritMutex m_mutex;
  std::condition_variable_any m_condition;
  uint32_t m_count = 0;
};

}  // namespace plc::cmp::datalayer
