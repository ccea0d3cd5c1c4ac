#pragma once

#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// One notification of a subscription: the value and its notify info (a
// NotifyInfo FlatBuffers value: node, time stamp, notify type). The item
// owns both values.
struct NotifyItem {
  Variant data;
  Variant info;
};

}  // namespace comm::datalayer
