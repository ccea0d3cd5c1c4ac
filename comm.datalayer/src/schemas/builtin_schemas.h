/*
 * Declares, through one macro, a byte array and its length with C linkage for each listed schema.
 * The array type carries no size, so sizeof cannot be used on it and the length variable must be
 * read instead.
 */
#pragma once

// Compiled schemas (.bfbs) built into libnodebus: <schema>_bfbs holds the
// bytes, <schema>_bfbs_len their count. Constant for the life of the process.
#define NODEBUS_DECLARE_BFBS(name)           \
  extern "C" const unsigned char name##_bfbs[]; \
  extern "C" const unsigned int name##_bfbs_len;

// The argument is pasted into both symbol names, here allowed_operations_bfbs and
// allowed_operations_bfbs_len; the linked definitions must match them exactly.
NODEBUS_DECLARE_BFBS(allowed_operations)
NODEBUS_DECLARE_BFBS(configitem)
NODEBUS_DECLARE_BFBS(debug_channel)
NODEBUS_DECLARE_BFBS(diagnosis)
NODEBUS_DECLARE_BFBS(factory_stats)
NODEBUS_DECLARE_BFBS(memory)
NODEBUS_DECLARE_BFBS(memory_map)
NODEBUS_DECLARE_BFBS(metadata)
NODEBUS_DECLARE_BFBS(persistence_param)
NODEBUS_DECLARE_BFBS(problem)
NODEBUS_DECLARE_BFBS(reflection)
NODEBUS_DECLARE_BFBS(remote_config)
NODEBUS_DECLARE_BFBS(reverse_connection)
NODEBUS_DECLARE_BFBS(reverse_connections)
NODEBUS_DECLARE_BFBS(scope)
NODEBUS_DECLARE_BFBS(scopes)
NODEBUS_DECLARE_BFBS(server_settings)
NODEBUS_DECLARE_BFBS(sub_data)
NODEBUS_DECLARE_BFBS(sub_properties)
NODEBUS_DECLARE_BFBS(sub_settings)
NODEBUS_DECLARE_BFBS(subscription)
NODEBUS_DECLARE_BFBS(token)
NODEBUS_DECLARE_BFBS(watchlist)
NODEBUS_DECLARE_BFBS(watchlists)

#undef NODEBUS_DECLARE_BFBS
