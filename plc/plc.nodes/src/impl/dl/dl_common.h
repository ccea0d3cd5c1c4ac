#pragma once
// Pieces every node class of the PLC provider tree shares: the address
// splitter, the tree's fixed names, the priority-inheriting mutex, the
// semaphore and the request's PLC user handle.

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/iprovider_node.h"
#include "../cmp/inherit_mutex.h"

namespace comm::datalayer::v2_9_11 {

// An address split at its separator; empty segments are dropped by parse.
class Address {
 public:
  explicit Address(const std::string& address = std::string()) { parse(address); }
  void parse(const std::string& address);
  void generate(std::vector<std::string> parts);

  std::string m_separator = "/";
  std::string m_normalized;
  std::vector<std::string> m_segments;
};

}  // namespace comm::datalayer::v2_9_11

namespace plc::cmp::datalayer {

using ResponseCallback = comm::datalayer::IProviderNode::ResponseCallback;

inline constexpr const char* PLC_ROOT_PATH = "plc";
inline constexpr const char* PLC_ADMIN_PATH = "admin";
inline constexpr const char* PLC_APP_ADMIN_PATH = "admin";
inline constexpr const char* PLC_SYMBOL_PATH = "sym";
inline constexpr const char* PLC_APP_SYMBOL_PATH = "sym";
inline constexpr const char* PLC_MEMORY_PATH = "mem";
inline constexpr const char* PLC_APP_MEMORY_PATH = "mem";
inline constexpr const char* PLC_APPLICATION_PATH = "app";
inline constexpr const char* PLC_APP_APPLICATION_PATH = "app";
inline const std::vector<std::string> PLC_ROOT_TREE_ENTRIES{"admin", "sym", "mem", "app"};
inline const std::vector<std::string> PLC_APP_ROOT_TREE_ENTRIES{"admin", "sym", "mem", "app"};
inline constexpr const char* DL_ADMIN_PATH = "plc/admin/";
inline constexpr const char* DL_APP_PATH = "plc/app/";
inline constexpr const char* MDDB_PATH_TREE = "/mddb/plc/cmp/datalayer/";
inline constexpr const char* MDDB_FULL_FILE_PATH = "/mddb/plc/cmp/datalayer/plc_dl_mddb.mddb";
inline constexpr const char* BFBS_PATH_TREE = "/bfbs/plc/cmp/datalayer/";

// The `plchandle` of the token of the request the provider is serving; 0
// without provider, token or handle.
[[gnu::visibility("hidden")]] uint64_t requestPlcHandle(comm::datalayer::IProvider* provider);

// Text behind the last '/', the whole text without one.
[[gnu::visibility("hidden")]] std::string lastPathPart(const std::string& address);

[[gnu::visibility("hidden")]] comm::datalayer::Variant stringArray(const std::vector<std::string>& names);

}  // namespace plc::cmp::datalayer
