#pragma once

// Test access to one side's slot state machine of a triple-buffer area and
// to the buffer an owner holds.

#include "triple_buffer.h"

namespace comm::datalayer {

struct TripleBufferTestAccess {
  static BufferIOBase::StateMachine* stateMachine(const BufferIOBase& buffer) { return buffer.m_sm.get(); }
  static BufferInput* buffer(const BufferInputTripple& owner) { return owner.m_buffer.get(); }
  static BufferOutput* buffer(const BufferOutputTripple& owner) { return owner.m_buffer.get(); }
  static const MemoryT& memory(const BufferInputTripple& owner) { return owner.m_memory; }
};

}  // namespace comm::datalayer
