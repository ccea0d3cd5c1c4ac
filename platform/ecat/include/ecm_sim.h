// Test aid: attach an in-process bus segment to a port name. A master whose
// link parameters name that port sends its frames to the segment by function
// call, byte for byte the frames it would put on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Processes one frame in place; false drops it (no answer).
typedef bool (*pfEcmSimProcessFrame)(void* context, uint8_t* frame, size_t size);
__attribute__((visibility("default"))) uint32_t ecmSimAttach(const char* port, pfEcmSimProcessFrame process,
                                                             void* context);
__attribute__((visibility("default"))) uint32_t ecmSimDetach(const char* port);
}
