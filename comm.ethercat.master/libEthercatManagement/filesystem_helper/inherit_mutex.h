#pragma once
// A mutex whose holder inherits the priority of a higher-priority waiter.

#include <pthread.h>

#include <mutex>

namespace comm::ethercat::master {

class InheritMutex : public std::mutex {
 public:
  InheritMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_t* handle = native_handle();
    pthread_mutex_destroy(handle);
    pthread_mutex_init(handle, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  virtual ~InheritMutex() = default;
  InheritMutex(const InheritMutex&) = delete;
  InheritMutex& operator=(const InheritMutex&) = delete;
};

// One step of the cyclic command chain.
class ICommand {
 public:
  virtual ~ICommand() = default;
  virtual uint32_t u32Execute() = 0;

 protected:
  uint32_t m_u32Status = 0x00EC0000u;
};

}  // namespace comm::ethercat::master
