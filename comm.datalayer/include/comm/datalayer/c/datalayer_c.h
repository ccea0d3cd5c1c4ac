/* Every exported C function of the data layer. Compiles as C11 and C++. */
#ifndef COMM_DATALAYER_C_DATALAYER_C_H
#define COMM_DATALAYER_C_DATALAYER_C_H

#include "comm/datalayer/c/datalayer_bulk_c.h"
#include "comm/datalayer/c/datalayer_client_c.h"
#include "comm/datalayer/c/datalayer_provider_c.h"
#include "comm/datalayer/c/datalayer_system_c.h"
#include "comm/datalayer/c/datalayer_types_c.h"
#include "comm/datalayer/c/datalayer_variant_c.h"

#endif
