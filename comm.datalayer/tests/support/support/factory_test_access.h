#pragma once
// What tests look at inside a factory and the library does not offer: its
// retain service and its debug channels.

#include "comm/datalayer/datalayer_factory.h"

namespace comm::datalayer {

struct FactoryTestAccess {
  static Retain* retain(const Factory& factory) { return factory.getRetain(); }
  static RTDebug* rtDebug(const Factory& factory) { return factory.getRTDebug(); }
};

}  // namespace comm::datalayer
