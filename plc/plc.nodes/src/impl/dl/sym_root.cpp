#include "plc/cmp/datalayer/rt_trace.h"
#include "sym.h"

namespace plc::cmp::datalayer::root {

using comm::datalayer::Variant;

Sym::Sym(comm::datalayer::IProvider* provider, const std::string& address, Concentrator& concentrator)
    : TreeNode(provider, concentrator), appName(lastPathPart(address)),
      baseAddress(address + "/" + m_dlNamespace),
      baseLength(baseAddress.size()) {
  // Registered alone, without a pattern below; the concentrator reports a failure.
  if (m_provider != nullptr) creationStatus = m_provider->registerNode(baseAddress, this);
}

// Its removal is not traced, like the registration.
Sym::~Sym() { unregisterAddresses({baseAddress}, false); }

void Sym::onBrowse(const std::string& address, const ResponseCallback& callback) {
  if (comm::datalayer::v2_9_11::Address(address).m_normalized == baseAddress + "/") {
    callback(comm::datalayer::DL_OK, nullptr);
    return;
  }
  PLC_NODES_TRACE_WARNING("Invalid address '%s'", address.c_str());
  callback(comm::datalayer::DL_INVALID_ADDRESS, nullptr);
}

void Sym::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}
void Sym::onRemove(const std::string& address, const ResponseCallback& callback) { refuse(address, callback); }
void Sym::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}
void Sym::onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) {
  refuse(address, callback);
}
void Sym::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

}  // namespace plc::cmp::datalayer::root
