#pragma once
// The checks every command's marshalling makes before it verifies a
// FlatBuffers value: present, of FlatBuffers type, large enough.

#include <cstdint>

#include "comm/datalayer/variant.h"
#include "motion/core/cmd/cmd_result.h"
#include "motion/somo/debug_trace.h"

namespace motion::somo::cmd {

// Type and size checks before verification; the bytes or null.
inline const std::uint8_t* flatbufferBytes(const comm::datalayer::Variant* value, core::cmd::CmdResult& r) {
  r = core::cmd::STS_OK;
  if (value == nullptr) {
    SOMO_TRACE_ERR("%s", "Invalid flatBufferData");
    r = core::cmd::ERR_INVALID_POINTER;
    return nullptr;
  }
  if (value->getType() != comm::datalayer::VariantType::FLATBUFFERS) {
    SOMO_TRACE_ERR("flatBufferData type(%d) != FLATBUFFERS", static_cast<int>(value->getType()));
    r = core::cmd::ERR_PARAM_ERR_ID;
    return nullptr;
  }
  if (value->getData() == nullptr || value->getSize() < 12) {
    SOMO_TRACE_ERR("%s", "Invalid FlatBuffer structure");
    r = core::cmd::ERR_PARAM_ERR_ID;
    return nullptr;
  }
  return static_cast<const std::uint8_t*>(value->getData());
}

}  // namespace motion::somo::cmd
