#pragma once

// Test access to one side's slot state machine of a triple-buffer area.

#include "triple_buffer.h"

namespace comm::datalayer {

struct TripleBufferTestAccess {
  static BufferIOBase::StateMachine* stateMachine(const BufferIOBase& buffer) { return buffer.m_sm.get(); }
};

}  // namespace comm::datalayer
