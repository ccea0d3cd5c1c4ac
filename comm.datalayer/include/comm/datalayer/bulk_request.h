#pragma once

#include <cstdint>
#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// One entry of a bulk request: the node address and the value to write or
// create, or the argument of a read (may be empty).
struct BulkRequest {
  std::string address;
  Variant data;
};

// One entry of a bulk answer, in the order of the requests. The data is an
// owned copy of the answer's value (empty when the answer has none); the
// timestamp comes from the answer's detail (0 when there is none).
struct BulkResponse {
  std::string address;
  Variant data;
  DlResult result;
  uint64_t timestamp = 0;
};

}  // namespace comm::datalayer
