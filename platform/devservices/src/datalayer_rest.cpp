#include "platform/devservices/datalayer_rest.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/variant.h"
#include "metadata_generated.h"

namespace platform::devservices {

namespace dl = comm::datalayer;

namespace {
const std::string kBase = "/automation/api/v2";

// Query values end at "&", "#" and others: every byte but the unreserved
// ones is escaped.
std::string queryEscaped(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

int statusOf(dl::DlResult result) {
  struct Entry {
    DLR_RESULT code;
    int status;
  };
  static const Entry table[] = {
      {dl::DL_INVALID_ADDRESS, 404},         {dl::DL_TYPE_MISMATCH, 400},       {dl::DL_INVALID_VALUE, 400},
      {dl::DL_LIMIT_MIN, 400},               {dl::DL_LIMIT_MAX, 400},           {dl::DL_UNSUPPORTED, 400},
      {dl::DL_SEC_UNAUTHORIZED, 403},        {dl::DL_SEC_NOTOKEN, 401},         {dl::DL_SEC_INVALIDSESSION, 401},
      {dl::DL_SEC_INVALIDTOKENCONTENT, 401}, {dl::DL_CLIENT_NOT_CONNECTED, 401}, {dl::DL_ALREADY_EXISTS, 409},
  };
  for (const Entry& entry : table) {
    if (result == dl::DlResult(entry.code)) return entry.status;
  }
  return 500;
}

void failed(httplib::Response& response, dl::DlResult result, const std::string& detail = "") {
  const int status = statusOf(result);
  nlohmann::json body{{"type", "about:blank"}, {"title", result.toString()}, {"status", status}};
  if (!detail.empty()) body["detail"] = detail;
  body["code"] = result.toString();
  response.status = status;
  response.set_content(body.dump(), "application/problem+json");
}

std::string bearerOf(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return "";
  return header.substr(prefix.size());
}
}  // namespace

DatalayerRest::DatalayerRest(TestCa& ca) : StandIn(Security::Https, &ca, "datalayer-rest") {
  m_nodes["scheduler/admin/info/strict-mode"] = {{"type", "bool8"}, {"value", true}};
  m_nodes["scheduler/admin/state"] = {{"type", "object"}, {"value", {{"state", "RUNNING"}}}};
  m_nodes["datalayer/nodes"] = {{"type", "arstring"}, {"value", {"datalayer", "scheduler"}}};
  m_nodes["datalayer/nodesrt"] = {{"type", "arstring"}, {"value", nlohmann::json::array()}};
  m_nodes["datalayer/curvemq/publickey"] = {{"type", "string"}, {"value", "broker-public-key"}};
  m_nodes["datalayer/server/settings"] = {
      {"type", "object"}, {"value", {{"serverIdlePingTimeout", 30000}, {"serverWaitResponseTimeout", 3000}}}};
  m_nodes["datalayer/retain/stats"] = {
      {"type", "object"},
      {"value", {{"total", 131072}, {"free", 65536}, {"used", 65536}, {"biggestFree", 32768}, {"syncCounter", 7},
                 {"lastUsed", 65535}, {"info", "retain"}}}};
  for (const char* stat : {"total", "free", "used", "biggest-free", "sync-counter", "last-used"}) {
    m_nodes[std::string("datalayer/retain/stats/") + stat] = {{"type", "uint32"}, {"value", 1024}};
  }
  m_nodes["datalayer/retain/stats/info"] = {{"type", "string"}, {"value", "retain"}};
  m_nodes["datalayer/subscriptions/settings"] = {
      {"type", "object"},
      {"value", {{"minimumPublishInterval", 50}, {"minimumSampleInterval", 1000}, {"maximumBufferSize", 100}}}};

  route("POST", kBase + "/nodes/datalayer/retain/chunks", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string()) return problem(r, 400, "memory expected");
    std::lock_guard<std::mutex> guard(m_lock);
    m_chunks[body["id"].get<std::string>()] = body;
    json(r, 201, body.dump());
  });
  route("DELETE", kBase + "/nodes/datalayer/retain/chunks/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_chunks.erase(call.params[0]) == 0) return problem(r, 404, "no such chunk");
    r.status = 204;
  });
  route("GET", kBase + "/nodes/{*}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_nodes.find(call.params[0]);
    if (it == m_nodes.end()) return problem(r, 404, "node not found");
    json(r, 200, it->second.dump());
  });
  route("PUT", kBase + "/nodes/{*}", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("type") || !body["type"].is_string()) {
      return problem(r, 400, "typed value expected");
    }
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_nodes.find(call.params[0]);
    if (it == m_nodes.end()) return problem(r, 404, "node not found");
    it->second = body;
    json(r, 200, body.dump());
  });
  route("POST", kBase + "/nodes/{*}", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("type")) return problem(r, 400, "typed value expected");
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nodes.count(call.params[0]) != 0) return problem(r, 409, "node exists");
    m_nodes[call.params[0]] = body;
    r.status = 201;
  });
  route("DELETE", kBase + "/nodes/{*}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nodes.erase(call.params[0]) == 0) return problem(r, 404, "node not found");
    r.status = 204;
  });
  route("POST", kBase + "/events", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    const std::string name = body.is_object() && body.contains("id") && body["id"].is_string()
                                 ? body["id"].get<std::string>()
                                 : "sub" + std::to_string(m_subscriptions.size() + 1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_subscriptions[name] = body;
    r.status = 201;
  });
  route("PUT", kBase + "/events/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_subscriptions.find(call.params[0]);
    if (it == m_subscriptions.end()) return problem(r, 404, "no such subscription");
    it->second = nlohmann::json::parse(call.request.body, nullptr, false);
    r.status = 200;
  });
  route("DELETE", kBase + "/events/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_subscriptions.erase(call.params[0]) == 0) return problem(r, 404, "no such subscription");
    r.status = 204;
  });
  auto events = [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_stream, "text/event-stream");
  };
  route("GET", kBase + "/events", events);
  route("GET", kBase + "/events/{}", events);
  route("GET", kBase + "/types/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_types.find(call.params[0]);
    if (it == m_types.end()) return problem(r, 404, "unknown type");
    json(r, 200, it->second.dump());
  });
}

DatalayerRest::DatalayerRest(TestCa& ca, DatalayerLink link)
    : StandIn(Security::Https, &ca, "datalayer-rest"), m_link(std::move(link)) {
  linkRoutes();
}

DatalayerRest::~DatalayerRest() {
  // No request may still be inside a client when the clients go.
  stop();
  std::map<std::string, std::shared_ptr<LinkedClient>> gone;
  std::lock_guard<std::mutex> guard(m_linkLock);
  gone.swap(m_clients);
}

void DatalayerRest::linkRoutes() {
  for (const char* method : {"GET", "PUT", "POST", "DELETE"}) {
    const std::string name = method;
    route(name, kBase + "/nodes/{*}",
          [this, name](const Call& call, httplib::Response& r) { answerLinked(name, call, r); });
  }
}

std::shared_ptr<DatalayerRest::LinkedClient> DatalayerRest::clientFor(const std::string& token) {
  {
    std::lock_guard<std::mutex> guard(m_linkLock);
    auto found = m_clients.find(token);
    if (found != m_clients.end()) {
      m_clientOrder.erase(std::find(m_clientOrder.begin(), m_clientOrder.end(), token));
      m_clientOrder.push_back(token);
      return found->second;
    }
  }
  const std::string connection =
      m_link->broker + "?publickey=" + queryEscaped(m_link->publicKey) + "&token=" + queryEscaped(token);
  auto made = std::make_shared<LinkedClient>();
  made->client.reset(m_link->factory->createClient(connection));
  if (!made->client) return nullptr;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_link->connectWaitMs);
  while (!made->client->isConnected() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Clients that go are destroyed after the table's lock is released.
  std::vector<std::shared_ptr<LinkedClient>> gone;
  std::lock_guard<std::mutex> guard(m_linkLock);
  auto found = m_clients.find(token);
  if (found != m_clients.end()) {
    // Another request of the same token was quicker.
    gone.push_back(std::move(made));
    return found->second;
  }
  while (m_clients.size() >= std::max<size_t>(m_link->maxClients, 1) && !m_clientOrder.empty()) {
    gone.push_back(std::move(m_clients[m_clientOrder.front()]));
    m_clients.erase(m_clientOrder.front());
    m_clientOrder.pop_front();
  }
  m_clients[token] = made;
  m_clientOrder.push_back(token);
  return made;
}

void DatalayerRest::dropClient(const std::string& token, const std::shared_ptr<LinkedClient>& client) {
  std::shared_ptr<LinkedClient> gone;
  std::lock_guard<std::mutex> guard(m_linkLock);
  auto found = m_clients.find(token);
  if (found == m_clients.end() || found->second != client) return;
  gone = std::move(found->second);
  m_clients.erase(found);
  m_clientOrder.erase(std::find(m_clientOrder.begin(), m_clientOrder.end(), token));
}

std::string DatalayerRest::reference(dl::IClient& client, const std::string& address, const char* kind) {
  dl::Variant metadata;
  if (static_cast<int32_t>(client.metadataSync(address, &metadata, "")) < 0 || metadata.getType() != dl::VariantType::FLATBUFFERS) {
    return "";
  }
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(metadata.getData()), metadata.getSize());
  if (!dl::VerifyMetadataBuffer(verifier)) return "";
  const auto* table = dl::GetMetadata(metadata.getData());
  if (table->references() == nullptr) return "";
  const auto* found = table->references()->LookupByKey(kind);
  return found != nullptr && found->targetAddress() != nullptr ? found->targetAddress()->str() : "";
}

bool DatalayerRest::typeOf(dl::IClient& client, const std::string& address, const char* kind, dl::Variant& type,
                           std::string& typeAddress) {
  typeAddress = reference(client, address, kind);
  if (typeAddress.empty() && std::string(kind) == "createType") typeAddress = reference(client, address, "writeType");
  return !typeAddress.empty() && static_cast<int32_t>(client.readSync(typeAddress, &type, "")) >= 0 &&
         type.getType() == dl::VariantType::FLATBUFFERS;
}

void DatalayerRest::answerLinked(const std::string& method, const Call& call, httplib::Response& r) {
  const std::string token = bearerOf(call.request);
  if (token.empty()) return problem(r, 401, "bearer token needed");
  const std::string address = call.params.empty() ? std::string() : call.params[0];
  const std::shared_ptr<LinkedClient> linked = clientFor(token);
  if (!linked) return failed(r, dl::DL_CLIENT_NOT_CONNECTED);
  std::lock_guard<std::mutex> use(linked->lock);
  dl::IClient* client = linked->client.get();
  dl::IFlatbufferJson& converter = *m_link->json;
  auto refused = [&](dl::DlResult result) {
    // A token the broker did not take is not kept.
    if (statusOf(result) == 401) dropClient(token, linked);
    failed(r, result);
  };

  if (method == "GET") {
    const std::string kind = call.queryValue("type");
    dl::Variant value;
    const dl::DlResult result = kind == "browse"     ? client->browseSync(address, &value, "")
                                : kind == "metadata" ? client->metadataSync(address, &value, "")
                                                     : client->readSync(address, &value, "");
    if (static_cast<int32_t>(result) < 0) return refused(result);
    std::string text;
    if (value.getType() != dl::VariantType::FLATBUFFERS) {
      if (static_cast<int32_t>(converter.generateJson(value, text, 0)) < 0) return failed(r, dl::DL_TYPE_MISMATCH, "no JSON form");
      return json(r, 200, text);
    }
    dl::Variant type;
    std::string typeAddress;
    if (kind == "metadata") {
      typeAddress = "types/datalayer/metadata";
      if (static_cast<int32_t>(converter.getType(dl::IFlatbufferJson::SCHEMA_METADATA, &type)) < 0) return failed(r, dl::DL_FAILED);
    } else if (!typeOf(*client, address, "readType", type, typeAddress)) {
      return failed(r, dl::DL_TYPE_MISMATCH, "the node names no type to read its value by");
    }
    if (static_cast<int32_t>(converter.generateJson(value, type, text, 0)) < 0) return failed(r, dl::DL_TYPE_MISMATCH);
    nlohmann::json body{{"type", "object"}, {"value", nlohmann::json::parse(text, nullptr, false)}};
    body["schema"] = typeAddress;
    return json(r, 200, body.dump());
  }

  if (method == "DELETE") {
    const dl::DlResult result = client->removeSync(address, "");
    if (static_cast<int32_t>(result) < 0) return refused(result);
    r.status = 204;
    return;
  }

  // PUT writes, POST creates: the body is a typed value; "object" values
  // are converted by the type the node names for the operation.
  dl::Variant data;
  if (!call.request.body.empty()) {
    const nlohmann::json body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("type") || !body["type"].is_string()) {
      return failed(r, dl::DL_INVALID_VALUE, "a typed value {\"type\": ..., \"value\": ...} is expected");
    }
    if (body["type"] == "object") {
      dl::Variant type;
      std::string typeAddress;
      if (!typeOf(*client, address, method == "PUT" ? "writeType" : "createType", type, typeAddress)) {
        return failed(r, dl::DL_TYPE_MISMATCH, "the node names no type for this value");
      }
      std::string error;
      const std::string value = body.contains("value") ? body["value"].dump() : "{}";
      if (static_cast<int32_t>(converter.parseJson(value, type, &data, &error)) < 0) return failed(r, dl::DL_TYPE_MISMATCH, error);
    } else {
      std::string error;
      if (static_cast<int32_t>(converter.parseJson(call.request.body, data, &error)) < 0) {
        return failed(r, dl::DL_TYPE_MISMATCH, error);
      }
    }
  }
  const dl::DlResult result = method == "PUT" ? client->writeSync(address, &data, "") : client->createSync(address, &data, "");
  if (static_cast<int32_t>(result) < 0) return refused(result);
  std::string text;
  if (data.getType() != dl::VariantType::FLATBUFFERS && data.getType() != dl::VariantType::UNKNOWN &&
      static_cast<int32_t>(converter.generateJson(data, text, 0)) >= 0) {
    return json(r, method == "PUT" ? 200 : 201, text);
  }
  r.status = method == "PUT" ? 200 : 201;
}

void DatalayerRest::setNode(const std::string& address, const nlohmann::json& node) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_nodes[address] = node;
}

nlohmann::json DatalayerRest::node(const std::string& address) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_nodes.find(address);
  return it == m_nodes.end() ? nlohmann::json() : it->second;
}

void DatalayerRest::setType(const std::string& name, const nlohmann::json& reflection) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_types[name] = reflection;
}

void DatalayerRest::setEventStream(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stream = text;
}

std::vector<std::string> DatalayerRest::subscriptions() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> out;
  for (const auto& [name, body] : m_subscriptions) out.push_back(name);
  return out;
}

}  // namespace platform::devservices
