#include "platform/devservices/rda_proxy.h"

#include <httplib.h>

namespace platform::devservices {

namespace {
const std::string kBase = "/api/v1";
}

RdaProxy::RdaProxy() : StandIn(Security::Http, nullptr, "rda-proxy") {
  route("POST", kBase + "/commands", [this](const Call& call, httplib::Response& r) {
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string()) return problem(r, 400, "command expected");
    for (const auto& [k, v] : body.items()) {
      if (!v.is_string()) return problem(r, 400, "members must be texts");
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_createStatus != 0) return json(r, m_createStatus, m_createBody);
    m_commands.push_back(body);
    r.status = 201;
  });
  route("GET", kBase + "/commands", [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, nlohmann::json(m_commands).dump());
  });
  route("GET", kBase + "/commands/{}", [this](const Call& call, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queryStatus != 0) return problem(r, m_queryStatus, "command state not available");
    for (const auto& c : m_commands) {
      if (c.value("id", "") == call.params[0]) return json(r, 200, c.dump());
    }
    problem(r, 404, "no such command");
  });
  route("GET", kBase + "/status", [this](const Call&, httplib::Response& r) {
    std::lock_guard<std::mutex> guard(m_lock);
    json(r, 200, m_status.dump());
  });
  route("GET", kBase + "/events", [this](const Call&, httplib::Response& r) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_streamStatus != 0) {
      const int status = m_streamStatus;
      guard.unlock();
      return problem(r, status, "stream refused");
    }
    const uint64_t generation = m_generation;
    auto next = std::make_shared<size_t>(m_events.size());
    m_opened.fetch_add(1);
    guard.unlock();
    r.status = 200;
    m_open.fetch_add(1);
    r.set_chunked_content_provider(
        "text/event-stream",
        [this, generation, next](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> lock(m_lock);
          m_eventsChanged.wait_for(lock, std::chrono::milliseconds(50), [this, generation, next] {
            return *next < m_events.size() || m_generation != generation || m_closing.load();
          });
          if (m_closing.load()) return false;
          if (m_generation != generation) {
            lock.unlock();
            sink.done();
            return true;
          }
          while (*next < m_events.size()) {
            const std::string text = m_events[(*next)++];
            lock.unlock();
            if (!sink.write(text.data(), text.size())) return false;
            lock.lock();
          }
          return true;
        },
        [this](bool) { m_open.fetch_sub(1); });
  });
}

RdaProxy::~RdaProxy() {
  m_closing.store(true);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_generation;
  }
  m_eventsChanged.notify_all();
  stop();
}

void RdaProxy::setCommandState(const std::string& id, const std::string& state) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& c : m_commands) {
    if (c.value("id", "") == id) c["state"] = state;
  }
}

std::vector<nlohmann::json> RdaProxy::commands() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commands;
}

void RdaProxy::setStatus(const nlohmann::json& states) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_status = states;
}

void RdaProxy::pushEvent(const std::string& data, const std::string& id, const std::string& raw) {
  std::string text = raw;
  if (text.empty()) {
    if (!id.empty()) text += "id: " + id + "\n";
    text += "data: " + data + "\n\n";
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(text);
  }
  m_eventsChanged.notify_all();
}

void RdaProxy::endStreams() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_generation;
  }
  m_eventsChanged.notify_all();
}

void RdaProxy::setStreamStatus(int status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_streamStatus = status;
}

void RdaProxy::setCreateAnswer(int status, const std::string& body) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_createStatus = status;
  m_createBody = body;
}

void RdaProxy::setQueryStatus(int status) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_queryStatus = status;
}

}  // namespace platform::devservices
