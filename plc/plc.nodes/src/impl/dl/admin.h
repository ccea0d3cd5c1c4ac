#pragma once
// Administration nodes of one application (<a>/admin/**) and of the whole
// PLC (plc/admin/**). Their commands and readers are not in this build:
// every request is refused with DL_UNSUPPORTED, metadata with DL_FAILED.

#include "node_base.h"

namespace plc::cmp::datalayer {

class AdminNodeBase : public TreeNode {
 public:
  AdminNodeBase(comm::datalayer::IProvider* provider, const std::string& path, Concentrator& concentrator);
  ~AdminNodeBase() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;

  uint32_t m_status = 0;

 private:
  void notServed(const std::string& address, const ResponseCallback& callback) const;
  std::string m_address;
};

class AdminApp : public AdminNodeBase {
 public:
  using AdminNodeBase::AdminNodeBase;
};

namespace root {
class Admin : public AdminNodeBase {
 public:
  using AdminNodeBase::AdminNodeBase;
  // No handle table in this build: refused.
  uint32_t addIdmUserHandle(const std::string& user, uint64_t handle);
};
}  // namespace root

}  // namespace plc::cmp::datalayer
