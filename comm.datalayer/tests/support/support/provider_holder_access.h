#pragma once

#include <memory>
#include <utility>
// What tests look at inside a provider's node registry and the library does
// not offer: the request-id counter and the pending requests.

#include <mutex>

#include "provider_holder.h"

namespace comm::datalayer {

struct ProviderHolderTestAccess {
  // A holder with waits and a subscription manager of the test's own.
  static std::unique_ptr<ProviderHolder> make(ProviderHolder::SendFunction send, IProvider* provider,
                                              ProviderHolderOptions options) {
    return std::unique_ptr<ProviderHolder>(new ProviderHolder(std::move(send), provider, std::move(options)));
  }
  static void withdrawHandlers(ProviderHolder& holder) { holder.withdrawHandlers(); }
  static void setRequestIdCounter(ProviderHolder& holder, uint32_t value) { holder.m_requestId.store(value); }
  static size_t pendingCount(ProviderHolder& holder) {
    std::lock_guard<InheritRecursiveMutex> lock(holder.m_messageLock);
    return holder.m_pending.size();
  }
};

}  // namespace comm::datalayer
