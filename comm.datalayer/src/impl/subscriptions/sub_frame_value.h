#pragma once

// A value frame as the subscription code reads it; the library's own.

#include "comm/datalayer/variant.h"
#include "message_readers.h"

namespace comm::datalayer::subutil {

// A value frame as a Variant that views the frame; empty (type 0) for a
// missing or short frame or an unknown type code.
[[gnu::visibility("hidden")]] inline Variant frameValue(const zmq_msg_t* frame) {
  // The message class hands out FlatBuffers values aligned for their 64-bit
  // fields; everything else stays a view of the frame.
  Variant out;
  if (frame == nullptr || static_cast<int32_t>(frameValue(frame, out)) < 0) return Variant();
  return out;
}

}  // namespace comm::datalayer::subutil
