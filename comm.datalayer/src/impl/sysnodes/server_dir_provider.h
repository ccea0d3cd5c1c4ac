#pragma once

// datalayer/statistics/broker/provider[/<identity>]: the providers the
// broker knows, with their registered and refused nodes and their scopes,
// read fresh from the broker's directory at every request.

#include <string>

#include "comm/datalayer/node_base.h"

namespace comm::datalayer {

class ServerDirectory;

class ServerDirProvider : public ProviderNodeBase {
 public:
  // The directory is not owned and outlives this object.
  ServerDirProvider(IProvider* provider, ServerDirectory* directory);
  ~ServerDirProvider() override;

  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const Variant* data, const ResponseCallback& callback) override;

 private:
  ServerDirectory* m_directory;
};

}  // namespace comm::datalayer
