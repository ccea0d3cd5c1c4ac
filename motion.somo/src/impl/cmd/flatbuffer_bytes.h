#pragma once
// The checks every command's marshalling makes before it verifies a
// FlatBuffers value: present, of FlatBuffers type, large enough.

#include <cstdint>

#include "comm/datalayer/variant.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/somo/debug_trace.h"

namespace motion::somo::cmd {

// Type and size checks before verification; the bytes or null. The traces
// name `file`, the caller's source where its traces name their own.
inline const std::uint8_t* flatbufferBytes(const comm::datalayer::Variant* value, core::cmd::CmdResult& r,
                                           const char* file = __FILE__) {
  r = core::cmd::STS_OK;
  if (value == nullptr) {
    DebugTrace::doTrace(TRACE_ERROR, file, __func__, __LINE__, "%s", "Invalid flatBufferData");
    r = core::cmd::ERR_INVALID_POINTER;
    return nullptr;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    DebugTrace::doTrace(TRACE_ERROR, file, __func__, __LINE__, "flatBufferData type(%d) != FLATBUFFERS",
                        static_cast<int>(value->getType()));
    r = core::cmd::ERR_PARAM_ERR_ID;
    return nullptr;
  }
  if (value->getData() == nullptr || value->getSize() < 12) {
    DebugTrace::doTrace(TRACE_ERROR, file, __func__, __LINE__, "%s", "Invalid FlatBuffer structure");
    r = core::cmd::ERR_PARAM_ERR_ID;
    return nullptr;
  }
  return static_cast<const std::uint8_t*>(value->getData());
}

}  // namespace motion::somo::cmd
