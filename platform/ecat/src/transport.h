#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "masterstack/ecm_api.h"

namespace ecm {

// Where the master's frames go: the link layer, an in-process segment or nowhere.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual bool send(const uint8_t* frame, size_t size) = 0;
  virtual void receive(const std::function<void(uint8_t*, size_t)>& sink) = 0;
  virtual bool linkUp() = 0;
  virtual void mac(uint8_t out[6]) = 0;
  virtual uint32_t control(uint32_t request, rECM_LINK_CONTROL_PARAMS* params) = 0;
  virtual std::string name() const = 0;
};

// Opens the transport the link parameters name; result is set on failure.
std::unique_ptr<Transport> openTransport(const void* params, uint32_t size, uint32_t& result);

}  // namespace ecm
