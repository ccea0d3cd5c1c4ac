#pragma once

#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer::v2_6_4 {

class MetadataHelper {
 public:
  // The whole file as a FLATBUFFERS value (the bytes are not examined).
  // DL_INVALID_ADDRESS when it cannot be opened or is no regular file
  // (FIFOs and devices are refused without blocking), DL_FAILED when fewer
  // bytes could be read than the file held at the start, DL_OUT_OF_MEMORY
  // for a size this process cannot hold. The value is unchanged on failure.
  static DlResult getFileContent(const std::string& path, Variant& value);
};

}  // namespace comm::datalayer::v2_6_4
