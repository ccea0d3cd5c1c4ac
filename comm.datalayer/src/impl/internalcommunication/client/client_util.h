#pragma once

// Helpers of the client: answer values and details, token forms.

#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer::clientutil {

// The value of entry n's data part, viewing the message's bytes. A frame
// that does not hold a whole value of its type leaves out empty and
// answers DL_COMM_PROTOCOL_ERROR; nothing is read past the frame.
[[gnu::visibility("hidden")]] DlResult decodeValue(const ZmqMessage& message, uint64_t n, Variant& out);

// Detail of an answer: a FlatBuffers table whose field 0 is the timestamp
// (an empty table for 0).
[[gnu::visibility("hidden")]] Variant makeDetail(uint64_t timestamp);
// Field 0 of a detail table; 0 when the detail is not a verifiable table
// or has no such field.
[[gnu::visibility("hidden")]] uint64_t detailTimestamp(const Variant* detail);

// JSON text of a verifiable Token table (keys ascending, two-space indent);
// empty for anything else.
[[gnu::visibility("hidden")]] std::string tokenToJson(const Variant& token);

}  // namespace comm::datalayer::clientutil
