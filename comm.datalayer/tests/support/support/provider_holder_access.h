#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
// What tests look at inside a provider's node registry and the library does
// not offer: the request-id counter, the pending requests and a subscription
// manager of their own.

#include <mutex>

#include "provider_holder.h"

namespace comm::datalayer {

struct ProviderHolderTestAccess {
  // Makes a subscription manager of the test's own for a holder.
  using Subscriptions = std::function<std::unique_ptr<IProviderSubscriptions>(
      IProviderSubscriptions::Send send, IProviderSubscriptions::Node node, IProviderSubscriptions::Lookup lookup)>;

  // A holder with waits of the test's own and, when given, its subscription
  // manager in place of the library's.
  static std::unique_ptr<ProviderHolder> make(ProviderHolder::SendFunction send, IProvider* provider,
                                              ProviderHolderOptions options, const Subscriptions& subscriptions = {}) {
    std::unique_ptr<ProviderHolder> holder(new ProviderHolder(std::move(send), provider, std::move(options)));
    if (subscriptions) {
      ProviderHolder* self = holder.get();
      holder->m_subscriptions = subscriptions(
          [self](ZmqMessage& message, uint32_t) {
            if (self->m_send) self->m_send(message);
          },
          [self](ZmqMessage* message, uint32_t kind) { self->invokeNode(message, kind, 0); },
          [self](const std::string& address) { return self->findSubscriptionNode(address); });
    }
    return holder;
  }
  static void withdrawHandlers(ProviderHolder& holder) { holder.withdrawHandlers(); }
  static uint64_t timeoutFromValue(const Variant& value) { return ProviderHolder::timeoutFromValue(value); }
  static void setRequestIdCounter(ProviderHolder& holder, uint32_t value) { holder.m_requestId.store(value); }
  static size_t pendingCount(ProviderHolder& holder) {
    std::lock_guard<InheritRecursiveMutex> lock(holder.m_messageLock);
    return holder.m_pending.size();
  }
};

}  // namespace comm::datalayer
