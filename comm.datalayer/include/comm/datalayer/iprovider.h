#pragma once

// The provider interface: how a module publishes nodes in the data layer.
// Every operation may be called from any thread.

#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Value of the marker word of every provider object of this library.
inline constexpr uint32_t kProviderMarker = 0xCAFEBABEu;

class IProvider {
 public:
  virtual ~IProvider() = default;

  // 1 .. 4: types (binary schemas under "types/..."), scopes under
  // "scopes/...", metadata databases and placeholders.
  virtual DlResult registerType(const std::string& address, const std::string& bfbsPath) = 0;
  virtual DlResult registerType(const std::string& address, const Variant& value) = 0;
  // Also "identity", "identityString", "capabilities" and "scopes".
  virtual DlResult getRegisteredType(const std::string& address, Variant& out) = 0;
  virtual DlResult unregisterType(const std::string& address) = 0;

  // 5 .. 8: node handlers by address or address pattern ("*", "**").
  virtual DlResult registerNode(const std::string& address, IProviderNode* node) = 0;
  virtual DlResult registerNode(const char* address, IProviderNode* node) = 0;
  virtual DlResult unregisterNode(const std::string& address) = 0;
  virtual DlResult unregisterNode(const char* address) = 0;

  // 9: ms a request to this handler may stay unanswered (10000 by default).
  virtual DlResult setTimeoutNode(IProviderNode* node, uint32_t timeoutMs) = 0;

  // 10 .. 12
  virtual DlResult start() = 0;
  virtual DlResult stop() = 0;
  virtual bool isConnected() const = 0;

  // 13: inside a handler call, the decoded token of the request.
  virtual const Variant* getToken() = 0;

  // 14, 15
  virtual DlResult registerSubscriptionNode(const std::string& address, ISubscriptionNode* node) = 0;
  virtual DlResult unregisterSubscriptionNode(const std::string& address) = 0;

  // 16: array of strings of the registered non-real-time addresses.
  virtual DlResult getRegisteredNodePaths(Variant& out) = 0;

  // 17
  virtual DlResult publishEvent(const Variant& data, const Variant& eventInfo) = 0;

  // 18, 19: real-time nodes, served by the broker from shared memory.
  virtual DlResult registerNodeRT(const std::string& address) = 0;
  virtual DlResult unregisterNodeRT(const std::string& address) = 0;

  // 20: array of strings of the addresses the broker refused.
  virtual DlResult getRejectedNodePaths(Variant& out) = 0;
};

}  // namespace comm::datalayer
