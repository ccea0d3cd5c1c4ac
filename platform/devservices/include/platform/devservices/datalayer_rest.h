#pragma once

// Stand-in of the data layer's REST service under "/automation/api/v2": an
// in-memory table of nodes, each a typed JSON value ({"type", "value",
// "schema"}), reached at "/nodes/<address>" with "%2F" in the address
// decoded; retain chunks; subscriptions under "/events" whose event
// answers are short server-sent-event streams; type schemas under "/types".

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

class DatalayerRest : public StandIn {
 public:
  explicit DatalayerRest(TestCa& ca);

  void setNode(const std::string& address, const nlohmann::json& node);
  // The node's record, null when there is none.
  nlohmann::json node(const std::string& address) const;
  void setType(const std::string& name, const nlohmann::json& reflection);
  // Event answers as this stream text ("text/event-stream").
  void setEventStream(const std::string& text);
  std::vector<std::string> subscriptions() const;

 private:
  std::map<std::string, nlohmann::json> m_nodes;
  std::map<std::string, nlohmann::json> m_types;
  std::map<std::string, nlohmann::json> m_subscriptions;
  std::map<std::string, nlohmann::json> m_chunks;
  std::string m_stream = "id: 1\nevent: update\ndata: {\"value\":1}\n\n";
};

}  // namespace platform::devservices
