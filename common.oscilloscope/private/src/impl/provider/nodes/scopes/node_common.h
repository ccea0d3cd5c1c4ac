#pragma once
// Short forms shared by the node sources.

#include <initializer_list>
#include <string>

#include "comm/osci/osci_state.h"
#include "comm/osci/provider_mgr.h"
#include "provider/nodes/scopes/node_scopes.h"

#define OSCI_DEFAULT_CREATE(Name) \
  void Name::onCreate(const std::string& a, const Variant* d, const ResponseCallback& c) { NodeBase::onCreate(a, d, c); }
#define OSCI_DEFAULT_REMOVE(Name) \
  void Name::onRemove(const std::string& a, const ResponseCallback& c) { NodeBase::onRemove(a, c); }
#define OSCI_DEFAULT_BROWSE(Name) \
  void Name::onBrowse(const std::string& a, const ResponseCallback& c) { NodeBase::onBrowse(a, c); }
#define OSCI_DEFAULT_READ(Name) \
  void Name::onRead(const std::string& a, const Variant* d, const ResponseCallback& c) { NodeBase::onRead(a, d, c); }
#define OSCI_DEFAULT_WRITE(Name) \
  void Name::onWrite(const std::string& a, const Variant* d, const ResponseCallback& c) { NodeBase::onWrite(a, d, c); }

namespace comm::osci {

inline void sendError(const ResponseCallback& callback, dl::DlResult result, uint32_t detail, const std::string& text) {
  ProviderHelper::sendDlErrorResponse(callback, result, DIAG_MAIN_REQUEST, detail, "%s", text.c_str());
}

// "<name>: not found " and its kin: a name from the address joined to a
// fixed text, never read as a format.
inline std::string nameText(const std::string& name, const char* text) {
  std::string out = name;
  out.append(text);
  return out;
}

// An instance's texts go into its saved file, which holds UTF-8 only: the
// conversion of a written table refuses one that is none (as the storage
// refuses its own), else every later save of the instance would fail.
inline OsciResult cfgTextsClean(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts)
    if (!OsciCfgNameCheck::isUtf8(*text)) return ERR_OSCI_TEXT_REFUSED;
  return OSCI_OK;
}

}  // namespace comm::osci
