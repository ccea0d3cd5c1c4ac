#include "platform/devservices/datalayer_rest.h"

#include <httplib.h>

namespace platform::devservices {

namespace {
const std::string kBase = "/automation/api/v2";
}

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
