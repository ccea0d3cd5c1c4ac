#pragma once

// A client that serves reads, writes and metadata from maps and refuses
// everything else; for the persistence tests and benchmarks.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"

namespace persistence_test {

using namespace comm::datalayer;

// Serves reads, writes and metadata from maps; everything else is refused.
class FakeClient : public IClient {
 public:
  std::map<std::string, Variant> nodes;
  std::map<std::string, Variant> metadata;
  std::map<std::string, Variant> written;
  DlResult writeResult = DL_OK;

  DlResult readSync(const std::string& address, Variant* data, const std::string&) override {
    const auto found = nodes.find(address);
    if (found == nodes.end()) {
      return DL_INVALID_ADDRESS;
    }
    *data = found->second;
    return DL_OK;
  }
  DlResult writeSync(const std::string& address, Variant* data, const std::string&) override {
    if (writeResult.isFailed()) {
      return writeResult;
    }
    written[address] = *data;
    return DL_OK;
  }
  DlResult metadataSync(const std::string& address, Variant* data, const std::string&) override {
    const auto found = metadata.find(address);
    if (found == metadata.end()) {
      return DL_INVALID_ADDRESS;
    }
    *data = found->second;
    return DL_OK;
  }

  DlResult pingAsync(const ResponseCallback&) override { return DL_UNSUPPORTED; }
  DlResult createAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult removeAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult pingSync() override { return DL_UNSUPPORTED; }
  DlResult createSync(const std::string&, Variant*, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult removeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult browseSync(const std::string&, Variant*, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult setTimeout(TimeoutSetting, uint32_t) override { return DL_UNSUPPORTED; }
  bool isConnected() const override { return true; }
  DlResult getConnectStatus() const override { return DL_OK; }
  void setAuthToken(const std::string&) override {}
  std::string getAuthToken() const override { return {}; }
  DlResult createSubscriptionSync(const Variant&, const NotifyCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult subscribeSync(const std::string&, const std::set<std::string>&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::set<std::string>&) override { return DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult createSubscriptionAsync(const Variant&, const NotifyCallback&, const ResponseCallback&,
                                   const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const ResponseCallback&) override { return DL_UNSUPPORTED; }
  DlResult readBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult readBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult writeBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult createBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult deleteBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult browseBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*,
                            const std::string&) override {
    return DL_UNSUPPORTED;
  }
  DlResult metadataBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
  const char* getAuthToken2() override { return ""; }
  DlResult readSync(const std::string& address, Variant* data, Variant*, const std::string& token) override {
    return readSync(address, data, token);
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseDetailCallback&, const std::string&) override {
    return DL_UNSUPPORTED;
  }
};

}  // namespace persistence_test
