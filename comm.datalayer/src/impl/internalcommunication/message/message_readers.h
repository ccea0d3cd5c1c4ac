#pragma once

// The library's own readers and writers of a message; the members they reach
// are not exported, so only the library's sources include this.

#include "zmq_message.h"

namespace comm::datalayer {

// Readers and writers of a message beyond its own operations, for the
// broker, the clients and the providers; the library's own (not exported).

// Checks what a receiver relies on: every entry has a 16-byte header, every
// address frame ends with its only NUL, and every value frame fits its type.
// DL_COMM_INVALID_HEADER for a bad header or address, DL_COMM_PROTOCOL_ERROR
// for a bad value frame.
[[gnu::visibility("hidden")]] inline DlResult validateMessage(const ZmqMessage& message) { return message.validate(); }
// Address text of entry n as stored (not normalised); null when the entry
// has none or its frame is not a NUL-terminated text.
[[gnu::visibility("hidden")]] inline const char* addressText(const ZmqMessage& message, uint64_t n = 0) {
  return message.getAddressStringConst(n);
}
// A value frame read in place. DL_OK with type 0 for a missing or empty
// frame, one under 4 bytes or with a type code above 29;
// DL_COMM_PROTOCOL_ERROR for a frame whose size does not fit its type.
[[gnu::visibility("hidden")]] inline DlResult readValueFrame(const zmq_msg_t* frame, ValueView& out) { return ZmqMessage::readValueFrame(frame, out); }
[[gnu::visibility("hidden")]] inline DlResult dataValue(const ZmqMessage& message, ValueView& out, uint64_t n = 0) {
  return message.getDataValue(out, n);
}
[[gnu::visibility("hidden")]] inline DlResult tokenValue(const ZmqMessage& message, ValueView& out) { return message.getTokenValue(out); }
// The same read into a Variant that refers to the frame without owning it;
// a FlatBuffers table that would not start on an 8-byte boundary is copied
// into the Variant's own buffer.
[[gnu::visibility("hidden")]] inline DlResult messageValue(const ZmqMessage& message, Variant& out, uint64_t n = 0) {
  return message.getValue(out, n);
}
[[gnu::visibility("hidden")]] inline DlResult frameValue(const zmq_msg_t* frame, Variant& out) { return ZmqMessage::getValueFrom(frame, out); }
// A value frame from raw parts: the 4-byte type code, then the payload. For
// the inline codes the payload must be the 8-byte value word.
[[gnu::visibility("hidden")]] inline DlResult setRawData(ZmqMessage& message, uint32_t type, const void* payload, size_t size, uint64_t n = 0) {
  return message.setDataRaw(type, payload, size, n);
}
// Removes the data frame of entry n (an emptied value part).
[[gnu::visibility("hidden")]] inline void clearEntryData(ZmqMessage& message, uint64_t n = 0) { message.clearData(n); }
// Prepends a copy of a frame (an identity) to the envelope; a message
// without envelope gets the delimiter behind it too.
[[gnu::visibility("hidden")]] inline void prependIdentity(ZmqMessage& message, const zmq_msg_t* frame) { message.prependFrame(frame); }
// The kind's text; empty beyond the table.
[[gnu::visibility("hidden")]] inline const char* messageTypeName(uint32_t type) { return ZmqMessage::messageTypeName(type); }

}  // namespace comm::datalayer
