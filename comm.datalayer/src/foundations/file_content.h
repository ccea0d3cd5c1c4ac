#pragma once

#include <string>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// The data layer's one whole-file reader (MetadataHelper::getFileContent
// is its named form): the file as a FLATBUFFERS value, bytes not examined.
// DL_INVALID_ADDRESS when it cannot be opened or is no regular file (FIFOs
// and devices are refused without blocking), DL_FAILED when fewer bytes
// could be read than the file held at the start, DL_OUT_OF_MEMORY for a
// size this process cannot hold. The value is unchanged on failure.
[[gnu::visibility("hidden")]] DlResult readFileContent(const std::string& path, Variant& value);

}  // namespace comm::datalayer
