#pragma once
// What tests look at inside a data-layer system and the library does not
// offer: its broker, its ZeroMQ context and the options of systems made
// without options.

#include <string>

#include "comm/datalayer/datalayer_system.h"

namespace comm::datalayer {

struct SystemTestAccess {
  static Broker* broker(const DatalayerSystem& system) { return system.m_broker; }
  // The system's ZeroMQ context: raw peers reach its broker's in-process
  // endpoints through it.
  static void* context(const DatalayerSystem& system) { return system.m_context; }
  // The options of systems made without options, such as DLR_systemCreate's:
  // the library asks the test program for them (support.cpp).
  static void setDefaultOptions(const DatalayerSystemOptions& options);
};

}  // namespace comm::datalayer
