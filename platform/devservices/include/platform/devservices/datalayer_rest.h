#pragma once

// Stand-in of the data layer's REST service under "/automation/api/v2": an
// in-memory table of nodes, each a typed JSON value ({"type", "value",
// "schema"}), reached at "/nodes/<address>" with "%2F" in the address
// decoded; retain chunks; subscriptions under "/events" whose event
// answers are short server-sent-event streams; type schemas under "/types".
//
// Linked to a data layer instead, "/nodes/<address>" reaches the real tree:
// GET reads (query "type=browse" browses, "type=metadata" gives the
// metadata), PUT writes, POST creates, DELETE removes. Each caller's bearer
// token opens a TCP client of the broker of its own, so the broker confirms
// the token and checks its scopes for every request.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/devservices/stand_in.h"

namespace comm::datalayer {
class IClient;
class IDataLayerFactory;
class IFlatbufferJson;
class Variant;
}  // namespace comm::datalayer

namespace platform::devservices {

struct DatalayerLink {
  comm::datalayer::IDataLayerFactory* factory = nullptr;  // of a started system
  comm::datalayer::IFlatbufferJson* json = nullptr;
  std::string broker = "tcp://127.0.0.1:2069";
  std::string publicKey;  // the broker's CurveZMQ key (Z85)
  int connectWaitMs = 3000;
  size_t maxClients = 16;  // one per token; the least recently used goes first
};

class DatalayerRest : public StandIn {
 public:
  explicit DatalayerRest(TestCa& ca);
  DatalayerRest(TestCa& ca, DatalayerLink link);
  ~DatalayerRest() override;

  void setNode(const std::string& address, const nlohmann::json& node);
  // The node's record, null when there is none.
  nlohmann::json node(const std::string& address) const;
  void setType(const std::string& name, const nlohmann::json& reflection);
  // Event answers as this stream text ("text/event-stream").
  void setEventStream(const std::string& text);
  std::vector<std::string> subscriptions() const;

 private:
  void linkRoutes();
  void answerLinked(const std::string& method, const Call& call, httplib::Response& response);
  // A broker client of one token; the requests through it take its lock.
  struct LinkedClient {
    std::mutex lock;
    std::unique_ptr<comm::datalayer::IClient> client;
  };
  std::shared_ptr<LinkedClient> clientFor(const std::string& token);
  void dropClient(const std::string& token, const std::shared_ptr<LinkedClient>& client);
  std::string reference(comm::datalayer::IClient& client, const std::string& address, const char* kind);
  bool typeOf(comm::datalayer::IClient& client, const std::string& address, const char* kind,
              comm::datalayer::Variant& type, std::string& typeAddress);

  std::optional<DatalayerLink> m_link;
  // The table of clients, never held while a client is made or used: a
  // new token's connect may wait for the broker, and the requests of the
  // other tokens go on meanwhile.
  std::mutex m_linkLock;
  std::map<std::string, std::shared_ptr<LinkedClient>> m_clients;
  std::deque<std::string> m_clientOrder;  // least recently used first
  std::map<std::string, nlohmann::json> m_nodes;
  std::map<std::string, nlohmann::json> m_types;
  std::map<std::string, nlohmann::json> m_subscriptions;
  std::map<std::string, nlohmann::json> m_chunks;
  std::string m_stream = "id: 1\nevent: update\ndata: {\"value\":1}\n\n";
};

}  // namespace platform::devservices
