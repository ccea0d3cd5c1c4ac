#pragma once

// Value types of memory-map variables.

#include <string>

#include "comm/datalayer/variant.h"

namespace comm::datalayer {
inline namespace v2_6_4 {

class MemoryMapHelper {
 public:
  // The value type of a variable's type address ("types/datalayer/int32",
  // "types/plc/dint", ...); UNKNOWN for every other text. Exact,
  // case-sensitive match.
  static VariantType toVariantType(std::string type);
};

}  // namespace v2_6_4
}  // namespace comm::datalayer
