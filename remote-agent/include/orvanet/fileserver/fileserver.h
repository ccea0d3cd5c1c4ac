#pragma once

// Static web pages: no directory listing, the root "index.html" for every
// unknown path, weak entity tags for non-HTML files, no caching of HTML.

#include <map>
#include <string>

#include "orvanet/api/router.h"

namespace orvanet::fileserver {

// `path` is the decoded path below the mount point; `headers` the request
// headers with lower-case names. A path leaving `root` is never served.
api::Response Serve(const std::string& root, const std::string& path,
                    const std::map<std::string, std::string>& headers, const std::string& notFoundScript = "index.html");

}  // namespace orvanet::fileserver
