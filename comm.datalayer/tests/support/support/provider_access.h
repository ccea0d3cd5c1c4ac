#pragma once

// What tests need of a provider beyond what the library offers: a provider
// with waits of the test's own, and a look at its inproc address and its
// node registry.

#include <functional>
#include <memory>
#include <string>

#include "comm/datalayer/provider_options.h"
#include "provider.h"

namespace comm::datalayer {

struct ProviderTestAccess {
  // A provider as the constructor makes it, with the given waits in place
  // of the product's.
  static std::unique_ptr<Provider> make(void* context, const std::string& connectionString,
                                        std::function<void(Provider*)> onDestroyed, ControlComm* control,
                                        const ProviderOptions& options);

  static std::string inprocAddress(Provider& provider) { return static_cast<ProviderImpl&>(*provider.m_impl).getInprocAddress(); }
  static ProviderHolder& holder(Provider& provider) { return static_cast<ProviderImpl&>(*provider.m_impl).getHolder(); }
};

}  // namespace comm::datalayer
