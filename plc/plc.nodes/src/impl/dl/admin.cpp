#include "admin.h"

#include "plc/cmp/datalayer/rt_trace.h"

namespace plc::cmp::datalayer {

using comm::datalayer::Variant;

AdminNodeBase::AdminNodeBase(comm::datalayer::IProvider* provider, const std::string& path,
                             Concentrator& concentrator)
    : TreeNode(provider, concentrator), m_address(path + "/" + PLC_ADMIN_PATH) {
  if (registerAddresses({m_address + "/**"}) != comm::datalayer::DL_OK) m_status = 1;
}

AdminNodeBase::~AdminNodeBase() { unregisterAddresses({m_address + "/**"}); }

void AdminNodeBase::notServed(const std::string& address, const ResponseCallback& callback) const {
  PLC_NODES_TRACE_WARNING("Administration of '%s' is not in this build", address.c_str());
  callback(comm::datalayer::DL_UNSUPPORTED, nullptr);
}

void AdminNodeBase::onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) {
  notServed(address, callback);
}
void AdminNodeBase::onRemove(const std::string& address, const ResponseCallback& callback) {
  notServed(address, callback);
}
void AdminNodeBase::onBrowse(const std::string& address, const ResponseCallback& callback) {
  notServed(address, callback);
}
void AdminNodeBase::onRead(const std::string& address, const Variant*, const ResponseCallback& callback) {
  notServed(address, callback);
}
void AdminNodeBase::onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) {
  notServed(address, callback);
}
void AdminNodeBase::onMetadata(const std::string&, const ResponseCallback& callback) {
  callback(comm::datalayer::DL_FAILED, nullptr);
}

namespace root {
uint32_t Admin::addIdmUserHandle(const std::string&, uint64_t) { return 1; }
}  // namespace root

}  // namespace plc::cmp::datalayer
