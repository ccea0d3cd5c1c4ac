#pragma once

// Stand-in of an application's remote device access proxy: HTTP under
// "/api/v1" on a UNIX socket in the test's folder, with commands, the
// application's status, and an event stream that tests push events into.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

class RdaProxy : public StandIn {
 public:
  RdaProxy();
  ~RdaProxy() override;

  // Commands are created with the state "ACCEPTED"; tests move them on.
  void setCommandState(const std::string& id, const std::string& state);
  std::vector<nlohmann::json> commands() const;
  // POST "/commands" answered with this status and body (0: accepted).
  void setCreateAnswer(int status, const std::string& body = std::string());
  // GET "/commands/{id}" answered with this status and a problem (0: normal).
  void setQueryStatus(int status);
  // Status categories as a JSON array of {"categoryName","properties"}.
  void setStatus(const nlohmann::json& states);
  // Puts an event (its data text, and an id when not empty) on every open
  // stream; `raw` is sent as it is instead when not empty.
  void pushEvent(const std::string& data, const std::string& id = std::string(), const std::string& raw = std::string());
  // Ends the open streams normally.
  void endStreams();
  // Stream requests refused with this status (0: accepted).
  void setStreamStatus(int status);
  size_t openStreams() const { return m_open.load(); }
  // Streams opened so far; an event pushed after this count rose reaches the new stream.
  size_t streamsOpened() const { return m_opened.load(); }

 private:
  std::vector<nlohmann::json> m_commands;
  nlohmann::json m_status = nlohmann::json::array();
  std::vector<std::string> m_events;  // formatted; each stream reads on from where it opened
  uint64_t m_generation = 0;
  std::condition_variable m_eventsChanged;
  std::atomic<bool> m_closing{false};
  std::atomic<size_t> m_open{0};
  std::atomic<size_t> m_opened{0};
  int m_streamStatus = 0;
  int m_createStatus = 0;
  std::string m_createBody;
  int m_queryStatus = 0;
};

}  // namespace platform::devservices
