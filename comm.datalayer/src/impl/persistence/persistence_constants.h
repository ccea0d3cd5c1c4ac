#pragma once

// Names of the parts of a persistence file and of the persistence root.

namespace comm::datalayer {

inline constexpr const char* PERSISTENCE_JSON_HEADER = "$persistence_header";
inline constexpr const char* PERSISTENCE_JSON_SCHEMA = "$schema";
inline constexpr const char* PERSISTENCE_JSON_BFBS = "bfbs";
inline constexpr const char* PERSISTENCE_JSON_VERSION = "version";
inline constexpr const char* PERSISTENCE_VERSION = "0.0.2";
inline constexpr const char* PERSISTENCE_TYPES_FOLDER = "/types/";
inline constexpr const char* PERSISTENCE_BFBS_FOLDER = "/bfbs/";
inline constexpr const char* PERSISTENCE_JSON_EXTENSION = "_schema.json";
inline constexpr const char* PERSISTENCE_BFBS_EXTENSION = ".bfbs";
inline constexpr const char* PERSISTENCE_ACTIVE_CONFIG_PATH = "solutions/activeConfiguration/";

}  // namespace comm::datalayer
