#pragma once
// Short forms shared by the node sources.

#include <initializer_list>
#include <string>

#include "comm/osci/osci_state.h"
#include "comm/osci/provider_mgr.h"
#include "oscilloscope/instance/osci_utf8.h"
#include "provider/nodes/scopes/node_scopes.h"

namespace comm::osci {

inline void sendError(const ResponseCallback& callback, dl::DlResult result, uint32_t detail, const std::string& text) {
  ProviderHelper::sendDlErrorResponse(callback, result, DIAG_MAIN_REQUEST, detail, "%s", text.c_str());
}

// "<name>: not found " and its kin: a name from the address joined to a
// fixed text, never read as a format.
[[gnu::visibility("hidden")]] inline std::string nameText(const std::string& name, const char* text) {
  std::string out = name;
  out.append(text);
  return out;
}

// An instance's texts go into its saved file, which holds UTF-8 only: the
// conversion of a written table refuses one that is none (as the storage
// refuses its own), else every later save of the instance would fail.
inline OsciResult cfgTextsClean(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts)
    if (!isWellFormedUtf8(*text)) return ERR_OSCI_TEXT_REFUSED;
  return OSCI_OK;
}

}  // namespace comm::osci
