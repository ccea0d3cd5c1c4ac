/*
 * Publishes three access scopes for the PLC under one data layer address and takes them away
 * again. Creation fills one record per scope, packs the three into a single Scopes table and
 * registers it as a type; removal unregisters the same address, so both must keep using
 * SCOPES_ADDRESS. Neither method returns a result: a failure shows only in the trace, and a null
 * provider ends both early.
 */
#include "permission_manager.h"

#include <flatbuffers/flatbuffers.h>

#include <vector>

#include "plc/cmp/datalayer/rt_trace.h"
#include "scopes_generated.h"

namespace plc::cmp::datalayer {

namespace {
constexpr const char* SCOPES_ADDRESS = "scopes/plc";

std::vector<std::string> readPatterns(bool withPlc) {
  std::vector<std::string> r{"types/**"};
  r.emplace_back(withPlc ? "plc/**" : "datalayer/curvemq/publickey");
  for (const char* p : {"system/apps/installed", "system/state", "diagnosis/confirm/**", "datalayer/retain/stats/**"})
    r.emplace_back(p);
  return r;
}

comm::datalayer::ScopeT scope(const char* id, const char* name, const char* description) {
  comm::datalayer::ScopeT s;
  s.identifier = id;
  s.name = name;
  s.description = description;
  return s;
}
}  // namespace

void PermissionManager::createDynamicScopeOfPLC() {
  if (m_provider == nullptr) {
    PLC_NODES_TRACE_ERROR("Provider not available");
    return;
  }
  comm::datalayer::ScopeT all =
      scope("plc.all.rwx", "PLC rights to data layer", "PLC access rights to data layer to access plc nodes");
  all.permissionsR = readPatterns(false);
  all.permissionsRWX = {"plc/**"};
  comm::datalayer::ScopeT view =
      scope("plc.view", "PLC rights to read data layer", "PLC access rights to data layer to read plc nodes");
  view.permissionsR = readPatterns(true);
  comm::datalayer::ScopeT operate = scope("plc.operate", "PLC rights to read and write data layer",
                                          "PLC access rights to data layer to read and write plc nodes");
  operate.permissionsR = readPatterns(true);
  operate.permissionsRW = {"plc/app/**"};

  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<comm::datalayer::Scope>> list;
  for (const comm::datalayer::ScopeT* s : {&all, &view, &operate})
    list.push_back(comm::datalayer::Scope::Pack(builder, s));
  // FlatBuffers cannot nest builds, so the scopes are packed first, then the vector of their
  // offsets, and the root table that refers to it last.
  builder.Finish(comm::datalayer::CreateScopes(builder, builder.CreateVector(list)));
  comm::datalayer::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const comm::datalayer::DlResult result = m_provider->registerType(SCOPES_ADDRESS, value);
  // Negative results are the failures; a positive one still counts as success.
  if (static_cast<int32_t>(result) < 0) {
    PLC_NODES_TRACE_ERROR("Creation of scopes at datalayer/security/scopes failed: '%s'", result.toString());
  } else {
    PLC_NODES_TRACE_MESSAGE("Creation of scopes datalayer/security/scopes succeeded");
  }
}

void PermissionManager::removeDynamicScopeOfPLC() {
  if (m_provider == nullptr) return;
  const comm::datalayer::DlResult result = m_provider->unregisterType(SCOPES_ADDRESS);
  if (static_cast<int32_t>(result) < 0) {
    PLC_NODES_TRACE_ERROR("Deletion of scopes failed: '%s'", result.toString());
  } else {
    PLC_NODES_TRACE_MESSAGE("Deletion of scopes succeeded");
  }
}

}  // namespace plc::cmp::datalayer
