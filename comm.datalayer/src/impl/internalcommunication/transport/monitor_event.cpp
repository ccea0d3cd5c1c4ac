/*
 * Takes one whole event off the socket in the constructor; short or failed reads leave the zero
 * defaults in place.
 */
#include "monitor_event.h"

#include <zmq.h>

#include <cstring>

MonitorEvent::MonitorEvent(void* socket) {
  zmq_msg_t frame;
  zmq_msg_init(&frame);
  if (zmq_msg_recv(&frame, socket, 0) < 0) {
    zmq_msg_close(&frame);
    return;
  }
  const size_t size = zmq_msg_size(&frame);
  const auto* data = static_cast<const uint8_t*>(zmq_msg_data(&frame));
  if (size >= 2) std::memcpy(&m_event, data, 2);
  if (size > 5) std::memcpy(&m_value, data + 2, 4);
  bool more = zmq_msg_more(&frame) != 0;
  zmq_msg_close(&frame);
  // The endpoint address.
  while (more) {
    // Remaining frames are read and dropped, otherwise the next MonitorEvent would start on this
    // event's address.
    zmq_msg_init(&frame);
    if (zmq_msg_recv(&frame, socket, 0) < 0) {
      zmq_msg_close(&frame);
      break;
    }
    more = zmq_msg_more(&frame) != 0;
    zmq_msg_close(&frame);
  }
}
