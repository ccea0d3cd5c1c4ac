#pragma once

// Static web pages: no directory listing, the root "index.html" for every
// unknown path, weak entity tags for non-HTML files, no caching of HTML.

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orvanet/api/router.h"
#include "orvanet/errors/error.h"
#include "orvanet/models/idm.h"

namespace orvanet::fileserver {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What each layer of the file server writes its answer through.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual Headers& Header() = 0;
  virtual void WriteHeader(int status) = 0;
  virtual size_t Write(const std::string& bytes) = 0;
};

// A file or directory of the served tree.
struct File {
  std::string path;  // resolved
  bool dir = false;
  bool regular = false;
  std::time_t modified = 0;
};

// The served directory tree, without directory listings: a directory
// counts only with its "index.html".
class neuteredFileSystem {
 public:
  explicit neuteredFileSystem(std::string fs) : fs(std::move(fs)) {}
  errors::Error Open(const std::string& name, File& out) const;

 private:
  std::string fs;
};

// In front of the real writer: HTML without caching, and for a 404 the
// fallback page of the root directory with status 200.
class responseWriter final : public ResponseWriter {
 public:
  Headers& Header() override;
  void WriteHeader(int status) override;
  size_t Write(const std::string& bytes) override;

 private:
  friend responseWriter NewResponseWriter(ResponseWriter& writer, const models::Request& request,
                                          const std::string& directory, const std::string& notFoundScript);
  responseWriter(ResponseWriter& w, const models::Request& r, std::string dir, std::string notFoundScript)
      : w(w), r(r), dir(std::move(dir)), notFoundScript(std::move(notFoundScript)) {}

  ResponseWriter& w;
  bool rewritten = false;
  const models::Request& r;
  std::string dir;
  std::string notFoundScript;
  bool is404 = false;
};

responseWriter NewResponseWriter(ResponseWriter& writer, const models::Request& request, const std::string& directory,
                                 const std::string& notFoundScript);

// `path` is the decoded path below the mount point; `headers` the request
// headers with lower-case names. A path leaving `root` is never served.
api::Response Serve(const std::string& root, const std::string& path,
                    const std::map<std::string, std::string>& headers, const std::string& notFoundScript = "index.html");

}  // namespace orvanet::fileserver
