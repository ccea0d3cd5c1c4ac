#pragma once

// Everything a C++ user of the data layer needs: the system with its
// factory, the client and provider interfaces, node handlers, Variant and
// DlResult, the JSON converter and the persistence helper. C users include
// comm/datalayer/c/datalayer_c.h instead.

#include "comm/datalayer/bulk_request.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/flatbufferjson.h"
#include "comm/datalayer/iclient.h"
#include "comm/datalayer/idatalayer_factory.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "comm/datalayer/memory_itf.h"
#include "comm/datalayer/node_base.h"
#include "comm/datalayer/notify_item.h"
#include "comm/datalayer/persistence_helper.h"
#include "comm/datalayer/variant.h"
