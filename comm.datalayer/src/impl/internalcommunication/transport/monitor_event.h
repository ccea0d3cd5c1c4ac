#pragma once

// One event of a ZeroMQ socket-monitor socket: the first frame holds the
// event number (16 bits) and its value (32 bits), the second the endpoint.

#include <cstdint>

class MonitorEvent {
 public:
  // Reads one event from the monitor socket; the event is 0 when nothing
  // could be read.
  explicit MonitorEvent(void* socket);
  virtual ~MonitorEvent() = default;

  uint16_t getEvent() const { return m_event; }
  // The event's value as ZeroMQ reports it (an errno, a descriptor, an
  // interval); 0 when the frame carries none.
  uint32_t getErrno() const { return m_value; }

 private:
  uint16_t m_event = 0;
  uint32_t m_value = 0;
};
