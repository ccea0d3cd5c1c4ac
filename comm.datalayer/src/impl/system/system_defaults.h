#pragma once

// Options that systems made without options of their own take, such as
// those of DLR_systemCreate. Tests shorten the waits and pick free ports
// with it.

#include "comm/datalayer/datalayer_system.h"

namespace comm::datalayer {

void setDefaultSystemOptions(const DatalayerSystemOptions& options);
DatalayerSystemOptions getDefaultSystemOptions();

}  // namespace comm::datalayer
