#pragma once
// A request family object: answers the request ids of its family.

#include <cstdint>
#include <string>

#include "script/manager/script_mgr_if.h"

namespace comm::datalayer {
class Variant;
}

namespace script::manager {

class IRequests {
 public:
  virtual ~IRequests() = default;
  // 0 when the id is one of the family's (the outcome is told by the
  // response id), 1 when it is not (response id and value untouched).
  virtual ScriptManagerResult handleRequest(const std::string& instance, std::uint32_t requestId,
                                            const comm::datalayer::Variant* request, std::uint32_t& responseId,
                                            comm::datalayer::Variant* response) = 0;
};

}  // namespace script::manager
