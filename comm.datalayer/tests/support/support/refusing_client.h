/*
 * Gives each IClient operation a harmless default body, so a fake overrides only the calls its
 * test exercises. Requests fail at once through the return value: nothing is sent or stored,
 * output parameters stay untouched and callbacks are dropped without being called. The object
 * holds no state, so calls may come in any order. The one path between methods is the readSync
 * overload with a second Variant, which runs through the three-argument readSync and so through a
 * derived class's override of it.
 */
#pragma once

// A client that refuses every request with DL_UNSUPPORTED and is always
// connected; test fakes derive from it and serve only what they need.

#include <set>
#include <string>
#include <vector>

#include "comm/datalayer/iclient.h"

namespace test_support {

// A derived class that overrides one overload of a name, say readSync, hides the others of that
// name for calls through its own type; calls through IClient still reach them all. The overrides
// here declare no default arguments, so a call through this type must pass each argument.
class RefusingClient : public comm::datalayer::IClient {
 public:
  using DlResult = comm::datalayer::DlResult;
  using Variant = comm::datalayer::Variant;
  using BulkRequest = comm::datalayer::BulkRequest;
  using BulkResponse = comm::datalayer::BulkResponse;
  using TimeoutSetting = comm::datalayer::TimeoutSetting;

  // The Variant is not written, not even cleared: a caller that ignores the result goes on with
  // its old content. An override here also serves the overload with the second Variant further
  // down.
  DlResult readSync(const std::string&, Variant*, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult writeSync(const std::string&, Variant*, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult browseSync(const std::string&, Variant*, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult metadataSync(const std::string&, Variant*, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  // Independent of getConnectStatus: a fake that plays a lost connection has to override both, or
  // the two contradict each other.
  bool isConnected() const override { return true; }
  // The refusal is only the return value. A test that waits for the callback after an asynchronous
  // call waits in vain unless it checks the result first.
  DlResult pingAsync(const ResponseCallback&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult createAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult removeAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult browseAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult readAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult writeAsync(const std::string&, const Variant&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult metadataAsync(const std::string&, const ResponseCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult pingSync() override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult createSync(const std::string&, Variant*, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult removeSync(const std::string&, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult setTimeout(TimeoutSetting, uint32_t) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult getConnectStatus() const override { return comm::datalayer::DL_OK; }
  // The token is discarded, so getAuthToken stays empty after a set. A fake that keeps tokens
  // overrides the setter and both getters, as getAuthToken2 does not go through getAuthToken.
  void setAuthToken(const std::string&) override {}
  std::string getAuthToken() const override { return {}; }
  // The notify callback is not kept, so no notification can follow.
  DlResult createSubscriptionSync(const Variant&, const NotifyCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult subscribeSync(const std::string&, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  // The overloads for one address and for a set don't call each other; serving one leaves the
  // other refusing.
  DlResult subscribeSync(const std::string&, const std::set<std::string>&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&, const std::set<std::string>&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult unsubscribeSync(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  DlResult createSubscriptionAsync(const Variant&, const NotifyCallback&, const ResponseCallback&,
                                   const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult subscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::string&, const ResponseCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const std::set<std::string>&, const ResponseCallback&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult unsubscribeAsync(const std::string&, const ResponseCallback&) override { return comm::datalayer::DL_UNSUPPORTED; }
  // Bulk calls don't fall back on the single ones: a fake that serves readSync still refuses here.
  // The response vector is not resized, so three requests with an empty vector leave it at size 0;
  // check the result before indexing.
  DlResult readBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult readBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult writeBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult writeBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult createBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult deleteBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult browseBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult browseBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult metadataBulkSync(const std::vector<BulkRequest>&, std::vector<BulkResponse>*,
                            const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  DlResult metadataBulkAsync(const std::vector<BulkRequest>&, const BulkCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  // The literal lives as long as the program, so the pointer stays valid; an override must return
  // text that outlives the call.
  const char* getAuthToken2() override { return ""; }
  // The call is virtual: if a fake's three-argument readSync fills data and returns DL_OK, this
  // one does too. The second Variant is left as the caller passed it.
  DlResult readSync(const std::string& address, Variant* data, Variant*, const std::string& token) override {
    return readSync(address, data, token);
  }
  // Unlike its synchronous counterpart this does not forward, so overriding the other readAsync
  // has no effect here.
  DlResult readAsync(const std::string&, const Variant&, const ResponseDetailCallback&, const std::string&) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
};

}  // namespace test_support
