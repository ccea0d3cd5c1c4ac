#pragma once

// Stand-in of a file retrieval service: GET "/files?artifactId=<id>" over
// mutual TLS answers the artifact as "application/octet-stream". In the
// "CERTIFICATE_THEN_NONE" form the answer instead names, in its "Location",
// a second address on a plain HTTPS server (no client certificate) that
// serves the bytes.

#include <map>
#include <memory>
#include <string>

#include "platform/devservices/stand_in.h"

namespace platform::devservices {

class FileRetrieval : public StandIn {
 public:
  explicit FileRetrieval(TestCa& ca);
  ~FileRetrieval() override;

  bool startAll();  // both servers
  // The base URL the portal would name: "https://127.0.0.1:<port>/files".
  std::string baseUrl() const;
  void addArtifact(const std::string& artifactId, const std::string& bytes);
  void setThenNone(bool on);
  // The server of the second step, for its records.
  StandIn& blobServer();

 private:
  class Blobs;
  std::map<std::string, std::string> m_artifacts;
  bool m_thenNone = false;
  std::unique_ptr<Blobs> m_blobs;
};

}  // namespace platform::devservices
