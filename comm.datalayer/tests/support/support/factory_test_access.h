#pragma once
// What tests look at inside a factory and the library does not offer: its
// retain service, its debug channels and the pause between the search steps
// of the memory users it opens (1000 ms in the product).

#include "comm/datalayer/datalayer_factory.h"

namespace comm::datalayer {

struct FactoryTestAccess {
  // The retain service, or null; valid until deleteRetainMemory.
  static Retain* retain(const Factory& factory) { return factory.m_retain.load(); }
  // Puts another retain service in its place (null: none); gives the old.
  static Retain* exchangeRetain(Factory& factory, Retain* retain) { return factory.m_retain.exchange(retain); }
  static RTDebug* rtDebug(const Factory& factory) { return factory.getRTDebug(); }
  static void setMemoryUserStep(Factory& factory, uint32_t ms) {
    factory.m_memoryUserStepMs.store(ms, std::memory_order_relaxed);
  }
};

}  // namespace comm::datalayer
