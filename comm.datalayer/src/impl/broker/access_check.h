#pragma once

#include <cstdint>
#include <string>

#include "zmq_message.h"

namespace comm::datalayer {

class Variant;

// The broker's access decision for every message before it is routed.
// Runs in the broker thread only.
class IAccessCheck {
 public:
  virtual ~IAccessCheck() = default;
  // true: route the message on (refused entries may already be answered);
  // false: the message has been answered on `socket`, drop it.
  // answersAllowed is false for the frontend (clients), true for the backend.
  virtual bool isAllowed(ZmqMessage& message, void* socket, bool answersAllowed) = 0;
  // Removes the child names of a browse answer that the caller may not see.
  virtual void filterBrowseList(ZmqMessage& message, uint64_t index) = 0;
  // The scopes a provider publishes with register-scope replace its earlier
  // ones; the result is the answer's status. Without a scope check there is
  // nothing to register them at.
  virtual DlResult registerScopes(const ServerAddress& /*provider*/, ZmqMessage& /*message*/) {
    return DL_INVALID_ADDRESS;
  }
  // Whether the sender of the message may write the address (a pattern is
  // read as an address). Without token scopes to check: yes.
  [[gnu::visibility("hidden")]] virtual bool mayWrite(ZmqMessage& /*message*/, const std::string& /*address*/) { return true; }
  // A provider's record is gone: its scopes go with it.
  [[gnu::visibility("hidden")]] virtual void providerGone(const ServerAddress& /*provider*/) {}
};

// The message-level rules that hold on every transport: answers are taken
// only from providers, only routable kinds pass, a message without token
// passes. A token is not examined here: on in-process and IPC endpoints
// every token is accepted; token scopes are checked by the access check of
// the secured servers that replaces this one.
class MessageAccessCheck : public IAccessCheck {
 public:
  bool isAllowed(ZmqMessage& message, void* socket, bool answersAllowed) override;
  void filterBrowseList(ZmqMessage& message, uint64_t index) override;

  // Sets the data and DL_SEC_UNAUTHORIZED on entry `index` (unless it is
  // all ones) and sends the message back on `socket`.
  static DlResult sendUnauthorized(ZmqMessage& message, void* socket, const Variant* data, uint64_t index);

  // The list a kind is checked against; false for kinds without list.
  [[gnu::visibility("hidden")]] static bool hasList(ZmqMessage::MessageTypes type);
};

}  // namespace comm::datalayer
