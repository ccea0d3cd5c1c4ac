/*
 * Lets code such as Dia hold a request manager without knowing its concrete type; lifecycle,
 * callback registration and access to the data layer client all go through pure virtual calls.
 */
#pragma once

#include <cstdint>

namespace comm::datalayer {
class IClient;
}

namespace motion::script {

class IScriptCmp;

class IMotionRequestManager {
 public:
  virtual ~IMotionRequestManager() = default;
  virtual std::uint32_t init(IScriptCmp* cmp) = 0;
  virtual std::uint32_t start() = 0;
  virtual std::uint32_t stop() = 0;
  virtual std::uint32_t deinit() = 0;
  virtual comm::datalayer::IClient* getDlClient() const = 0;
  virtual IScriptCmp* getCmp() const = 0;
  virtual std::uint32_t registerRequestCallbacks() = 0;
  virtual std::uint32_t unregisterRequestCallbacks() = 0;
};

}  // namespace motion::script
