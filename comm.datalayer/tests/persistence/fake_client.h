#pragma once

// A client that serves reads, writes and metadata from maps and refuses
// everything else; for the persistence tests and benchmarks.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/refusing_client.h"

namespace persistence_test {

using namespace comm::datalayer;

// Serves reads, writes and metadata from maps; everything else is refused.
class FakeClient : public test_support::RefusingClient {
 public:
  using RefusingClient::readSync;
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
    if (static_cast<int32_t>(writeResult) < 0) {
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

};

}  // namespace persistence_test
