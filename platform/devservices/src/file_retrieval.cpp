#include "platform/devservices/file_retrieval.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace platform::devservices {

class FileRetrieval::Blobs : public StandIn {
 public:
  Blobs(TestCa& ca, FileRetrieval& owner) : StandIn(Security::Https, &ca, "blobs") {
    route("GET", "/blob/{}", [&owner](const Call& call, httplib::Response& r) {
      std::lock_guard<std::mutex> guard(owner.m_lock);
      auto it = owner.m_artifacts.find(call.params[0]);
      if (it == owner.m_artifacts.end()) return problem(r, 404, "no such blob");
      json(r, 200, it->second, "application/octet-stream");
    });
  }
};

FileRetrieval::FileRetrieval(TestCa& ca) : StandIn(Security::MutualTls, &ca, "file-retrieval") {
  m_blobs = std::make_unique<Blobs>(ca, *this);
  route("GET", "/files", [this](const Call& call, httplib::Response& r) {
    if (!call.hasQuery("artifactId")) return problem(r, 400, "artifactId missing");
    const std::string id = call.queryValue("artifactId");
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_artifacts.find(id);
    if (it == m_artifacts.end()) {
      r.status = 404;
      r.set_content(nlohmann::json{{"status", 404}, {"error", "Not Found"}, {"message", "unknown artifact"},
                                   {"path", "/files"}}.dump(),
                    "application/json");
      return;
    }
    if (m_thenNone) {
      r.status = 200;
      r.set_header("Location", m_blobs->origin() + "/blob/" + httplib::detail::encode_query_param(id));
      r.set_content("", "application/octet-stream");
      return;
    }
    json(r, 200, it->second, "application/octet-stream");
  });
}

FileRetrieval::~FileRetrieval() {
  stop();
  m_blobs->stop();
}

bool FileRetrieval::startAll() { return start() && m_blobs->start(); }

std::string FileRetrieval::baseUrl() const { return origin() + "/files"; }

void FileRetrieval::addArtifact(const std::string& artifactId, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_artifacts[artifactId] = bytes;
}

void FileRetrieval::setThenNone(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_thenNone = on;
}

StandIn& FileRetrieval::blobServer() { return *m_blobs; }

}  // namespace platform::devservices
