/*
 * Reports its life into a Counts object that belongs to whoever creates it, so the numbers can
 * still be read after the provider is deleted. Start and stop succeed and the connection always
 * reads as up, while registering, unregistering and publishing answer DL_UNSUPPORTED.
 */
#pragma once
// A data-layer provider that only counts its starts and its deletion; the
// real-time data manager creates it through the factory and deletes it.

#include <string>

#include "comm/datalayer/iprovider.h"

namespace rtdouble {

class ProviderDouble : public comm::datalayer::IProvider {
 public:
  // Shared by all providers built on the same object, so the numbers are sums: made minus deleted
  // gives those still alive.
  struct Counts {
    int made = 0;
    int started = 0;
    int deleted = 0;
  };
  using R = comm::datalayer::DlResult;
  using V = comm::datalayer::Variant;
  // Keeps a reference, not a copy; counts must outlive the provider, because the destructor writes
  // to it.
  explicit ProviderDouble(Counts& counts) : m_counts(counts) { ++m_counts.made; }
  ~ProviderDouble() override { ++m_counts.deleted; }
  R registerType(const std::string&, const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R registerType(const std::string&, const V&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R getRegisteredType(const std::string&, V&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R unregisterType(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R registerNode(const std::string&, comm::datalayer::IProviderNode*) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  R registerNode(const char*, comm::datalayer::IProviderNode*) override { return comm::datalayer::DL_UNSUPPORTED; }
  R unregisterNode(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R unregisterNode(const char*) override { return comm::datalayer::DL_UNSUPPORTED; }
  R setTimeoutNode(comm::datalayer::IProviderNode*, uint32_t) override { return comm::datalayer::DL_UNSUPPORTED; }
  // Each call counts, so a second start of the same provider shows as 2.
  R start() override {
    ++m_counts.started;
    return comm::datalayer::DL_OK;
  }
  // Leaves no trace in the counts, so a test cannot tell from them whether stop was called.
  R stop() override { return comm::datalayer::DL_OK; }
  bool isConnected() const override { return true; }
  // There is no token, so callers get null.
  const V* getToken() override { return nullptr; }
  R registerSubscriptionNode(const std::string&, comm::datalayer::ISubscriptionNode*) override {
    return comm::datalayer::DL_UNSUPPORTED;
  }
  R unregisterSubscriptionNode(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R getRegisteredNodePaths(V&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R publishEvent(const V&, const V&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R registerNodeRT(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R unregisterNodeRT(const std::string&) override { return comm::datalayer::DL_UNSUPPORTED; }
  R getRejectedNodePaths(V&) override { return comm::datalayer::DL_UNSUPPORTED; }

 private:
  Counts& m_counts;
};

}  // namespace rtdouble
