#pragma once

#include "comm/datalayer/persistence_helper_itf.h"

namespace comm::datalayer {

// Fills the handle and slots 1 to 47 of the table; every other slot null.
[[gnu::visibility("hidden")]] void fillPersistenceTable(PersistenceHelperItf& table, PST_HANDLE handle);

}  // namespace comm::datalayer
