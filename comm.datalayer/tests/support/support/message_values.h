#pragma once

// What tests read and write in a message beyond its own operations, built
// on what the library exports: the address text of an entry, value frames
// as Variants, raw data frames, an identity in front.

#include <zmq.h>

#include <cstdint>
#include <cstring>

#include "comm/datalayer/variant.h"
#include "zmq_message.h"

namespace comm::datalayer {

// Address text of entry n as stored; null when the entry has none or its
// frame is not a NUL-terminated text.
inline const char* addressText(const ZmqMessage& message, uint64_t n = 0) {
  const zmq_msg_t* frame = message.getDataPartIndex(ZmqMessage::ADDRESS, n);
  const size_t size = ZmqMessage::getSizeFrom(frame);
  const auto* text = static_cast<const char*>(ZmqMessage::getDataFrom(frame));
  if (size == 0 || text[size - 1] != '\0') return nullptr;
  return text;
}

// A value frame seen in place: type code and payload; type 0 for a missing
// frame, one under 4 bytes or one with a type code above 29.
inline DlResult readValueFrame(const zmq_msg_t* frame, ValueView& out) {
  out = ValueView{};
  const size_t size = ZmqMessage::getSizeFrom(frame);
  if (size < 4) return DL_OK;
  const auto* data = static_cast<const uint8_t*>(ZmqMessage::getDataFrom(frame));
  uint32_t type = 0;
  std::memcpy(&type, data, 4);
  if (type > wire::kMaxVariantType) return DL_OK;
  out.type = type;
  out.data = data + 4;
  out.size = size - 4;
  return DL_OK;
}

inline DlResult tokenValue(const ZmqMessage& message, ValueView& out) {
  return readValueFrame(message.getToken(), out);
}

// A value frame as a Variant that views the frame (valid while the frame
// is); a FlatBuffers table that would not start on an 8-byte boundary is
// copied.
inline DlResult frameValue(const zmq_msg_t* frame, Variant& out) {
  ValueView view;
  readValueFrame(frame, view);
  out.setType(VariantType::UNKNOWN);
  if (view.type == 0) return DL_OK;
  const auto type = static_cast<VariantType>(view.type);
  if (type == VariantType::FLATBUFFERS && reinterpret_cast<uintptr_t>(view.data) % 8 != 0) {
    return out.setFlatbuffers(view.data, view.size);
  }
  if (Variant::isBufferType(type)) {
    out.setNotOwned(type, view.data, view.size);
    if (type == VariantType::ARRAY_STRING) out.buildStringArray();
  } else {
    out.setType(type);
    if (view.size == 8) std::memcpy(out.getData(), view.data, 8);
  }
  return DL_OK;
}

inline Variant frameValue(const zmq_msg_t* frame) {
  Variant out;
  frameValue(frame, out);
  return out;
}

inline DlResult messageValue(const ZmqMessage& message, Variant& out, uint64_t n = 0) {
  return frameValue(message.getData(n), out);
}

// A data frame from raw parts: the 4-byte type code, then the payload.
inline DlResult setRawData(ZmqMessage& message, uint32_t type, const void* payload, size_t size, uint64_t n = 0) {
  zmq_msg_t frame;
  zmq_msg_init_size(&frame, size + 4);
  auto* data = static_cast<uint8_t*>(zmq_msg_data(&frame));
  std::memcpy(data, &type, 4);
  if (size != 0) std::memcpy(data + 4, payload, size);
  const DlResult result = message.setDataPartIndex(&frame, ZmqMessage::DATA, n, true);
  zmq_msg_close(&frame);
  return result;
}

// Removes the data frame of entry n.
inline void clearEntryData(ZmqMessage& message, uint64_t n = 0) { message.setData(nullptr, n); }

// Puts a copy of a frame (an identity) in front of the envelope; a message
// without envelope gets the delimiter behind it too.
inline void prependIdentity(ZmqMessage& message, const zmq_msg_t* frame) {
  const bool withoutEnvelope = envelopeLength(message) == 0;
  auto front = [&message](const zmq_msg_t* content) {
    message.prependPart("");
    zmq_msg_t copy;
    if (content != nullptr) {
      ZmqMessage::copyPart(&copy, content);
    } else {
      zmq_msg_init(&copy);
    }
    message.setPart(&copy, 0, true);
    zmq_msg_close(&copy);
  };
  if (withoutEnvelope) front(nullptr);
  front(frame);
}

// The kind's text; empty beyond the table.
inline const char* messageTypeName(uint32_t type) {
  return type <= ZmqMessage::MAX_TYPE ? ZmqMessage::enumNamesMessageTypes()[type] : "";
}

}  // namespace comm::datalayer
