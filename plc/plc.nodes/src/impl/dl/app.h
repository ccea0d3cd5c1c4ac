#pragma once
// Lists PLC applications below the root or below a parent application and
// loads (create) and deletes (remove) them through the worker.

#include "node_base.h"

namespace plc::cmp::datalayer {

class App : public TreeNode {
 public:
  App(comm::datalayer::IProvider* provider, std::string path, Concentrator& concentrator);
  ~App() override;

  void onCreate(const std::string& address, const comm::datalayer::Variant* data,
                const ResponseCallback& callback) override;
  void onRemove(const std::string& address, const ResponseCallback& callback) override;
  void onBrowse(const std::string& address, const ResponseCallback& callback) override;
  void onRead(const std::string& address, const comm::datalayer::Variant* data,
              const ResponseCallback& callback) override;
  void onWrite(const std::string& address, const comm::datalayer::Variant* data,
               const ResponseCallback& callback) override;
  void onMetadata(const std::string& address, const ResponseCallback& callback) override;


 private:
  std::string m_appName;
  std::string m_address;
  comm::datalayer::v2_9_11::Address m_parsedAddress;
  size_t m_addressLength;
  const std::string m_leafName = "app";

 public:
  // Read by the concentrator after it made the root node; never set here.
  uint32_t m_status = 0;
};

}  // namespace plc::cmp::datalayer
